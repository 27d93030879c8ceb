/*
 * Puts byte values through the conversions between Windows-1251, code page 866 and UTF-8 and
 * compares the results with glibc's iconv. Where iconv has no answer, the tests accept only a
 * short list of substitutes. A round-trip test and a table of malformed UTF-8 cover what the
 * byte-by-byte comparison cannot show.
 */
#include "code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

namespace kv5 {
namespace {

// One byte through glibc's iconv; nullopt when iconv has no equivalent.
std::optional<std::string> Iconv(const char* from, const char* to, std::string in) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv lacks " << from << " -> " << to;
        return std::nullopt;
    }
    char out[16] = {};
    char* inPtr = in.data();
    char* outPtr = out;
    std::size_t inLeft = in.size();
    std::size_t outLeft = sizeof out;
    const std::size_t r = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    // iconv reports an unassigned input byte and a character the target lacks in the same way, so
    // a caller cannot tell the two apart from the nullopt.
    if (r == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    return std::string(out, sizeof out - outLeft);
}

bool IsPlainAscii(std::uint8_t c) {
    return c >= 0x20 && c < 0x7F;
}

TEST(CodePageTest, Win1251ToCp866MatchesIconvWhereIconvHasAnAnswer) {
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<std::uint8_t>(b);
        const std::uint8_t ours = CodePage::Win1251ToCp866(c);
        const auto ref = Iconv("CP1251", "CP866", std::string(1, static_cast<char>(c)));
        SCOPED_TRACE(b);
        if (c == 0xA4) {
            // ¤ is 0xFD in code page 866, the frame start marker: it must never be sent.
            EXPECT_EQ(ours, '?');
        } else if (ref && ref->size() == 1) {
            EXPECT_EQ(ours, static_cast<std::uint8_t>((*ref)[0]));
        } else {
            // No equivalent: a best fit from the Cyrillic range or plain ASCII.
            EXPECT_TRUE(IsPlainAscii(ours) || ours == 0x83 || ours == 0x8A || ours == 0xAA ||
                        ours == 0xA3 || ours == 0xF9)
                << std::hex << int(ours);
        }
        // Checked for all 256 inputs: a converted 0xFD or 0xFE inside the text would look like a
        // frame's start or end marker.
        EXPECT_NE(ours, 0xFD);
        EXPECT_NE(ours, 0xFE);
    }
}

TEST(CodePageTest, Cp866ToWin1251MatchesIconvWhereIconvHasAnAnswer) {
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<std::uint8_t>(b);
        const std::uint8_t ours = CodePage::Cp866ToWin1251(c);
        const auto ref = Iconv("CP866", "CP1251", std::string(1, static_cast<char>(c)));
        SCOPED_TRACE(b);
        if (ref && ref->size() == 1) {
            EXPECT_EQ(ours, static_cast<std::uint8_t>((*ref)[0]));
        } else {
            EXPECT_TRUE(IsPlainAscii(ours) || ours == 0xB7) << std::hex << int(ours);
        }
    }
}

TEST(CodePageTest, EveryLetterSurvivesTheRoundTripThroughTheWire) {
    // All Cyrillic letters of both code pages, and Ukrainian Є є Ї ї.
    for (int b = 0xC0; b <= 0xFF; ++b) {
        const auto c = static_cast<std::uint8_t>(b);
        EXPECT_EQ(CodePage::Cp866ToWin1251(CodePage::Win1251ToCp866(c)), c) << b;
    }
    // Ё and ё are tested here too. І, і, Ґ and ґ stay out because code page 866 has no place for
    // them.
    for (std::uint8_t c : {0xAA, 0xBA, 0xAF, 0xBF, 0xA8, 0xB8}) {
        EXPECT_EQ(CodePage::Cp866ToWin1251(CodePage::Win1251ToCp866(c)), c) << int(c);
    }
}

TEST(CodePageTest, Win1251ToUtf8MatchesIconvForEveryByte) {
    for (int b = 1; b < 256; ++b) {
        const std::string in(1, static_cast<char>(b));
        const auto ref = Iconv("CP1251", "UTF-8", in);
        SCOPED_TRACE(b);
        // 0x98 is unassigned in Windows-1251, so iconv gives nothing and a question mark is
        // expected, with no way back to check.
        EXPECT_EQ(CodePage::Win1251ToUtf8(in), ref.value_or("?"));
        if (ref) {
            EXPECT_EQ(CodePage::Utf8ToWin1251(*ref), in);
        }
    }
}

TEST(CodePageTest, Utf8ToWin1251ReplacesWhatItCannotRepresent) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string expected;
    };
    // A well-formed character outside Windows-1251 costs one question mark whatever its length,
    // while a malformed sequence costs one per byte: the four-byte emoji gives one, the three-byte
    // surrogate three. The byte after a broken lead is read afresh, so the A after 0xD0 survives.
    const Case cases[] = {
        {"ukrainian", "Їжак і Ґава", "\xAF\xE6\xE0\xEA \xB3 \xA5\xE0\xE2\xE0"},
        {"outside 1251", "a\u4e2db", "a?b"},
        {"emoji", "x\U0001F600y", "x?y"},
        {"lone continuation", "a\x80z", "a?z"},
        {"truncated lead", "ab\xD0", "ab?"},
        {"lead without continuation",
         "\xD0"
         "A",
         "?A"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodePage::Utf8ToWin1251(c.utf8), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kv5
