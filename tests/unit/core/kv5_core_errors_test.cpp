/*
 * Tests how the engine turns error replies of the register into a return value, a message box, log
 * lines and two accumulating texts, one of codes and one of messages. HandleDeviceError returns
 * true for a warning and appends to the texts; SetLastError replaces them. Reading a text also
 * empties it, so the order of reads in a test matters. Replies are passed in directly or put in
 * the engine's queue, with no line needed.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine_test_peer.h"
#include "kv5_core.h"
#include "recording_log.h"
#include "scripted_ui.h"
#include "string_table.h"
#include "test_settings.h"

namespace kv5 {
namespace {

class DeviceErrorTest : public ::testing::Test {
protected:
    // ASSERT_TRUE in a helper ends just the helper: a failed Queue marks the test as failed, but
    // the test body runs on.
    void Queue(std::string_view text) { ASSERT_TRUE(EngineTestPeer::Queue(engine, text)); }

    test::RecordingLog log;
    ScriptedUi ui;
    CKV5Core engine{test::QuietSettings(), 1, &ui, &log};
};

TEST_F(DeviceErrorTest, RepliesAreToldApartAndReported) {
    struct Case {
        std::string reply;
        bool warning;
        std::string shown;  // empty: no box
    };
    // SOFT at the front does not by itself make a warning: the unknown SOFTXYZ counts as a
    // failure, and its box shows the raw code for want of a text.
    const Case cases[] = {
        {"SOFTPAPER", true, ""},
        {"SOFT24HOUR", true, ""},
        {"HARDPAPER", false, StringTable::Text(2020)},
        {"SOFTXYZ", false, "SOFTXYZ"},
        {"SHUTDOWN", false, StringTable::Text(2040)},
    };
    for (const Case& c : cases) {
        const std::size_t boxes = ui.Boxes().size();
        EXPECT_EQ(engine.HandleDeviceError(c.reply), c.warning) << c.reply;
        if (c.shown.empty()) {
            EXPECT_EQ(ui.Boxes().size(), boxes) << c.reply;
        } else {
            ASSERT_EQ(ui.Boxes().size(), boxes + 1) << c.reply;
            const ScriptedUi::Shown box = ui.Boxes().back();
            EXPECT_EQ(box.text, c.shown);
            EXPECT_EQ(box.icon, UiIcon::Stop);
            EXPECT_EQ(box.buttons, UiButtons::Ok);
            EXPECT_TRUE(box.systemModal);
        }
        EXPECT_TRUE(log.WaitFor("ERROR: " + c.reply, std::chrono::milliseconds(0)));
    }
    // Codes accumulate whole; warnings before anything else leave the messages empty.
    EXPECT_EQ(engine.GetLastErrorCode(), "SOFTPAPER;SOFT24HOUR;HARDPAPER;SOFTXYZ;SHUTDOWN");
    EXPECT_EQ(engine.GetLastErrorMessage(),
              StringTable::Text(2020) + ";SOFTXYZ;" + StringTable::Text(2040));
    EXPECT_EQ(engine.GetLastErrorMessage(), "");
    EXPECT_EQ(engine.GetLastErrorCode(), "");

    // After a failure, a warning adds just its separator.
    engine.HandleDeviceError("HARDPAPER");
    engine.HandleDeviceError("SOFTPAPER");
    EXPECT_EQ(engine.GetLastErrorMessage(), StringTable::Text(2020) + ";");
}

TEST_F(DeviceErrorTest, UnreadTextsKeepTheNewestEntriesAndStayBounded) {
    // A till that never reads its errors, on a device warning at every line.
    engine.HandleDeviceError("HARDPAPER");
    // Each pair adds 18 characters to the codes (10 for SOFTPAPER and 8 for SOFTXYZ, separators
    // included), 180,000 in all against the limit of 8192, so old entries have to go.
    for (int i = 0; i < 20000; ++i) {
        engine.HandleDeviceError(i % 2 == 0 ? "SOFTPAPER" : "SOFTXYZ");
    }
    engine.HandleDeviceError("SHUTDOWN");

    const std::string codes = engine.GetLastErrorCode();
    EXPECT_LE(codes.size(), 8192u);
    EXPECT_GT(codes.size(), 4096u);
    EXPECT_TRUE(codes.ends_with(";SOFTPAPER;SOFTXYZ;SHUTDOWN"));
    // Only whole entries are dropped.
    EXPECT_TRUE(codes.starts_with("SOFTPAPER;") || codes.starts_with("SOFTXYZ;")) << codes;

    const std::string messages = engine.GetLastErrorMessage();
    EXPECT_LE(messages.size(), 8192u);
    // A warning adds just its separator and SOFTXYZ adds a separator and its code, which gives the
    // double ';'. The text of HARDPAPER, the oldest entry, must be gone.
    EXPECT_TRUE(messages.ends_with(";SOFTXYZ;;SOFTXYZ;" + StringTable::Text(2040)));
    EXPECT_EQ(messages.find(StringTable::Text(2020)), std::string::npos);
}

TEST_F(DeviceErrorTest, TheLogGetsTheReplyThenTheMessageEvenForWarnings) {
    engine.HandleDeviceError("SOFTPAPER");
    engine.HandleDeviceError("SOFTQQQ");
    const std::vector<std::string> lines = log.Lines();
    ASSERT_GE(lines.size(), 4u);
    // Two log lines come from each call, so the last four cover both; SOFTQQQ has no text, and its
    // second line ends after the prefix.
    const std::vector<std::string> tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"ERROR: SOFTPAPER", "ERROR: " + StringTable::Text(2044),
                                        "ERROR: SOFTQQQ", "ERROR: "}));
}

TEST_F(DeviceErrorTest, NoBoxWhenTheClientTurnedThemOff) {
    engine.SetShowErrorMessages(false);
    EXPECT_FALSE(engine.HandleDeviceError("HARDPAPER"));
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(engine.GetLastErrorMessage(), StringTable::Text(2020));
}

TEST_F(DeviceErrorTest, ATimeOutReplacesWhatWasRecorded) {
    engine.HandleDeviceError("HARDPAPER");
    engine.SetLastError(1003, "CONNTIMEOUT");
    EXPECT_EQ(engine.GetLastErrorCode(), "CONNTIMEOUT");
    EXPECT_EQ(engine.GetLastErrorMessage(), StringTable::Text(1003));
}

TEST_F(DeviceErrorTest, ReadingTheTextsCollectsErrorsStillQueued) {
    Queue("READY");
    Queue("HARDPAPER");
    Queue("CONF123");
    // Reading the code first drains the queue: READY and CONF123 are removed too, but just
    // HARDPAPER leaves a code and a message.
    EXPECT_EQ(engine.GetLastErrorCode(), "HARDPAPER");
    EXPECT_TRUE(engine.Messages().IsEmpty());
    EXPECT_EQ(engine.GetLastErrorMessage(), StringTable::Text(2020));
    EXPECT_TRUE(log.WaitFor("GetLastErrorCode() = HARDPAPER", std::chrono::milliseconds(0)));
}

TEST(DeviceErrorContactsTest, TheMissingSerialNumberMessageCarriesTheMakersContacts) {
    EngineSettings s = test::QuietSettings();
    s.makerContacts = "tel. 000; mail@example.com";
    ScriptedUi ui;
    CKV5Core engine(s, 1, &ui);
    // SOFTFACT is another SOFT reply that raises a box. The contacts are part of the settings
    // given at construction, so this test builds its own engine instead of using the fixture.
    engine.HandleDeviceError("SOFTFACT");
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, StringTable::Text(2011) + " tel. 000; mail@example.com");
}

}  // namespace
}  // namespace kv5
