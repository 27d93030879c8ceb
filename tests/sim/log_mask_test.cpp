/*
 * Checks that passwords are starred out of what gets logged, once for decoded messages and once
 * for raw line bytes. Two parameterised suites each pair an input with its exact expected output,
 * so a mask that is too short fails just as one that spills into neighbouring text does.
 */
#include "log_mask.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "case_label.h"

namespace kv5sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct MaskCase {
    std::string message;  // code page 866
    std::string logged;

    // googletest finds this by argument-dependent lookup; it labels the case from the masked text,
    // not from the message.
    friend void PrintTo(const MaskCase& c, std::ostream* os) { *os << test::caseLabel(c.logged); }
};

class SimLogMask : public ::testing::TestWithParam<MaskCase> {};

// UPAS hides at most ten characters, padding included, so "UPAS12        Ivan" keeps Ivan. SVSL
// keeps its first character and hides all the rest: "SVSL15827" gives "SVSL1****". Both count only
// at the start, hence XUPAS is untouched.
TEST_P(SimLogMask, HidesPasswordsAndNothingElse) {
    EXPECT_EQ(LogMask::hide(GetParam().message), GetParam().logged);
}

// "\x8A\xA0\xE1\xA8\xE0" is Касир in code page 866.
INSTANTIATE_TEST_SUITE_P(
    Messages, SimLogMask,
    ::testing::Values(MaskCase{"UPAS1234567890\x8A\xA0\xE1\xA8\xE0",
                               "UPAS**********\x8A\xA0\xE1\xA8\xE0"},
                      MaskCase{"UPAS12        Ivan", "UPAS**********Ivan"},
                      MaskCase{"UPAS12", "UPAS**"}, MaskCase{"UPAS", "UPAS"},
                      MaskCase{"SVSL15827", "SVSL1****"}, MaskCase{"SVSL27416xyz", "SVSL2*******"},
                      MaskCase{"SVSL0", "SVSL0"}, MaskCase{"SVSL", "SVSL"},
                      MaskCase{"CONF", "CONF"}, MaskCase{"FISC1234567890", "FISC1234567890"},
                      MaskCase{"XUPAS1234567890", "XUPAS1234567890"}, MaskCase{"", ""}));

// The tail is passed raw so that a case can cut it short or leave it out.
Bytes frame(const std::string& message, const Bytes& tail) {
    Bytes bytes(message.begin(), message.end());
    bytes.insert(bytes.begin(), 0xFD);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

struct FrameCase {
    std::string name;
    Bytes frame;
    Bytes logged;

    friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }
};

class SimLogMaskFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(SimLogMaskFrames, HidePasswordsButKeepWhatExplainsTheFault) {
    EXPECT_EQ(LogMask::hideInFrame(GetParam().frame), GetParam().logged);
}

// With "UPAS12" the mask must stop after two stars, although the tail bytes fall within the ten
// password positions. Without the leading 0xFD the bytes come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    BadFrames, SimLogMaskFrames,
    ::testing::Values(
        FrameCase{"WrongCheckByte", frame("UPAS1234567890A", {0x10, 0xFE, 0x00, 0x77}),
                  frame("UPAS**********A", {0x10, 0xFE, 0x00, 0x77})},
        FrameCase{"ShortLoginKeepsLengthAndTrailer", frame("UPAS12", {0x07, 0xFE, 0x00, 0x77}),
                  frame("UPAS**", {0x07, 0xFE, 0x00, 0x77})},
        FrameCase{"NoZeroAfterFE", frame("SVSL15827", {0x0A, 0xFE}),
                  frame("SVSL1****", {0x0A, 0xFE})},
        FrameCase{"NoFEAtAll", frame("UPAS1234567890", {}), frame("UPAS**********", {})},
        FrameCase{"NotAFrame", Bytes{'U', 'P', 'A', 'S', '1', '2'},
                  Bytes{'U', 'P', 'A', 'S', '1', '2'}},
        FrameCase{"Empty", Bytes{}, Bytes{}}));

}  // namespace
}  // namespace kv5sim
