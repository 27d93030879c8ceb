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

// The number after " name=" in a status line.
std::optional<std::uint64_t> Field(const std::string& status, const std::string& name) {
    const std::size_t at = status.find(" " + name + "=");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::strtoull(status.c_str() + at + name.size() + 2, nullptr, 10);
}

}  // namespace

PacedSim::PacedSim() : sim_(SimArguments()) {}

bool PacedSim::Start() {
    if (!sim_.WaitReady()) {
        return false;
    }
    try {
        control_ = std::make_unique<kv5sim::test::ControlClient>(sim_.ControlPath());
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

std::optional<LineCounts> PacedSim::Counts() {
    const std::string status = control_->ask("status");
    const auto received = Field(status, "received");
    const auto probes = Field(status, "probes");
    if (status.rfind("OK", 0) != 0 || !received || !probes) {
        return std::nullopt;
    }
    LineCounts counts{*received, *probes, std::nullopt};
    const auto in = Field(status, "bytes_in");
    const auto out = Field(status, "bytes_out");
    if (in && out) {
        counts.bytes = *in + *out;
    }
    return counts;
}

bool PacedSim::Paces() {
    static const bool paces = [] {
        test::ChildProcess help(KORVEL_SIM_PATH, {"--help"});
        const test::ChildProcess::Result result = help.Run("", std::chrono::seconds(10));
        return (result.out + result.err).find("--pace") != std::string::npos;
    }();
    return paces;
}

}  // namespace kv5::bench
