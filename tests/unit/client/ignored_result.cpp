// Compiled (never linked) by the ctests client_ignored_result_*, once for each way a program
// could drop what a call tells it: each must be refused under -Werror=unused-result, and the
// case that keeps every result must compile, so that a refusal is the dropped result's.

#include "kv5/client/korvel5.h"
#include "kv5/client/lock_guard.h"

namespace {

[[maybe_unused]] void Drop(kv5::client::Connection& connection, kv5::client::Korvel5& till,
                           kv5::client::LockGuard& guard) {
#if KV5_CASE == 0
    const kv5::client::Status login = till.Init(3, "Іванова", "0000000000", 0, "Каса");
    const kv5::client::Result<std::int32_t> sum = till.GetCheckSum();
    const kv5::client::Reply reply = connection.Invoke(till.Id(), "Beep", {});
    const kv5::client::Status unlocked = guard.Unlock();
    (void)login;
    (void)sum;
    (void)reply;
    (void)unlocked;
#elif KV5_CASE == 1
    till.Init(3, "Іванова", "0000000000", 0, "Каса");  // a status
#elif KV5_CASE == 2
    till.GetCheckSum();  // a status and a value
#elif KV5_CASE == 3
    connection.Invoke(till.Id(), "Beep", {});  // a member named at run time
#elif KV5_CASE == 4
    guard.Unlock();  // the lock given back early
#endif
}

}  // namespace
