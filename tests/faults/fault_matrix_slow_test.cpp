// Faults on one port of KV5ManagerPlus that run into the engine's time-outs: a device that
// does not answer at all or not at the line's speed, one switched off as it prints a check, one
// whose paper runs low so that a command's READY never comes.

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "fault_matrix_fixture.h"

namespace kv5::test {
namespace {

using namespace std::chrono_literals;

bool Accepted(const std::string& answer) {
    return answer.rfind("OK", 0) == 0;
}

// --- a device the login cannot reach

struct LinkFault {
    const char* name;
    const char* fault;  // the control command that sets it before the login
    const char* cure;   // the one that takes it away
    bool loginWorks;
};

// Its name in the test's report.
void PrintTo(const LinkFault& row, std::ostream* out) {
    *out << row.name;
}

class UnreachableDevice : public FaultMatrix, public ::testing::WithParamInterface<LinkFault> {};

// The login gives up within its limit with a time-out, while COM2 prints; once the device
// answers again the next login works.
TEST_P(UnreachableDevice, TheLoginEndsWithinItsLimitAndTheOtherPortPrints) {
    const LinkFault& f = GetParam();
    ASSERT_TRUE(Accepted(rig_.Ask(kFaulty, f.fault)));
    FaultTill till = rig_.NewTill();
    const auto started = std::chrono::steady_clock::now();
    till.Send("Init", till.InitArgs(kFaulty));
    ExpectTheOtherPortPrints();
    const QJsonObject login = till.Answer();
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(login.isEmpty()) << "the login ended within " << kDeviceBound.count() << " ms";
    std::cerr << f.name << ": the login took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    if (f.loginWorks) {
        EXPECT_EQ(login.value("hr"), kOk);
    } else {
        // A failed login leaves the object without a port, so the client cannot read the
        // engine's reason (CONNTIMEOUT); the status is all it is told.
        EXPECT_EQ(login.value("hr"), kFail);
        ASSERT_TRUE(Accepted(rig_.Ask(kFaulty, f.cure)));
        EXPECT_EQ(till.Init(kFaulty), kOk);
    }
    const auto before = rig_.Registers(kFaulty);
    EXPECT_TRUE(PrintCheck(till));
    ExpectChecksOnDevice(kFaulty, before.at("checks") + 1, before.at("sales") + kCheckSum);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnreachableDevice,
    ::testing::Values(LinkFault{"SilentFromTheStart", "silent on", "silent off", false},
                      LinkFault{"AnswersOnlyAt9600", "speed 9600", "speed any", false},
                      // The older devices' speed, which the login falls back to.
                      LinkFault{"AnswersOnlyAt57600", "speed 57600", "speed any", true}),
    [](const auto& row) { return std::string(row.param.name); });

// --- the line cut in the middle of a check: the device hears nothing more

TEST_F(FaultMatrix, ADeviceCutOffMidCheckPrintsNothingAndTheNextCheckPrints) {
    FaultTill till = rig_.NewTill();
    ASSERT_EQ(till.Init(kFaulty), kOk);
    const auto before = rig_.Registers(kFaulty);
    ASSERT_EQ(till.Hr("OpenCheck", {"Dept 1"}), kOk);
    ASSERT_FALSE(Failed(till.Call("FiscalLine", Line())));

    ASSERT_TRUE(Accepted(rig_.Ask(kFaulty, "silent on")));
    // A line without answer ends the check: the till is told, and no closing is left to do.
    EXPECT_TRUE(Failed(till.Call("FiscalLine", Line())));
    EXPECT_EQ(till.Call("CloseCheck").value("value").toInteger(-1), 0);
    ExpectTheOtherPortPrints();
    ASSERT_TRUE(Accepted(rig_.Ask(kFaulty, "silent off")));
    EXPECT_EQ(rig_.Registers(kFaulty).at("checks"), before.at("checks"));

    // The device, which did not hear the cancel either, still holds the check with its first
    // line; the next opening finds it.
    EXPECT_TRUE(PrintCheck(till));
    ExpectChecksOnDevice(kFaulty, before.at("checks") + 1, before.at("sales") + kCheckSum);
}

// --- the device switched off as it prints

// The device prints the check and dies before it answers: the engine cannot tell, and
// tells the client the check failed. The counters the client reads after its next login
// are how it learns the check exists.
TEST_F(FaultMatrix, ADeviceKilledAsItPrintsLetsTheClientLearnOfTheCheckAfterTheNextLogin) {
    FaultTill till = rig_.NewTill();
    ASSERT_EQ(till.Init(kFaulty), kOk);
    const auto before = rig_.Registers(kFaulty);
    const QJsonValue countersBefore = till.Call("GetDocumentsInfo").value("value");
    ASSERT_EQ(till.Hr("OpenCheck", {"Dept 1"}), kOk);
    ASSERT_FALSE(Failed(till.Call("FiscalLine", Line())));
    ASSERT_FALSE(Failed(till.Call("FiscalLine", Line())));
    // The answer is held so that the device is gone before it leaves.
    ASSERT_TRUE(Accepted(rig_.Ask(kFaulty, "latency 3000")));
    till.Send("CloseCheck");
    ASSERT_TRUE(
        WaitUntil([&] { return rig_.Registers(kFaulty).at("checks") == before.at("checks") + 1; },
                  kDeviceBound));
    rig_.KillSim(kFaulty);
    const QJsonObject close = till.Answer();
    ASSERT_FALSE(close.isEmpty()) << "the close ended within its bound";
    EXPECT_TRUE(Failed(close)) << "the engine cannot know the device printed";
    ExpectTheOtherPortPrints();

    ASSERT_TRUE(rig_.RestartSim(kFaulty));
    till.Call("Done");
    ASSERT_EQ(till.Init(kFaulty), kOk);
    EXPECT_NE(till.Call("GetDocumentsInfo").value("value"), countersBefore)
        << "the counters show the check the device made";
    ExpectChecksOnDevice(kFaulty, before.at("checks") + 1, before.at("sales") + kCheckSum);
}

// --- the command's end lost: paper nearly out, or the READY dropped on the line

struct LostEnd {
    const char* name;
    const char* fault;  // the control command that sets it before the check
    const char* cure;   // the one that takes it away, or nullptr
    // Whether the device carries the step out, so that the client must be told it printed;
    // nothing where either answer is honest as long as the registers agree.
    std::optional<bool> printed;
};

// Its name in the test's report.
void PrintTo(const LostEnd& row, std::ostream* out) {
    *out << row.name;
}

class EndNeverComes : public FaultMatrix, public ::testing::WithParamInterface<LostEnd> {};

// The step's READY never comes and the command waits out its time-out: whatever the client
// is told of the check, the device's registers say the same.
TEST_P(EndNeverComes, TheClientIsToldWhatTheDeviceDid) {
    const LostEnd& e = GetParam();
    FaultTill till = rig_.NewTill();
    ASSERT_EQ(till.Init(kFaulty), kOk);
    const auto before = rig_.Registers(kFaulty);
    ASSERT_TRUE(Accepted(rig_.Ask(kFaulty, e.fault)));
    ASSERT_EQ(till.Hr("OpenCheck", {"Dept 1"}), kOk);
    till.Call("FiscalLine", Line());
    till.Call("FiscalLine", Line());
    ExpectTheOtherPortPrints();
    const long long total = till.Call("CloseCheck").value("value").toInteger(-1);
    if (e.cure != nullptr) {
        ASSERT_TRUE(Accepted(rig_.Ask(kFaulty, e.cure)));
    }
    till.Call("AbortCheck");

    // A line that ended the check leaves nothing to close: 0, and nothing printed.
    const bool told = total > 0;
    if (e.printed) {
        EXPECT_EQ(told, *e.printed) << "told " << total;
    }
    ExpectChecksOnDevice(kFaulty, before.at("checks") + (told ? 1 : 0),
                         before.at("sales") + (told ? total : 0));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EndNeverComes,
    ::testing::Values(
        LostEnd{"PaperNearlyOutAtLine", "reply FISC = SOFTPAPER", "unreply FISC", std::nullopt},
        LostEnd{"PaperNearlyOutAtClose", "reply COMP = SOFTPAPER", "unreply COMP", false},
        // The line's "FISC" reply came before its READY was lost: the device made the line,
        // the engine counts it, and the check closes with the device's sums.
        LostEnd{"ReadyLostAtLine", "drop-ready FISC", nullptr, true},
        LostEnd{"ReadyLostAtClose", "drop-ready COMP", nullptr, true}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kv5::test
