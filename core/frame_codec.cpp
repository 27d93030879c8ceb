#include "frame_codec.h"

#include <cstring>

#include "code_page.h"

namespace kv5 {

namespace {

constexpr std::uint8_t kUkrainianCapitalI = 0xB2;
constexpr std::uint8_t kUkrainianSmallI = 0xB3;

std::uint8_t ToWire(std::uint8_t c) {
    switch (c) {
        case kUkrainianCapitalI:
            return 'I';
        case kUkrainianSmallI:
            return 'i';
        default:
            return CodePage::Win1251ToCp866(c);
    }
}

const std::uint8_t* Find(const std::uint8_t* from, const std::uint8_t* to, std::uint8_t what) {
    return static_cast<const std::uint8_t*>(
        std::memchr(from, what, static_cast<std::size_t>(to - from)));
}

// A device's check byte may itself be 0xFD; the next frame then seems to begin one byte
// early and its text would carry a stray leading character. The device's length byte
// (just before FE) tells the true start: take the first start marker that agrees with it,
// or the first one when none does.
std::size_t TrueStart(const std::uint8_t* buf, std::size_t start, std::size_t end) {
    if (end < start + 2) {
        return start;
    }
    const std::uint8_t deviceLength = buf[end - 1];
    for (std::size_t p = start; p + 1 < end; ++p) {
        if (buf[p] == kFrameStart && static_cast<std::uint8_t>(end - 1 - p) == deviceLength) {
            return p;
        }
    }
    return start;
}

// Converts the text of the frame buf[start..end] (FD .. FE) in place and hands it on. The
// byte before FE is the device's length byte, not text. A frame with no text at all (FD,
// length byte, FE) carries nothing and is not handed on, but is checked like any other.
void Deliver(std::uint8_t* buf, std::size_t start, std::size_t end, FrameSink& sink,
             FrameCheck& check) {
    if (end < start + 2) {
        sink.OnFrameDropped(FrameDrop::NoText, end - start + 1);
        return;
    }
    const std::size_t textLength = end - start - 2;
    if (textLength > kMaxReceivedText) {
        sink.OnFrameDropped(FrameDrop::TooLong, end - start + 1);
        return;
    }
    // Worked out before the text is converted in place: the device checked the wire bytes.
    check.frame.length = buf[end - 1];
    check.frame.expectedLength = static_cast<std::uint8_t>(textLength + 1);
    check.frame.expectedCheck =
        static_cast<std::uint8_t>(FrameChecksum(buf + start, end - start + 1));
    check.pending = true;
    std::uint8_t* text = buf + start + 1;
    for (std::size_t i = 0; i < textLength; ++i) {
        text[i] = CodePage::Cp866ToWin1251(text[i]);
    }
    if (textLength > 0) {
        sink.OnFrameMessage(std::string_view(reinterpret_cast<const char*>(text), textLength));
    }
}

// The frame's trailer: FE is followed by 00 and the check byte. They are only looked at,
// not taken: they stay in the buffer, where the search for the next start marker passes
// over them as before (see TrueStart for a check byte of FD).
constexpr std::size_t kTrailerSize = 2;

void FinishCheck(FrameCheck& check, std::uint8_t checkByte, FrameSink& sink) {
    check.pending = false;
    check.frame.check = checkByte;
    if (check.frame.LengthDiffers() || check.frame.CheckDiffers()) {
        sink.OnFrameDamaged(check.frame);
    }
}

std::size_t KeepFrom(std::uint8_t* buf, const std::uint8_t* from, const std::uint8_t* limit) {
    const auto kept = static_cast<std::size_t>(limit - from);
    std::memmove(buf, from, kept);
    return kept;
}

}  // namespace

std::uint32_t FrameChecksum(const std::uint8_t* data, std::size_t count) {
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Sign extension on purpose: the device computes it this way.
        h ^= static_cast<std::uint32_t>(
            static_cast<std::int32_t>(static_cast<std::int8_t>(data[i])));
        const std::uint32_t a = (h ^ (h << 4)) & 0xFF;
        h = (h >> 8) ^ (a << 8) ^ (a << 3) ^ (a >> 4);
    }
    return h;
}

bool EncodeFrame(std::string_view message, EncodedFrame& frame) {
    frame.size = 0;
    const std::size_t n = message.size();
    if (n > kMaxFrameMessage) {
        return false;
    }
    std::uint8_t* out = frame.bytes.data();
    out[0] = kFrameStart;
    for (std::size_t i = 0; i < n; ++i) {
        out[i + 1] = ToWire(static_cast<std::uint8_t>(message[i]));
    }
    out[n + 1] = static_cast<std::uint8_t>(n + 1);
    out[n + 2] = kFrameEnd;
    out[n + 3] = 0x00;
    out[n + 4] = static_cast<std::uint8_t>(FrameChecksum(out, n + 3));
    frame.size = n + kFrameOverhead;
    return true;
}

std::size_t DecodeFrame(std::uint8_t* buf, std::size_t length, FrameSink& sink, FrameCheck& check) {
    const std::uint8_t* const limit = buf + length;
    std::size_t pos = 0;
    for (;;) {
        if (check.pending) {
            if (length - pos < kTrailerSize) {
                return KeepFrom(buf, buf + pos, limit);
            }
            FinishCheck(check, buf[pos + 1], sink);
        }
        const std::uint8_t* start = Find(buf + pos, limit, kFrameStart);
        if (start == nullptr) {
            return 0;
        }
        const std::uint8_t* end = Find(start + 1, limit, kFrameEnd);
        if (end == nullptr) {
            return KeepFrom(buf, start, limit);
        }
        const auto endIndex = static_cast<std::size_t>(end - buf);
        Deliver(buf, TrueStart(buf, static_cast<std::size_t>(start - buf), endIndex), endIndex,
                sink, check);
        pos = endIndex + 1;
    }
}

}  // namespace kv5
