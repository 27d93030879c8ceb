/*
 * Builds outgoing frames as byte arrays, keeping no state between calls. Frame writes the header
 * with the shortest length form that fits, then the payload; Close packs its code and reason into
 * a payload and passes it through Frame.
 */
#include "ws_frame_writer.h"

#include <QString>

namespace kv5 {

namespace {

constexpr std::size_t kLength16Max = 0xFFFF;
constexpr std::size_t kShortMax = 125;

// Writes the lowest `bytes` bytes of the value, highest first: 0x0102 in 2 bytes gives 01 02.
void AppendBigEndian(QByteArray& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

QByteArray WsFrameWriter::Frame(ws::Opcode opcode, const QByteArray& payload) {
    const auto size = static_cast<std::uint64_t>(payload.size());
    QByteArray frame;
    // The longest header is 10 bytes: two, and eight of extended length.
    frame.reserve(payload.size() + 10);
    frame.append(static_cast<char>(ws::kFin | static_cast<unsigned char>(opcode)));
    // 125 fits the second byte itself, 126 takes two more bytes (00 7E), and 65536 takes eight.
    if (size <= kShortMax) {
        frame.append(static_cast<char>(size));
    } else if (size <= kLength16Max) {
        frame.append(static_cast<char>(ws::kLength16));
        AppendBigEndian(frame, size, 2);
    } else {
        frame.append(static_cast<char>(ws::kLength64));
        AppendBigEndian(frame, size, 8);
    }
    frame.append(payload);
    return frame;
}

QByteArray WsFrameWriter::Close(ws::CloseCode code, const QString& reason) {
    QByteArray payload;
    AppendBigEndian(payload, static_cast<std::uint16_t>(code), 2);
    const std::size_t room = ws::kMaxControlPayload - 2;
    QByteArray text = reason.toUtf8();
    if (static_cast<std::size_t>(text.size()) > room) {
        // text[cut] is the first byte dropped. If a three-byte character starts at 122, the byte
        // at 123 is a continuation, so the cut moves back to 122 and the character goes whole.
        qsizetype cut = static_cast<qsizetype>(room);
        // Back off over continuation bytes so the reason stays UTF-8.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        text.truncate(cut);
    }
    payload.append(text);
    return Frame(ws::Opcode::Close, payload);
}

}  // namespace kv5
