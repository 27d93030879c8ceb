/*
 * Turns a line speed into a delay per byte and reads the latency setting from text.
 */
#include "line_timing.h"

#include "decimal_field.h"

namespace kv5sim {

std::chrono::nanoseconds LineTiming::byteTime(std::optional<unsigned> baud) const {
    if (!pace) {
        return std::chrono::nanoseconds::zero();
    }
    constexpr std::int64_t kBitNanos = std::int64_t{kBitsPerByte} * 1'000'000'000;
    const std::int64_t rate = baud.value_or(kDefaultBaud);
    // Adding rate - 1 rounds the quotient up: 12,000,000,000 / 115200 is 104166.67, which becomes
    // 104167 ns.
    return std::chrono::nanoseconds((kBitNanos + rate - 1) / rate);
}

std::optional<std::chrono::milliseconds> LineTiming::parseLatency(std::string_view text) {
    const auto value = DecimalField::parse(text);
    if (!value || *value > kMaxLatency.count()) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(*value);
}

}  // namespace kv5sim
