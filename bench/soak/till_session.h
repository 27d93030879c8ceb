#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "call_log.h"
#include "kv5/client/connection.h"
#include "kv5/client/korvel5.h"

namespace kv5::bench {

// One till's connection to the manager and its device object on a port, and the way its
// calls are written down: every result goes to the call log, a failure with the engine's
// own message, a call that was never answered as a time-out.
class TillSession {
public:
    // What every till of the run logs in as and prints in.
    static constexpr const char* kCashier = "Іванова";
    static constexpr const char* kPassword = "0000000000";
    static constexpr const char* kDepartment = "Відділ 1";
    // The well-behaved tills' wait for the lock: every other till of the port may hold it
    // for a check or a report first.
    static constexpr std::int32_t kLockTimeoutMs = 120000;
    // Time enough for the longest wait for the lock; an answer later than that is a hang.
    static constexpr std::chrono::milliseconds kCallBound{kLockTimeoutMs + 60000};

    TillSession(std::string name, int port, CallLog& log, std::chrono::milliseconds callBound);
    TillSession(const TillSession&) = delete;
    TillSession& operator=(const TillSession&) = delete;

    const std::string& Name() const { return name_; }
    // Connects and logs in; false (and logged) when it could not.
    bool Open();
    // A new object on the same connection, logged in: the last one was released.
    bool Reattach();
    // Init on the object it has: after a Done.
    bool Login();
    // Done, and the connection closed; a no-op when never opened.
    void Close();
    client::Korvel5& Till() { return *till_; }
    // Lets the object go without Done, as a program that drops it does.
    void ReleaseObject() { till_.reset(); }

    // Logs the call; on a failure also the detail. Returns `ok`.
    bool Record(const char* member, bool ok, const std::string& detail = {});
    // On a failure the engine's message goes with the status.
    bool Record(const char* member, const client::Status& status);
    // An exception from the client library: a time-out counted as one.
    void Lost(const char* member, const client::Error& e);
    // For the till given the lock right after a holder went with a check open: nothing of
    // that check shows, its sum reads 0. (After a check closed as it should, the sum is
    // that check's until the next one opens.)
    void FindNothingLeft();
    // The code of the last failure, as GetLastErrorCode gives it ("" when unreadable).
    std::string LastErrorCode();

private:
    std::string name_;
    int port_;
    CallLog& log_;
    std::chrono::milliseconds callBound_;
    std::unique_ptr<client::Connection> connection_;
    std::unique_ptr<client::Korvel5> till_;
};

}  // namespace kv5::bench
