#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine_on_line.h"
#include "engine_test_peer.h"
#include "frame_codec.h"
#include "kv5_core.h"
#include "recording_log.h"
#include "scripted_ui.h"
#include "string_table.h"
#include "test_settings.h"
#include "wait_until.h"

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
            ASSERT_TRUE(EngineTestPeer::Queue(*engine, t));
        }
    }

    test::RecordingLog log;
    ScriptedUi ui;
    std::unique_ptr<CKV5Core> engine;
};

TEST_F(ReplyWaitTest, WaitForReadyMsgBranches) {
    struct Case {
        const char* name;
        std::vector<std::string> queued;
        std::int16_t result;
        std::string code;  // LastErrorCode afterwards
    };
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
        EXPECT_TRUE(engine->Messages().IsEmpty()) << c.name;
        EXPECT_EQ(engine->GetLastErrorCode(), c.code) << c.name;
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

    Queue({"READY", "HARDSENSOR", "READY"});
    EXPECT_FALSE(engine->CheckPendingErrors());
    EXPECT_TRUE(engine->Messages().IsEmpty());
    EXPECT_EQ(engine->GetLastErrorCode(), "SOFTPAPER;HARDSENSOR");
}

TEST_F(ReplyWaitTest, ProbeAnswerIgnoresSoftRepliesAndFailsOnHardOnes) {
    struct Case {
        std::vector<std::string> queued;
        std::int16_t result;
    };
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
    EXPECT_EQ(engine->LowGetNextPendingPrinterMessage(0), "HARDPAPER");
    EXPECT_EQ(engine->GetNextPendingMessage(10), "READY");
    EXPECT_EQ(engine->GetLastErrorCode(), "");
}

// A client's raw wait holds the port's strand, and every other till on the port with it: a
// message ends it at once, and so does its client going away. The test's thread plays the
// receive thread, or the server that learns the client is gone.
TEST_F(ReplyWaitTest, AClientsLongRawWaitEndsWithAMessageOrWhenTheClientIsGone) {
    struct Case {
        const char* what;
        bool message;  // a message comes; else the client goes
        std::string result;
    };
    const Case cases[] = {
        {"a message comes", true, "READY"},
        {"the client goes", false, ""},
    };
    for (const Case& c : cases) {
        std::atomic<bool> gone{false};
        std::promise<std::string> taken;
        std::future<std::string> result = taken.get_future();
        std::thread waiter(
            [&] { taken.set_value(engine->LowGetNextPendingPrinterMessage(2000000000, &gone)); });
        const bool started = log.WaitFor("LowGetNextPendingPrinterMessage(Timeout = 2000000000");
        if (c.message) {
            EXPECT_TRUE(EngineTestPeer::Queue(*engine, "READY")) << c.what;
        } else {
            gone = true;
        }
        const bool ended = result.wait_for(test::kPatience) == std::future_status::ready;
        if (!ended) {
            // Frees the thread however the wait went wrong, so that the test ends failed.
            gone = true;
            EngineTestPeer::Queue(*engine, "READY");
        }
        waiter.join();
        EXPECT_TRUE(started) << c.what;
        ASSERT_TRUE(ended) << c.what;
        EXPECT_EQ(result.get(), c.result) << c.what;
        EXPECT_EQ(log.Count("the client is gone"), c.message ? 0u : 1u) << c.what;
        EXPECT_TRUE(engine->Messages().IsEmpty()) << c.what;
    }
}

// Clients pass a signed number that older servers read as unsigned, so a negative time-out
// asked for a very long wait; neither it nor a longer one holds the port past the cap. (The
// client is gone before the wait begins, so the call returns at once: its trace line says
// how long it would have waited.)
TEST_F(ReplyWaitTest, AClientsRawWaitIsCapped) {
    const std::string cap = std::to_string(CKV5Core::kClientWaitCapMs);
    struct Case {
        long asked;
        std::string logged;
    };
    const Case cases[] = {
        {-1, "LowGetNextPendingPrinterMessage(Timeout = -1, capped to " + cap + ")"},
        {-2147483647L - 1, "(Timeout = -2147483648, capped to " + cap + ")"},
        {CKV5Core::kClientWaitCapMs + 1, "capped to " + cap + ")"},
        {CKV5Core::kClientWaitCapMs, "LowGetNextPendingPrinterMessage(Timeout = " + cap + ")"},
    };
    const std::atomic<bool> gone{true};
    for (const Case& c : cases) {
        const std::size_t mark = log.Mark();
        EXPECT_EQ(engine->LowGetNextPendingPrinterMessage(c.asked, &gone), "") << c.asked;
        const std::vector<std::string> lines = log.Lines();
        EXPECT_TRUE(std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end(),
                                [&](const std::string& l) { return l.find(c.logged) != l.npos; }))
            << c.asked;
    }
}

TEST_F(ReplyWaitTest, QueriesWithoutAPortFailAtOnceWithThePortsReason) {
    // No port: the query cannot go out, so there is no answer to wait for.
    EXPECT_EQ(engine->InternalGetInfoFromPrinter("GETD", "GETD"), "");
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(engine->GetLastErrorCode(), "PORTWRITEERROR");
    EXPECT_TRUE(log.WaitFor("InternalGetInfoFromPrinter(Command = GETD, RetSeq = GETD)", 0ms));
}

// --- the waits against a register on a line

class LineWaitTest : public test::EngineOnLineTest {
protected:
    LineWaitTest() : EngineOnLineTest(ShortReplySettings()) {}
};

TEST_F(LineWaitTest, AFailureReportedBetweenCommandsStopsTheNextOneWithTheDevicesReason) {
    using Call = std::function<long(CKV5Core&)>;
    struct Case {
        const char* what;
        Call call;
        long failed;
    };
    const Case cases[] = {
        {"OpenCashBox", [](CKV5Core& e) { return e.OpenCashBox(); }, 0},
        {"XReport", [](CKV5Core& e) { return e.XReportFromRegisters(); }, 0},
        {"SetDeptAlias", [](CKV5Core& e) { return e.SetDeptAlias("A"); }, 0},
        {"OpenCheck", [](CKV5Core& e) { return e.OpenCheck("1"); }, 0},
    };
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Say("HARDPAPER"));
        const std::size_t mark = ReceivedCount();
        EXPECT_EQ(c.call(engine), c.failed) << c.what;
        EXPECT_TRUE(Received(mark).empty()) << c.what;
        EXPECT_EQ(engine.GetLastErrorCode(), "HARDPAPER") << c.what;
        EXPECT_EQ(engine.GetLastErrorMessage(), StringTable::Text(2020)) << c.what;
    }
}

TEST_F(LineWaitTest, AfterTheDeviceIsGoneEveryOperationFailsAtOnceWithTheLinesLoss) {
    using Call = std::function<bool(CKV5Core&)>;  // true: reported as failed
    struct Case {
        const char* what;
        Call failed;
    };
    const Case cases[] = {
        {"OpenCashBox", [](CKV5Core& e) { return e.OpenCashBox() == 0; }},
        {"Feed", [](CKV5Core& e) { return e.Feed(1) == 0; }},
        {"ZReport", [](CKV5Core& e) { return e.ZReport() == 0; }},
        {"ZReportAsync", [](CKV5Core& e) { return e.ZReportAsync() == 0; }},
        {"GetCashInfo", [](CKV5Core& e) { return e.GetCashInfo().empty(); }},
        {"GetPrinterConfig", [](CKV5Core& e) { return e.GetPrinterConfig().empty(); }},
        {"OpenCheck", [](CKV5Core& e) { return e.OpenCheck("1") == 0; }},
    };
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    pty.CloseMaster();                   // the cable is pulled
    ASSERT_TRUE(log.WaitFor("CE_IOE"));  // the line is seen down
    for (const Case& c : cases) {
        EXPECT_TRUE(c.failed(engine)) << c.what;
        EXPECT_EQ(engine.GetLastErrorCode(), "LINELOST") << c.what;
        EXPECT_EQ(engine.GetLastErrorMessage().rfind(StringTable::Text(3032), 0), 0u) << c.what;
    }
    EXPECT_TRUE(ui.Boxes().empty()) << "error boxes are off";
}

// A client's raw send is reported sent only when its frame went out; otherwise the reason
// is the one every other command records. In order: the last two cases end the line.
TEST_F(LineWaitTest, ARawSendIsReportedSentOnlyWhenItWentOut) {
    struct Case {
        const char* what;
        std::function<void()> before;
        std::string message;
        bool sent;
        std::string code;
    };
    const Case cases[] = {
        {"sent", [] {}, "GETD", true, ""},
        {"too long for a frame", [] {}, std::string(kMaxFrameMessage + 1, 'A'), false,
         "TOOLONGCOMMAND"},
        {"a failure reported meanwhile", [this] { ASSERT_NO_FATAL_FAILURE(Say("HARDPAPER")); },
         "GETD", false, "HARDPAPER"},
        {"the line gone",
         [this] {
             pty.CloseMaster();
             ASSERT_TRUE(log.WaitFor("CE_IOE"));
         },
         "GETD", false, "LINELOST"},
        // The loss before stays the reason until the port is opened again.
        {"the port closed",
         [this] {
             engine.StopReceiveThread();
             engine.ClosePort();
         },
         "GETD", false, "LINELOST"},
    };
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    Answer("GETD", {});  // no reply left over to meet the next case
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(c.before()) << c.what;
        const std::size_t mark = ReceivedCount();
        EXPECT_EQ(engine.LowSendMessageToPrinter(c.message), c.sent) << c.what;
        if (c.sent) {
            EXPECT_TRUE(test::WaitUntil([&] { return ReceivedCount() > mark; })) << c.what;
            EXPECT_EQ(Received(mark), std::vector<std::string>{c.message}) << c.what;
        } else {
            EXPECT_TRUE(Received(mark).empty()) << c.what;
        }
        EXPECT_EQ(engine.GetLastErrorCode(), c.code) << c.what;
        engine.GetLastErrorMessage();
    }
}

TEST_F(LineWaitTest, AWarningBeforeAQuerysDataDoesNotEndTheQuery) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    Answer("GETD", {"SOFTPAPER", "GETD03/15/24 09:30:05"});
    EXPECT_EQ(engine.GetPrinterTime(), "03/15/24 09:30:05");
    Answer("CONf", {"SOFT24HOUR", test::ConfigurationReply(test::kClass4)});
    EXPECT_FALSE(engine.GetPrinterConfig().empty());
}

}  // namespace
}  // namespace kv5
