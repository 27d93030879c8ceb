/*
 * Compares whole frames from FrameWriter::encode with worked examples byte for byte, then checks
 * the two effects of size: the length byte wraps, and a message above kMaxMessageSize throws
 * std::length_error instead of being cut.
 */
#include "frame_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "case_label.h"
#include "wire_format.h"

namespace kv5sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct WriterCase {
    std::string message;
    Bytes frame;

    friend void PrintTo(const WriterCase& c, std::ostream* os) {
        *os << test::caseLabel(c.message);
    }
};

class SimFrameWriter : public ::testing::TestWithParam<WriterCase> {};

TEST_P(SimFrameWriter, MatchesTheDevice) {
    EXPECT_EQ(FrameWriter::encode(GetParam().message), GetParam().frame);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, SimFrameWriter,
    ::testing::Values(WriterCase{"CANC", {0xFD, 0x43, 0x41, 0x4E, 0x43, 0x05, 0xFE, 0x00, 0x27}},
                      WriterCase{"CONF", {0xFD, 0x43, 0x4F, 0x4E, 0x46, 0x05, 0xFE, 0x00, 0x22}},
                      WriterCase{"CNAL", {0xFD, 0x43, 0x4E, 0x41, 0x4C, 0x05, 0xFE, 0x00, 0xE5}},
                      WriterCase{"PPMD1",
                                 {0xFD, 0x50, 0x50, 0x4D, 0x44, 0x31, 0x06, 0xFE, 0x00, 0x9C}},
                      WriterCase{"", {0xFD, 0x01, 0xFE, 0x00, 0xDA}}));

TEST(SimFrameWriterLimits, LengthByteKeepsOnlyTheLowBits) {
    // 300 characters plus FD, length byte, FE, 00 and check byte make 305. The length byte follows
    // FD and the message, at index 301, and holds 300 + 1 = 301 = 0x12D cut to 2D.
    const Bytes frame = FrameWriter::encode(std::string(300, 'A'));
    ASSERT_EQ(frame.size(), 305u);
    EXPECT_EQ(frame[301], 0x2D);
}

TEST(SimFrameWriterLimits, RefusesWhatNoFrameHolds) {
    EXPECT_NO_THROW(FrameWriter::encode(std::string(kMaxMessageSize, 'A')));
    EXPECT_THROW(FrameWriter::encode(std::string(kMaxMessageSize + 1, 'A')), std::length_error);
}

}  // namespace
}  // namespace kv5sim
