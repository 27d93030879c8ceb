#include "remote_korvel5.h"

#include <string>
#include <utility>

#include "event_loop_queue.h"
#include "kv5/client/connection.h"
#include "member_table.h"
#include "remote_activation.h"
#include "strand.h"

namespace kv5 {

namespace {

// The other manager's reason, passed on as it came: its code and message are the device's or
// that manager's, and so is the source.
std::optional<FailureReason> ReasonOf(const client::Reply& reply) {
    if (!reply.reason) {
        return std::nullopt;
    }
    const ReasonSource source = reply.reason->source == ReasonSourceName(ReasonSource::Device)
                                    ? ReasonSource::Device
                                    : ReasonSource::Manager;
    return FailureReason{reply.reason->code, reply.reason->message, source};
}

}  // namespace

RemoteKorvel5::RemoteKorvel5(std::shared_ptr<RemoteLink> link, Strand& strand,
                             EventLoopQueue& mainThread)
    : link_(std::move(link)), strand_(strand), mainThread_(mainThread) {}

RemoteKorvel5::~RemoteKorvel5() {
    // Dropping the connection releases the object on the other manager, which detaches it
    // from its port as Done would.
    strand_.Post([link = std::move(link_)]() mutable { link.reset(); });
}

const InterfaceInfo& RemoteKorvel5::Interface() const {
    return MemberTable::Korvel5();
}

void RemoteKorvel5::Invoke(const MemberInfo& member, std::vector<AutomationValue> in, Done done) {
    auto reply = std::make_shared<Done>(std::move(done));
    const bool posted = strand_.Post(
        [link = link_, main = &mainThread_, name = member.name, in = std::move(in), reply] {
            InvokeResult result{hresult::kFail, std::nullopt};
            try {
                const std::vector<client::Value> args(in.begin(), in.end());
                client::Reply r = link->connection->Invoke(link->object, name, args);
                result = {r.hr, std::move(r.value), ReasonOf(r)};
            } catch (...) {
                // Unreachable, or no answer in time: the call failed.
            }
            main->Post([reply, result = std::move(result)] { (*reply)(result); });
        });
    if (!posted) {
        (*reply)({hresult::kFail, std::nullopt});
    }
}

}  // namespace kv5
