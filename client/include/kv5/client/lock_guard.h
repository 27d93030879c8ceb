#pragma once

#include <cstdint>

#include "kv5/client/korvel5.h"
#include "value.h"

namespace kv5::client {

// "Lock the register, do this, unlock whatever happens": takes the port's lock in the
// constructor (LockPrinter, waiting up to the time-out) and, when it was had, gives it back
// in the destructor (UnlockPrinter), on an early return or an exception alike.
//
//   LockGuard guard(till, 5000);
//   if (!guard.Ok()) {
//       // CONTEXT_E_SYNCH_TIMEOUT: another till held it the whole time; guard.Status().reason
//   }
//
// The lock is the port's, shared by every program on that register, and held by one object:
// a till uses one connection and one Korvel5 (per thread) for its checks. An Error thrown
// by LockPrinter (the connection failed) leaves the constructor: there is nothing to unlock.
class LockGuard {
public:
    LockGuard(Korvel5& till, std::int32_t timeoutMs);
    // Unlocks when the lock is still held. Never throws: a connection that has failed
    // meanwhile has released the object, and the manager the lock with it.
    ~LockGuard();
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

    // Whether the lock was had.
    bool Ok() const { return status_.Ok(); }
    // LockPrinter's status, with the reason when it was refused.
    const client::Status& Status() const { return status_; }

    // Gives the lock back now rather than at the end of the scope, for a program that wants
    // UnlockPrinter's own status; the destructor then does nothing. Throws Error as any call.
    [[nodiscard]] client::Status Unlock();

private:
    Korvel5& till_;
    client::Status status_;
    bool held_;
};

}  // namespace kv5::client
