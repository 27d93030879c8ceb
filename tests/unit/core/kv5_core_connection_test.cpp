/*
 * Tests how a connection to the register begins and ends. Init runs with no register present,
 * driven by dialog answers queued in a scripted UI; the tests then read its result, the recorded
 * dialogs and boxes, the last error and the log. Answers must be queued before Init, because it
 * asks while it runs. Done is checked without a port, and on a line to a scripted register that
 * refuses the cancel.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine_on_line.h"
#include "kv5_core.h"
#include "recording_log.h"
#include "scripted_ui.h"
#include "string_table.h"
#include "test_settings.h"

namespace kv5 {
namespace {

// Init's paths that need no device: the connect dialog and a port that cannot be opened.
class InitWithoutDeviceTest : public ::testing::Test {
protected:
    // The engine takes pointers to the log and the UI, so both are declared first: members are
    // destroyed in reverse order, and the engine goes while they still exist.
    test::RecordingLog log;
    ScriptedUi ui;
    CKV5Core engine{test::QuietSettings(), 1, &ui, &log};
};

TEST_F(InitWithoutDeviceTest, MissingDataBringsTheConnectDialogAndCancelEndsInit) {
    struct Case {
        const char* port;
        const char* cashier;
        const char* password;
    };
    const Case cases[] = {
        {"NONE", "Ivanova", "0123456789"},
        {"", "Ivanova", "0123456789"},
        {"COM3", "", "0123456789"},
        {"COM3", "Ivanova", "012345678"},  // 9 characters
    };
    // One cancel is queued for each Init. The UI keeps the requests in order, so asked[i] below
    // belongs to cases[i].
    for (const Case& c : cases) {
        ui.QueueConnect(std::nullopt);
        EXPECT_EQ(engine.Init(c.port, c.cashier, c.password), 0) << c.port;
        EXPECT_FALSE(engine.IsPortOpen());
    }
    const std::vector<ConnectRequest> asked = ui.ConnectDialogs();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].portName, "") << "NONE counts as no port";
    EXPECT_EQ(asked[2].portName, "COM3");
    EXPECT_EQ(asked[3].password, "012345678");
    EXPECT_EQ(asked[0].cashierLimit, 9u) << "before any device was seen";
    // Ten stars stand for the ten-character password of the first case; the zero wait gives the
    // line no extra time to appear.
    EXPECT_TRUE(
        log.WaitFor("Init(szPortName = NONE, CashierIdent = Ivanova, Password = **********)",
                    std::chrono::milliseconds(0)));
    EXPECT_EQ(log.Count("0123456789"), 0u) << "the password never reaches the log";
}

TEST_F(InitWithoutDeviceTest, LongNamesAndPasswordsAreCutBeforeTheDialog) {
    ui.QueueConnect(std::nullopt);
    engine.Init("NONE", "Ivanova-Petrenko", "0123456789ABC");
    ASSERT_EQ(ui.ConnectDialogs().size(), 1u);
    // Nine characters of the name and ten of the password remain, the nine matching the
    // cashierLimit seen before any device.
    EXPECT_EQ(ui.ConnectDialogs()[0].cashier, "Ivanova-P");
    EXPECT_EQ(ui.ConnectDialogs()[0].password, "0123456789");
}

TEST_F(InitWithoutDeviceTest, APortThatCannotBeOpenedIsOfferedForRetry) {
    ui.QueueAnswer(UiAnswer::Retry);  // then the list runs out: Cancel
    EXPECT_EQ(engine.Init("/dev/kv5-no-such-port", "Ivanova", "0123456789"), 0);
    const std::vector<ScriptedUi::Shown> boxes = ui.Boxes();
    ASSERT_EQ(boxes.size(), 2u) << "asked, Retry, asked again, Cancel";
    // The first sentence as it always was, then the device and why it did not open.
    const std::string expected = boxes[0].text;
    EXPECT_EQ(expected.rfind(StringTable::Text(3012) + " ", 0), 0u) << expected;
    EXPECT_NE(expected.find("/dev/kv5-no-such-port"), std::string::npos) << expected;
    for (const ScriptedUi::Shown& box : boxes) {
        EXPECT_EQ(box.text, expected);
        EXPECT_EQ(box.buttons, UiButtons::RetryCancel);
        EXPECT_EQ(box.icon, UiIcon::Stop);
        EXPECT_TRUE(box.systemModal);
    }
    EXPECT_EQ(engine.GetLastErrorCode(), "PORTOPENERROR");
    EXPECT_EQ(engine.GetLastErrorMessage(), expected);
    EXPECT_FALSE(engine.IsPortOpen());
}

TEST_F(InitWithoutDeviceTest, WithoutMessageBoxesEveryPromptCountsAsCancel) {
    // Turning the boxes off suppresses the prompt but not the error record: Init still returns 0
    // and leaves PORTOPENERROR to be read.
    engine.SetShowErrorMessages(false);
    EXPECT_EQ(engine.Init("/dev/kv5-no-such-port", "Ivanova", "0123456789"), 0);
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(engine.GetLastErrorCode(), "PORTOPENERROR");
}

TEST_F(InitWithoutDeviceTest, TheStatusWindowShowsWhileConnectingAndCloses) {
    engine.SetShowStatusDialogs(true);
    ui.QueueConnect(std::nullopt);
    engine.Init("NONE", "Ivanova", "0123456789");
    const auto history = ui.StatusHistory();
    // Two entries, one opening and one closing: an empty optional marks the close, so a window
    // left open would not give this history.
    ASSERT_EQ(history.size(), 2u);
    ASSERT_TRUE(history[0].has_value());
    EXPECT_EQ(history[0]->operation, StringTable::Text(3001));
    EXPECT_TRUE(history[0]->goods.empty());
    EXPECT_FALSE(history[1].has_value()) << "closed when the dialog was cancelled";
    EXPECT_FALSE(engine.StatusWindowOpen());
}

TEST_F(InitWithoutDeviceTest, DoneWithoutAPortReturnsMinusOne) {
    EXPECT_EQ(engine.Done(), -1);
    EXPECT_TRUE(log.WaitFor("Done()", std::chrono::milliseconds(0)));
}

// Done against a register that refuses to cancel the open check.
class DoneOnLineTest : public test::EngineOnLineTest {};

TEST_F(DoneOnLineTest, DoneAfterARefusedCancelWritesNothingToTheClosedPort) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    ASSERT_EQ(engine.OpenCheck("1"), 1);
    Refuse("CANC");
    engine.SetShowErrorMessages(true);
    EXPECT_EQ(engine.Done(), 0);
    EXPECT_TRUE(engine.CheckOpen()) << "the device refused the cancel";
    const std::size_t boxes = ui.Boxes().size();
    // Both counts are taken after the first Done, so they leave out its refused cancel. The last
    // check reads a single HARDPAPER: the second Done must not append an entry.
    const std::size_t mark = log.Mark();
    EXPECT_EQ(engine.Done(), -1);  // as the engine's destruction does
    EXPECT_TRUE(log.SentSince(mark).empty());
    EXPECT_EQ(ui.Boxes().size(), boxes);
    EXPECT_EQ(engine.GetLastErrorCode(), "HARDPAPER");
}

}  // namespace
}  // namespace kv5
