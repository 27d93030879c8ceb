#include "replay_device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_label.h"
#include "cp866.h"

namespace kv5sim {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string logOf(const std::vector<std::string>& texts) {
    std::string log;
    for (const std::string& text : texts) {
        log += "12/15/26 13:53:16;" + text + "\n";
    }
    return log;
}

ReplayDevice deviceOf(const std::vector<std::string>& texts) {
    return ReplayDevice(ReplayScript::parse(logOf(texts)));
}

// What the line carries for UTF-8 text.
std::string wire(std::string_view utf8) {
    Cp866 codePage;
    return codePage.encode(utf8).value();
}

// A logged login, check and close, answered as logged.
class SimReplayDevice : public ::testing::Test {
protected:
    ReplayDevice device =
        deviceOf({"ConnectToPrinter(x)", "<< From Printer <<READY",
                  ">>> To Printer >>>UPAS**********Іванова", "<< From Printer <<READY",
                  ">>> To Printer >>>PREPВідділ 1", "<< From Printer <<READY",
                  ">>> To Printer >>>COMP0", "<< From Printer <<COMP5", "<< From Printer <<READY"});
};

TEST_F(SimReplayDevice, AnswersEachCommandAsLoggedAndCountsThem) {
    EXPECT_EQ(device.status(), "ok 0/3");
    EXPECT_THAT(device.probe(), ElementsAre("READY"));
    EXPECT_THAT(device.probe(), IsEmpty()) << "a second probe: the log has no answer for it";
    // The real password, masked in the log; the Ukrainian І goes out as Latin I.
    ReplayDevice::Answer login = device.command(wire("UPAS1234      Іванова"));
    EXPECT_THAT(login.replies, ElementsAre("READY"));
    EXPECT_THAT(login.report, IsEmpty());
    EXPECT_EQ(device.status(), "ok 1/3");
    EXPECT_THAT(device.command(wire("PREPВідділ 1")).replies, ElementsAre("READY"));
    EXPECT_THAT(device.command(wire("COMP0")).replies, ElementsAre("COMP5", "READY"));
    EXPECT_EQ(device.status(), "done");
}

TEST_F(SimReplayDevice, TheFirstDifferenceStopsTheReplay) {
    device.probe();
    device.command(wire("UPAS1234      Іванова"));
    const ReplayDevice::Answer wrong = device.command(wire("PREPВідділ 2"));
    EXPECT_THAT(wrong.replies, IsEmpty());
    // Heard as the line carried it: with the Latin i the Ukrainian і goes out as.
    EXPECT_EQ(wrong.report,
              "REPLAY MISMATCH at command 2: expected PREPВідділ 1 (line 5), heard PREPВiддiл 2");
    EXPECT_EQ(device.status(), "mismatch 2");
    // Not even what comes next in the log, nor a probe, is answered any more.
    EXPECT_THAT(device.command(wire("PREPВідділ 1")).replies, IsEmpty());
    EXPECT_THAT(device.probe(), IsEmpty());
    EXPECT_EQ(device.status(), "mismatch 2");
}

TEST_F(SimReplayDevice, ACommandWhereTheProbeWasIsADifference) {
    const ReplayDevice::Answer answer = device.command(wire("UPAS1234      Іванова"));
    EXPECT_THAT(answer.replies, IsEmpty());
    EXPECT_THAT(answer.report, HasSubstr("at command 1: expected a probe (line 1), heard UPAS"));
}

TEST_F(SimReplayDevice, ACommandAfterTheLogsLastIsADifference) {
    device.probe();
    device.command(wire("UPAS1234      Іванова"));
    device.command(wire("PREPВідділ 1"));
    device.command(wire("COMP0"));
    const ReplayDevice::Answer extra = device.command(wire("CANC"));
    EXPECT_THAT(extra.replies, IsEmpty());
    EXPECT_EQ(extra.report,
              "REPLAY MISMATCH at command 4: expected the end of the log, heard CANC");
    EXPECT_EQ(device.status(), "mismatch 4");
}

TEST_F(SimReplayDevice, ThePasswordNeverReachesTheReport) {
    device.probe();
    const ReplayDevice::Answer answer = device.command(wire("UPAS1234      Петренко"));
    EXPECT_THAT(answer.report, HasSubstr("heard UPAS**********Петренко"));
}

struct Heard {
    std::string logged;  // UTF-8, as the log has it
    std::string heard;   // code page 866 bytes, as the line carried them
    bool same;

    friend void PrintTo(const Heard& c, std::ostream* os) { *os << test::caseLabel(c.logged); }
};

class SimReplayMatch : public ::testing::TestWithParam<Heard> {};

// What the log cannot show does not count against the host, and nothing else is let go.
TEST_P(SimReplayMatch, ComparesWhatTheLogCanShow) {
    ReplayDevice device = deviceOf({">>> To Printer >>>" + GetParam().logged});
    EXPECT_EQ(device.command(GetParam().heard).report.empty(), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimReplayMatch,
    ::testing::Values(
        Heard{"CONF", "CONF", true}, Heard{"CONF", "CONf", false}, Heard{"CONF", "CONF0", false},
        Heard{"CONF", "CON", false},
        // The engine drops tabs and line breaks from its log lines.
        Heard{"TEXT000Рядок", wire("TEXT000\tРядок\r\n"), true},
        Heard{"SVSL1****", "SVSL15827", true}, Heard{"SVSL1****", "SVSL25827", false},
        Heard{"SVSL1****", "SVSL1582", false},
        // A character code page 866 lacks goes out as the engine's look-alike: any byte.
        Heard{"FINF5 €", "FINF5 E", true}, Heard{"FINF5 €", "FINF5 ?", true},
        Heard{"FINF5 €", "FINF5 ", false}, Heard{"FINFІ", "FINFI", true},
        Heard{"FINFІ", "FINFi", false}, Heard{"FINFБ", wire("FINFВ"), false}));

}  // namespace
}  // namespace kv5sim
