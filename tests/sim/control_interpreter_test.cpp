#include "control_interpreter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_label.h"
#include "model_catalog.h"

namespace kv5sim {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Replies = std::vector<std::string>;

class SimControl : public ::testing::Test {
protected:
    SimControl()
        : device(ModelCatalog::find("KV5")),
          interpreter(device, counters, [this](std::string_view text) {
              sent.emplace_back(text);
              return sendError;
          }) {}

    std::string run(std::string_view line) { return interpreter.execute(line); }

    Device device;
    LinkCounters counters;
    std::vector<std::string> sent;
    std::string sendError;
    ControlInterpreter interpreter;
};

TEST_F(SimControl, ReplyAndUnreplyChangeWhatTheDeviceAnswers) {
    EXPECT_THAT(run("reply PPMD = DONE | READY"), StartsWith("OK "));
    EXPECT_EQ(device.answer("PPMD1"), (Replies{"DONE", "READY"}));
    EXPECT_THAT(run("reply PPMD ="), StartsWith("OK "));
    EXPECT_EQ(device.answer("PPMD1"), Replies{});
    EXPECT_EQ(run("unreply PPMD"), "OK removed PPMD");
    EXPECT_EQ(device.answer("PPMD1"), Replies{"SOFTCOMMAN"});
}

TEST_F(SimControl, SilentTogglesTheDevice) {
    EXPECT_EQ(run("silent on"), "OK silent on");
    EXPECT_TRUE(device.silent());
    EXPECT_EQ(run("silent off"), "OK silent off");
    EXPECT_FALSE(device.silent());
}

TEST_F(SimControl, StatusReportsCountersAndState) {
    counters = {.framesReceived = 3, .badFrames = 1, .framesSent = 5, .probes = 2, .junkBytes = 7};
    run("silent on");
    EXPECT_EQ(run("status"), "OK received=3 bad=1 sent=5 probes=2 junk=7 silent=on model=KV5");
}

TEST_F(SimControl, SendPassesTheRestOfTheLineAsItIs) {
    EXPECT_EQ(run("send  ЗМІНА | 2 "), "OK sent");
    EXPECT_EQ(sent, std::vector<std::string>{" ЗМІНА | 2 "});
    sendError = "the host is not reading";
    EXPECT_EQ(run("send X"), "ERR the host is not reading");
}

struct ErrorCase {
    std::string line;
    std::string answer;

    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << test::caseLabel(c.line); }
};

class SimControlErrors : public SimControl, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(SimControlErrors, AnswerErrAndChangeNothing) {
    EXPECT_THAT(run(GetParam().line), StartsWith("ERR " + GetParam().answer));
    EXPECT_FALSE(device.silent());
    EXPECT_EQ(device.answer("X"), Replies{"SOFTCOMMAN"});
    EXPECT_TRUE(sent.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SimControlErrors,
    ::testing::Values(
        ErrorCase{"", "empty command"}, ErrorCase{"   ", "empty command"},
        ErrorCase{"bogus 1 2", "unknown command 'bogus'"},
        ErrorCase{"PING", "unknown command 'PING'"}, ErrorCase{"silent", "usage: silent on|off"},
        ErrorCase{"silent yes", "usage: silent on|off"},
        ErrorCase{"unreply", "usage: unreply PREFIX"}, ErrorCase{"unreply X", "no rule for 'X'"},
        ErrorCase{"reply X", "expected 'PREFIX = REPLY | ...'"},
        ErrorCase{"reply = Y", "no prefix"},
        ErrorCase{"reply X = 5 €", "reply '5 €' is not UTF-8 text"},
        ErrorCase{"reply X = \xFF", "reply"}, ErrorCase{"send", "usage: send TEXT"},
        ErrorCase{"status now", "usage: status"}, ErrorCase{"ping pong", "usage: ping"}));

TEST_F(SimControl, AnswerToGarbageStaysOneLine) {
    const std::string answer = run(std::string("\x01\n\xFF\0zz", 6));
    EXPECT_EQ(answer, "ERR unknown command '\\x01\\x0A\\xFF\\x00zz' (try help)");
}

TEST_F(SimControl, LineEndingsFromTelnetAreAccepted) {
    EXPECT_EQ(run("ping\r"), "OK pong");
    EXPECT_EQ(run("silent on\r"), "OK silent on");
}

TEST_F(SimControl, HelpListsEveryCommand) {
    const std::string answer = run("help");
    for (const char* verb : {"reply", "unreply", "silent", "status", "send", "ping"}) {
        EXPECT_THAT(answer, HasSubstr(verb));
    }
}

}  // namespace
}  // namespace kv5sim
