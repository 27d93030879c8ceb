#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "control_client.h"
#include "sim_process.h"

namespace kv5::bench {

// One port of the soak run: a korvel-sim held to the line's speed, the person standing at
// it (who turns the key for the reports), and what its clients were told it printed,
// beside what its own fiscal memory says it printed.
//
// The clients of a port take turns on it with LockPrinter, so whoever holds the port's
// lock is the only one printing on it; the members that touch the device or the tally are
// called only by that holder. The control socket is still guarded, since the sampling
// thread reads the registers too.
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
    };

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

    // The holder of the port's lock only.
    Tally& Told() { return told_; }
    // The next operation's number on this port, 0 first.
    std::int64_t NextOperation() { return operations_++; }

private:
    std::string Ask(const std::string& line);

    int number_;
    test::SimProcess sim_;
    std::mutex controlMutex_;
    std::unique_ptr<kv5sim::test::ControlClient> control_;
    Registers start_;
    Tally told_;
    std::int64_t operations_ = 0;
};

}  // namespace kv5::bench
