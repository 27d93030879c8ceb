#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "call_log.h"
#include "kv5/client/connection.h"
#include "kv5/client/korvel5.h"
#include "soak_port.h"

namespace kv5::bench {

// One till of the soak run: its own connection to the manager and its own object on its
// port, taking its turn on the device with LockPrinter and doing whatever the port's next
// operation is: a check, an X report, cash in or out, now and then a Z report. Every call's
// result goes to the call log; what the device was told to do, and did, to the port's tally.
class SoakTill {
public:
    SoakTill(SoakPort& port, int index, CallLog& log, std::int64_t zEvery);
    SoakTill(const SoakTill&) = delete;
    SoakTill& operator=(const SoakTill&) = delete;

    // Connects, logs in and takes one turn; false when the till cannot go on.
    bool Begin();
    // Turns until `stop` is set or the connection is lost.
    void Run(const std::atomic<bool>& stop);
    void End();

private:
    enum class Kind { Check, XReport, ZReport, CashIn, CashOut };

    // One turn: the port's lock, one operation, the lock given back. False when the
    // connection was lost.
    bool Turn();
    Kind KindOf(std::int64_t operation) const;
    void Operate(Kind kind, std::int64_t operation);
    void Check(std::int64_t operation);
    bool Line(std::int64_t operation, int line);
    void Report(char key);
    void MoveCash(bool in, std::int64_t operation);

    // Logs the call; on a failure also the engine's own message. Returns `ok`.
    bool Record(const char* member, bool ok, const std::string& detail = {});
    bool Record(const char* member, const client::Status& status);
    std::string Name() const;

    SoakPort& port_;
    int index_;
    CallLog& log_;
    std::int64_t zEvery_;
    std::unique_ptr<client::Connection> connection_;
    std::unique_ptr<client::Korvel5> till_;
};

}  // namespace kv5::bench
