/*
 * Checks how a list of arguments becomes a SimOptions record, and which message is reported when
 * the list is wrong. Good lists are parsed and the fields of the result compared; bad ones run
 * through a parameterised suite that expects std::invalid_argument and looks for part of its text.
 * The help text is compared with the model catalog itself, so a model added there must appear in
 * the help as well. The tests share no state and can run in any order.
 */
#include "command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "case_label.h"
#include "model_catalog.h"

namespace kv5sim {
namespace {

using ::testing::HasSubstr;

// Lets the tests pass a braced list straight to the parser. The list starts with the first real
// argument, without a program name, and an exception from the parser goes through to the caller.
SimOptions parse(const std::vector<const char*>& args) {
    return CommandLine::parse(args);
}

TEST(SimCommandLine, DefaultsFillWhatIsNotGiven) {
    // Only the link is given, because a list without it is refused. Most options are kept as text,
    // where an empty string means not given; the two password options have defaults of their own
    // instead.
    const SimOptions options = parse({"--link", "/tmp/ttyKV5"});
    EXPECT_EQ(options.link, "/tmp/ttyKV5");
    EXPECT_EQ(options.model, "KV-620");
    EXPECT_EQ(options.replies, "");
    EXPECT_EQ(options.control, "");
    EXPECT_EQ(options.log, "");
    EXPECT_EQ(options.password, "0000000000");
    EXPECT_EQ(options.modePasswords, "5827,6394,7416");
    EXPECT_EQ(options.key, "") << "the key where the model or its state file has it";
    EXPECT_EQ(options.onlySpeed, "");
    EXPECT_EQ(options.probeReply, "");
    EXPECT_EQ(options.tape, "") << "no tape unless asked for";
    EXPECT_EQ(options.state, "") << "the state in memory unless asked for";
    EXPECT_FALSE(options.silentAfterLogin);
    EXPECT_FALSE(options.pace) << "bytes at once unless asked for";
    EXPECT_EQ(options.latency, "");
    EXPECT_FALSE(options.help);
}

// Mixes "--name value" with "--name=value", and puts switches without a value in between, so a
// switch that swallowed its neighbour would spoil the fields after it. A lone "-" is taken as the
// value of --tape, whereas a word starting with "--" is not taken as a value, as the error cases
// below show.
TEST(SimCommandLine, TakesEveryOptionInBothForms) {
    const SimOptions options = parse({"--link=/l",
                                      "--model",
                                      "class7",
                                      "--replies=/r",
                                      "--control",
                                      "/c",
                                      "--log",
                                      "/g",
                                      "--password=",
                                      "--only-speed",
                                      "57600",
                                      "--probe-reply=HARD PAPER",
                                      "--silent-after-login",
                                      "--tape",
                                      "-",
                                      "--state=/s",
                                      "--mode-passwords=1,2,3",
                                      "--key",
                                      "X",
                                      "--pace",
                                      "--latency",
                                      "25",
                                      "--replay",
                                      "/field.log",
                                      "--parent-pid=4242"});
    EXPECT_EQ(options.link, "/l");
    EXPECT_EQ(options.model, "class7");
    EXPECT_EQ(options.replies, "/r");
    EXPECT_EQ(options.control, "/c");
    EXPECT_EQ(options.log, "/g");
    // "--password=" sets an empty password, which is a value in its own right: it replaces the
    // default of ten zeros and is not reported as missing.
    EXPECT_EQ(options.password, "");
    EXPECT_EQ(options.onlySpeed, "57600");
    EXPECT_EQ(options.probeReply, "HARD PAPER");
    EXPECT_TRUE(options.silentAfterLogin);
    EXPECT_EQ(options.tape, "-") << "standard output";
    EXPECT_EQ(options.state, "/s");
    EXPECT_EQ(options.modePasswords, "1,2,3");
    EXPECT_EQ(options.key, "X");
    EXPECT_TRUE(options.pace);
    EXPECT_EQ(options.latency, "25");
    EXPECT_EQ(options.replay, "/field.log");
    EXPECT_EQ(options.parentPid, "4242");
}

// Both spellings set the same field. The latency stays text, so an explicit "0" can still be told
// from the empty default.
TEST(SimCommandLine, WireRateIsAnotherNameForPace) {
    EXPECT_TRUE(parse({"--link", "/l", "--wire-rate"}).pace);
    EXPECT_EQ(parse({"--link", "/l", "--latency=0"}).latency, "0");
}

TEST(SimCommandLine, HelpListsEveryModelWithItsClass) {
    const std::string help = CommandLine::help();
    for (const DeviceModel& model : ModelCatalog::all()) {
        // The blanks on both sides are part of the match. Without the last one, a model whose name
        // begins another model's name would be found on the longer one's line.
        EXPECT_THAT(help, HasSubstr("  " + std::string(model.name) + " ")) << model.name;
        EXPECT_THAT(help, HasSubstr("class " + std::to_string(model.modelClass) + ", family " +
                                    std::to_string(model.family)));
    }
    // The list holds more than command line options: control commands such as "pace on|off",
    // status fields and the replay messages must be explained in the same help text.
    for (const char* option : {"--password",
                               "--only-speed",
                               "--probe-reply",
                               "--silent-after-login",
                               "next [R1",
                               "speed BAUD|any",
                               "probe-reply TEXT|ready",
                               "silent-after-login on|off",
                               "--tape FILE",
                               "--state FILE",
                               "registers ",
                               "check=open|closed",
                               "--pace",
                               "--wire-rate",
                               "--latency MS",
                               "pace on|off",
                               "latency MS",
                               "bytes_in=N bytes_out=N",
                               "--replay LOG",
                               "REPLAY MISMATCH at command N",
                               "replay=\"ok N/M\"",
                               "--parent-pid PID"}) {
        EXPECT_THAT(help, HasSubstr(option));
    }
}

// Asking for help lifts the rule that --link is required; an empty list, without it, is an error.
TEST(SimCommandLine, HelpNeedsNoLink) {
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"-h"}).help);
}

// One refused argument list, with a piece of the message it must cause. The match is by substring,
// so the message may say more around it.
struct BadArgs {
    std::vector<const char*> args;
    std::string error;

    // googletest finds this function through the argument type and uses it to show the case. The
    // arguments are joined with single blanks, so the empty list gives an empty text to the label
    // function.
    friend void PrintTo(const BadArgs& c, std::ostream* os) {
        std::string joined;
        for (const char* arg : c.args) {
            joined += std::string(joined.empty() ? "" : " ") + arg;
        }
        *os << test::caseLabel(joined);
    }
};

class SimCommandLineErrors : public ::testing::TestWithParam<BadArgs> {};

// The exception is caught by hand because its text matters as well as its type. An exception of
// another type is not caught here, and googletest reports it as a failure.
TEST_P(SimCommandLineErrors, SaysWhatIsWrong) {
    try {
        parse(GetParam().args);
        // Reached only when the parser accepted the list. FAIL returns from the test at once.
        FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_THAT(e.what(), HasSubstr(GetParam().error));
    }
}

// Most rows begin with a good --link, so that a missing link cannot be the error reported.
// "--link=" counts as no link, while a bare "--link" lacks its value, and so does "--link"
// followed by "--model". "-1" does reach the latency option as a value and fails on the range;
// 60001 is one above the highest latency allowed. The whole value must be a number, so "1s" and
// "12x" are refused, and 9999999999 is more than a signed 32-bit number can hold.
INSTANTIATE_TEST_SUITE_P(
    Args, SimCommandLineErrors,
    ::testing::Values(
        BadArgs{{}, "--link PATH is required"}, BadArgs{{"--link="}, "--link PATH is required"},
        BadArgs{{"--link"}, "--link needs a value"},
        BadArgs{{"--link", "--model", "KV5"}, "--link needs a value"},
        BadArgs{{"--link", "/l", "--speed", "9600"}, "unknown argument '--speed'"},
        BadArgs{{"--link", "/l", "extra"}, "unknown argument 'extra'"},
        BadArgs{{"--help=yes"}, "--help takes no value"},
        BadArgs{{"--link", "/l", "--silent-after-login=on"}, "--silent-after-login takes no value"},
        BadArgs{{"--link", "/l", "--only-speed"}, "--only-speed needs a value"},
        BadArgs{{"--link", "/l", "--pace=on"}, "--pace takes no value"},
        BadArgs{{"--link", "/l", "--latency"}, "--latency needs a value"},
        BadArgs{{"--link", "/l", "--latency", "-1"}, "--latency takes milliseconds, 0 to 60000"},
        BadArgs{{"--link", "/l", "--latency", "60001"}, "--latency takes milliseconds, 0 to 60000"},
        BadArgs{{"--link", "/l", "--latency=1s"}, "--latency takes milliseconds, 0 to 60000"},
        BadArgs{{"--link", "/l", "--replay"}, "--replay needs a value"},
        BadArgs{{"--link", "/l", "--parent-pid", "0"}, "--parent-pid takes a process id"},
        BadArgs{{"--link", "/l", "--parent-pid", "-5"}, "--parent-pid takes a process id"},
        BadArgs{{"--link", "/l", "--parent-pid=12x"}, "--parent-pid takes a process id"},
        BadArgs{{"--link", "/l", "--parent-pid=9999999999"}, "--parent-pid takes a process id"}));

}  // namespace
}  // namespace kv5sim
