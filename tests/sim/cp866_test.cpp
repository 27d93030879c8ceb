/*
 * Checks the conversion between UTF-8 text and the single-byte code page 866 used on the line.
 * Encoding gives an optional that is empty when any part of the text cannot be sent, while
 * decoding must turn every byte into text that encodes back to the same byte.
 */
#include "cp866.h"

#include <gtest/gtest.h>

#include <string>

namespace kv5sim {
namespace {

struct EncodeCase {
    std::string utf8;
    std::string wire;

    // Shows the bytes in hex. The mask is needed where char is signed: 0x83 would otherwise print
    // as FFFFFF83.
    friend void PrintTo(const EncodeCase& c, std::ostream* os) {
        for (const char byte : c.wire) {
            *os << std::hex << std::uppercase << (static_cast<unsigned>(byte) & 0xFFu) << '_';
        }
    }
};

class SimCp866Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(SimCp866Encode, GivesTheDeviceBytes) {
    Cp866 codePage;
    EXPECT_EQ(codePage.encode(GetParam().utf8), GetParam().wire);
}

INSTANTIATE_TEST_SUITE_P(Texts, SimCp866Encode,
                         ::testing::Values(EncodeCase{"CONF 12", "CONF 12"},
                                           EncodeCase{"ГРН", "\x83\x90\x8D"},
                                           EncodeCase{"абвя", "\xA0\xA1\xA2\xEF"},
                                           EncodeCase{"ЁёЄєЇї", "\xF0\xF1\xF2\xF3\xF4\xF5"},
                                           // Not in the code page: printed as Latin letters.
                                           EncodeCase{"ЗМІНА", "\x87\x8CI\x8D\x80"},
                                           EncodeCase{"відділ", "\xA2i\xA4\xA4i\xAB"}));

// One bad character refuses the whole text. The last case ends after the first byte of a two-byte
// letter.
TEST(SimCp866, RefusesWhatTheDeviceCannotPrint) {
    Cp866 codePage;
    EXPECT_EQ(codePage.encode("100 €"), std::nullopt);
    EXPECT_EQ(codePage.encode("中"), std::nullopt);
    EXPECT_EQ(codePage.encode("bad \xFF utf-8"), std::nullopt);
    EXPECT_EQ(codePage.encode("cut \xD0"), std::nullopt);
}

// Any byte the host sends must show up in the log and come back unchanged.
TEST(SimCp866, EveryByteSurvivesARoundTrip) {
    Cp866 codePage;
    std::string all;
    // The counter is an int because a char could not reach 256 to end the loop.
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    const std::string utf8 = codePage.decode(all);
    EXPECT_EQ(codePage.encode(utf8), all);
    EXPECT_NE(utf8.find("АБВ"), std::string::npos);
}

}  // namespace
}  // namespace kv5sim
