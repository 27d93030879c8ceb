#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control_client.h"
#include "kv5_core.h"
#include "recording_log.h"
#include "sim_process.h"
#include "sim_registers.h"
#include "string_table.h"
#include "temp_folder.h"
#include "test_settings.h"

namespace kv5 {
namespace {

const std::string kPassword = "0000000000";

// Short waits: each case below lets one command go unanswered on purpose.
EngineSettings ShortWaits() {
    EngineSettings settings = test::QuietSettings();
    settings.timings.reply = 300;
    settings.timings.openCheck = 300;
    return settings;
}

// A KV-620 on korvel-sim, whose state outlives the host's connections as the device's does.
struct Rig {
    bool Start() {
        if (!sim.WaitReady()) {
            return false;
        }
        control = std::make_unique<kv5sim::test::ControlClient>(sim.ControlPath());
        return true;
    }
    std::unique_ptr<CKV5Core> Engine(test::RecordingLog* log = nullptr) {
        auto engine = std::make_unique<CKV5Core>(ShortWaits(), 1, nullptr, log);
        engine->SetShowErrorMessages(false);
        return engine;
    }
    void Ask(const std::string& line) { ASSERT_EQ(control->ask(line).substr(0, 2), "OK") << line; }
    std::map<std::string, long long> Registers() { return test::SimRegisters(*control); }
    std::size_t Heard(const std::string& prefix) const {
        return sim.HeardStartingWith(prefix).size();
    }

    test::SimProcess sim{{"--model", "KV-620"}};
    std::unique_ptr<kv5sim::test::ControlClient> control;
};

// A check with a line; the caller knows it is open. Call through ASSERT_NO_FATAL_FAILURE.
void SellOne(CKV5Core& engine) {
    ASSERT_EQ(engine.OpenCheck("1"), 1) << engine.GetLastErrorCode();
    ASSERT_EQ(engine.FiscalLine("Milk", 1, 1000, 0, 1, 0, 0), 1000);
}

void SellAndClose(CKV5Core& engine) {
    ASSERT_NO_FATAL_FAILURE(SellOne(engine));
    ASSERT_EQ(engine.CloseCheck(), 1000) << engine.GetLastErrorCode();
}

// The message of a check found open and cancelled, with the device's last check number,
// and the one the engine knew when it differs.
std::string CancelledText(long long lastCheck, const std::string& known = "") {
    std::string text =
        StringTable::Text(3020) + ' ' + StringTable::Text(3022) + std::to_string(lastCheck);
    if (!known.empty()) {
        text += StringTable::Text(3023) + known;
    }
    return text + '.';
}

// The engine that opened the check lost the line before it could cancel it (the device no
// longer heard it) and was gone: the next engine's Init finds the check and cancels it
// before its own settings, which the device would refuse while the check is open.
TEST(LeftOpenCheckSim, TheNextInitCancelsACheckAnEarlierEngineLeftOpen) {
    Rig rig;
    ASSERT_TRUE(rig.Start());
    {
        auto first = rig.Engine();
        ASSERT_EQ(first->Init(rig.sim.LinkPath(), "Ivanova", kPassword), 1);
        ASSERT_NO_FATAL_FAILURE(SellAndClose(*first));
        ASSERT_NO_FATAL_FAILURE(SellOne(*first));
        ASSERT_NO_FATAL_FAILURE(rig.Ask("silent on"));
    }  // its Done's cancel is never heard
    ASSERT_NO_FATAL_FAILURE(rig.Ask("silent off"));
    std::map<std::string, long long> r = rig.Registers();
    ASSERT_EQ(r["check_open"], 1);
    const long long checks = r["checks"];
    const std::size_t cancels = rig.Heard("CANC");

    test::RecordingLog log;
    auto next = rig.Engine(&log);
    ASSERT_EQ(next->Init(rig.sim.LinkPath(), "Petrenko", kPassword), 1);
    EXPECT_EQ(rig.Registers()["check_open"], 0);
    EXPECT_EQ(rig.Heard("CANC"), cancels + 1);
    // A new engine knows no check number of its own: the device's alone is told.
    EXPECT_EQ(next->GetLastErrorCode(), "CHECKLEFTOPEN");
    EXPECT_EQ(next->GetLastErrorMessage(), CancelledText(r["last_check"]));
    EXPECT_TRUE(log.WaitFor("Check left open on the device: cancelled; last closed check " +
                            std::to_string(r["last_check"]) + ", last known unknown"));
    // The rest of the start-up went on as usual: the table mode went out and was taken.
    EXPECT_EQ(rig.sim.Heard().back(), "TABL");

    ASSERT_NO_FATAL_FAILURE(SellAndClose(*next));
    EXPECT_EQ(rig.Registers()["checks"], checks + 1);
}

// The device was switched off with the check open and keeps it when it comes back; the
// engine that opened it is gone with the line.
TEST(LeftOpenCheckSim, ACheckKeptAcrossTheDevicesRestartIsCancelledByInit) {
    test::TempFolder folder("kv5-left-open");
    const std::vector<std::string> args{"--model", "KV-620", "--state", folder.PathOf("state")};
    {
        test::SimProcess before(folder, args);
        ASSERT_TRUE(before.WaitReady());
        auto engine = std::make_unique<CKV5Core>(ShortWaits(), 1);
        engine->SetShowErrorMessages(false);
        ASSERT_EQ(engine->Init(before.LinkPath(), "Ivanova", kPassword), 1);
        ASSERT_NO_FATAL_FAILURE(SellOne(*engine));
        before.Signal(SIGTERM);
        ASSERT_TRUE(before.WaitExit().has_value());
    }
    test::SimProcess after(folder, args);
    ASSERT_TRUE(after.WaitReady());
    kv5sim::test::ControlClient control(after.ControlPath());
    ASSERT_EQ(test::SimRegisters(control)["check_open"], 1);

    auto engine = std::make_unique<CKV5Core>(ShortWaits(), 1);
    engine->SetShowErrorMessages(false);
    ASSERT_EQ(engine->Init(after.LinkPath(), "Ivanova", kPassword), 1);
    EXPECT_EQ(test::SimRegisters(control)["check_open"], 0);
    EXPECT_EQ(engine->GetLastErrorCode(), "CHECKLEFTOPEN");
    ASSERT_NO_FATAL_FAILURE(SellAndClose(*engine));
    EXPECT_EQ(test::SimRegisters(control)["checks"], 1);
}

// The opening's READY was lost: the engine believes no check open, the device holds one.
// The next opening is refused as out of order; the check is cancelled and the opening
// sent once more.
TEST(LeftOpenCheckSim, AnOpeningRefusedAsOutOfOrderCancelsTheCheckAndOpensOnce) {
    Rig rig;
    ASSERT_TRUE(rig.Start());
    test::RecordingLog log;
    auto engine = rig.Engine(&log);
    ASSERT_EQ(engine->Init(rig.sim.LinkPath(), "Ivanova", kPassword), 1);
    ASSERT_NO_FATAL_FAILURE(SellAndClose(*engine));
    const std::size_t openings = rig.Heard("PREP");
    ASSERT_NO_FATAL_FAILURE(rig.Ask("drop-ready PREP"));
    EXPECT_EQ(engine->OpenCheck("1"), 0);
    EXPECT_EQ(engine->GetLastErrorCode(), "CONNTIMEOUT");
    ASSERT_EQ(rig.Registers()["check_open"], 1);
    const long long lastCheck = rig.Registers()["last_check"];

    EXPECT_EQ(engine->OpenCheck("1"), 1);
    EXPECT_TRUE(engine->CheckOpen());
    EXPECT_EQ(rig.Heard("PREP"), openings + 3) << "the lost one, the refused one, one retry";
    EXPECT_EQ(rig.Heard("CANC"), 1u);
    // The engine saw that check closed itself: no check was closed since without it.
    EXPECT_EQ(engine->GetLastErrorCode(), "CHECKLEFTOPEN");
    EXPECT_EQ(engine->GetLastErrorMessage(), CancelledText(lastCheck));
    EXPECT_TRUE(log.WaitFor("last closed check " + std::to_string(lastCheck) + ", last known " +
                            std::to_string(lastCheck)));

    ASSERT_EQ(engine->FiscalLine("Milk", 1, 1000, 0, 1, 0, 0), 1000);
    ASSERT_EQ(engine->CloseCheck(), 1000);
    EXPECT_EQ(rig.Registers()["last_check"], lastCheck + 1);
    EXPECT_EQ(rig.Registers()["check_open"], 0);
}

// Refused as out of order with no check open (a text document is): nothing is cancelled,
// the opening is not repeated and the refusal is reported as the device gave it.
TEST(LeftOpenCheckSim, AnOpeningRefusedWithNoCheckOpenIsNotRepeated) {
    Rig rig;
    ASSERT_TRUE(rig.Start());
    auto engine = rig.Engine();
    ASSERT_EQ(engine->Init(rig.sim.LinkPath(), "Ivanova", kPassword), 1);
    // A client's raw command began the document; the engine knows nothing of it.
    ASSERT_TRUE(engine->LowSendMessageToPrinter("DBEG0"));
    ASSERT_EQ(engine->LowGetNextPendingPrinterMessage(1000), "READY");
    EXPECT_EQ(engine->OpenCheck("1"), 0);
    EXPECT_EQ(engine->GetLastErrorCode(), "SOFTPROTOC");
    EXPECT_EQ(rig.Heard("PREP"), 1u);
    EXPECT_EQ(rig.Heard("CANC"), 0u);
}

// With no check open, Init asks once and cancels nothing, and leaves no error.
TEST(LeftOpenCheckSim, InitWithNoCheckOpenCancelsNothing) {
    Rig rig;
    ASSERT_TRUE(rig.Start());
    test::RecordingLog log;
    auto engine = rig.Engine(&log);
    ASSERT_EQ(engine->Init(rig.sim.LinkPath(), "Ivanova", kPassword), 1);
    EXPECT_EQ(rig.Heard("FINF"), 1u);
    EXPECT_EQ(rig.Heard("CANC"), 0u);
    EXPECT_EQ(rig.Heard("GLCN"), 1u) << "only the start-up's own";
    EXPECT_EQ(engine->GetLastErrorCode(), "");
    EXPECT_TRUE(log.WaitFor("Check open on the device: no"));
}

}  // namespace
}  // namespace kv5
