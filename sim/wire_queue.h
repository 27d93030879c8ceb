#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace kv5sim {

// Bytes on their way over the simulated line, one direction. A burst starts when the
// line has carried the burst before it, and not before its own earliest time; its bytes
// then come out one byte time apart, byte k at start + (k + 1) byte times. A byte time
// of zero lets a whole burst out at its start.
class WireQueue {
public:
    using Clock = std::chrono::steady_clock;

    void push(std::span<const std::uint8_t> bytes, Clock::time_point earliest,
              Clock::duration byteTime);
    // The bytes whose time has come by now, in order.
    std::vector<std::uint8_t> take(Clock::time_point now);
    // When the last byte taken came out of the line.
    Clock::time_point lastOut() const { return lastOut_; }
    // When the next byte is due; nothing when none is held.
    std::optional<Clock::time_point> nextDue() const;
    std::size_t size() const { return held_; }

private:
    struct Burst {
        Clock::time_point start;
        Clock::duration byteTime;
        std::vector<std::uint8_t> bytes;
        std::size_t done = 0;
    };
    static std::size_t dueBy(const Burst& burst, Clock::time_point now);

    std::deque<Burst> bursts_;
    // When the line will have carried everything pushed so far.
    Clock::time_point free_{};
    Clock::time_point lastOut_{};
    std::size_t held_ = 0;
};

}  // namespace kv5sim
