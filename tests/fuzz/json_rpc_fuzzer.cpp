// What a client may send the automation transport: JSON-RPC messages, parsed and dispatched
// to objects with whatever arguments they carry. No device and no socket: the dispatcher
// and the argument checks are the real ones; the objects run the real member bindings
// against an engine that was never connected, which answers without the line.
//
// The input is a run of messages on one connection, one per line, so that an object can be
// created and then called. Every message must be answered exactly once, with JSON, or with
// nothing when it is a notification.

#include <QByteArray>
#include <QJsonDocument>
#include <QList>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "automation_object.h"
#include "completion_queue.h"
#include "json_rpc.h"
#include "kv5_core.h"
#include "member_binding.h"
#include "member_table.h"
#include "object_registry.h"
#include "rpc_dispatcher.h"
#include "unconnected_settings.h"

namespace {

// The one member that would really wait, as long as the client asks, for a message that
// never comes: its arguments are still checked by the dispatcher.
bool Waits(const kv5::MemberInfo& member) {
    return member.name == "LowGetNextPendingPrinterMessage";
}

class UnconnectedObject : public kv5::AutomationObject {
public:
    UnconnectedObject(const kv5::InterfaceInfo& itf, kv5::CKV5Core& engine)
        : itf_(itf), engine_(engine) {}

    const kv5::InterfaceInfo& Interface() const override { return itf_; }

    void Invoke(const kv5::MemberInfo& member, std::vector<kv5::AutomationValue> in,
                Done done) override {
        if (kv5::MemberBinding::Binds(member) && !Waits(member)) {
            done(kv5::MemberBinding::Invoke(member, engine_, in));
        } else {
            done({kv5::hresult::kOk, std::nullopt});
        }
    }

private:
    const kv5::InterfaceInfo& itf_;
    kv5::CKV5Core& engine_;
};

kv5::CKV5Core& Engine() {
    static kv5::CKV5Core engine{kv5::fuzz::UnconnectedSettings()};
    return engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv5::ObjectRegistry objects;
    auto completions = std::make_shared<kv5::CompletionQueue>();
    kv5::RpcDispatcher dispatcher(
        [](std::string_view progid) -> std::unique_ptr<kv5::AutomationObject> {
            const kv5::InterfaceInfo* itf = kv5::MemberTable::ForProgId(progid);
            if (itf == nullptr) {
                return nullptr;
            }
            return std::make_unique<UnconnectedObject>(*itf, Engine());
        },
        objects, completions);
    constexpr kv5::ConnectionId kConnection = 1;

    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QByteArray& message : input.split('\n')) {
        int answers = 0;
        dispatcher.Handle(kConnection, message, [&answers](const QByteArray& answer) {
            ++answers;
            if (!answer.isEmpty() && !QJsonDocument::fromJson(answer).isObject()) {
                std::abort();
            }
        });
        for (kv5::Completion& done : completions->Take()) {
            dispatcher.Complete(std::move(done));
        }
        if (answers != 1) {
            std::abort();
        }
    }
    objects.ReleaseAllOf(kConnection);
    return 0;
}
