/*
 * Cuts a byte stream into WebSocket frames and joins them into events. Append stores bytes; Next
 * decodes a header, checks it against the message under way, waits for the payload, unmasks it and
 * hands it to Take, which returns an event or keeps a fragment. One Append may carry several
 * frames, so Next is to be called until it gives nothing. Failures end in Fail, which drops what
 * was kept and turns later calls of Append and Next into no-ops.
 */
#include "ws_frame_reader.h"

#include <array>

namespace kv5 {

namespace {

using ws::kFin;
using ws::kLength16;
using ws::kLength64;
// The first byte of a frame holds FIN, three reserved bits and the opcode; the second holds the
// mask bit and seven bits of length. 0x81 0x85 starts a whole, masked text frame of 5 bytes.
constexpr std::uint8_t kReserved = 0x70;
constexpr std::uint8_t kOpcodeBits = 0x0F;
constexpr std::uint8_t kMasked = 0x80;
constexpr std::uint8_t kLengthBits = 0x7F;
constexpr std::size_t kMaskSize = 4;

struct OpcodeRow {
    ws::Opcode opcode;
    bool control;
};
// Both the list of opcodes accepted and their split into control and data: a value without a row,
// such as 3, makes ReadHeader fail.
constexpr OpcodeRow kOpcodes[] = {
    {ws::Opcode::Continuation, false}, {ws::Opcode::Text, false}, {ws::Opcode::Binary, false},
    {ws::Opcode::Close, true},         {ws::Opcode::Ping, true},  {ws::Opcode::Pong, true},
};

const OpcodeRow* RowOf(std::uint8_t bits) {
    for (const OpcodeRow& row : kOpcodes) {
        if (static_cast<std::uint8_t>(row.opcode) == bits) {
            return &row;
        }
    }
    return nullptr;
}

bool IsControl(ws::Opcode opcode) {
    const OpcodeRow* row = RowOf(static_cast<std::uint8_t>(opcode));
    return row != nullptr && row->control;
}

// Well-formed UTF-8 as the Unicode standard defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool IsUtf8(const QByteArray& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.constData());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        // The range allowed for the second byte. Some lead bytes narrow it: E0 80 would be
        // overlong, ED A0 would begin a surrogate (U+D800), and F4 90 would be U+110000. C0, C1
        // and F5 upwards have no valid second byte and fall to the last branch.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // The length test must come first, as it keeps p[1] and the loop below inside the text. E2
        // 82 at the end is refused: 2 bytes left, 3 needed.
        if (end - p <= extra || p[1] < low || p[1] > high) {
            return false;
        }
        for (int i = 2; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
        }
        p += extra + 1;
    }
    return true;
}

// The key bytes are taken from the top down because ReadHeader put the first one received in the
// highest bits. The index starts at 0 for each frame, so this needs one frame's whole payload.
void Unmask(QByteArray& payload, std::uint32_t mask) {
    const std::array<char, kMaskSize> key = {static_cast<char>(mask >> 24),
                                             static_cast<char>(mask >> 16),
                                             static_cast<char>(mask >> 8), static_cast<char>(mask)};
    char* data = payload.data();
    const qsizetype size = payload.size();
    for (qsizetype i = 0; i < size; ++i) {
        data[i] = static_cast<char>(data[i] ^ key[static_cast<std::size_t>(i) % kMaskSize]);
    }
}

}  // namespace

void WsFrameReader::Append(const char* data, std::size_t size) {
    if (failed_) {
        return;
    }
    // What was read is dropped before more is kept: the buffer holds one frame under way.
    if (pos_ > 0) {
        buffer_.remove(0, static_cast<qsizetype>(pos_));
        pos_ = 0;
    }
    buffer_.append(data, static_cast<qsizetype>(size));
}

WsFrameReader::Event WsFrameReader::Fail(ws::CloseCode code, const QString& why) {
    failed_ = true;
    buffer_.clear();
    pos_ = 0;
    message_.clear();
    return Event{Kind::Failed, {}, code, why};
}

// Leaves pos_ alone, so a header cut short is decoded again from its first byte once more has
// come. `h` may be half filled unless the result is Ready. The first two bytes are judged before
// the rest is waited for.
WsFrameReader::HeaderState WsFrameReader::ReadHeader(Header& h, Event& failure) const {
    const std::size_t available = static_cast<std::size_t>(buffer_.size()) - pos_;
    if (available < 2) {
        return HeaderState::Incomplete;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(buffer_.constData()) + pos_;
    const OpcodeRow* row = RowOf(b[0] & kOpcodeBits);
    if ((b[0] & kReserved) != 0 || row == nullptr) {
        failure = {Kind::Failed,
                   {},
                   ws::CloseCode::ProtocolError,
                   QStringLiteral("an unknown opcode or a reserved bit set")};
        return HeaderState::Bad;
    }
    if ((b[1] & kMasked) == 0) {
        failure = {Kind::Failed,
                   {},
                   ws::CloseCode::ProtocolError,
                   QStringLiteral("a client's frames must be masked")};
        return HeaderState::Bad;
    }
    h.fin = (b[0] & kFin) != 0;
    h.opcode = row->opcode;
    const std::uint8_t len7 = b[1] & kLengthBits;
    // The header is 6 bytes for a length up to 125, 8 when two length bytes follow, and 14 when
    // eight do. The mask is counted every time, since an unmasked frame was refused above.
    const std::size_t extended = len7 == kLength16 ? 2 : (len7 == kLength64 ? 8 : 0);
    h.size = 2 + extended + kMaskSize;
    if (available < h.size) {
        return HeaderState::Incomplete;
    }
    h.length = len7;
    if (extended != 0) {
        h.length = 0;
        for (std::size_t i = 0; i < extended; ++i) {
            // Highest byte first: 01 00 gives 256.
            h.length = (h.length << 8) | b[2 + i];
        }
    }
    h.mask = 0;
    for (std::size_t i = 0; i < kMaskSize; ++i) {
        h.mask = (h.mask << 8) | b[2 + extended + i];
    }
    return HeaderState::Ready;
}

// What a header alone tells is wrong, before the payload is waited for.
std::optional<WsFrameReader::Event> WsFrameReader::Check(const Header& h) const {
    auto failure = [](ws::CloseCode code, const char* why) {
        return Event{Kind::Failed, {}, code, QString::fromLatin1(why)};
    };
    // Judged before the message state is looked at, so a ping may come between the fragments of a
    // message.
    if (IsControl(h.opcode)) {
        if (!h.fin || h.length > ws::kMaxControlPayload) {
            return failure(ws::CloseCode::ProtocolError,
                           "a control frame must be whole and of 125 bytes at most");
        }
        return std::nullopt;
    }
    const bool continuation = h.opcode == ws::Opcode::Continuation;
    // The two must agree: messageKind_ is set from a message's first frame to its last, and just
    // then a data frame has to be a continuation.
    if (continuation != messageKind_.has_value()) {
        return failure(ws::CloseCode::ProtocolError, continuation
                                                         ? "a continuation with no message begun"
                                                         : "a new message before the last ended");
    }
    // Subtracting cannot wrap, as each fragment kept has passed this test; adding could, with a
    // 64-bit length from the client. With a bound of 1000 and 900 bytes held, 100 more pass and
    // 101 fail.
    if (h.length > maxMessage_ - static_cast<std::size_t>(message_.size())) {
        return failure(ws::CloseCode::TooMuchData, "the message is too long");
    }
    return std::nullopt;
}

std::optional<WsFrameReader::Event> WsFrameReader::Next() {
    while (!failed_) {
        Header h{};
        Event failure{};
        const HeaderState state = ReadHeader(h, failure);
        if (state == HeaderState::Incomplete) {
            return std::nullopt;
        }
        if (state == HeaderState::Bad) {
            return Fail(failure.code, failure.why);
        }
        if (std::optional<Event> bad = Check(h)) {
            return Fail(bad->code, bad->why);
        }
        // Ready means the whole header is in the buffer, so this does not go below zero. Nothing
        // has been consumed yet: the next call reads and checks the same header again.
        if (static_cast<std::size_t>(buffer_.size()) - pos_ - h.size < h.length) {
            return std::nullopt;
        }
        QByteArray payload =
            buffer_.mid(static_cast<qsizetype>(pos_ + h.size), static_cast<qsizetype>(h.length));
        // Moved before Take, which may call Fail: that empties the buffer and sets pos_ to 0, and
        // advancing afterwards would leave pos_ past the end.
        pos_ += h.size + h.length;
        Unmask(payload, h.mask);
        // Nothing comes back for a fragment that is not the last, and the loop goes on to the next
        // frame.
        if (std::optional<Event> event = Take(h, std::move(payload))) {
            return event;
        }
    }
    return std::nullopt;
}

// Control frames return from the switch, so they leave message_ and messageKind_ as they were;
// only data frames reach the test of `fin` at the end.
std::optional<WsFrameReader::Event> WsFrameReader::Take(const Header& h, QByteArray payload) {
    switch (h.opcode) {
        case ws::Opcode::Ping:
            return Event{Kind::Ping, std::move(payload), ws::CloseCode::NoStatus, {}};
        case ws::Opcode::Pong:
            return Event{Kind::Pong, std::move(payload), ws::CloseCode::NoStatus, {}};
        case ws::Opcode::Close: {
            // CloseEvent is static and cannot stop the reader itself, so its failure is passed
            // through Fail.
            Event close = CloseEvent(payload);
            return close.kind == Kind::Failed ? Fail(close.code, close.why) : close;
        }
        case ws::Opcode::Text:
        case ws::Opcode::Binary:
            messageKind_ = h.opcode;
            message_ = std::move(payload);
            break;
        case ws::Opcode::Continuation:
            message_.append(payload);
            break;
    }
    return h.fin ? EndMessage() : std::nullopt;
}

std::optional<WsFrameReader::Event> WsFrameReader::EndMessage() {
    // Set on every path here: Take has just stored it for a first frame, and Check refuses a
    // continuation without it.
    const ws::Opcode kind = *messageKind_;
    messageKind_.reset();
    QByteArray message = std::move(message_);
    // Made empty explicitly after the move, because Check counts its size against the bound for
    // the next message.
    message_ = QByteArray();
    if (kind == ws::Opcode::Binary) {
        return Event{Kind::Binary, std::move(message), ws::CloseCode::NoStatus, {}};
    }
    // Tested on the joined message, since a character may be split between frames: E2 in one and
    // 82 AC in the next are valid together.
    if (!IsUtf8(message)) {
        return Fail(ws::CloseCode::BadText, QStringLiteral("a text message that is not UTF-8"));
    }
    return Event{Kind::Text, std::move(message), ws::CloseCode::NoStatus, {}};
}

WsFrameReader::Event WsFrameReader::CloseEvent(const QByteArray& payload) {
    if (payload.isEmpty()) {
        return Event{Kind::Close, {}, ws::CloseCode::NoStatus, {}};
    }
    if (payload.size() < 2) {
        return Event{Kind::Failed,
                     {},
                     ws::CloseCode::ProtocolError,
                     QStringLiteral("a close frame with half a code")};
    }
    const auto* b = reinterpret_cast<const unsigned char*>(payload.constData());
    // The code comes highest byte first: 03 E8 is 1000.
    const auto code = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
    QByteArray reason = payload.mid(2);
    if (!IsUtf8(reason)) {
        return Event{Kind::Failed,
                     {},
                     ws::CloseCode::BadText,
                     QStringLiteral("a close reason that is not UTF-8")};
    }
    return Event{Kind::Close, std::move(reason), static_cast<ws::CloseCode>(code), {}};
}

}  // namespace kv5
