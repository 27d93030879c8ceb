#pragma once

#include <cstdint>
#include <span>

namespace kv5sim {

// The check byte of a frame, fed one byte at a time from FD through FE. Every byte is
// sign-extended before it is mixed in: that is what the device does, and dropping it
// changes the check byte of every frame, since each starts with 0xFD.
class FrameChecksum {
public:
    void add(std::uint8_t byte);
    void add(std::span<const std::uint8_t> bytes);
    std::uint8_t checkByte() const { return static_cast<std::uint8_t>(h_ & 0xFFu); }

    static std::uint8_t of(std::span<const std::uint8_t> bytes);

private:
    std::uint32_t h_ = 0;
};

}  // namespace kv5sim
