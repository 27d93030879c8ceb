#pragma once

#include <cstdint>

namespace kv5sim {

// What went over the line since the simulator started, for the control socket's status.
struct LinkCounters {
    std::uint64_t framesReceived = 0;  // good frames only
    std::uint64_t badFrames = 0;
    std::uint64_t framesSent = 0;
    std::uint64_t probes = 0;
    std::uint64_t junkBytes = 0;
    // Every byte, probes and junk included, as it crosses the line.
    std::uint64_t bytesIn = 0;   // from the host
    std::uint64_t bytesOut = 0;  // to the host
};

}  // namespace kv5sim
