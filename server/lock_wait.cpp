/*
 * Steps one client's wait for a port's lock: one direct attempt, then, once that fails, attempts
 * by queue ticket until the lock is taken or the counted time reaches the limit.
 */
#include "lock_wait.h"

#include <algorithm>
#include <utility>

#include "kv5_port_descriptor.h"

namespace kv5 {

LockWait::LockWait(CKV5PortDescriptor& port, std::uint32_t timeoutMs, std::uint64_t owner,
                   std::string ownerName)
    : port_(port),
      timeoutMs_(std::min(timeoutMs, kTimeoutCap)),
      owner_(owner),
      ownerName_(std::move(ownerName)) {}

LockWait::~LockWait() {
    LeaveQueue();
}

LockWait::State LockWait::Poll() {
    if (state_ != State::Waiting) {
        return state_;
    }
    // Time is counted in steps, not by a clock, and checked before trying: 250 ms gives attempts
    // at 0, 100 and 200, then ends on the fourth call.
    if (waitedMs_ >= timeoutMs_) {
        state_ = State::TimedOut;
        LeaveQueue();
    } else if (ticket_ == 0 ? port_.TryLock(owner_, ownerName_)
                            : port_.TryLockInTurn(ticket_, owner_, ownerName_)) {
        ticket_ = 0;  // taking the lock in turn gave the place up
        state_ = State::Taken;
    } else {
        if (ticket_ == 0) {
            ticket_ = port_.JoinLockQueue();
        }
        waitedMs_ += kPollMs;
    }
    return state_;
}

void LockWait::LeaveQueue() {
    if (ticket_ != 0) {
        port_.LeaveLockQueue(ticket_);
        ticket_ = 0;
    }
}

}  // namespace kv5
