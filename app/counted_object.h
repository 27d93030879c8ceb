#pragma once

#include <memory>

#include "automation_object.h"
#include "live_object_count.h"

namespace kv5 {

// An automation object as the manager hands it out: the object itself, counted as live for
// exactly as long as the client holds it.
class CountedObject : public AutomationObject {
public:
    CountedObject(std::unique_ptr<AutomationObject> object, LiveObjectCount& count);
    // The object goes first, so that when the count falls to zero everything the object
    // held (its port, its engine's end) has already been let go.
    ~CountedObject() override;
    CountedObject(const CountedObject&) = delete;
    CountedObject& operator=(const CountedObject&) = delete;

    const InterfaceInfo& Interface() const override { return object_->Interface(); }
    void Invoke(const MemberInfo& member, std::vector<AutomationValue> in, Done done) override;
    void Abandon() override { object_->Abandon(); }

private:
    std::unique_ptr<AutomationObject> object_;
    LiveObjectCount& count_;
};

}  // namespace kv5
