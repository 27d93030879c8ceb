#include "lock_poller.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <utility>

namespace kv5 {

LockPoller::LockPoller(CKV5PortDescriptor& port, std::uint32_t timeoutMs, std::uint64_t owner,
                       std::string ownerName)
    : wait_(port, timeoutMs, owner, std::move(ownerName)) {}

LockWait::State LockPoller::Poll() {
    return wait_.Poll();
}

void LockPoller::Continue(QObject& context, Finished finished) {
    finished_ = std::move(finished);
    Schedule(context, weak_from_this());
}

// Each step holds the poller only weakly, so that whoever started the wait can cancel it
// by letting go; a step then finds nothing and ends the chain.
void LockPoller::Schedule(QObject& context, std::weak_ptr<LockPoller> poller) {
    QTimer::singleShot(std::chrono::milliseconds(LockWait::kPollMs), Qt::PreciseTimer, &context,
                       [&context, poller = std::move(poller)] {
                           const std::shared_ptr<LockPoller> self = poller.lock();
                           if (!self) {
                               return;
                           }
                           const LockWait::State state = self->Poll();
                           if (state == LockWait::State::Waiting) {
                               Schedule(context, poller);
                           } else {
                               std::exchange(self->finished_,
                                             nullptr)(state == LockWait::State::Taken);
                           }
                       });
}

}  // namespace kv5
