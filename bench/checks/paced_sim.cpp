/*
 * Runs a simulator and reads its running totals over the control socket. Start must succeed before
 * Counts is called, because it creates the control client that Counts asks. The totals keep
 * growing, so the cost of one check is the difference between two readings.
 */
#include "paced_sim.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "child_process.h"

namespace kv5::bench {

namespace {

std::vector<std::string> SimArguments() {
    if (PacedSim::Paces()) {
        return {"--pace"};
    }
    return {};
}

}  // namespace

std::optional<std::int64_t> PacedSim::StatusField(const std::string& status,
                                                  const std::string& name) {
    // The leading space and the "=" keep a name from matching the tail of a longer one. In "OK
    // received=12 probes=3" the space before "received" is at 2, so the number starts at 2 + 8 + 2
    // = 12, and strtoll stops at the next space.
    const std::size_t at = status.find(" " + name + "=");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::strtoll(status.c_str() + at + name.size() + 2, nullptr, 10);
}

PacedSim::PacedSim() : sim_(SimArguments()) {}

bool PacedSim::Start() {
    if (!sim_.WaitReady()) {
        return false;
    }
    try {
        // A runtime_error thrown here becomes false, so callers handle it like a simulator that
        // never got ready.
        control_ = std::make_unique<kv5sim::test::ControlClient>(sim_.ControlPath());
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

std::optional<LineCounts> PacedSim::Counts() {
    const std::string status = control_->ask("status");
    const auto received = StatusField(status, "received");
    const auto probes = StatusField(status, "probes");
    if (status.rfind("OK", 0) != 0 || !received || !probes) {
        return std::nullopt;
    }
    LineCounts counts{static_cast<std::uint64_t>(*received), static_cast<std::uint64_t>(*probes),
                      std::nullopt};
    const auto in = StatusField(status, "bytes_in");
    const auto out = StatusField(status, "bytes_out");
    // Bytes need both directions; with either absent, the frame and probe counts are still
    // returned.
    if (in && out) {
        counts.bytes = static_cast<std::uint64_t>(*in + *out);
    }
    return counts;
}

bool PacedSim::Paces() {
    // The static keeps the first answer for the life of the process, so the help runs once however
    // many simulators are built. Both output streams are searched, whichever one the help goes to.
    static const bool paces = [] {
        test::ChildProcess help(KORVEL_SIM_PATH, {"--help"});
        const test::ChildProcess::Result result = help.Run("", std::chrono::seconds(10));
        return (result.out + result.err).find("--pace") != std::string::npos;
    }();
    return paces;
}

}  // namespace kv5::bench
