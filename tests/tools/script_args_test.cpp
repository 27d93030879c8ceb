/*
 * Checks how the words of a script line become typed arguments and how operations are found by
 * name. ParseInteger and ParseDate are tried on single words. Bind is given parameters and words
 * together, and either fills a ScriptArgs or gives a message that begins with the operation's
 * name. The operation table tests look names up through Find, and one of them walks all rows to
 * confirm that each leads back to itself.
 */
#include "script_args.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "operation_table.h"

namespace kv5::ctl {
namespace {

struct IntegerCase {
    std::string word;
    bool ok;
    std::int64_t value;
};

// The whole int64 range is accepted, and one step beyond either end is refused rather than wrapped
// or clamped. Leading zeros do not mean octal, so 007 is 7, and spaces around the digits are not
// skipped.
TEST(ScriptArgsTest, IntegersAreDecimalWithAnOptionalSign) {
    const IntegerCase cases[] = {
        {"0", true, 0},
        {"-0", true, 0},
        {"+15", true, 15},
        {"007", true, 7},
        {"-32768", true, -32768},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"--1", false, 0},
        {"+-1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"12a", false, 0},
        {"0x10", false, 0},
        {"1e3", false, 0},
        {"1.0", false, 0},
    };
    for (const IntegerCase& c : cases) {
        // No row has 42 as its value, so finding it afterwards shows that a refused word left the
        // output untouched.
        std::int64_t value = 42;
        EXPECT_EQ(ScriptArgs::ParseInteger(c.word, value), c.ok) << "'" << c.word << "'";
        EXPECT_EQ(value, c.ok ? c.value : 42) << "'" << c.word << "'";
    }
}

struct BindCase {
    Param param;
    std::string word;
    std::string error;  // empty: accepted
};

// Two messages are told apart. 2147483648 can be parsed but exceeds the parameter, so it is out of
// range; 99999999999999999999 does not fit 64 bits, so parsing fails and it is reported as not a
// decimal integer, although it is all digits. A text parameter takes digits and the empty word as
// they are.
TEST(ScriptArgsTest, IntegersMustFitTheEngineParameter) {
    const BindCase cases[] = {
        {Int16Param("mode"), "-32768", ""},
        {Int16Param("mode"), "32767", ""},
        {Int16Param("mode"), "32768", "Op: mode 32768 is out of range -32768..32767"},
        {Int16Param("mode"), "-32769", "Op: mode -32769 is out of range -32768..32767"},
        {Int32Param("ms"), "2147483647", ""},
        {Int32Param("ms"), "-2147483648", ""},
        {Int32Param("ms"), "2147483648",
         "Op: ms 2147483648 is out of range -2147483648..2147483647"},
        {Int32Param("ms"), "99999999999999999999",
         "Op: ms must be a decimal integer, not '99999999999999999999'"},
        {SwitchParam("on"), "1", ""},
        {SwitchParam("on"), "2", "Op: on 2 is out of range 0..1"},
        {SwitchParam("on"), "-1", "Op: on -1 is out of range 0..1"},
        {SwitchParam("on"), "yes", "Op: on must be a decimal integer, not 'yes'"},
        {TextParam("text"), "", ""},
        {TextParam("text"), "12", ""},
    };
    for (const BindCase& c : cases) {
        const std::vector<Param> params = {c.param};
        const std::vector<std::string> words = {c.word};
        ScriptArgs args;
        std::string error;
        EXPECT_EQ(ScriptArgs::Bind("Op", params, words, args, error), c.error.empty()) << c.word;
        EXPECT_EQ(error, c.error) << c.word;
    }
}

TEST(ScriptArgsTest, TextsReachTheEngineInWindows1251AndAreEchoedAsWritten) {
    const std::vector<Param> params = {TextParam("name"), Int32Param("n")};
    const std::vector<std::string> words = {"Їжак є", "-7"};
    ScriptArgs args;
    std::string error;
    ASSERT_TRUE(ScriptArgs::Bind("Op", params, words, args, error)) << error;
    // Five letters and a space make 6 bytes in Windows-1251 but 11 in UTF-8; Text gives the
    // converted form, while Word keeps the script's own bytes.
    EXPECT_EQ(args.Text(0), "\xAF\xE6\xE0\xEA \xBA");
    EXPECT_EQ(args.Word(0), "Їжак є");
    EXPECT_TRUE(args.IsText(0));
    EXPECT_EQ(args.Int(1), -7);
    EXPECT_FALSE(args.IsText(1));
}

struct CountCase {
    std::vector<Param> params;
    std::vector<std::string> words;
    std::string error;
};

// Too few and too many words are both refused. The wording follows the parameter count: "no
// arguments" for none, "1 argument" for one, and the names in brackets wherever there are any.
TEST(ScriptArgsTest, TheArgumentCountMustMatch) {
    const CountCase cases[] = {
        {{}, {"x"}, "Op takes no arguments, 1 given"},
        {{Int16Param("mode")}, {}, "Op takes 1 argument (mode), 0 given"},
        {{Int16Param("mode")}, {"1", "2"}, "Op takes 1 argument (mode), 2 given"},
        {{TextParam("a"), TextParam("b")}, {"x"}, "Op takes 2 arguments (a, b), 1 given"},
    };
    for (const CountCase& c : cases) {
        ScriptArgs args;
        std::string error;
        EXPECT_FALSE(ScriptArgs::Bind("Op", c.params, c.words, args, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(OperationTableTest, NamesAreFoundInAnyLetterCase) {
    ASSERT_NE(OperationTable::Find("GetPrinterConfig"), nullptr);
    // Compares addresses: both spellings must lead to the same row, not just to one with equal
    // contents.
    EXPECT_EQ(OperationTable::Find("getprinterCONFIG"), OperationTable::Find("GetPrinterConfig"));
    EXPECT_EQ(OperationTable::Find("GetPrinterConfigX"), nullptr);
    EXPECT_EQ(OperationTable::Find(""), nullptr);
}

// A second row of the same name would never be reached; a row without a call would crash.
TEST(OperationTableTest, EveryRowIsReachableAndCallable) {
    std::set<std::string> seen;
    for (const Operation& op : OperationTable::All()) {
        // Names are lowered before they go into the set because Find ignores letter case, so two
        // rows differing only in case count as duplicates.
        std::string lower = op.name;
        for (char& c : lower) {
            // tolower is defined only for unsigned char values and EOF, so a negative char has to
            // be converted first.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        EXPECT_TRUE(seen.insert(lower).second) << op.name;
        EXPECT_NE(op.call, nullptr) << op.name;
        EXPECT_EQ(OperationTable::Find(op.name), &op);
    }
}

}  // namespace
}  // namespace kv5::ctl

namespace kv5::ctl {
namespace {

// Day 0 is 1899-12-30, which makes 1900-01-01 day 2; adding 31 and 28 days gives 61 for
// 1900-03-01. A calendar date must exist, so 29 February is taken for 2012 but not for 2010, and
// it needs two digits for month and day. The other accepted form is a plain number, possibly
// negative or with a fraction; "nan" is refused.
TEST(ScriptArgsDateTest, DayNumbersAndCalendarDatesBecomeAutomationDates) {
    struct Case {
        const char* word;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"2010-03-01", true, 40238}, {"1899-12-30", true, 0},  {"1900-03-01", true, 61},
        {"40238.5", true, 40238.5},  {"-1.25", true, -1.25},   {"2010-02-29", false, 0},
        {"2012-02-29", true, 40968}, {"2010-13-01", false, 0}, {"2010-3-1", false, 0},
        {"01.03.2010", false, 0},    {"nan", false, 0},        {"", false, 0},
        {"40238x", false, 0},
    };
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_EQ(ScriptArgs::ParseDate(c.word, value), c.ok) << c.word;
        // The number is compared only for accepted words; for refused ones this test asks nothing
        // of the output.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.word;
        }
    }
}

}  // namespace
}  // namespace kv5::ctl
