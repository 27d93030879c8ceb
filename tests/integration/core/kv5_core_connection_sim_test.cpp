/*
 * Starts an engine against a simulator process and checks the whole path from opening the line to
 * a usable, logged-in device, and what is left behind when that path breaks off. The simulator's
 * start options choose the model or the misbehaviour, so they are fixed before Init runs. The
 * outcome is then read from three sides: the engine's return values and error code, the boxes and
 * dialogs a scripted UI recorded, and the commands the simulator heard. A failed Init must return
 * 0 and leave the port closed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine_on_sim.h"
#include "kv5_core.h"
#include "recording_log.h"
#include "scripted_ui.h"
#include "sim_process.h"
#include "string_table.h"
#include "temp_folder.h"
#include "test_settings.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;

const std::string kPassword = "0000000000";

// What Init must have worked out by itself: the engine is given only the port, the cashier and the
// password, never the model.
struct ModelCase {
    const char* model;
    int family;
    int modelClass;
    long maxArticles;
};

class EveryModelTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(EveryModelTest, InitConnectsAndDetectsTheModel) {
    const ModelCase& c = GetParam();
    test::SimProcess sim({"--model", c.model});
    ASSERT_TRUE(sim.WaitReady());
    ScriptedUi ui;
    CKV5Core engine(test::QuietSettings(), 1, &ui);
    ASSERT_EQ(engine.Init(sim.LinkPath(), "Ivanova", kPassword), 1) << engine.GetLastErrorMessage();
    EXPECT_EQ(engine.ProtocolFamily(), c.family);
    EXPECT_EQ(engine.ModelClass(), c.modelClass);
    EXPECT_EQ(engine.PrinterInfo().MaxArticles, c.maxArticles);
    EXPECT_EQ(engine.PrinterInfo().SerialNumber.size(), 10u);
    // A clean start-up asks the user nothing, so a box appearing here means that a step failed and
    // was then recovered from.
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(engine.GetLastErrorCode(), "");
    EXPECT_EQ(engine.Done(), 0);
    EXPECT_FALSE(engine.IsPortOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Models, EveryModelTest,
    ::testing::Values(ModelCase{"KV-041", 0, 0, 1999}, ModelCase{"KV-441", 0, 1, 1999},
                      ModelCase{"KV-450", 1, 2, 1999}, ModelCase{"KV-500", 1, 3, 9999},
                      ModelCase{"KV-510", 1, 4, 9999}, ModelCase{"KV-540", 1, 6, 9999},
                      ModelCase{"KV-600", 1, 7, 4999}, ModelCase{"KV-610", 1, 8, 999999999},
                      ModelCase{"KV-620", 1, 9, 15516}),
    [](const auto& param) { return test::ModelTestName(param.param.model); });

// Once the configuration is read, a bare long name asks whether a check was left open; with
// none, nothing is cancelled and the start-up goes on as it always did.
TEST(ConnectionSimTest, EachFamilyHearsItsOwnStartUpSequence) {
    struct Case {
        const char* model;
        std::vector<std::string> heard;
    };
    // The last two models are both of family 1 and still part ways after FINF: KV-600 is sent
    // SVSL1 and KV-620 dset, before the same closing TABL. The ten asterisks after UPAS stand
    // where the ten characters of the password went.
    const Case cases[] = {
        {"KV-041", {"PROBE", "UPAS**********Ivanova", "CONF", "CNAL", "FINF", "PPMD1"}},
        {"KV-600",
         {"PROBE", "UPAS**********Ivanova", "CONF", "CNAL", "GLCN", "FINF", "SVSL1****", "TABL"}},
        {"KV-620",
         {"PROBE", "UPAS**********Ivanova", "CONF", "CNAL", "GLCN", "FINF", "dset", "TABL"}},
    };
    for (const Case& c : cases) {
        test::SimProcess sim({"--model", c.model});
        ASSERT_TRUE(sim.WaitReady());
        {
            // The engine lives in its own scope so that it is destroyed before the commands are
            // read. Anything it sent while shutting down would then show up as an extra entry
            // after the start-up's last command.
            CKV5Core engine(test::QuietSettings(), 1);
            ASSERT_EQ(engine.Init(sim.LinkPath(), "Ivanova", kPassword), 1) << c.model;
        }
        // The whole list is compared, so a repeated, added or reordered command fails the test as
        // surely as a lacking one.
        EXPECT_EQ(sim.Heard(true), c.heard) << c.model;
    }
}

TEST(ConnectionSimTest, ASecondReadAsksWithCONfOnceTheSerialIsKnown) {
    test::SimProcess sim({"--model", "KV-540"});
    ASSERT_TRUE(sim.WaitReady());
    CKV5Core engine(test::QuietSettings(), 1);
    ASSERT_EQ(engine.Init(sim.LinkPath(), "Ivanova", kPassword), 1);
    // One key position is seen in three forms: the letter R in the stored printer data, the number
    // 1 from the query, and the character '1' at index 70 of the configuration string.
    EXPECT_EQ(engine.PrinterInfo().KeyPosition, 'R');
    EXPECT_EQ(engine.GetPrinterKeyPosition(), 1);
    const std::string config = engine.GetPrinterConfig();
    EXPECT_EQ(config.substr(0, 10), "5400000001");
    EXPECT_EQ(config[70], '1') << "the key position comes back as its digit";
    const std::vector<std::string> heard = sim.Heard(true);
    // These are the commands of the two calls after Init taken together. Init alone sends more
    // than four, so stepping back four from the end stays inside the list.
    EXPECT_EQ(std::vector<std::string>(heard.end() - 4, heard.end()),
              (std::vector<std::string>{"CONf", "CNAL", "GLCN", "CONf"}));
}

TEST(ConnectionSimTest, ADeviceListeningAt57600IsFoundAfterTheFallBack) {
    test::SimProcess sim({"--model", "KV-510", "--only-speed", "57600"});
    ASSERT_TRUE(sim.WaitReady());
    CKV5Core engine(test::QuietSettings(), 1);
    ASSERT_EQ(engine.Init(sim.LinkPath(), "Ivanova", kPassword), 1);
    // One unanswered series of four probes at 115200, then the first probe at 57600.
    const std::vector<std::string> heard = sim.Heard(true);
    // The count is exact: 4 + 1 = 5. A second series at 115200 before the fall-back would make it
    // 9, and an unanswered first probe at 57600 would also raise it.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "PROBE"), 5);
}

TEST(ConnectionSimTest, ARefusedPasswordAsksAgainWithNameAndPasswordCleared) {
    test::SimProcess sim({"--model", "KV-620", "--password", "1111111111"});
    ASSERT_TRUE(sim.WaitReady());
    ScriptedUi ui;
    // The answer has to be queued before Init, because the dialog is shown and answered inside
    // that call.
    ui.QueueConnect(ConnectRequest{"", "Petrenko", "1111111111", 9});
    CKV5Core engine(test::QuietSettings(), 1, &ui);
    ASSERT_EQ(engine.Init(sim.LinkPath(), "Ivanova", kPassword), 1);

    const std::vector<ScriptedUi::Shown> boxes = ui.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, StringTable::Text(1004));
    EXPECT_EQ(boxes[0].icon, UiIcon::Exclamation);
    // These records hold what the engine put into the dialog, not what the user answered. The port
    // is kept for the new attempt, while the refused name and password are not offered again.
    const std::vector<ConnectRequest> dialogs = ui.ConnectDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].portName, sim.LinkPath());
    EXPECT_EQ(dialogs[0].cashier, "");
    EXPECT_EQ(dialogs[0].password, "");
    const std::vector<std::string> heard = sim.Heard(true);
    // The password is masked in the heard command, so the cashier's name is what tells the second
    // login from the refused one.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "UPAS**********Petrenko"), 1);
}

TEST(ConnectionSimTest, CancellingAfterARefusedPasswordLeavesNoPortOpen) {
    test::SimProcess sim({"--password", "1111111111"});
    ASSERT_TRUE(sim.WaitReady());
    ScriptedUi ui;  // the connect dialog is cancelled
    CKV5Core engine(test::QuietSettings(), 1, &ui);
    EXPECT_EQ(engine.Init(sim.LinkPath(), "Ivanova", kPassword), 0);
    EXPECT_FALSE(engine.IsPortOpen());
    // The refusal stays the last error: neither the cancelled dialog nor the closing of the port
    // replaces it.
    EXPECT_EQ(engine.GetLastErrorCode(), "SOFTUPAS");
}

TEST(ConnectionSimTest, AHardwareFaultAtTheProbeEndsInATimeOutQuestion) {
    test::SimProcess sim({"--probe-reply", "HARDPAPER"});
    ASSERT_TRUE(sim.WaitReady());
    ScriptedUi ui;
    CKV5Core engine(test::QuietSettings(), 1, &ui);
    EXPECT_EQ(engine.Init(sim.LinkPath(), "Ivanova", kPassword), 0);
    EXPECT_FALSE(engine.IsPortOpen());
    const std::vector<ScriptedUi::Shown> boxes = ui.Boxes();
    // Stops the test here when no box was shown, since front() and back() on an empty vector are
    // undefined.
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, StringTable::Text(1003));
    EXPECT_EQ(boxes.back().buttons, UiButtons::RetryCancel);
    EXPECT_EQ(boxes.front().text, StringTable::Text(2020)) << "each HARD answer is reported";
}

TEST(ConnectionSimTest, ADeviceThatFallsSilentAfterLoginLeavesNoPortOpen) {
    test::SimProcess sim({"--silent-after-login"});
    ASSERT_TRUE(sim.WaitReady());
    EngineSettings s = test::QuietSettings();
    // The login succeeds and a later command goes unanswered, so the test has to sit out a reply
    // wait; a short one keeps it quick.
    s.timings.reply = 200;
    ScriptedUi ui;
    CKV5Core engine(s, 1, &ui);
    EXPECT_EQ(engine.Init(sim.LinkPath(), "Ivanova", kPassword), 0);
    EXPECT_FALSE(engine.IsPortOpen());
    EXPECT_EQ(engine.GetLastErrorCode(), "CONNTIMEOUT");
}

// Done returns at once; the pause the device needs after its line drops is waited by whoever
// opens the line next, here another engine.
TEST(ConnectionSimTest, TheLineStaysDownForTwoAndAHalfSecondsAfterDone) {
    test::SimProcess sim;
    ASSERT_TRUE(sim.WaitReady());
    const test::TempFolder notes("kv5-close-notes");
    EngineSettings s = test::QuietSettings();
    // Takes the engine's default pause in place of the one in the test settings, because its
    // length is what is measured here.
    s.timings.portClosePause = EngineTimings{}.portClosePause;
    // Both engines are built from these settings and so share one directory, which is private to
    // this test.
    s.portCloseDirectory = notes.PathOf("ports");
    CKV5Core engine(s, 1);
    ASSERT_EQ(engine.Init(sim.LinkPath(), "Ivanova", kPassword), 1);
    // Taken before Done, so one starting point serves both limits: Done must return before 2500 ms
    // have passed, and the next opening must not succeed until they have.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine.Done(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms) << "Done waited the pause";
    // With the port already closed, a second Done has nothing to end and says so with -1.
    EXPECT_EQ(engine.Done(), -1);
    CKV5Core next(s, 1);
    // Opens the port directly instead of through Init, so that probing and login add nothing to
    // the measured time.
    ASSERT_TRUE(next.OpenPort(sim.LinkPath()));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2500ms);
}

}  // namespace
}  // namespace kv5
