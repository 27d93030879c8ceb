#include "kv5/client/lock_guard.h"

#include <exception>
#include <utility>

namespace kv5::client {

LockGuard::LockGuard(Korvel5& till, std::int32_t timeoutMs)
    : till_(till), status_(till.LockPrinter(timeoutMs)), held_(status_.Ok()) {}

LockGuard::~LockGuard() {
    if (!held_) {
        return;
    }
    try {
        // A refused unlock leaves nothing a destructor could do; the lock goes with the
        // object or the connection at the latest.
        (void)Unlock();
    } catch (const std::exception&) {
        // The connection failed: the manager has released the object and its lock.
    }
}

client::Status LockGuard::Unlock() {
    held_ = false;
    return till_.UnlockPrinter();
}

}  // namespace kv5::client
