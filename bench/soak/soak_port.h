#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "control_client.h"
#include "lock_ledger.h"
#include "sim_process.h"

namespace kv5::bench {

// One port of the soak run: a korvel-sim held to the line's speed, the person standing at
// it (who turns the key for the reports), and what its clients were told it printed,
// beside what its own fiscal memory says it printed.
//
// The well-behaved clients of a port take turns on it with LockPrinter, so whoever holds
// the port's lock is the only one of them printing on it, and the only one turning the
// key. The misbehaving ones do not wait their turn, so the tally and the control socket
// are guarded.
class SoakPort {
public:
    // The registers the accounting compares, in kopecks where they are money.
    struct Registers {
        std::int64_t lastCheck = 0;  // outlives the Z report, unlike the day's check count
        std::int64_t lastZReport = 0;
        std::int64_t dayChecks = 0;
        std::int64_t daySales = 0;  // line sums, discounts and markups taken in
        std::int64_t dayOnSaleTaxes = 0;
        std::int64_t cash = 0;  // the drawer, which outlives the Z report too
    };

    // What the clients were told succeeded, and what the device's days came to.
    struct Tally {
        std::int64_t checks = 0;
        std::int64_t checkSums = 0;  // CloseCheck's amounts due
        std::int64_t cashIn = 0;
        std::int64_t cashOut = 0;
        std::int64_t xReports = 0;
        std::int64_t zReports = 0;
        // The days the Z reports closed, as the registers stood just before each.
        std::int64_t closedChecks = 0;
        std::int64_t closedSales = 0;
        // The checks the device must have cancelled: those the tills cancelled themselves,
        // and those left open by a till killed or gone.
        std::int64_t aborts = 0;
        std::int64_t kills = 0;
        std::int64_t departures = 0;
        std::int64_t falseUnlocks = 0;  // UnlockPrinter from a till that did not hold
    };

    using Time = LockLedger::Time;

    explicit SoakPort(int number);
    SoakPort(const SoakPort&) = delete;
    SoakPort& operator=(const SoakPort&) = delete;

    // False when the simulator did not start or its registers could not be read.
    bool Start();
    int Number() const { return number_; }
    std::string LinkPath() const { return sim_.LinkPath(); }

    std::optional<Registers> Read();
    // Turns the register's key: 'R' for checks, 'X' and 'Z' for those reports.
    bool TurnKey(char position);
    const Registers& AtStart() const { return start_; }

    Tally Told() const;
    template <class Change>
    void Tell(Change change) {
        const std::lock_guard lock(tallyMutex_);
        change(told_);
    }
    // The next operation's number on this port, 0 first. The holder of the port's lock only.
    std::int64_t NextOperation() { return operations_++; }

    LockLedger& Ledger() { return ledger_; }
    // A holder went without giving the lock back. A killed one's hold lasts, as far as its
    // fellows can tell, until the next till is given the lock; one that left knows when
    // its Done or release was answered.
    void HolderKilled(LockLedger::Hold hold);
    void HolderLeft(LockLedger::Hold hold);
    // A till was given the lock: the wait a gone holder left, if any, ends here. True when
    // it did: the till is the first to find what that holder left.
    bool Granted(Time asked, Time granted);
    // At the run's end: a killed holder nobody followed held the lock until then.
    void Finish(Time end);
    std::chrono::milliseconds LongestHandOverAfterKill() const;
    std::chrono::milliseconds LongestHandOverAfterLeaving() const;
    // The checks the device was told to cancel, from its own log.
    std::size_t CancelsHeard() const;

private:
    std::string Ask(const std::string& line);

    int number_;
    test::SimProcess sim_;
    std::mutex controlMutex_;
    std::unique_ptr<kv5sim::test::ControlClient> control_;
    Registers start_;
    mutable std::mutex tallyMutex_;
    Tally told_;
    std::int64_t operations_ = 0;
    LockLedger ledger_;
    // The holder that went last, until the next grant; guarded by tallyMutex_.
    std::optional<LockLedger::Hold> gone_;
    bool goneKilled_ = false;
    std::chrono::milliseconds handOverAfterKill_{0};
    std::chrono::milliseconds handOverAfterLeaving_{0};
};

}  // namespace kv5::bench
