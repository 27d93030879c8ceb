#include "lock_wait.h"

#include <algorithm>

#include "kv5_port_descriptor.h"

namespace kv5 {

LockWait::LockWait(std::uint32_t timeoutMs) : timeoutMs_(std::min(timeoutMs, kTimeoutCap)) {}

LockWait::State LockWait::Poll(CKV5PortDescriptor& port) {
    if (state_ != State::Waiting) {
        return state_;
    }
    if (waitedMs_ >= timeoutMs_) {
        state_ = State::TimedOut;
    } else if (port.TryLock()) {
        state_ = State::Taken;
    } else {
        waitedMs_ += kPollMs;
    }
    return state_;
}

}  // namespace kv5
