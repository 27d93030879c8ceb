/*
 * Tests the server's side of the WebSocket opening handshake. Upgrade builds a valid request in
 * which a test can swap the request line, version or key, or add header lines. The bytes go
 * through Append, whose state says whether the head is incomplete, ready or bad. A ready handshake
 * is then asked for its answer and the request's parts, a bad one for its refusal.
 */
#include "ws_handshake.h"

#include <gtest/gtest.h>

namespace kv5 {
namespace {

// Extra lines go just before the blank line that ends the head, so each must bring its own line
// end. They directly follow the key header.
QByteArray Upgrade(const QByteArray& extra = {}, const QByteArray& start = "GET /?token=t HTTP/1.1",
                   const QByteArray& version = "13",
                   const QByteArray& key = "dGhlIHNhbXBsZSBub25jZQ==") {
    return start +
           "\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n" +
           "Sec-WebSocket-Version: " + version + "\r\nSec-WebSocket-Key: " + key + "\r\n" + extra +
           "\r\n";
}

TEST(WsHandshakeTest, AnUpgradeIsAnsweredWithItsAcceptKey) {
    WsHandshake h;
    const QByteArray request =
        Upgrade("Origin: http://till.local\r\nAuthorization: Bearer abc\r\n");
    // The first 20 bytes stop inside "HTTP/1.1", so the head has to be put together across two
    // calls. The two bytes after the head belong to a frame and must come back from Rest().
    ASSERT_EQ(h.Append(request.left(20)), WsHandshake::State::Incomplete);
    ASSERT_EQ(h.Append(request.mid(20) + "\x81\x80"), WsHandshake::State::Ready);
    EXPECT_TRUE(h.Accepted().contains("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"));
    EXPECT_EQ(h.Origin(), "http://till.local");
    EXPECT_EQ(h.Request().rawHeader("authorization"), "Bearer abc");
    EXPECT_EQ(h.Request().url().query(), "token=t");
    EXPECT_EQ(h.Rest(), "\x81\x80") << "frames sent without waiting are kept";
}

struct BadRequest {
    const char* what;
    QByteArray bytes;
    const char* status;
};

TEST(WsHandshakeTest, WhatIsNotAWebSocketUpgradeIsRefusedWithItsStatus) {
    // Each case but the plain request and the garbage changes one thing in a valid upgrade. The
    // folded line starts with a blank, which makes it a continuation of the key header. The
    // garbage ends with a blank line, so it is judged as a complete head.
    const BadRequest cases[] = {
        {"POST", Upgrade({}, "POST / HTTP/1.1"), "405"},
        {"HTTP/1.0", Upgrade({}, "GET / HTTP/1.0"), "400"},
        {"no path", Upgrade({}, "GET http://x/ HTTP/1.1"), "400"},
        {"plain HTTP", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "426"},
        {"version 8", Upgrade({}, "GET / HTTP/1.1", "8"), "426"},
        {"a short key", Upgrade({}, "GET / HTTP/1.1", "13", "c2hvcnQ="), "400"},
        {"a key not in base64", Upgrade({}, "GET / HTTP/1.1", "13", "!!!!!!!!!!!!!!!!!!!!!!!!"),
         "400"},
        {"a folded header", Upgrade(" folded\r\n"), "400"},
        {"garbage", "\x16\x03\x01 hello\r\n\r\n", "400"},
    };
    for (const BadRequest& c : cases) {
        WsHandshake h;
        ASSERT_EQ(h.Append(c.bytes), WsHandshake::State::Bad) << c.what;
        EXPECT_TRUE(h.Refusal().startsWith(QByteArray("HTTP/1.1 ") + c.status)) << c.what;
    }
}

TEST(WsHandshakeTest, AHeadThatNeverEndsIsRefusedAtItsBound) {
    WsHandshake h;
    const QByteArray line = "X-Filler: " + QByteArray(1000, 'f') + "\r\n";
    WsHandshake::State state = h.Append("GET / HTTP/1.1\r\n");
    // A line is 1012 bytes, so the bound must be met within 16 + 40 * 1012 = 40496 bytes. The
    // count ends the loop even if no bound is applied, and the state then fails the check below.
    for (int i = 0; i < 40 && state == WsHandshake::State::Incomplete; ++i) {
        state = h.Append(line);
    }
    ASSERT_EQ(state, WsHandshake::State::Bad);
    EXPECT_TRUE(h.Refusal().startsWith("HTTP/1.1 431"));
}

}  // namespace
}  // namespace kv5
