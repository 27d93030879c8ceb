/*
 * Tests of how the engine waits for replies and sorts them into success, warning and failure.
 * Messages are put into the engine's queue by hand, a waiting method is called, and the test
 * checks its result, the recorded error code, what is left in the queue and whether a message box
 * was shown. The waits are kept short, because several cases run until they time out.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "kv5_core.h"
#include "recording_log.h"
#include "scripted_ui.h"
#include "string_table.h"
#include "test_settings.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;

// The waiting loops over a queue filled by hand: no port, so what they see is exactly what
// the test queued. (Against a device over a pty: the sim link tests.)
class ReplyWaitTest : public ::testing::Test {
protected:
    ReplyWaitTest() {
        EngineSettings s = test::QuietSettings();
        s.timings.reply = 50;
        s.timings.probeAnswer = 20;
        engine = std::make_unique<CKV5Core>(s, 1, &ui, &log);
    }
    void Queue(std::vector<std::string> texts) {
        for (const std::string& t : texts) {
            ASSERT_TRUE(engine->Messages().Add(t));
        }
    }

    test::RecordingLog log;
    ScriptedUi ui;
    // Declared last and so destroyed first, while the log and the user interface it was given
    // pointers to still exist.
    std::unique_ptr<CKV5Core> engine;
};

TEST_F(ReplyWaitTest, WaitForReadyMsgBranches) {
    struct Case {
        const char* name;
        std::vector<std::string> queued;
        std::int16_t result;
        std::string code;  // LastErrorCode afterwards
    };
    // A SOFT message is recorded and the wait goes on, while HARDPAPER ends it with 0. SOFTREADY
    // fails because it is tested as an error before it could pass as ready. A time-out gives 1 but
    // leaves CONNTIMEOUT as the code.
    const Case cases[] = {
        {"ready", {"READY"}, 1, ""},
        {"warning then ready", {"SOFT24HOUR", "READY"}, 1, "SOFT24HOUR"},
        {"failure", {"HARDPAPER", "READY"}, 0, "HARDPAPER"},
        {"other messages skipped", {"CONF1", "xyz", "READY"}, 1, ""},
        {"error test comes first", {"SOFTREADY"}, 0, "SOFTREADY"},
        {"nothing: time-out counts as success", {}, 1, "CONNTIMEOUT"},
        {"only unrelated messages", {"CONF1"}, 1, "CONNTIMEOUT"},
    };
    engine->SetShowErrorMessages(false);
    for (const Case& c : cases) {
        Queue(c.queued);
        EXPECT_EQ(engine->WaitForReadyMsg(30), c.result) << c.name;
        // Holds for the failure case too, where READY was queued behind HARDPAPER: the rest of the
        // queue is discarded.
        EXPECT_TRUE(engine->Messages().IsEmpty()) << c.name;
        EXPECT_EQ(engine->GetLastErrorCode(), c.code) << c.name;
        // The text is not used here. The fourth case expects an empty code right after HARDPAPER,
        // so no code may carry over between cases.
        engine->GetLastErrorMessage();
    }
    EXPECT_TRUE(log.WaitFor("WaitForReadyMsg(Timeout = 30)", 0ms));
    EXPECT_TRUE(log.WaitFor("WaitForReadyMsg: Result = 0", 0ms));
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(ReplyWaitTest, ATimeOutShowsNoBoxButRecordsMessage1003) {
    EXPECT_EQ(engine->WaitForReadyMsg(10), 1);
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(engine->GetLastErrorMessage(), StringTable::Text(1003));
}

TEST_F(ReplyWaitTest, PendingErrorsStopOnlyOnAFailure) {
    Queue({"READY", "CONF1234"});
    EXPECT_TRUE(engine->CheckPendingErrors());
    EXPECT_TRUE(engine->Messages().IsEmpty());

    Queue({"SOFTPAPER", "READY"});
    EXPECT_TRUE(engine->CheckPendingErrors());
    EXPECT_TRUE(engine->Messages().IsEmpty());

    // The READY behind the failure must be gone as well.
    Queue({"READY", "HARDSENSOR", "READY"});
    EXPECT_FALSE(engine->CheckPendingErrors());
    EXPECT_TRUE(engine->Messages().IsEmpty());
    // Codes add up over calls: SOFTPAPER comes from the second call, HARDSENSOR from the third.
    EXPECT_EQ(engine->GetLastErrorCode(), "SOFTPAPER;HARDSENSOR");
}

TEST_F(ReplyWaitTest, ProbeAnswerIgnoresSoftRepliesAndFailsOnHardOnes) {
    struct Case {
        std::vector<std::string> queued;
        std::int16_t result;
    };
    // 1 means ready, -1 a failure and 0 no answer. HARDLCD is passed over despite its prefix, and
    // a SOFT reply alone does not count as an answer.
    const Case cases[] = {
        {{"READY"}, 1},
        {{"SOFTNREP", "READY"}, 1},
        {{"HARDLCD", "READY"}, 1},
        {{"HARDPAPER", "READY"}, -1},
        {{"SHUTDOWN"}, -1},
        {{"SOFTNREP"}, 0},
        {{}, 0},
    };
    engine->SetShowErrorMessages(false);
    for (const Case& c : cases) {
        Queue(c.queued);
        EXPECT_EQ(engine->WaitForProbeAnswer(), c.result) << ::testing::PrintToString(c.queued);
        EXPECT_TRUE(engine->Messages().IsEmpty());
    }
}

TEST_F(ReplyWaitTest, NextPendingMessageTakesOneMessageUnclassified) {
    EXPECT_EQ(engine->GetNextPendingMessage(0), "");
    Queue({"HARDPAPER", "READY"});
    // Both methods take from the same queue in order. HARDPAPER comes back as plain text, and no
    // error code is recorded for it.
    EXPECT_EQ(engine->LowGetNextPendingPrinterMessage(0), "HARDPAPER");
    EXPECT_EQ(engine->GetNextPendingMessage(10), "READY");
    EXPECT_EQ(engine->GetLastErrorCode(), "");
}

TEST_F(ReplyWaitTest, QueriesWithoutAPortTimeOutWithABox) {
    // No port: nothing is sent and nothing answers.
    EXPECT_EQ(engine->InternalGetInfoFromPrinter("GETD", "GETD"), "");
    // Unlike WaitForReadyMsg, a query that times out does show a box.
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, StringTable::Text(1003));
    EXPECT_TRUE(ui.Boxes()[0].systemModal);
    EXPECT_EQ(engine->GetLastErrorCode(), "CONNTIMEOUT");
    EXPECT_TRUE(log.WaitFor("InternalGetInfoFromPrinter(Command = GETD, RetSeq = GETD)", 0ms));
}

}  // namespace
}  // namespace kv5
