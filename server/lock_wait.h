#pragma once

#include <cstdint>
#include <string>

namespace kv5 {

class CKV5PortDescriptor;

// One client's wait for a port's lock, driven step by step by whoever waits: the automation
// layer calls Poll from a timer of its event loop every kPollMs, so that every other call,
// the holder's UnlockPrinter included, is served between two polls.
//
// A wait whose first attempt fails takes a place in the port's queue of waiters and from
// then on can take the lock only in turn; the place is given up when the wait ends, however
// it ends, the wait's destruction included. The port must outlive the wait.
//
// The steps are those of the port lock's waiting loop: try; when the lock is held, count
// kPollMs and try again while less than the time-out has been counted. So a time-out of 0
// fails at once even on a free port, and one that is not a multiple of kPollMs is rounded
// up to the next whole step (150 ms waits 200 ms).
//
// A client's time-out arrives as a signed number read as unsigned, so a negative one would
// mean a wait of up to 49 days. Waits are capped at kTimeoutCap (10 minutes): longer than
// any check or report takes, short enough that a wait nobody will end is given up.
class LockWait {
public:
    enum class State { Waiting, Taken, TimedOut };

    static constexpr std::uint32_t kPollMs = 100;
    static constexpr std::uint32_t kTimeoutCap = 10 * 60 * 1000;

    // The lock, once taken, belongs to `owner` (never 0), named `ownerName` to the others.
    LockWait(CKV5PortDescriptor& port, std::uint32_t timeoutMs, std::uint64_t owner,
             std::string ownerName);
    ~LockWait();
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

    // One step: Taken or TimedOut end the wait; Waiting asks to be called again after
    // kPollMs. After the end it keeps returning the same state without trying again.
    State Poll();

    std::uint32_t TimeoutMs() const { return timeoutMs_; }
    // The time counted so far, in whole steps.
    std::uint32_t WaitedMs() const { return waitedMs_; }

private:
    void LeaveQueue();

    CKV5PortDescriptor& port_;
    std::uint32_t timeoutMs_;
    std::uint64_t owner_;
    std::string ownerName_;
    std::uint64_t ticket_ = 0;  // the place in the port's queue; 0 while not queued
    std::uint32_t waitedMs_ = 0;
    State state_ = State::Waiting;
};

}  // namespace kv5
