#include "script_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv5::ctl {
namespace {

using namespace std::string_literals;
using Words = std::vector<std::string>;

struct SplitCase {
    std::string line;
    Words words;
};

TEST(ScriptTokenizerTest, SplitsLinesIntoWords) {
    const SplitCase cases[] = {
        {"GetPrinterConfig", {"GetPrinterConfig"}},
        {" \tSetTableMode\t 1  ", {"SetTableMode", "1"}},
        {R"(Op "two words" 'single one')", {"Op", "two words", "single one"}},
        // Quotes may be empty and may join onto plain text within one word.
        {R"(Op "" '' x)", {"Op", "", "", "x"}},
        {R"(Op ab"c d"'e f'g)", {"Op", "abc de fg"}},
        // Outside quotes a backslash takes any character, the blank and itself included.
        {R"(Op a\ b \\ \" \' \x)", {"Op", "a b", "\\", "\"", "'", "x"}},
        // Between double quotes only a quote or a backslash is escaped.
        {R"(Op "say \"hi\"" "C:\dir\\n")", {"Op", "say \"hi\"", "C:\\dir\\n"}},
        // Between single quotes nothing is special.
        {R"(Op 'a\b "c"')", {"Op", "a\\b \"c\""}},
        {"Op \"Касир Іван\" Ґанок", {"Op", "Касир Іван", "Ґанок"}},
        {"Op #5 a#b", {"Op", "#5", "a#b"}},
        {"", {}},
        {" \t ", {}},
        {"# a comment \"with an open quote", {}},
        {"   # indented comment", {}},
    };
    for (const SplitCase& c : cases) {
        Words words = {"left over"};
        std::string error;
        EXPECT_TRUE(ScriptTokenizer::Split(c.line, words, error)) << c.line << ": " << error;
        EXPECT_EQ(words, c.words) << c.line;
    }
}

struct ErrorCase {
    std::string line;
    std::string error;
};

TEST(ScriptTokenizerTest, RefusesLinesThatDoNotEnd) {
    const ErrorCase cases[] = {
        {R"(Op "open)", "unterminated double quote"},
        {R"(Op 'open)", "unterminated single quote"},
        {R"(Op "a" "b\")", "unterminated double quote"},
        {R"(Op 'it''s)", "unterminated single quote"},
        {R"(Op tail\)", "backslash at the end of the line"},
    };
    for (const ErrorCase& c : cases) {
        Words words;
        std::string error;
        EXPECT_FALSE(ScriptTokenizer::Split(c.line, words, error)) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
    }
}

// Raw, quoted or escaped, a NUL would reach the register or cut a text short in the log.
TEST(ScriptTokenizerTest, RefusesANulCharacterWhereverItStands) {
    const ErrorCase cases[] = {
        {"Op a\0b"s, "a NUL character at column 5"},
        {"Op \"a\0\""s, "a NUL character at column 6"},
        {"Op 'a\0'"s, "a NUL character at column 6"},
        {"Op a\\\0"s, "a NUL character at column 6"},
        {"\0Op"s, "a NUL character at column 1"},
    };
    for (const ErrorCase& c : cases) {
        Words words;
        std::string error;
        EXPECT_FALSE(ScriptTokenizer::Split(c.line, words, error)) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(words.empty());
    }
}

}  // namespace
}  // namespace kv5::ctl
