#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation_object.h"

namespace kv5 {
class ObjectFactory;
}

namespace kv5::shots {

// One client program's "KV5Manager.Korvel5" object, called as the transport calls it: on
// the main thread, the answer coming back through the event loop.
class ClientObject {
public:
    // A call under way; its answer is kept even if nobody waits for it any more.
    class Pending {
    public:
        bool Answered() const;
        // Waits for the answer; throws when it does not come, or is not S_OK.
        InvokeResult Wait() const;

    private:
        friend class ClientObject;
        struct Answer {
            mutable std::mutex mutex;
            std::optional<InvokeResult> result;
        };
        Pending(std::string member, std::shared_ptr<Answer> answer)
            : member_(std::move(member)), answer_(std::move(answer)) {}

        std::string member_;
        std::shared_ptr<Answer> answer_;
    };

    // Throws when the factory will not make the object.
    explicit ClientObject(ObjectFactory& factory);
    ~ClientObject();
    ClientObject(const ClientObject&) = delete;
    ClientObject& operator=(const ClientObject&) = delete;

    Pending Start(std::string_view member, std::vector<AutomationValue> in);
    // Starts the call and waits for its S_OK answer.
    InvokeResult Call(std::string_view member, std::vector<AutomationValue> in = {});

private:
    std::unique_ptr<AutomationObject> object_;
};

}  // namespace kv5::shots
