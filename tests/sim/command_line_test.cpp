#include "command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "case_label.h"

namespace kv5sim {
namespace {

using ::testing::HasSubstr;

SimOptions parse(const std::vector<const char*>& args) {
    return CommandLine::parse(args);
}

TEST(SimCommandLine, DefaultsFillWhatIsNotGiven) {
    const SimOptions options = parse({"--link", "/tmp/ttyKV5"});
    EXPECT_EQ(options.link, "/tmp/ttyKV5");
    EXPECT_EQ(options.model, "KV5");
    EXPECT_EQ(options.replies, "");
    EXPECT_EQ(options.control, "");
    EXPECT_EQ(options.log, "");
    EXPECT_FALSE(options.help);
}

TEST(SimCommandLine, TakesEveryOptionInBothForms) {
    const SimOptions options =
        parse({"--link=/l", "--model", "KV5M", "--replies=/r", "--control", "/c", "--log", "/g"});
    EXPECT_EQ(options.link, "/l");
    EXPECT_EQ(options.model, "KV5M");
    EXPECT_EQ(options.replies, "/r");
    EXPECT_EQ(options.control, "/c");
    EXPECT_EQ(options.log, "/g");
}

TEST(SimCommandLine, HelpNeedsNoLink) {
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"-h"}).help);
}

struct BadArgs {
    std::vector<const char*> args;
    std::string error;

    friend void PrintTo(const BadArgs& c, std::ostream* os) {
        std::string joined;
        for (const char* arg : c.args) {
            joined += std::string(joined.empty() ? "" : " ") + arg;
        }
        *os << test::caseLabel(joined);
    }
};

class SimCommandLineErrors : public ::testing::TestWithParam<BadArgs> {};

TEST_P(SimCommandLineErrors, SaysWhatIsWrong) {
    try {
        parse(GetParam().args);
        FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_THAT(e.what(), HasSubstr(GetParam().error));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Args, SimCommandLineErrors,
    ::testing::Values(BadArgs{{}, "--link PATH is required"},
                      BadArgs{{"--link="}, "--link PATH is required"},
                      BadArgs{{"--link"}, "--link needs a value"},
                      BadArgs{{"--link", "--model", "KV5"}, "--link needs a value"},
                      BadArgs{{"--link", "/l", "--speed", "9600"}, "unknown argument '--speed'"},
                      BadArgs{{"--link", "/l", "extra"}, "unknown argument 'extra'"},
                      BadArgs{{"--help=yes"}, "--help takes no value"}));

}  // namespace
}  // namespace kv5sim
