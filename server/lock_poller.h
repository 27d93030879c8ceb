#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lock_wait.h"

class QObject;

namespace kv5 {

class CKV5PortDescriptor;

// A client's wait for a port's lock that never blocks the thread it runs on: the first
// attempt is made at once, each further one LockWait::kPollMs later from the event loop of
// the context's thread. Meanwhile that thread serves every other call, the holder's
// UnlockPrinter included, so a waiting LockPrinter ends soon after the lock is released
// instead of sleeping through its whole time-out.
//
// Dropping the last reference to a waiting poller cancels the wait: nothing is taken and
// `finished` is not called, and the poller's place in the port's queue of waiters is given
// up. The port must outlive the wait.
class LockPoller : public std::enable_shared_from_this<LockPoller> {
public:
    using Finished = std::function<void(bool taken)>;

    LockPoller(CKV5PortDescriptor& port, std::uint32_t timeoutMs, std::uint64_t owner,
               std::string ownerName);

    // The first attempt. Taken or TimedOut end the wait here; Waiting asks for Continue.
    LockWait::State Poll();
    // Goes on polling from the context's event loop; `finished` is called there once the
    // lock is taken or the time-out has passed.
    void Continue(QObject& context, Finished finished);

private:
    static void Schedule(QObject& context, std::weak_ptr<LockPoller> poller);

    LockWait wait_;
    Finished finished_;
};

}  // namespace kv5
