#include "doomed_till.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "child_process.h"
#include "kv5/client/connection.h"
#include "kv5/client/error.h"
#include "kv5/client/korvel5.h"
#include "till_session.h"

namespace kv5::bench {

namespace {

using Clock = LockLedger::Clock;
using std::chrono::milliseconds;

// Its start, its wait for the lock behind the port's other tills, its check of two lines.
constexpr milliseconds kReadyBound{TillSession::kLockTimeoutMs + 60000};
constexpr milliseconds kBetweenDeaths{4000};
constexpr const char* kReady = "open\n";

std::int64_t Ticks(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

std::string SelfPath() {
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

DoomedTill::DoomedTill(SoakPort& port, CallLog& log) : port_(port), log_(log) {}

std::string DoomedTill::Name() const {
    return "COM" + std::to_string(port_.Number()) + " till killed mid-check";
}

void DoomedTill::Run(const std::atomic<bool>& stop) {
    // Not before the run's first sample: that one counts no till process's socket.
    while (Rest(stop, kBetweenDeaths) && Once()) {
    }
}

bool DoomedTill::Once() {
    test::ChildProcess child(SelfPath(), {"--doomed-till", std::to_string(port_.Number())});
    try {
        child.Start();
    } catch (const std::exception& e) {
        log_.Call(false, Name() + ": start: " + e.what());
        return false;
    }
    if (!child.WaitForOutput(kReady, kReadyBound)) {
        log_.Call(false,
                  Name() + ": never held the lock with a check open: " + child.Out() + child.Err());
        return false;
    }
    // Both processes read the same monotonic clock.
    std::istringstream said(child.Out());
    std::int64_t asked = 0, granted = 0;
    said >> asked >> granted;
    const Clock::time_point askedAt{std::chrono::nanoseconds(asked)};
    const Clock::time_point grantedAt{std::chrono::nanoseconds(granted)};
    port_.Granted(askedAt, grantedAt);
    // Noted before the kill: the next grant may come as soon as the signal is sent.
    const Clock::time_point killed = Clock::now();
    port_.HolderKilled({Name(), askedAt, grantedAt, killed, killed});
    child.Signal(SIGKILL);
    if (!child.WaitExit().has_value()) {
        log_.Call(false, Name() + ": did not die of SIGKILL");
        return false;
    }
    port_.Tell([](SoakPort::Tally& told) { ++told.kills; });
    log_.Call(true, {});
    return true;
}

int DoomedTill::ChildMain(int port) {
    try {
        client::Connection connection("", client::ConnectOptions{});
        client::Korvel5 till(connection);
        const std::string name = "kv5_soak COM" + std::to_string(port) + " doomed";
        if (!till.Init(port, TillSession::kCashier, TillSession::kPassword, 0, name).Ok()) {
            std::cerr << "Init failed\n";
            return 1;
        }
        const Clock::time_point asked = Clock::now();
        const client::Status locked = till.LockPrinter(TillSession::kLockTimeoutMs);
        const Clock::time_point granted = Clock::now();
        if (!locked.Ok() || !till.OpenCheck(TillSession::kDepartment).Ok() ||
            !till.FiscalLine("Кава", 1, 4200, 0, 1, 0, 0).Ok() ||
            !till.FiscalLine("Цукор", 3, 390, 0, 0, 0, 0).Ok()) {
            std::cerr << "LockPrinter " << locked.Name()
                      << " or the check failed: " << till.GetLastErrorMessage().value.value_or("")
                      << "\n";
            return 1;
        }
        std::cout << Ticks(asked) << ' ' << Ticks(granted) << ' ' << kReady << std::flush;
        // Killed here; a parent that went first closes this input, and the till leaves
        // politely, which is no longer the point.
        std::string rest;
        std::getline(std::cin, rest);
        return 0;
    } catch (const client::Error& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}

}  // namespace kv5::bench
