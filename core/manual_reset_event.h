#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kv5 {

// An event that stays signalled until reset, like the events the protocol's waiting
// loops were designed around. Waiters re-check their own condition after waking.
class ManualResetEvent {
public:
    void Set();
    void Reset();
    bool IsSet() const;

    // True when the event is (or becomes) signalled within the timeout.
    bool Wait(std::chrono::milliseconds timeout) const;
    void Wait() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool signalled_ = false;
};

}  // namespace kv5
