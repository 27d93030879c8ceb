/*
 * Keeps a flag under a mutex and wakes all waiters when it is set; waiting does not clear it, so
 * later waits pass at once until Reset.
 */
#include "manual_reset_event.h"

namespace kv5 {

void ManualResetEvent::Set() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    cv_.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard lock(mutex_);
    return signalled_;
}

bool ManualResetEvent::Wait(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The flag is tested before sleeping, so an earlier Set is not missed.
    return cv_.wait_for(lock, timeout, [this] { return signalled_; });
}

void ManualResetEvent::Wait() const {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return signalled_; });
}

}  // namespace kv5
