#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The frame on the serial line, both ways:
//
//   FD  message(cp866)  len  FE  00  check
//
// where len is the low byte of n+1 and check is the low byte of FrameChecksum over
// everything from FD to FE. The checksum is the byte step of the reflected CCITT CRC-16,
// but every byte is sign-extended before it enters the accumulator; devices expect exactly
// that, so the 0xFD start marker alone makes every check byte differ from a textbook CRC.

namespace kv5 {

inline constexpr std::uint8_t kFrameStart = 0xFD;
inline constexpr std::uint8_t kFrameEnd = 0xFE;
inline constexpr std::size_t kFrameOverhead = 5;
inline constexpr std::size_t kFrameBufferSize = 1028;
inline constexpr std::size_t kMaxFrameMessage = kFrameBufferSize - kFrameOverhead;  // 1023
// The longest message the receiving side keeps. Replies carry up to a few hundred characters
// (the fiscal registers take 268), so a one-byte count is not enough.
inline constexpr std::size_t kMaxReceivedText = 1020;

std::uint32_t FrameChecksum(const std::uint8_t* data, std::size_t count);

struct EncodedFrame {
    std::array<std::uint8_t, kFrameBufferSize> bytes{};
    std::size_t size = 0;
};

// Builds the frame of a Windows-1251 message. Ukrainian І and і go out as Latin I and i;
// other letters in code page 866. Returns false, leaving frame empty, for a message longer
// than kMaxFrameMessage bytes.
bool EncodeFrame(std::string_view message, EncodedFrame& frame);

enum class FrameDrop {
    NoText,        // FD FE: not even the device's length byte between the markers
    TooLong,       // more than kMaxReceivedText message bytes
    Unterminated,  // the receive buffer filled up with a frame that never ended
};

// The device's own length and check bytes of one received frame beside what the frame's
// bytes give. The decoder delivers a frame whatever they say (devices and lines in the
// field are trusted as they have always been); a difference only tells the log.
struct FrameDamage {
    std::uint8_t length = 0;          // the device's length byte, just before FE
    std::uint8_t expectedLength = 0;  // the low byte of the text's length + 1
    std::uint8_t check = 0;           // the device's check byte, after FE 00
    std::uint8_t expectedCheck = 0;   // the low byte of FrameChecksum from FD to FE

    bool LengthDiffers() const { return length != expectedLength; }
    bool CheckDiffers() const { return check != expectedCheck; }
    bool operator==(const FrameDamage&) const = default;
};

// What the decoder carries from one read to the next: the last frame's check waits for the
// two bytes after its end marker, which may come with a later read.
struct FrameCheck {
    FrameDamage frame;
    bool pending = false;
};

// Receives what DecodeFrame finds. The text (Windows-1251, never empty) lives in the
// caller's buffer and is valid only during the call.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void OnFrameMessage(std::string_view text) = 0;
    virtual void OnFrameDropped(FrameDrop /*why*/, std::size_t /*bytes*/) {}
    // A frame already handed on whose length or check byte differs; reported once its
    // check byte has arrived.
    virtual void OnFrameDamaged(const FrameDamage& /*damage*/) {}
};

// Decodes, in place, every complete frame in buf[0, length) and hands each message text
// (converted to Windows-1251) to the sink, in order. Bytes outside frames are discarded;
// an unfinished frame, or the first byte after a frame's end marker while its check byte
// is still to come, is moved to the front of buf and its length returned. `check` must
// be kept with the buffer from one call to the next.
std::size_t DecodeFrame(std::uint8_t* buf, std::size_t length, FrameSink& sink, FrameCheck& check);

}  // namespace kv5
