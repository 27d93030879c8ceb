/*
 * Feeds texts to TextEscape::printable and compares the results: valid UTF-8 stays as it is, while
 * control characters and bytes that form no valid sequence become \x and two hex digits.
 */
#include "text_escape.h"

#include <gtest/gtest.h>

#include <string>

#include "case_label.h"

namespace kv5sim {
namespace {

struct EscapeCase {
    std::string text;
    std::string printable;

    friend void PrintTo(const EscapeCase& c, std::ostream* os) {
        *os << test::caseLabel(c.printable);
    }
};

class SimTextEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(SimTextEscape, KeepsEveryEventOnOneReadableLine) {
    EXPECT_EQ(TextEscape::printable(GetParam().text), GetParam().printable);
}

// The zero byte needs an explicit length, or the string would be empty. In \xD0\x41 the lead byte
// lacks its continuation, so it alone is escaped and the A is kept.
INSTANTIATE_TEST_SUITE_P(
    Texts, SimTextEscape,
    ::testing::Values(EscapeCase{"CONF 1", "CONF 1"}, EscapeCase{"ГРН ЗМІНА €", "ГРН ЗМІНА €"},
                      EscapeCase{"A\nB\rC\x1B\x7F", "A\\x0AB\\x0DC\\x1B\\x7F"},
                      EscapeCase{std::string("\0", 1), "\\x00"},
                      // Not UTF-8: a stray continuation byte, a cut sequence, a bad lead.
                      EscapeCase{"a\x80z", "a\\x80z"}, EscapeCase{"end \xD0", "end \\xD0"},
                      EscapeCase{"\xD0\x41", "\\xD0A"}, EscapeCase{"\xFF", "\\xFF"}));

}  // namespace
}  // namespace kv5sim
