#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace kv5sim {

// How slowly the simulated line and device behave. Off by default: a test wants answers
// at once, a benchmark wants the time a real register on a real line would take.
struct LineTiming {
    // 8E2 framing: a start bit, eight data bits, parity and two stop bits.
    static constexpr unsigned kBitsPerByte = 12;
    // The speed paced at while the line's own cannot be read.
    static constexpr unsigned kDefaultBaud = 115200;
    static constexpr std::chrono::milliseconds kMaxLatency{60000};

    // Bytes take the time the line would need to carry them, both ways.
    bool pace = false;
    // The device's turn-around: from a command's last byte to its reply's first.
    std::chrono::milliseconds latency{0};

    // How long one byte takes on the line at baud, rounded up so a byte is never early;
    // zero when not pacing.
    std::chrono::nanoseconds byteTime(std::optional<unsigned> baud) const;

    // Milliseconds, digits only, up to kMaxLatency; nothing otherwise.
    static std::optional<std::chrono::milliseconds> parseLatency(std::string_view text);
};

}  // namespace kv5sim
