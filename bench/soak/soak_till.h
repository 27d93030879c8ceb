#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "call_log.h"
#include "soak_client.h"
#include "soak_port.h"
#include "till_session.h"

namespace kv5::bench {

// One well-behaved till of the soak run: its own connection to the manager and its own
// object on its port, taking its turn on the device with LockPrinter and doing whatever the
// port's next operation is: a check, an X report, cash in or out, now and then a Z report.
// Every call's result goes to the call log; what the device was told to do, and did, to the
// port's tally; when it held the lock, to the port's lock ledger.
class SoakTill : public SoakClient {
public:
    // `pause`: how long it stands idle after each turn, as a till between customers.
    SoakTill(SoakPort& port, int index, CallLog& log, std::int64_t zEvery,
             std::chrono::milliseconds pause = {});

    // Connects, logs in and takes one turn; false when the till cannot go on.
    bool Begin() override;
    // Turns until `stop` is set or the connection is lost.
    void Run(const std::atomic<bool>& stop) override;
    void End() override;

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

    SoakPort& port_;
    std::int64_t zEvery_;
    std::chrono::milliseconds pause_;
    TillSession session_;
};

}  // namespace kv5::bench
