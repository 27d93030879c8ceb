/*
 * Feeds raw bytes to FrameReader and compares the events it returns with short text lines. Each
 * row of kCases runs twice, once as a single feed and once one byte per feed, and both runs must
 * give the same list, so a result cannot depend on where the input was split. The round trip tests
 * read back what FrameWriter encodes, and the last two tests look at raw events for details that
 * describe() drops or merges.
 */
#include "frame_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame_checksum.h"
#include "frame_writer.h"
#include "sim_log.h"

namespace kv5sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes is a plain std::vector, so argument-dependent lookup searches only std; this operator is
// found because the cases that use it sit in the same namespace.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kCanc{0xFD, 0x43, 0x41, 0x4E, 0x43, 0x05, 0xFE, 0x00, 0x27};
const Bytes kConf{0xFD, 0x43, 0x4F, 0x4E, 0x46, 0x05, 0xFE, 0x00, 0x22};

// FD, body and FE as given, then 00 and the check byte they deserve, so that a case can
// break the length byte alone.
Bytes sealed(const Bytes& upToFe) {
    // The check byte is computed from FD up to and including FE; the 00 is not passed to the
    // checksum.
    return upToFe + Bytes{0x00, FrameChecksum::of(upToFe)};
}

Bytes repeated(std::uint8_t byte, std::size_t count) {
    return Bytes(count, byte);
}

// Events as short text; neighbouring junk is merged since where it is cut depends only
// on how the bytes were fed.
std::vector<std::string> describe(const std::vector<ReaderEvent>& events) {
    std::vector<std::string> out;
    Bytes junk;
    // Runs before each event that is not junk and once more after the loop, so merged junk keeps
    // its place in the order and junk at the end of the input is not lost.
    const auto flush = [&] {
        if (!junk.empty()) {
            out.push_back("JUNK " + SimLog::hex(junk));
            junk.clear();
        }
    };
    for (const ReaderEvent& event : events) {
        if (event.kind == ReaderEventKind::Junk) {
            junk.insert(junk.end(), event.bytes.begin(), event.bytes.end());
            continue;
        }
        flush();
        switch (event.kind) {
            case ReaderEventKind::Frame:
                out.push_back("FRAME " + event.message);
                break;
            case ReaderEventKind::Probe:
                out.push_back("PROBE");
                break;
            case ReaderEventKind::BadFrame:
                out.push_back("BAD " + event.reason);
                break;
            case ReaderEventKind::Junk:
                break;
        }
    }
    flush();
    return out;
}

std::vector<std::string> feedWhole(const Bytes& input) {
    FrameReader reader;
    return describe(reader.feed(input));
}

std::vector<std::string> feedByteByByte(const Bytes& input) {
    // One reader serves the whole input, since a frame's state has to survive from one feed to the
    // next. Events are gathered before describe() runs so that junk from separate feeds can merge.
    FrameReader reader;
    std::vector<ReaderEvent> events;
    for (const std::uint8_t byte : input) {
        for (ReaderEvent& event : reader.feed(Bytes{byte})) {
            events.push_back(std::move(event));
        }
    }
    return describe(events);
}

struct ReaderCase {
    std::string name;
    Bytes input;
    std::vector<std::string> expected;

    friend void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kOversize = "BAD oversize: no FE within 1100 bytes";

// Built during static initialization, in order of definition, so kCanc, kConf and kOversize must
// stay above it. The length byte is the message size plus one, low eight bits only: CANC gives 05,
// and 1095 characters give 1096 = 0x448, hence 48. With FD, the length byte, FE, 00 and the check
// byte, that longest message makes a frame of exactly 1100 bytes; one more character is oversize.
const std::vector<ReaderCase> kCases{
    {"Canc", kCanc, {"FRAME CANC"}},
    {"Conf", kConf, {"FRAME CONF"}},
    {"Cnal", {0xFD, 0x43, 0x4E, 0x41, 0x4C, 0x05, 0xFE, 0x00, 0xE5}, {"FRAME CNAL"}},
    {"Ppmd1", {0xFD, 0x50, 0x50, 0x4D, 0x44, 0x31, 0x06, 0xFE, 0x00, 0x9C}, {"FRAME PPMD1"}},
    {"EmptyMessage", {0xFD, 0x01, 0xFE, 0x00, 0xDA}, {"FRAME "}},
    {"Cp866BytesKept", sealed({0xFD, 0x83, 0x90, 0x8D, 0x04, 0xFE}), {"FRAME \x83\x90\x8D"}},
    {"Probe", {0x55}, {"PROBE"}},
    {"ProbesThenFrame", Bytes{0x55, 0x55} + kCanc, {"PROBE", "PROBE", "FRAME CANC"}},
    {"TwoFrames", kCanc + kConf, {"FRAME CANC", "FRAME CONF"}},
    {"JunkAround",
     Bytes{0x01, 0xFE, 0x00} + kCanc + Bytes{0x20},
     {"JUNK 01 FE 00", "FRAME CANC", "JUNK 20"}},
    {"LengthByteWrong",
     sealed({0xFD, 0x43, 0x41, 0x4E, 0x43, 0x06, 0xFE}),
     {"BAD length byte 06, expected 05"}},
    {"NoLengthByte", sealed({0xFD, 0xFE}), {"BAD length: no length byte before FE"}},
    // What a checksum without sign extension gives.
    {"CheckByteWrong",
     {0xFD, 0x43, 0x41, 0x4E, 0x43, 0x05, 0xFE, 0x00, 0x7A},
     {"BAD check byte 7A, expected 27"}},
    {"LengthAndCheckWrong",
     {0xFD, 0x43, 0x41, 0x4E, 0x43, 0x07, 0xFE, 0x00, 0x27},
     {"BAD length byte 07, expected 05; check byte 27, expected 97"}},
    {"ZeroMissing",
     Bytes{0xFD, 0x43, 0x41, 0x4E, 0x43, 0x05, 0xFE, 0x27} + kConf,
     {"BAD trailer: 27 after FE instead of 00", "JUNK 27", "FRAME CONF"}},
    // The byte in the 00's place starts the next frame: it must not be lost with the bad one.
    {"ZeroMissingNextFrameStarts",
     Bytes{0xFD, 0x43, 0x41, 0x4E, 0x43, 0x05, 0xFE} + kCanc,
     {"BAD trailer: FD after FE instead of 00", "FRAME CANC"}},
    {"ResyncAfterBadCheck",
     Bytes{0xFD, 0x43, 0x41, 0x4E, 0x43, 0x05, 0xFE, 0x00, 0x7A} + kCanc,
     {"BAD check byte 7A, expected 27", "FRAME CANC"}},
    // The tail of an oversize frame is dropped whole: its 0x55 bytes are not probes.
    {"OversizeTailSkipped",
     Bytes{0xFD} + repeated(0x55, 1200) + Bytes{0xB1, 0xFE, 0x00, 0x55} + kCanc,
     {kOversize, "FRAME CANC"}},
    {"LongestMessageFits",
     sealed(Bytes{0xFD} + repeated('A', 1095) + Bytes{0x48, 0xFE}),
     {"FRAME " + std::string(1095, 'A')}},
    {"OneByteTooLong",
     sealed(Bytes{0xFD} + repeated('A', 1096) + Bytes{0x49, 0xFE}) + kCanc,
     {kOversize, "FRAME CANC"}},
};

class SimFrameReaderTable : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(SimFrameReaderTable, WholeFeed) {
    EXPECT_EQ(feedWhole(GetParam().input), GetParam().expected);
}

TEST_P(SimFrameReaderTable, ByteByByte) {
    EXPECT_EQ(feedByteByByte(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimFrameReaderTable, ::testing::ValuesIn(kCases));

// Sizes where the length byte wraps, or is itself FD or FE.
class SimFrameRoundTrip : public ::testing::TestWithParam<std::size_t> {};

// The letters run through the alphabet rather than repeat, so a dropped or swapped byte inside the
// message would show in the comparison.
TEST_P(SimFrameRoundTrip, WriterOutputReadsBack) {
    std::string message(GetParam(), 'A');
    for (std::size_t i = 0; i < message.size(); ++i) {
        message[i] = static_cast<char>('A' + i % 26);
    }
    EXPECT_EQ(feedWhole(FrameWriter::encode(message)), std::vector{"FRAME " + message});
}

// 252 and 508 characters give a length byte of FD, 253 and 509 give FE, and 255 gives 00. With FE
// as the length byte two FE bytes stand in a row, and the reader must not take the first as the
// end.
INSTANTIATE_TEST_SUITE_P(Sizes, SimFrameRoundTrip,
                         ::testing::Values(0, 1, 252, 253, 254, 255, 256, 508, 509, 1095));

// describe() leaves out the bytes of a bad frame, so the table cannot check them; here they must
// be the whole frame, from FD to the wrong check byte.
TEST(SimFrameReader, BadFrameCarriesItsBytesForTheLog) {
    const Bytes bad{0xFD, 0x43, 0x41, 0x4E, 0x43, 0x05, 0xFE, 0x00, 0x7A};
    FrameReader reader;
    const auto events = reader.feed(bad);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes, bad);
}

// Checked on the raw events because describe() would hide junk that came out late or in pieces.
TEST(SimFrameReader, JunkIsReportedEachFeedNotHeldBack) {
    FrameReader reader;
    const auto events = reader.feed(Bytes{0x01, 0x02});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, ReaderEventKind::Junk);
    EXPECT_EQ(events[0].bytes, (Bytes{0x01, 0x02}));
}

}  // namespace
}  // namespace kv5sim
