#pragma once

#include <cstddef>
#include <cstdint>

// Byte values and limits shared by the simulator's frame reader and writer.
//
//   FD  message(cp866)  len  FE  00  check
namespace kv5sim {

inline constexpr std::uint8_t kFrameStart = 0xFD;
inline constexpr std::uint8_t kFrameEnd = 0xFE;
inline constexpr std::uint8_t kFrameZero = 0x00;
// Sent bare, outside any frame, by a host looking for the device.
inline constexpr std::uint8_t kProbe = 0x55;

// FD, length byte, FE, 00 and the check byte.
inline constexpr std::size_t kFrameOverhead = 5;
// Larger than anything a host sends; it only keeps line noise from growing memory.
inline constexpr std::size_t kMaxFrameSize = 1100;
inline constexpr std::size_t kMaxMessageSize = kMaxFrameSize - kFrameOverhead;

}  // namespace kv5sim
