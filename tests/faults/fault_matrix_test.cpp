// Faults on one port of KV5ManagerPlus whose handling takes no device time-out: refusals
// of each step of a check, noise on the line, a device switched off between the steps of
// a check, a till's process killed mid-call, the manager itself killed mid-check.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>

#include "fault_matrix_fixture.h"

namespace kv5::test {
namespace {

using namespace std::chrono_literals;

bool Accepted(const std::string& answer) {
    return answer.rfind("OK", 0) == 0;
}

// --- an error reply to one step of a check

struct Refusal {
    const char* name;
    const char* mnemonic;  // the step's command
    const char* reply;     // what the device answers instead of carrying it out
};

// Its name in the test's report.
void PrintTo(const Refusal& row, std::ostream* out) {
    *out << row.name;
}

class RefusedStep : public FaultMatrix, public ::testing::WithParamInterface<Refusal> {};

// The device refuses one step: the client is told that step failed, the check is cancelled,
// and the device has printed nothing. The port prints again once the device agrees.
TEST_P(RefusedStep, TheClientIsToldAndTheDeviceHasNoCheck) {
    const Refusal& r = GetParam();
    FaultTill till = rig_.NewTill();
    ASSERT_EQ(till.Init(kFaulty), kOk);
    const auto before = rig_.Registers(kFaulty);
    ASSERT_TRUE(Accepted(rig_.Ask(kFaulty, std::string("reply ") + r.mnemonic + " = " + r.reply)));

    const std::string step = r.mnemonic;
    bool refused = Failed(till.Call("OpenCheck", {"Dept 1"}));
    if (step != "PREP") {
        EXPECT_FALSE(refused);
        refused = Failed(till.Call("FiscalLine", Line()));
    }
    if (step == "COMP") {
        EXPECT_FALSE(refused);
        ASSERT_FALSE(Failed(till.Call("FiscalLine", Line())));
        ExpectTheOtherPortPrints();
        refused = Failed(till.Call("CloseCheck"));
    }
    EXPECT_TRUE(refused) << "the client is told the refused step failed";
    if (step != "PREP") {
        EXPECT_EQ(till.Hr("AbortCheck"), kOk);
    }
    ExpectChecksOnDevice(kFaulty, before.at("checks"), before.at("sales"));

    ASSERT_TRUE(Accepted(rig_.Ask(kFaulty, std::string("unreply ") + r.mnemonic)));
    EXPECT_TRUE(PrintCheck(till));
    ExpectChecksOnDevice(kFaulty, before.at("checks") + 1, before.at("sales") + kCheckSum);
}

// Paper out (a hardware failure) and the refusals a register gives at each step.
INSTANTIATE_TEST_SUITE_P(Faults, RefusedStep,
                         ::testing::Values(Refusal{"PaperOutAtOpen", "PREP", "HARDPAPER"},
                                           Refusal{"PaperOutAtLine", "FISC", "HARDPAPER"},
                                           Refusal{"PaperOutAtClose", "COMP", "HARDPAPER"},
                                           Refusal{"WrongKeyAtOpen", "PREP", "SOFTSLWORK"},
                                           Refusal{"OverflowAtLine", "FISC", "SOFTOVER"},
                                           Refusal{"SumsDisagreeAtClose", "COMP", "SOFTCHECK"}),
                         [](const auto& row) { return std::string(row.param.name); });

// --- noise on the line during a check

// Bytes written onto the device's line beside the manager's: junk outside any frame, and a
// frame whose check byte is wrong (the device drops both).
void WriteNoise(const std::string& link) {
    const int fd = ::open(link.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    static constexpr char kNoise[] = "\x01\x02garbage\xff\x00\xfdPREP\x04\xfe\x00\x42";
    const std::string_view noise(kNoise, sizeof kNoise - 1);
    EXPECT_EQ(::write(fd, noise.data(), noise.size()), static_cast<ssize_t>(noise.size()));
    ::close(fd);
}

// What the device's side puts on the line before its answer: junk, a frame whose check byte
// is wrong, one whose length byte is wrong, and the start of a frame that never ends (the
// answer's own start marker comes next).
constexpr const char* kDamageToTheHost =
    "01 02 67 61 72 62 FF 00 "
    "FD 58 51 23 62 61 64 07 FE 00 00 "
    "FD 58 51 23 62 61 64 2A FE 00 11 "
    "FD 58 51 23 63 75 74";

TEST_F(FaultMatrix, NoiseAndUnknownFramesDuringACheckLoseNothing) {
    FaultTill till = rig_.NewTill();
    ASSERT_EQ(till.Init(kFaulty), kOk);
    const auto before = rig_.Registers(kFaulty);
    // Each answer is held a little, so that a frame the device sends meanwhile reaches the
    // engine while it waits for the answer.
    ASSERT_TRUE(Accepted(rig_.Ask(kFaulty, "latency 300")));
    const auto withNoise = [&](const QString& member, const QJsonArray& args,
                               const std::string& mnemonic) {
        WriteNoise(rig_.Sim(kFaulty).LinkPath());
        const std::size_t heard = rig_.Sim(kFaulty).HeardStartingWith(mnemonic).size();
        till.Send(member, args);
        EXPECT_TRUE(WaitUntil(
            [&] { return rig_.Sim(kFaulty).HeardStartingWith(mnemonic).size() > heard; }));
        EXPECT_TRUE(Accepted(rig_.Ask(kFaulty, "send XQ#garbage from the device")));
        EXPECT_TRUE(Accepted(rig_.Ask(kFaulty, std::string("raw ") + kDamageToTheHost)));
        return till.Answer();
    };
    EXPECT_EQ(withNoise("OpenCheck", {"Dept 1"}, "PREP").value("hr"), kOk);
    EXPECT_FALSE(Failed(withNoise("FiscalLine", Line(), "FISC")));
    EXPECT_FALSE(Failed(withNoise("FiscalLine", Line(), "FISC")));
    ExpectTheOtherPortPrints();
    EXPECT_EQ(withNoise("CloseCheck", {}, "COMP").value("value").toInteger(), kCheckSum);
    ExpectChecksOnDevice(kFaulty, before.at("checks") + 1, before.at("sales") + kCheckSum);
    const std::string status = rig_.Ask(kFaulty, "status");
    EXPECT_EQ(status.find(" bad=0 "), std::string::npos) << status;
    EXPECT_EQ(status.find(" junk=0 "), std::string::npos) << status;
    const std::string log = rig_.PortLog(kFaulty);
    EXPECT_NE(log.find("Printer frame damaged: check byte"), std::string::npos)
        << "the damaged frames reached the engine";
    EXPECT_NE(log.find("Printer frame damaged: length byte"), std::string::npos);
}

// --- the device switched off in the middle of a check and on again

TEST_F(FaultMatrix, ADeviceKilledMidCheckIsReachedAgainAndHoldsWhatTheClientWasTold) {
    FaultTill till = rig_.NewTill();
    ASSERT_EQ(till.Init(kFaulty), kOk);
    const auto before = rig_.Registers(kFaulty);
    ASSERT_EQ(till.Hr("OpenCheck", {"Dept 1"}), kOk);
    ASSERT_FALSE(Failed(till.Call("FiscalLine", Line())));

    rig_.KillSim(kFaulty);
    const auto started = std::chrono::steady_clock::now();
    const QJsonObject close = till.Call("CloseCheck");
    ASSERT_FALSE(close.isEmpty()) << "the close ended within its bound";
    std::cerr << "the close on a dead line took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - started)
                     .count()
              << " ms, told " << close.value("hr").toInteger() << "/"
              << close.value("value").toInteger() << "\n";
    EXPECT_TRUE(Failed(close)) << "no check is reported printed by a device that is gone";
    ExpectTheOtherPortPrints();

    ASSERT_TRUE(rig_.RestartSim(kFaulty));
    EXPECT_EQ(rig_.Registers(kFaulty).at("checks"), before.at("checks"));
    till.Call("Done");
    ASSERT_EQ(till.Init(kFaulty), kOk) << "the next login reaches the device again";
    // The device kept the open check across its restart; the login cancels it, so the
    // till prints as if nothing had happened.
    EXPECT_TRUE(PrintCheck(till));
    ExpectChecksOnDevice(kFaulty, before.at("checks") + 1, before.at("sales") + kCheckSum);
}

// --- a till's process killed while its call is under way

TEST_F(FaultMatrix, ATillKilledMidCallLeavesNoCheckAndThePortServesTheNext) {
    const auto before = rig_.Registers(kFaulty);
    auto killed = rig_.StartRemoteTill(kFaulty);
    ASSERT_TRUE(killed->Write("OpenCheck \"Dept 1\"\n"));
    ASSERT_TRUE(WaitUntil([&] { return !rig_.Sim(kFaulty).HeardStartingWith("PREP").empty(); },
                          kDeviceBound))
        << killed->Err();
    // The line's answer is held so that the till dies while its call is on the device.
    ASSERT_TRUE(Accepted(rig_.Ask(kFaulty, "latency 2000")));
    ASSERT_TRUE(killed->Write("FiscalLine Milk 1500 1000 1 1 0 0\n"));
    ASSERT_TRUE(WaitUntil([&] { return !rig_.Sim(kFaulty).HeardStartingWith("FISC").empty(); }));
    killed->Signal(SIGKILL);
    ASSERT_TRUE(killed->WaitExit().has_value());
    ExpectTheOtherPortPrints();

    // Its call ends on the port's strand; then its object goes, and with it the port's
    // engine, which cancels the check it left open.
    ASSERT_TRUE(WaitUntil([&] { return rig_.EnginesEnded(kFaulty) == 1; }, kDeviceBound));
    ASSERT_TRUE(Accepted(rig_.Ask(kFaulty, "latency 0")));
    ExpectChecksOnDevice(kFaulty, before.at("checks"), before.at("sales"));

    FaultTill next = rig_.NewTill();
    ASSERT_EQ(next.Init(kFaulty), kOk);
    EXPECT_TRUE(PrintCheck(next));
    ExpectChecksOnDevice(kFaulty, before.at("checks") + 1, before.at("sales") + kCheckSum);
}

// --- the manager killed in the middle of a check

TEST_F(FaultMatrix, TheManagerKilledMidCheckStartsAgainAndTheNextCheckPrints) {
    FaultTill till = rig_.NewTill();
    ASSERT_EQ(till.Init(kFaulty), kOk);
    const auto before = rig_.Registers(kFaulty);
    ASSERT_EQ(till.Hr("OpenCheck", {"Dept 1"}), kOk);
    ASSERT_FALSE(Failed(till.Call("FiscalLine", Line())));

    rig_.KillManager();
    EXPECT_TRUE(till.client->WaitClosed()) << "the till learns its manager is gone";
    EXPECT_TRUE(other_.client->WaitClosed());
    EXPECT_EQ(rig_.Registers(kFaulty).at("checks"), before.at("checks"));

    ASSERT_EQ(rig_.StartManager(), "");
    other_ = rig_.NewTill();
    ASSERT_EQ(other_.Init(kOther), kOk);
    FaultTill again = rig_.NewTill();
    ASSERT_EQ(again.Init(kFaulty), kOk);
    // The device still holds the check the killed manager left open; the new engine's
    // login cancels it, so the till prints without knowing of it.
    EXPECT_TRUE(PrintCheck(again));
    ExpectChecksOnDevice(kFaulty, before.at("checks") + 1, before.at("sales") + kCheckSum);
    ExpectTheOtherPortPrints();
}

}  // namespace
}  // namespace kv5::test
