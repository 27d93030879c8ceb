#pragma once

#include <memory>
#include <vector>

#include "automation_object.h"

namespace kv5 {

class EventLoopQueue;
class Strand;
struct RemoteLink;

// A device automation object on another manager, standing in for a local one: each member
// is called there from `strand` (the calls block on the network) and answered on the main
// thread through `mainThread`, as a local object answers from its port's strand.
//
// A call that cannot reach the other manager (the connection ended, no answer within
// RemoteActivation::kCallTimeout) fails with E_FAIL, as a call the device refused would;
// the legacy client reads 0 either way.
//
// Destroyed on the main thread without waiting: the release of the object there and the
// end of the connection are queued behind any call still on the strand.
class RemoteKorvel5 : public AutomationObject {
public:
    // `strand` and `mainThread` outlive the object and every call it queued.
    RemoteKorvel5(std::shared_ptr<RemoteLink> link, Strand& strand, EventLoopQueue& mainThread);
    ~RemoteKorvel5() override;
    RemoteKorvel5(const RemoteKorvel5&) = delete;
    RemoteKorvel5& operator=(const RemoteKorvel5&) = delete;

    const InterfaceInfo& Interface() const override;
    void Invoke(const MemberInfo& member, std::vector<AutomationValue> in, Done done) override;

private:
    std::shared_ptr<RemoteLink> link_;
    Strand& strand_;
    EventLoopQueue& mainThread_;
};

}  // namespace kv5
