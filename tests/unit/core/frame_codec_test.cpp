/*
 * Checks both directions of the wire format: messages are encoded and compared byte for byte, and
 * raw bytes are decoded in one or several reads. Decoded text, dropped frames and damage reports
 * reach a sink that collects them, so a test can compare all three. A damaged frame is still
 * delivered along with its report, while a malformed one is dropped and decoding goes on with the
 * next. Between reads the decoder depends on the bytes it left in the buffer and on the check
 * state passed back to it.
 */
#include "frame_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kv5 {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Encode(std::string_view message) {
    EncodedFrame frame;
    EXPECT_TRUE(EncodeFrame(message, frame));
    // The frame's buffer is larger than most messages need, so only the first size bytes count. A
    // refused message has size 0 and gives an empty result here.
    return Bytes(frame.bytes.begin(), frame.bytes.begin() + static_cast<long>(frame.size));
}

class CollectingSink : public FrameSink {
public:
    void OnFrameMessage(std::string_view text) override {
        // An empty message must never reach the sink, so each test that uses this class also
        // checks that rule. The text is copied because the view refers to storage this class does
        // not own.
        EXPECT_FALSE(text.empty());
        messages.emplace_back(text);
    }
    void OnFrameDropped(FrameDrop why, std::size_t) override { drops.push_back(why); }
    void OnFrameDamaged(const FrameDamage& damage) override { damages.push_back(damage); }
    std::vector<std::string> messages;
    std::vector<FrameDrop> drops;
    std::vector<FrameDamage> damages;
};

// Runs the decoder over successive reads the way the receive thread does.
std::vector<std::string> DecodeReads(const std::vector<Bytes>& reads, CollectingSink& sink,
                                     std::size_t* kept = nullptr) {
    std::vector<std::uint8_t> buf(4096);
    std::size_t have = 0;
    // Lives across all the reads: a frame is delivered at its end marker, and its trailer may come
    // only with a later read, when the check byte still has to be compared.
    FrameCheck check;
    for (const Bytes& r : reads) {
        // New bytes go directly behind the ones DecodeFrame kept at the front of the buffer. Its
        // return value is the new kept count, and kept bytes plus the next read must fit in 4096.
        std::copy(r.begin(), r.end(), buf.begin() + static_cast<long>(have));
        have = DecodeFrame(buf.data(), have + r.size(), sink, check);
    }
    if (kept != nullptr) {
        *kept = have;
    }
    return sink.messages;
}

TEST(FrameCodecTest, WorkedExamplesAreByteExact) {
    struct Case {
        std::string message;
        Bytes frame;
    };
    // The length byte is the text size plus one, so CANC gives 0x05 and the empty message 0x01.
    // After the end marker come 0x00 and the check byte.
    const Case cases[] = {
        {"CANC", {0xFD, 0x43, 0x41, 0x4E, 0x43, 0x05, 0xFE, 0x00, 0x27}},
        {"CONF", {0xFD, 0x43, 0x4F, 0x4E, 0x46, 0x05, 0xFE, 0x00, 0x22}},
        {"CNAL", {0xFD, 0x43, 0x4E, 0x41, 0x4C, 0x05, 0xFE, 0x00, 0xE5}},
        {"PPMD1", {0xFD, 0x50, 0x50, 0x4D, 0x44, 0x31, 0x06, 0xFE, 0x00, 0x9C}},
        {"", {0xFD, 0x01, 0xFE, 0x00, 0xDA}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.message), c.frame) << c.message;
    }
}

TEST(FrameCodecTest, ChecksumKeepsTheSignExtension) {
    // Only 0xFD and 0xFE have the top bit set here, so they alone make the signed and unsigned
    // results differ.
    const std::uint8_t covered[] = {0xFD, 0x43, 0x41, 0x4E, 0x43, 0x05, 0xFE};
    EXPECT_EQ(FrameChecksum(covered, sizeof covered) & 0xFF, 0x27u);  // unsigned bytes give 0x7A
    EXPECT_EQ(FrameChecksum(covered, 0), 0u);
}

TEST(FrameCodecTest, UkrainianIGoesOutAsLatinAndOtherLettersInCp866) {
    // "Білі Іи": Б і л і space І и in Windows-1251.
    const std::string message = "\xC1\xB3\xEB\xB3 \xB2\xE8";
    const Bytes frame = Encode(message);
    const Bytes text(frame.begin() + 1, frame.begin() + 1 + static_cast<long>(message.size()));
    EXPECT_EQ(text, (Bytes{0x81, 0x69, 0xAB, 0x69, 0x20, 0x49, 0xA8}));
    EXPECT_EQ(frame[message.size() + 1], message.size() + 1);
}

TEST(FrameCodecTest, EncoderRefusesWhatTheBufferCannotHold) {
    EncodedFrame frame;
    // A frame adds five bytes to its text, so 1023 characters fill 1028. The length byte sits at
    // index 1024, after the start marker and the text.
    EXPECT_TRUE(EncodeFrame(std::string(1023, 'A'), frame));
    EXPECT_EQ(frame.size, 1028u);
    EXPECT_EQ(frame.bytes[1024], 0x00) << "length byte keeps only the low 8 bits of 1024";
    EXPECT_FALSE(EncodeFrame(std::string(1024, 'A'), frame));
    EXPECT_EQ(frame.size, 0u);
    EXPECT_FALSE(EncodeFrame(std::string(100000, 'A'), frame));
}

TEST(FrameCodecTest, DecodesWhatArrivesInAnyPieces) {
    const Bytes ready = {0x31, 0xFD, 0x52, 0x45, 0x41, 0x44, 0x59, 0x06, 0xFE, 0x00, 0xAF};
    struct Case {
        const char* name;
        std::vector<Bytes> reads;
        std::vector<std::string> expected;
        std::size_t kept;
    };
    Bytes two = Encode("READY");
    const Bytes conf = Encode("CONF");
    two.insert(two.end(), conf.begin(), conf.end());
    // Text is delivered as soon as the end marker is seen, without waiting for the trailer, and
    // trailer bytes never stay in the buffer. Junk before a start marker is discarded: in the
    // unfinished case two of the five bytes go and the three from 0xFD on are kept.
    const Case cases[] = {
        {"junk, frame and trailer", {ready}, {"READY"}, 0},
        {"two frames in one read", {two}, {"READY", "CONF"}, 0},
        {"split inside the text",
         {{0xFD, 0x52, 0x45}, {0x41, 0x44, 0x59, 0x06, 0xFE}},
         {"READY"},
         0},
        {"split before the end marker",
         {{0xFD, 0x52, 0x45, 0x41, 0x44, 0x59, 0x06}, {0xFE, 0x00, 0xAF}},
         {"READY"},
         0},
        {"byte by byte", {{0xFD}, {0x4F}, {0x4B}, {0x03}, {0xFE}, {0x00}, {0xCB}}, {"OK"}, 0},
        {"unfinished frame is kept", {{0x00, 0x11, 0xFD, 0x52, 0x45}}, {}, 3},
        {"no start marker at all", {{0x00, 0x11, 0x22, 0xFE}}, {}, 0},
        {"wrong check byte still delivered",
         {{0xFD, 0x4F, 0x4B, 0x03, 0xFE, 0x00, 0x00}},
         {"OK"},
         0},
        {"cp866 text arrives as 1251", {{0xFD, 0x80, 0xAF, 0xF2, 0x04, 0xFE}}, {"\xC0\xEF\xAA"}, 0},
    };
    for (const Case& c : cases) {
        CollectingSink sink;
        std::size_t kept = 0;
        EXPECT_EQ(DecodeReads(c.reads, sink, &kept), c.expected) << c.name;
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_TRUE(sink.drops.empty()) << c.name;
    }
}

// A frame's own bytes, with the device's length and check bytes as a damaged line or a
// faulty device might deliver them.
Bytes Frame(std::string_view wireText, std::uint8_t length, std::optional<std::uint8_t> check) {
    Bytes frame;
    frame.push_back(kFrameStart);
    for (char c : wireText) {
        frame.push_back(static_cast<std::uint8_t>(c));
    }
    frame.push_back(length);
    frame.push_back(kFrameEnd);
    // Computed before the trailer is added, over the bytes as they stand. A frame with a wrong
    // length byte can therefore still carry a matching check byte, which lets the two faults be
    // tested apart.
    const auto sound = static_cast<std::uint8_t>(FrameChecksum(frame.data(), frame.size()));
    frame.push_back(0x00);
    frame.push_back(check.value_or(sound));
    return frame;
}

std::uint8_t CheckOf(const Bytes& frame) {
    // Leaves out the two trailer bytes, which the checksum does not cover.
    return static_cast<std::uint8_t>(FrameChecksum(frame.data(), frame.size() - 2));
}

TEST(FrameCodecTest, DamagedFramesAreDeliveredAndReported) {
    const Bytes ready = Encode("READY");
    const Bytes conf = Encode("CONF");
    const Bytes wrongCheck = Frame("READY", 6, 0x00);
    const Bytes wrongLength = Frame("OK", 7, std::nullopt);
    const Bytes wrongBoth = Frame("OK", 9, 0x55);
    const Bytes lastByteLater(wrongCheck.begin(), wrongCheck.end() - 1);
    const Bytes noTrailer = {0xFD, 0x4F, 0x4B, 0x03, 0xFE};
    Bytes noTrailerThenConf = noTrailer;
    // The decoder compares the second byte after the end marker, here the C of CONF, and reports
    // 0x43 against 0xCB. It must not consume those bytes, or the CONF frame would be lost.
    noTrailerThenConf.insert(noTrailerThenConf.end(), conf.begin(), conf.end());
    struct Case {
        const char* name;
        std::vector<Bytes> reads;
        std::vector<std::string> messages;
        std::vector<FrameDamage> damages;
    };
    // Each damage entry holds the length received, the length expected, the check byte received
    // and the one computed. For OK with length byte 7 the expected length is 3.
    const Case cases[] = {
        {"a sound frame", {ready}, {"READY"}, {}},
        {"Cyrillic text is checked as it came over the line",
         {Encode("\xCC\xEE\xEB\xEE\xEA\xEE")},
         {"\xCC\xEE\xEB\xEE\xEA\xEE"},
         {}},
        {"the check byte differs", {wrongCheck}, {"READY"}, {{6, 6, 0x00, CheckOf(wrongCheck)}}},
        {"the length byte differs",
         {wrongLength},
         {"OK"},
         {{7, 3, CheckOf(wrongLength), CheckOf(wrongLength)}}},
        {"both differ", {wrongBoth}, {"OK"}, {{9, 3, 0x55, CheckOf(wrongBoth)}}},
        {"the check byte comes with the next read",
         {lastByteLater, {0x00}},
         {"READY"},
         {{6, 6, 0x00, CheckOf(wrongCheck)}}},
        {"a sound check byte with the next read",
         {Bytes(ready.begin(), ready.end() - 1), {ready.back()}},
         {"READY"},
         {}},
        {"the trailer in pieces", {{0xFD, 0x4F, 0x4B, 0x03, 0xFE}, {0x00}, {0xCB}}, {"OK"}, {}},
        {"no trailer before the next frame",
         {noTrailerThenConf},
         {"OK", "CONF"},
         {{3, 3, 0x43, 0xCB}}},
        {"an empty message is checked too",
         {{0xFD, 0x01, 0xFE, 0x00, 0x00}},
         {},
         {{1, 1, 0x00, 0xDA}}},
    };
    for (const Case& c : cases) {
        CollectingSink sink;
        std::size_t kept = 0;
        EXPECT_EQ(DecodeReads(c.reads, sink, &kept), c.messages) << c.name;
        EXPECT_EQ(sink.damages, c.damages) << c.name;
        EXPECT_EQ(kept, 0u) << c.name;
    }
}

TEST(FrameCodecTest, ARoundTripThroughTheCodecKeepsTheText) {
    // Holds only letters that code page 866 has; a Ukrainian і would come back as a Latin i.
    const std::string message = "FISC\xCC\xEE\xEB\xEE\xEA\xEE 2.5%  \xAA\xBA\xAF\xBF";
    CollectingSink sink;
    EXPECT_EQ(DecodeReads({Encode(message)}, sink), std::vector<std::string>{message});
}

TEST(FrameCodecTest, MalformedFramesAreDroppedAndTheRestStillDecodes) {
    struct Case {
        const char* name;
        Bytes input;
        std::vector<std::string> expected;
        std::vector<FrameDrop> drops;
    };
    Bytes tooLong = {0xFD};
    tooLong.insert(tooLong.end(), kMaxReceivedText + 1, 'A');
    tooLong.insert(tooLong.end(), {0x01, 0xFE, 0x00, 0x00});
    Bytes longest = {0xFD};
    longest.insert(longest.end(), kMaxReceivedText, 'B');
    longest.insert(longest.end(), {0x00, 0xFE});
    const Bytes ok = Encode("OK");
    // Puts a sound frame behind each input, so every case also shows that the decoder finds its
    // place again. The input is taken by value and stays unchanged.
    auto then = [&](Bytes b) {
        b.insert(b.end(), ok.begin(), ok.end());
        return b;
    };
    const Case cases[] = {
        {"nothing between the markers", then({0xFD, 0xFE}), {"OK"}, {FrameDrop::NoText}},
        {"only the length byte: nothing to hand on", then({0xFD, 0x01, 0xFE}), {"OK"}, {}},
        {"one byte over the limit", then(tooLong), {"OK"}, {FrameDrop::TooLong}},
        {"the longest kept", then(longest), {std::string(kMaxReceivedText, 'B'), "OK"}, {}},
    };
    for (const Case& c : cases) {
        CollectingSink sink;
        EXPECT_EQ(DecodeReads({c.input}, sink), c.expected) << c.name;
        EXPECT_EQ(sink.drops, c.drops) << c.name;
    }
}

TEST(FrameCodecTest, ACheckByteOfFDDoesNotCorruptTheNextFrame) {
    // A frame whose trailer ends in 0xFD, then a well-formed frame: the device's length
    // byte shows where the second frame really starts.
    Bytes input = {0xFD, 0x4F, 0x4B, 0x03, 0xFE, 0x00, 0xFD};
    // Two 0xFD bytes now stand side by side. Counted from the first, the text would be 9 bytes and
    // need a length byte of 10; from the second it is 8 bytes, which agrees with the 9 sent.
    const Bytes conf = Encode("CONF1234");
    input.insert(input.end(), conf.begin(), conf.end());
    CollectingSink sink;
    EXPECT_EQ(DecodeReads({input}, sink), (std::vector<std::string>{"OK", "CONF1234"}));

    // A 0xFD inside a message whose length byte agrees with the first marker is text.
    CollectingSink inner;
    // From the first marker the text is three bytes, matching the length byte 4; from the second
    // it would be one byte and need 2.
    EXPECT_EQ(DecodeReads({{0xFD, 0x41, 0xFD, 0x42, 0x04, 0xFE}}, inner),
              std::vector<std::string>{"A\xA4"
                                       "B"});
}

}  // namespace
}  // namespace kv5
