/*
 * Tests of the buffer that collects bytes as they are read and cuts them into frames. Each test
 * feeds pieces as separate reads, then checks what the sink was told and how many bytes are still
 * held. A message is delivered at its end marker 0xFE, before its check byte is seen, so damage to
 * that byte can be reported a read later.
 */
#include "receive_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kv5 {
namespace {

class Sink : public FrameSink {
public:
    // The view is copied into a string, so the text outlives the buffer's reuse of its bytes.
    void OnFrameMessage(std::string_view text) override { messages.emplace_back(text); }
    void OnFrameDropped(FrameDrop why, std::size_t bytes) override {
        drops.push_back(why);
        dropped += bytes;
    }
    void OnFrameDamaged(const FrameDamage& damage) override { damages.push_back(damage); }
    std::vector<std::string> messages;
    std::vector<FrameDamage> damages;
    std::vector<FrameDrop> drops;
    std::size_t dropped = 0;
};

// Writes straight into the free space and then commits the count. The size check comes first,
// since memcpy has no limit of its own.
void Feed(ReceiveBuffer& buf, const std::vector<std::uint8_t>& bytes, Sink& sink) {
    ASSERT_LE(bytes.size(), buf.FreeSize());
    std::memcpy(buf.FreeBegin(), bytes.data(), bytes.size());
    buf.Commit(bytes.size(), sink);
}

TEST(ReceiveBufferTest, KeepsAnUnfinishedFrameBetweenReads) {
    ReceiveBuffer buf;
    Sink sink;
    Feed(buf, {0xFD, 0x52, 0x45}, sink);
    EXPECT_EQ(buf.Held(), 3u);
    EXPECT_TRUE(sink.messages.empty());
    // 0x06 is the length byte, one more than the five letters of READY.
    Feed(buf, {0x41, 0x44, 0x59, 0x06, 0xFE}, sink);
    EXPECT_EQ(sink.messages, std::vector<std::string>{"READY"});
    EXPECT_EQ(buf.Held(), 0u);
}

TEST(ReceiveBufferTest, ChecksAFrameWhoseCheckByteComesWithTheNextRead) {
    ReceiveBuffer buf;
    Sink sink;
    // "OK" is delivered at its end marker; its check byte (0xCB is right, 0x13 is not)
    // follows a read later.
    Feed(buf, {0xFD, 0x4F, 0x4B, 0x03, 0xFE, 0x00}, sink);
    EXPECT_EQ(sink.messages, std::vector<std::string>{"OK"});
    EXPECT_EQ(buf.Held(), 1u) << "the 00 waits for the check byte";
    Feed(buf, {0x13, 0xFD, 0x4F}, sink);
    EXPECT_EQ(sink.damages, (std::vector<FrameDamage>{{3, 3, 0x13, 0xCB}}));
    EXPECT_EQ(buf.Held(), 2u) << "the next frame's start is kept";
    Feed(buf, {0x4B, 0x03, 0xFE, 0x00, 0xCB}, sink);
    EXPECT_EQ(sink.messages, (std::vector<std::string>{"OK", "OK"}));
    // Still one, because the second frame ends with the right 0xCB.
    EXPECT_EQ(sink.damages.size(), 1u);
    EXPECT_EQ(buf.Held(), 0u);
}

TEST(ReceiveBufferTest, DiscardsABufferFullOfOneUnendedFrame) {
    ReceiveBuffer buf;
    Sink sink;
    // Leaves room for exactly one byte, so the next one fills the buffer without ending the frame.
    std::vector<std::uint8_t> junk(ReceiveBuffer::kSize - 1, 'x');
    junk[0] = 0xFD;
    Feed(buf, junk, sink);
    EXPECT_EQ(buf.Held(), junk.size());
    Feed(buf, {'y'}, sink);
    EXPECT_EQ(sink.drops, std::vector<FrameDrop>{FrameDrop::Unterminated});
    EXPECT_EQ(sink.dropped, ReceiveBuffer::kSize);
    EXPECT_EQ(buf.Held(), 0u);
    // The line recovers with the next frame.
    Feed(buf, {0xFD, 0x4F, 0x4B, 0x03, 0xFE}, sink);
    EXPECT_EQ(sink.messages, std::vector<std::string>{"OK"});
}

}  // namespace
}  // namespace kv5
