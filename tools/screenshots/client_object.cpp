/*
 * Makes asynchronous automation calls usable as plain sequential steps. Start looks the member up
 * and invokes it with a callback that stores the result in a mutex-guarded answer; Wait pumps the
 * event loop until that answer is there.
 */
#include "client_object.h"

#include <stdexcept>
#include <utility>

#include "event_pump.h"
#include "member_table.h"
#include "object_factory.h"

namespace kv5::shots {

bool ClientObject::Pending::Answered() const {
    std::lock_guard lock(answer_->mutex);
    return answer_->result.has_value();
}

InvokeResult ClientObject::Pending::Wait() const {
    PumpUntil([this] { return Answered(); }, "the answer to " + member_);
    // Answered released the mutex, so it is taken again to read. The result is copied, not moved
    // out, so a second Wait finds it too.
    std::lock_guard lock(answer_->mutex);
    const InvokeResult result = *answer_->result;
    if (result.hr != hresult::kOk) {
        throw std::runtime_error(member_ + " answered " + std::string(hresult::Name(result.hr)));
    }
    return result;
}

ClientObject::ClientObject(ObjectFactory& factory) : object_(factory.Create("KV5Manager.Korvel5")) {
    if (object_ == nullptr) {
        throw std::runtime_error("the manager made no KV5Manager.Korvel5 object");
    }
}

ClientObject::~ClientObject() = default;

ClientObject::Pending ClientObject::Start(std::string_view member,
                                          std::vector<AutomationValue> in) {
    const MemberInfo* info = MemberTable::Find(object_->Interface(), member);
    if (info == nullptr) {
        throw std::runtime_error("no member " + std::string(member));
    }
    // Shared by the callback and the Pending, so an answer that comes after the Pending is gone
    // still has somewhere to be written.
    auto answer = std::make_shared<Pending::Answer>();
    // Answered on whichever thread finished the call.
    object_->Invoke(*info, std::move(in), [answer](InvokeResult result) {
        std::lock_guard lock(answer->mutex);
        answer->result = std::move(result);
    });
    return Pending(std::string(member), std::move(answer));
}

InvokeResult ClientObject::Call(std::string_view member, std::vector<AutomationValue> in) {
    return Start(member, std::move(in)).Wait();
}

}  // namespace kv5::shots
