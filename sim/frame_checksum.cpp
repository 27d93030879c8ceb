/*
 * Mixes bytes into a 32-bit state, whose low byte is the check byte.
 */
#include "frame_checksum.h"

namespace kv5sim {

void FrameChecksum::add(std::uint8_t byte) {
    // 0xFD becomes 0xFFFFFFFD, so the upper bits of h_ change as well and reach later bytes
    // through the shift.
    const auto extended = static_cast<std::int32_t>(static_cast<std::int8_t>(byte));
    h_ ^= static_cast<std::uint32_t>(extended);
    const std::uint32_t a = (h_ ^ (h_ << 4)) & 0xFFu;
    h_ = (h_ >> 8) ^ (a << 8) ^ (a << 3) ^ (a >> 4);
}

void FrameChecksum::add(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        add(byte);
    }
}

std::uint8_t FrameChecksum::of(std::span<const std::uint8_t> bytes) {
    FrameChecksum sum;
    sum.add(bytes);
    return sum.checkByte();
}

}  // namespace kv5sim
