/*
 * Tests the reading of WebSocket frames sent by a client and the writing of those sent by a
 * server. ClientFrame builds the raw bytes, including deliberately wrong ones, and ReadAll feeds
 * them to a fresh reader and collects its events until none is left. Good streams must give whole
 * messages in order, while bad ones must end in a Failed event with a close code and a reason. The
 * writer's tests look at the bytes of its frames directly.
 */
#include "ws_frame_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ws_frame_writer.h"

namespace kv5 {
namespace {

using Kind = WsFrameReader::Kind;
// Small enough that two fragments of 600 bytes pass it together, 1200 against 1024, though neither
// does alone.
constexpr std::size_t kMax = 1024;

// A frame as a client sends it: masked unless told otherwise, FIN unless told otherwise.
QByteArray ClientFrame(std::uint8_t opcode, const QByteArray& payload, bool fin = true,
                       bool masked = true, std::uint8_t extraBits = 0) {
    // The first byte holds FIN in its top bit, the reserved bits below it and the opcode in the
    // low four. A final text frame gives 0x80 | 0x1 = 0x81.
    QByteArray f;
    f.append(static_cast<char>((fin ? 0x80 : 0) | extraBits | opcode));
    const auto n = static_cast<std::uint64_t>(payload.size());
    const char maskBit = masked ? static_cast<char>(0x80) : 0;
    // The length takes the shortest of three forms: up to 125 in the second byte itself, up to
    // 65535 as the marker 126 and two bytes, beyond that as 127 and eight bytes, highest byte
    // first. For 300 the bytes after the marker are 0x01 0x2C.
    if (n <= 125) {
        f.append(static_cast<char>(maskBit | static_cast<char>(n)));
    } else if (n <= 0xFFFF) {
        f.append(static_cast<char>(maskBit | 126));
        f.append(static_cast<char>(n >> 8));
        f.append(static_cast<char>(n));
    } else {
        f.append(static_cast<char>(maskBit | 127));
        for (int i = 7; i >= 0; --i) {
            f.append(static_cast<char>(n >> (8 * i)));
        }
    }
    const char key[4] = {0x12, 0x34, 0x56, 0x78};
    if (masked) {
        f.append(key, 4);
    }
    // Masking XORs each payload byte with the key byte at its index modulo 4, counted from the
    // start of this frame's payload, so each fragment starts again at key[0].
    for (qsizetype i = 0; i < payload.size(); ++i) {
        f.append(masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i]);
    }
    return f;
}

// Takes events until Next() gives none, so it relies on the reader falling silent after a Failed
// event; otherwise the loop would not end.
std::vector<WsFrameReader::Event> ReadAll(const QByteArray& bytes, std::size_t max = kMax) {
    WsFrameReader reader(max);
    reader.Append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    std::vector<WsFrameReader::Event> events;
    while (std::optional<WsFrameReader::Event> e = reader.Next()) {
        events.push_back(std::move(*e));
    }
    return events;
}

TEST(WsFrameReaderTest, MessagesPingsAndClosesAreReadWhole) {
    // Six frames make five events: the two text fragments join into "hello", which is complete
    // only after the ping and so comes second. The 300 bytes use the two-byte length. The close
    // payload starts with 0x03E8, which is 1000, the normal code; its literal is split because the
    // 'b' of "bye" would otherwise be read as part of the hex escape.
    const QByteArray bytes = ClientFrame(0x1, "hel", false) + ClientFrame(0x9, "p1") +
                             ClientFrame(0x0, "lo") + ClientFrame(0x2, QByteArray(300, 'b')) +
                             ClientFrame(0xA, "") +
                             ClientFrame(0x8,
                                         "\x03\xE8"
                                         "bye");
    const std::vector<WsFrameReader::Event> events = ReadAll(bytes);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, Kind::Ping) << "a ping may come between a message's fragments";
    EXPECT_EQ(events[0].payload, "p1");
    EXPECT_EQ(events[1].kind, Kind::Text);
    EXPECT_EQ(events[1].payload, "hello");
    EXPECT_EQ(events[2].kind, Kind::Binary);
    EXPECT_EQ(events[2].payload.size(), 300);
    EXPECT_EQ(events[3].kind, Kind::Pong);
    EXPECT_EQ(events[4].kind, Kind::Close);
    EXPECT_EQ(events[4].code, ws::CloseCode::Normal);
    EXPECT_EQ(events[4].payload, "bye");
}

TEST(WsFrameReaderTest, BytesArrivingOneAtATimeMakeTheSameMessage) {
    const QByteArray bytes = ClientFrame(0x1, QByteArray(70000, 'x'));
    // The limit is raised above 70000 because kMax would refuse this message. Its size needs the
    // eight-byte length, so the stream also breaks inside the length and the mask key.
    WsFrameReader reader(100000);
    std::optional<WsFrameReader::Event> event;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        ASSERT_FALSE(event.has_value()) << "a message is whole only with its last byte";
        reader.Append(bytes.constData() + i, 1);
        event = reader.Next();
    }
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->payload, QByteArray(70000, 'x'));
    // Nothing of the frame may remain buffered once its message has been handed out.
    EXPECT_EQ(reader.Buffered(), 0u);
}

// One wrong stream: a label shown when a check fails, the bytes, and the close code the reader
// must report.
struct BadStream {
    const char* what;
    QByteArray bytes;
    ws::CloseCode code;
};

TEST(WsFrameReaderTest, WhatAServerMustNotAcceptEndsTheStreamWithItsCode) {
    // Among the bad texts, ED A0 80 would encode the surrogate U+D800, and C0 AF is a two-byte
    // form of '/', which must be written as one byte. The ping of 126 bytes is one over the limit
    // for control frames.
    const BadStream cases[] = {
        {"an unmasked frame", ClientFrame(0x1, "hi", true, false), ws::CloseCode::ProtocolError},
        {"a reserved bit", ClientFrame(0x1, "hi", true, true, 0x40), ws::CloseCode::ProtocolError},
        {"an unknown opcode", ClientFrame(0x3, "hi"), ws::CloseCode::ProtocolError},
        {"a fragmented ping", ClientFrame(0x9, "p", false), ws::CloseCode::ProtocolError},
        {"a long ping", ClientFrame(0x9, QByteArray(126, 'p')), ws::CloseCode::ProtocolError},
        {"a continuation first", ClientFrame(0x0, "x"), ws::CloseCode::ProtocolError},
        {"a message inside a message", ClientFrame(0x1, "a", false) + ClientFrame(0x1, "b"),
         ws::CloseCode::ProtocolError},
        {"text that is not UTF-8", ClientFrame(0x1, "\xC3\x28"), ws::CloseCode::BadText},
        {"a surrogate in UTF-8", ClientFrame(0x1, "\xED\xA0\x80"), ws::CloseCode::BadText},
        {"an overlong form", ClientFrame(0x1, "\xC0\xAF"), ws::CloseCode::BadText},
        {"a close with half a code", ClientFrame(0x8, "\x03"), ws::CloseCode::ProtocolError},
        {"too long in fragments",
         ClientFrame(0x1, QByteArray(600, 'a'), false) + ClientFrame(0x0, QByteArray(600, 'a')),
         ws::CloseCode::TooMuchData},
    };
    for (const BadStream& c : cases) {
        // A valid message follows each bad stream. Failed must still be the last event, which
        // shows that the reader does not pick up again after an error.
        const std::vector<WsFrameReader::Event> events = ReadAll(c.bytes + ClientFrame(0x1, "ok"));
        ASSERT_FALSE(events.empty()) << c.what;
        EXPECT_EQ(events.back().kind, Kind::Failed) << c.what;
        EXPECT_EQ(events.back().code, c.code) << c.what;
        EXPECT_FALSE(events.back().why.isEmpty()) << c.what;
    }
}

TEST(WsFrameReaderTest, ATooLongMessageIsRefusedFromItsHeaderAlone) {
    // Only the header of a 1 GiB frame: refused before any of it is kept.
    QByteArray header = ClientFrame(0x2, QByteArray(70000, 'z')).left(14);
    // Fourteen bytes are the full header: two, then eight of length, then four of mask key. Index
    // 2 is the highest length byte, so index 5 counts units of 2^32, and 0x40 there adds 64 * 4
    // GiB.
    header[2] = 0;
    header[5] = 0x40;  // a 64-bit length of some 256 GiB
    const std::vector<WsFrameReader::Event> events = ReadAll(header);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, ws::CloseCode::TooMuchData);
}

TEST(WsFrameWriterTest, ServerFramesAreUnmaskedAndCloseReasonsStayShortUtf8) {
    // The sizes cover the three length forms and the edge between the first two, 125 and 126.
    for (const qsizetype size : {qsizetype{0}, qsizetype{125}, qsizetype{126}, qsizetype{70000}}) {
        const QByteArray frame = WsFrameWriter::Frame(ws::Opcode::Text, QByteArray(size, 'a'));
        EXPECT_EQ(static_cast<unsigned char>(frame[0]), 0x81u);
        EXPECT_EQ(static_cast<unsigned char>(frame[1]) & 0x80u, 0u) << "never masked: " << size;
        EXPECT_TRUE(frame.endsWith(QByteArray(size, 'a')));
    }
    // The letter takes two bytes in UTF-8, so the reason would need 400. A control payload holds
    // 125 bytes, two of them the code, which leaves 123: room for 61 whole letters, or 122 bytes.
    const QByteArray close =
        WsFrameWriter::Close(ws::CloseCode::PolicyViolated, QString(200, u'ї'));
    EXPECT_LE(close.size() - 2, 125);
    // Skips two header bytes and the two-byte code. A letter cut in half would decode to a
    // replacement character and encode back to other bytes, so the round trip shows a clean cut.
    const QByteArray reason = close.mid(4);
    EXPECT_EQ(QString::fromUtf8(reason).toUtf8(), reason) << "cut at a character's boundary";
}

}  // namespace
}  // namespace kv5
