#pragma once

#include <cstddef>
#include <cstdint>

namespace kv5::ws {

// The frame opcodes and close codes of the WebSocket protocol that this server speaks.
enum class Opcode : std::uint8_t {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};

enum class CloseCode : std::uint16_t {
    Normal = 1000,
    GoingAway = 1001,
    ProtocolError = 1002,
    NoStatus = 1005,  // never sent: what a close frame without a code means
    BadText = 1007,   // a text message that is not UTF-8
    PolicyViolated = 1008,
    TooMuchData = 1009,
    InternalError = 1011,
};

// The first byte's last-fragment bit, and the length byte's markers of a 16- and a 64-bit
// length that follows.
inline constexpr std::uint8_t kFin = 0x80;
inline constexpr std::uint8_t kLength16 = 126;
inline constexpr std::uint8_t kLength64 = 127;

// A control frame's payload is small by definition: a ping can make us store no more.
inline constexpr std::size_t kMaxControlPayload = 125;

}  // namespace kv5::ws
