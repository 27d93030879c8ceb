/*
 * Tests the reader of reply rules, lines of the form prefix = reply | reply. parseRule takes one
 * line and throws std::invalid_argument with the reason. parseFile takes a whole text, skips
 * comments and blank lines, and throws ReplyFileError with the line number as well. Tables of good
 * and bad input drive most of the tests.
 */
#include "rule_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "case_label.h"
#include "reply_file_error.h"

namespace kv5sim {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct GoodLine {
    std::string line;
    std::string prefix;
    std::vector<std::string> replies;

    friend void PrintTo(const GoodLine& c, std::ostream* os) { *os << test::caseLabel(c.line); }
};

class SimRuleParserGood : public ::testing::TestWithParam<GoodLine> {};

TEST_P(SimRuleParserGood, ReadsTheRule) {
    const ReplyRule rule = RuleParser::parseRule(GetParam().line);
    EXPECT_EQ(rule.prefix, GetParam().prefix);
    EXPECT_EQ(rule.replies, GetParam().replies);
}

// The first = ends the prefix, so a=b stays whole in the reply. Nothing after = means no replies,
// while "" is one empty reply. Quotes around a whole reply are dropped and keep its spaces; quotes
// that open later, as in ТОВ "А|Б", stay in the text but still keep the bar from splitting it. A
// final CR is trimmed like a space.
INSTANTIATE_TEST_SUITE_P(
    Lines, SimRuleParserGood,
    ::testing::Values(GoodLine{"CONF = A | B", "CONF", {"A", "B"}},
                      GoodLine{"  PPMD1\t=\tDONE  ", "PPMD1", {"DONE"}},
                      GoodLine{"UPAS =", "UPAS", {}}, GoodLine{"UPAS =   \r", "UPAS", {}},
                      GoodLine{"X = READY\r", "X", {"READY"}}, GoodLine{"X = a=b", "X", {"a=b"}},
                      GoodLine{"X = \"  padded  \" | \"\"", "X", {"  padded  ", ""}},
                      GoodLine{"X = ТОВ \"А|Б\" | READY", "X", {"ТОВ \"А|Б\"", "READY"}},
                      GoodLine{"PPMD 1 = ЗМІНА", "PPMD 1", {"ЗМІНА"}}));

struct BadLine {
    std::string line;
    std::string reason;

    friend void PrintTo(const BadLine& c, std::ostream* os) { *os << test::caseLabel(c.line); }
};

class SimRuleParserBad : public ::testing::TestWithParam<BadLine> {};

TEST_P(SimRuleParserBad, SaysWhatIsWrong) {
    try {
        RuleParser::parseRule(GetParam().line);
        FAIL() << "accepted: " << GetParam().line;
    } catch (const std::invalid_argument& e) {
        EXPECT_THAT(e.what(), HasSubstr(GetParam().reason));
    }
}

// A bare gap between bars or after the last one is refused, since an empty reply has to be written
// as "".
INSTANTIATE_TEST_SUITE_P(Lines, SimRuleParserBad,
                         ::testing::Values(BadLine{"CONF READY", "no '='"},
                                           BadLine{"  = READY", "no prefix"},
                                           BadLine{"X = A | | B", "empty reply"},
                                           BadLine{"X = A |", "empty reply"},
                                           BadLine{"X = \"open | B", "unterminated quote"},
                                           BadLine{"X = \"a\" b", "after a quoted reply"}));

TEST(SimRuleParserFile, SkipsCommentsAndBlankLinesAndNumbersRules) {
    const auto rules = RuleParser::parseFile(
        "# replies for the demo\r\n"
        "\n"
        "   # indented comment\n"
        "UPAS =\r\n"
        "\t\n"
        "PPMD = DONE | READY");
    // ASSERT, because the lines below index both rules.
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].prefix, "UPAS");
    // Skipped lines count too: UPAS is on the fourth line and PPMD, with no line feed after it, on
    // the sixth.
    EXPECT_EQ(rules[0].line, 4);
    EXPECT_THAT(rules[1].replies, ElementsAre("DONE", "READY"));
    EXPECT_EQ(rules[1].line, 6);
}

TEST(SimRuleParserFile, EmptyFileHasNoRules) {
    EXPECT_TRUE(RuleParser::parseFile("").empty());
}

struct BadFile {
    std::string text;
    int line;
    std::string reason;

    friend void PrintTo(const BadFile& c, std::ostream* os) {
        *os << "line" << c.line << '_' << test::caseLabel(c.reason);
    }
};

class SimRuleParserBadFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(SimRuleParserBadFile, NamesTheLine) {
    try {
        RuleParser::parseFile(GetParam().text);
        FAIL() << "accepted";
    } catch (const ReplyFileError& e) {
        EXPECT_EQ(e.line(), GetParam().line);
        EXPECT_THAT(e.what(), HasSubstr("line " + std::to_string(GetParam().line) + ": "));
        EXPECT_THAT(e.what(), HasSubstr(GetParam().reason));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SimRuleParserBadFile,
                         ::testing::Values(BadFile{"# ok\nUPAS =\n\nCONF READY\nX = Y\n", 4,
                                                   "no '='"},
                                           BadFile{"A = 1\r\nB = 2 | |\r\n", 2, "empty reply"},
                                           BadFile{"A = 1\n# B = 2\nA = 3\n", 3,
                                                   "second rule for 'A' (first on line 1)"}));

}  // namespace
}  // namespace kv5sim
