#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "control_client.h"
#include "sim_process.h"

namespace kv5::bench {

// What went over a simulator's line so far, as its control socket tells it.
struct LineCounts {
    std::uint64_t framesReceived = 0;
    std::uint64_t probes = 0;
    // Bytes from and to the host; nothing from a simulator that does not count them.
    std::optional<std::uint64_t> bytes;
};

// A korvel-sim (its default KV-620: second family, no working modes, so no family pauses)
// holding its bytes to the line's speed when it can, with its control socket open to read
// what went over the line.
class PacedSim {
public:
    static constexpr long kBaud = 115200;

    PacedSim();
    PacedSim(const PacedSim&) = delete;
    PacedSim& operator=(const PacedSim&) = delete;

    // False when it did not start.
    bool Start();
    std::string LinkPath() const { return sim_.LinkPath(); }
    std::string LogPath() const { return sim_.LogPath(); }
    std::optional<LineCounts> Counts();

    // The number after " name=" in a status or control answer; nothing when it is absent.
    static std::optional<std::int64_t> StatusField(const std::string& status,
                                                   const std::string& name);

    // Whether this korvel-sim knows --pace: read once from its help.
    static bool Paces();
    // The time the bytes take on the line at 8E2: 12 bits a byte.
    static double WireSeconds(std::uint64_t bytes) { return bytes * 12.0 / kBaud; }

private:
    test::SimProcess sim_;
    std::unique_ptr<kv5sim::test::ControlClient> control_;
};

}  // namespace kv5::bench
