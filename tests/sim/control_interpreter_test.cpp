/*
 * Drives the control commands one text line at a time and checks both the one-line answer and what
 * the command did to the objects behind it. The interpreter works on a device, a speed gate, link
 * counters and line timing that the fixture owns, so a test can change them directly and see the
 * change in the next status, or run a command and inspect them. Outgoing text and raw bytes go to
 * two callbacks that record them and can pretend to fail. Answers start with OK or ERR, and a
 * refused command must leave everything as it was.
 */
#include "control_interpreter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "case_label.h"
#include "fixed_clock.h"
#include "model_catalog.h"

namespace kv5sim {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Replies = std::vector<std::string>;

// Members are built in the order they are declared, not in the order of the initialiser list. The
// interpreter comes last because it works on the device, gate, counters and timing, and its
// callbacks use the recording vectors and the error text.
class SimControl : public ::testing::Test {
protected:
    SimControl()
        : device(ModelCatalog::find("KV-620"), test::fixedTime),
          speedGate([this] { return lineSpeed; }),
          interpreter(
              device, speedGate, counters, timing,
              [this](std::string_view text) {
                  // The text is copied, since a string_view need not stay valid after the call. An
                  // empty result from the callback means success; other text becomes the reason
                  // after "ERR ".
                  sent.emplace_back(text);
                  return sendError;
              },
              [this](std::span<const std::uint8_t> bytes) {
                  sentRaw.emplace_back(bytes.begin(), bytes.end());
                  return sendError;
              }) {}

    std::string run(std::string_view line) { return interpreter.execute(line); }

    Device device;
    // Read by the gate's callback whenever it is asked, so a test changes the line speed just by
    // assigning here. An empty optional stands for a line whose speed is unknown.
    std::optional<unsigned> lineSpeed = 115200;
    SpeedGate speedGate;
    LinkCounters counters;
    LineTiming timing;
    std::vector<std::string> sent;
    std::vector<std::vector<std::uint8_t>> sentRaw;
    std::string sendError;
    ControlInterpreter interpreter;
};

// A rule with nothing after "=" is still a rule: the command then gets no reply at all. Only
// unreply removes it, and PPMD1 is answered with the model's READY again.
TEST_F(SimControl, ReplyAndUnreplyChangeWhatTheDeviceAnswers) {
    EXPECT_THAT(run("reply PPMD = DONE | READY"), StartsWith("OK "));
    EXPECT_EQ(device.answer("PPMD1"), (Replies{"DONE", "READY"}));
    EXPECT_THAT(run("reply PPMD ="), StartsWith("OK "));
    EXPECT_EQ(device.answer("PPMD1"), Replies{});
    EXPECT_EQ(run("unreply PPMD"), "OK removed PPMD");
    EXPECT_EQ(device.answer("PPMD1"), Replies{"READY"}) << "the model's own answer is back";
}

TEST_F(SimControl, SilentTogglesTheDevice) {
    EXPECT_EQ(run("silent on"), "OK silent on");
    EXPECT_TRUE(device.silent());
    EXPECT_EQ(run("silent off"), "OK silent off");
    EXPECT_FALSE(device.silent());
}

// A bare "next" queues a command without any answer, while two quotes queue one empty reply. The
// entries are used in the order they were queued, one for each command, and the fourth command
// gets the device's ordinary answer.
TEST_F(SimControl, NextQueuesOneShotReplies) {
    EXPECT_EQ(run("next HARDPAPER | READY"), "OK next command gets 2 replies, 1 queued");
    EXPECT_EQ(run("next"), "OK next command gets no answer, 2 queued");
    EXPECT_EQ(run("next \"\""), "OK next command gets 1 reply, 3 queued");
    EXPECT_EQ(device.answer("CONF"), (Replies{"HARDPAPER", "READY"}));
    EXPECT_EQ(device.answer("CONF"), Replies{});
    EXPECT_EQ(device.answer("CONF"), Replies{""});
    EXPECT_EQ(device.answer("XXXX"), Replies{"SOFTCOMMAN"});
}

// The prefix is optional and is a single word. The line with two words is refused without being
// queued, so the count stays at 2.
TEST_F(SimControl, DropReadyQueuesOneLostReadyACall) {
    EXPECT_EQ(run("drop-ready"), "OK next command's READY dropped, 1 queued");
    EXPECT_EQ(run("drop-ready CAIO"), "OK next CAIO command's READY dropped, 2 queued");
    EXPECT_EQ(run("drop-ready CAIO NULL"), "ERR usage: drop-ready [PREFIX]");
    EXPECT_EQ(device.readyDropsQueued(), 2u);
}

// The gate compares at the moment of the question: it is shut at 115200, opens once the line is at
// 57600, and shuts again when the speed is unknown. With "any" it opens even though the speed is
// still unknown.
TEST_F(SimControl, SpeedOpensTheGateOnlyAtThatSpeed) {
    EXPECT_EQ(run("speed 57600"), "OK answering only at 57600 baud");
    EXPECT_FALSE(speedGate.open());
    lineSpeed = 57600;
    EXPECT_TRUE(speedGate.open());
    lineSpeed = std::nullopt;
    EXPECT_FALSE(speedGate.open()) << "a line of unknown speed passed";
    EXPECT_EQ(run("speed any"), "OK answering at any speed");
    EXPECT_TRUE(speedGate.open());
}

TEST_F(SimControl, ProbeReplyAndSilentAfterLoginSetTheDevice) {
    // The blank at the end is trimmed and the one inside is kept. Below, the word "ready" in lower
    // case brings back the answer READY.
    EXPECT_EQ(run("probe-reply HARD PAPER "), "OK probe answered HARD PAPER");
    EXPECT_EQ(device.answerProbe(), Replies{"HARD PAPER"});
    EXPECT_EQ(run("probe-reply ready"), "OK probe answered READY");
    EXPECT_EQ(device.answerProbe(), Replies{"READY"});

    EXPECT_EQ(run("silent-after-login on"), "OK silent-after-login on");
    EXPECT_EQ(device.silentAfterLogin(), Device::AfterLogin::Armed);
    EXPECT_EQ(run("silent-after-login off"), "OK silent-after-login off");
    EXPECT_EQ(device.silentAfterLogin(), Device::AfterLogin::Off);
}

TEST_F(SimControl, StatusReportsCountersAndState) {
    // Assigned after the interpreter was built, so status has to read the live counters. The
    // values all differ, which makes two swapped fields visible.
    counters = {.framesReceived = 3,
                .badFrames = 1,
                .framesSent = 5,
                .probes = 2,
                .junkBytes = 7,
                .bytesIn = 41,
                .bytesOut = 1234};
    run("silent on");
    // The whole line is compared, so the order and spelling of the fields are fixed here. The
    // clock is written with a T instead of a blank, and the displays are quoted, because blanks
    // separate the fields. The probe reply stands last, where it can hold blanks without quotes.
    EXPECT_EQ(run("status"),
              "OK received=3 bad=1 sent=5 probes=2 junk=7 silent=on model=KV-620 class=9 "
              "check=closed key=R clock=2024-03-05T14:07:09 day=closed display=\"\" "
              "external=\"\" speed=115200 only-speed=any login=no silent-after-login=off "
              "next=0 pace=off latency=0 bytes_in=41 bytes_out=1234 probe-reply=READY");
}

// PREP01 opens a check and CANC closes it. The cancelled check still uses up a document number, so
// last_document goes from 330 to 331, while cash stays 0.
TEST_F(SimControl, StatusAndRegistersFollowTheCheck) {
    device.answer("PREP01");
    EXPECT_THAT(run("status"), HasSubstr(" class=9 check=open key=R "));
    EXPECT_THAT(run("registers"),
                StartsWith("OK checks=0 last_check=312 last_document=330 cash=0 check_open=yes "));
    device.answer("CANC");
    EXPECT_THAT(run("status"), HasSubstr(" check=closed "));
    EXPECT_THAT(run("registers"), HasSubstr(" last_document=331 cash=0 check_open=no "));
    EXPECT_EQ(run("registers now"), "ERR usage: registers");
}

TEST_F(SimControl, StatusShowsTheFaultsAndTheLogin) {
    // The login comes before silent-after-login is switched on. The fault waits for the next good
    // login, so the status can show login=yes together with "armed".
    device.answer("UPAS0000000000");
    run("speed 57600");
    run("silent-after-login on");
    run("next A");
    run("probe-reply SHUT DOWN");
    lineSpeed = std::nullopt;
    EXPECT_THAT(run("status"),
                ::testing::EndsWith(" speed=unknown only-speed=57600 login=yes "
                                    "silent-after-login=armed next=1 pace=off latency=0 "
                                    "bytes_in=0 bytes_out=0 probe-reply=SHUT DOWN"));
    // This command uses up the reply queued by "next A". Without it the login below would be
    // answered from the queue and not carried out, and the fault would not trip.
    device.answer("CONF");
    device.answer("UPAS0000000000");
    EXPECT_THAT(run("status"), HasSubstr(" silent-after-login=tripped next=0 "));
}

// The key decides what the register accepts: at X the command PREP01 is refused with SOFTSLWORK,
// at R it goes through. Extra blanks around the letter are ignored.
TEST_F(SimControl, KeyTurnsTheKeyTheRegisterObeys) {
    EXPECT_EQ(run("key X"), "OK key X");
    EXPECT_THAT(run("status"), HasSubstr(" check=closed key=X clock="));
    EXPECT_EQ(device.answer("PREP01"), Replies{"SOFTSLWORK"});
    EXPECT_EQ(run("key  R "), "OK key R");
    EXPECT_EQ(device.answer("PREP01"), Replies{"READY"});
}

// Builds its own set of objects because the fixture is tied to the KV-620. This model refuses the
// key command, and its status shows mode= in the place of key=.
TEST(SimControlKorvel7, HasNoKeyAndShowsItsMode) {
    Device device(ModelCatalog::find("KV-600"), test::fixedTime);
    SpeedGate speedGate([] { return std::optional<unsigned>(); });
    LinkCounters counters;
    LineTiming timing;
    ControlInterpreter interpreter(
        device, speedGate, counters, timing, [](std::string_view) { return std::string(); },
        [](std::span<const std::uint8_t>) { return std::string(); });
    EXPECT_EQ(interpreter.execute("key X"), "ERR the KV-600 has no key: SVSL sets its mode");
    // The digit after SVSL is the mode, and 6394 is the second of the default mode passwords, so
    // the status shows mode=2.
    device.answer("SVSL26394");
    EXPECT_THAT(interpreter.execute("status"), HasSubstr(" check=closed mode=2 clock="));
}

// A signed number moves the clock by hours from where it stands: 25 hours after 14:07:09 on 5
// March is 15:07:09 on 6 March, and one hour back from there is 14:07:09. The device's own GETD
// answer shows the same moment as day, month, two-digit year and time: 060324140709.
TEST_F(SimControl, ClockMovesOnSetsAndShowsTheRegistersClock) {
    EXPECT_EQ(run("clock"), "OK clock 2024-03-05 14:07:09");
    EXPECT_EQ(run("clock +25"), "OK clock 2024-03-06 15:07:09");
    EXPECT_EQ(run("clock -1"), "OK clock 2024-03-06 14:07:09");
    EXPECT_EQ(device.answer("GETD").front(), "GETD060324140709");
    EXPECT_EQ(run("clock 2025-01-31 23:59:58"), "OK clock 2025-01-31 23:59:58");
    EXPECT_THAT(run("status"), HasSubstr(" clock=2025-01-31T23:59:58 day=closed "));
}

// PREP01 also opens the day, and 25 hours later the status calls it overdue. The two display
// commands fill separate fields, without the characters in front of the text, and a quote inside
// the text is escaped so that the quoted field stays readable.
TEST_F(SimControl, StatusShowsTheDayAndTheDisplays) {
    device.answer("PREP01");
    EXPECT_THAT(run("status"), HasSubstr(" day=open "));
    run("clock +25");
    EXPECT_THAT(run("status"), HasSubstr(" day=overdue "));
    device.answer("DISP1Сума: \"12\"");
    device.answer("DIsp\x1b@Дякуємо");
    EXPECT_THAT(run("status"),
                HasSubstr(" display=\"Сума: \\\"12\\\"\" external=\"Дякуємо\" speed="));
}

TEST_F(SimControl, SendPassesTheRestOfTheLineAsItIs) {
    // Only the one blank after the verb is removed. The second blank, the trailing blank and the
    // bar all go to the callback untouched, unlike in reply and next, where the bar separates
    // replies.
    EXPECT_EQ(run("send  ЗМІНА | 2 "), "OK sent");
    EXPECT_EQ(sent, std::vector<std::string>{" ЗМІНА | 2 "});
    sendError = "the host is not reading";
    EXPECT_EQ(run("send X"), "ERR the host is not reading");
}

// Digits may be in either case and blanks may stand between pairs, but not inside one: "raw F D"
// is among the error cases. The zero byte must survive, so the bytes travel as a span and not as
// text.
TEST_F(SimControl, RawPutsTheHexBytesOnTheLineAsTheyAre) {
    EXPECT_EQ(run("raw FD41 42 03fe 00 7f"), "OK sent 7 bytes");
    EXPECT_EQ(sentRaw,
              (std::vector<std::vector<std::uint8_t>>{{0xFD, 0x41, 0x42, 0x03, 0xFE, 0x00, 0x7F}}));
    EXPECT_TRUE(sent.empty()) << "nothing framed";
    sendError = "the host is not reading; output queue full";
    EXPECT_EQ(run("raw 00"), "ERR the host is not reading; output queue full");
}

// Both ends of the latency range, 0 and 60000, are accepted. The commands write to the shared
// timing object, which the test reads directly.
TEST_F(SimControl, PaceAndLatencySetTheLineTiming) {
    EXPECT_EQ(run("pace on"), "OK pace on");
    EXPECT_TRUE(timing.pace);
    EXPECT_EQ(run("latency 250"), "OK latency 250 ms");
    EXPECT_EQ(timing.latency, std::chrono::milliseconds(250));
    EXPECT_THAT(run("status"), HasSubstr(" pace=on latency=250 "));
    EXPECT_EQ(run("latency 60000"), "OK latency 60000 ms");
    EXPECT_EQ(run("latency 0"), "OK latency 0 ms");
    EXPECT_EQ(run("pace off"), "OK pace off");
    EXPECT_THAT(run("status"), HasSubstr(" pace=off latency=0 "));
}

TEST_F(SimControl, BadPaceOrLatencyKeepsTheTiming) {
    // Starts from values that differ from the defaults, so a refused command that reset the timing
    // would be noticed as well as one that changed it.
    timing = {.pace = true, .latency = std::chrono::milliseconds(40)};
    for (const char* line : {"pace", "pace yes", "latency", "latency -5", "latency 60001",
                             "latency 1.5", "latency 10 ms"}) {
        EXPECT_THAT(run(line), StartsWith("ERR usage: ")) << line;
    }
    EXPECT_TRUE(timing.pace);
    EXPECT_EQ(timing.latency, std::chrono::milliseconds(40));
}

// One refused line and the beginning of the text that must follow "ERR ". A row may stop early
// where the rest of the message does not matter.
struct ErrorCase {
    std::string line;
    std::string answer;

    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << test::caseLabel(c.line); }
};

// WithParamInterface adds the parameter to a fixture that is already a googletest Test;
// TestWithParam would bring in a second Test base.
class SimControlErrors : public SimControl, public ::testing::WithParamInterface<ErrorCase> {};

// After the error each thing a command could have changed is looked at again. The command "X" is
// answered as unknown only if no rule for it was kept and no one-shot reply was queued, which is
// why many rows use X as their prefix. The state comparison covers key and clock.
TEST_P(SimControlErrors, AnswerErrAndChangeNothing) {
    EXPECT_THAT(run(GetParam().line), StartsWith("ERR " + GetParam().answer));
    EXPECT_FALSE(device.silent());
    EXPECT_EQ(device.silentAfterLogin(), Device::AfterLogin::Off);
    EXPECT_EQ(speedGate.only(), std::nullopt);
    EXPECT_EQ(device.answerProbe(), Replies{"READY"});
    EXPECT_EQ(device.answer("X"), Replies{"SOFTCOMMAN"});
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(device.state(), DeviceState::fresh(device.model())) << "key or clock moved";
}

// Verbs are matched by case, so PING is unknown. Commands without arguments refuse extra words,
// and numbers must match as a whole, so "57600 baud" fails. A date must exist in the calendar,
// which rules out 30 February, and the hour 24 is refused. The euro sign is good UTF-8 but not in
// the device's code page, while a lone \xFF is not UTF-8 at all.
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
        ErrorCase{"raw", "usage: raw HEX"}, ErrorCase{"raw F", "usage: raw HEX"},
        ErrorCase{"raw FD 4", "usage: raw HEX"}, ErrorCase{"raw F D", "usage: raw HEX"},
        ErrorCase{"raw 0x41", "usage: raw HEX"}, ErrorCase{"next A | | B", "empty reply"},
        ErrorCase{"next OK | 5 €", "reply '5 €' is not UTF-8 text"},
        ErrorCase{"silent-after-login", "usage: silent-after-login on|off"},
        ErrorCase{"silent-after-login yes", "usage: silent-after-login on|off"},
        ErrorCase{"speed", "usage: speed BAUD|any"},
        ErrorCase{"speed 5760", "'5760' is not a line speed (one of 1200,"},
        ErrorCase{"speed 57600 baud", "'57600 baud' is not a line speed"},
        ErrorCase{"speed -57600", "'-57600' is not a line speed"},
        ErrorCase{"probe-reply", "usage: probe-reply TEXT|ready"},
        ErrorCase{"probe-reply 5 €", "probe reply '5 €' is not UTF-8 text"},
        ErrorCase{"status now", "usage: status"}, ErrorCase{"ping pong", "usage: ping"},
        ErrorCase{"key", "usage: key R|X|Z|P|O"}, ErrorCase{"key RX", "usage: key R|X|Z|P|O"},
        ErrorCase{"key Q", "the key stands at R, X, Z, P or O"},
        ErrorCase{"clock tomorrow", "usage: clock"}, ErrorCase{"clock +x", "usage: clock +HOURS"},
        ErrorCase{"clock +1000001", "usage: clock +HOURS"},
        ErrorCase{"clock 2024-02-30 10:00:00", "usage: clock"},
        ErrorCase{"clock 2024-03-05 24:00:00", "usage: clock"}));

TEST_F(SimControl, AnswerToGarbageStaysOneLine) {
    // The length of 6 is given because the text holds a zero byte, where a string built from the
    // pointer alone would end. Each unprintable byte comes back as \x and two hex digits, so the
    // newline cannot split the answer.
    const std::string answer = run(std::string("\x01\n\xFF\0zz", 6));
    EXPECT_EQ(answer, "ERR unknown command '\\x01\\x0A\\xFF\\x00zz' (try help)");
}

// Telnet ends a line with carriage return and line feed; the return left at the end must not
// become part of the last word.
TEST_F(SimControl, LineEndingsFromTelnetAreAccepted) {
    EXPECT_EQ(run("ping\r"), "OK pong");
    EXPECT_EQ(run("silent on\r"), "OK silent on");
}

TEST_F(SimControl, HelpListsEveryCommand) {
    const std::string answer = run("help");
    // The verbs are listed by hand, so a new command has to be added here for its help to be
    // checked.
    for (const char* verb :
         {"reply", "unreply", "next", "silent", "silent-after-login", "speed", "probe-reply",
          "pace", "latency", "status", "registers", "key", "clock", "send", "raw", "ping"}) {
        EXPECT_THAT(answer, HasSubstr(verb));
    }
}

}  // namespace
}  // namespace kv5sim
