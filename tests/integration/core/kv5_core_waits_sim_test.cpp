/*
 * Drives the engine's send and wait calls one at a time against scripted device answers, and
 * checks both the result and the error code left behind. The fixture opens the port and starts the
 * receive thread without Init, so no start-up commands mix with the ones under test. Messages
 * arrive on that thread, so a test that makes the device speak unasked first waits for the log to
 * show the arrival, and only then makes the call that should notice it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

#include "control_client.h"
#include "kv5_core.h"
#include "recording_log.h"
#include "sim_process.h"
#include "string_table.h"
#include "test_settings.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;

// The waiting loops against the simulated device over a real pty: the device's answers are
// set through its control socket.
class ReplyWaitSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.WaitReady());
        control = std::make_unique<kv5sim::test::ControlClient>(sim.ControlPath());
        engine.SetShowErrorMessages(false);
        ASSERT_TRUE(engine.OpenPort(sim.LinkPath()));
        ASSERT_TRUE(engine.StartReceiveThread());
    }
    // The messages after "=" are separated by "|"; with none, the device stays silent. A failed
    // ASSERT leaves only this helper, and the test itself runs on.
    void Rule(const std::string& rule) {
        ASSERT_EQ(control->ask("reply " + rule).substr(0, 2), "OK") << rule;
    }

    test::SimProcess sim;
    std::unique_ptr<kv5sim::test::ControlClient> control;
    test::RecordingLog log;
    // Declared last and therefore destroyed first, while the log it points to and the simulator
    // still exist.
    CKV5Core engine{test::QuietSettings(), 1, nullptr, &log};
};

TEST_F(ReplyWaitSimTest, WaitForReadyMsgAgainstTheDevice) {
    Rule("TSTW = SOFT24HOUR | READY");
    Rule("TSTH = HARDPAPER | READY");
    Rule("TSTS =");
    Rule("TSTD = CONF123 | READY");
    struct Case {
        std::string command;
        std::int16_t result;
        std::string code;
    };
    // The result alone does not tell success from silence: a warning, a time-out and a plain
    // answer all give 1, and only the HARD answer gives 0. The error code makes the difference,
    // and the last case shows that the time-out before it does not linger.
    const Case cases[] = {
        {"TSTW", 1, "SOFT24HOUR"},
        {"TSTH", 0, "HARDPAPER"},
        {"TSTS", 1, "CONNTIMEOUT"},
        {"TSTD", 1, ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(engine.SendToPrinter(c.command));
        EXPECT_EQ(engine.WaitForReadyMsg(c.code == "CONNTIMEOUT" ? 300 : 3000), c.result)
            << c.command;
        // A message left in the queue could be taken for the answer to the next command.
        EXPECT_TRUE(engine.Messages().IsEmpty()) << c.command;
        EXPECT_EQ(engine.GetLastErrorCode(), c.code) << c.command;
    }
}

TEST_F(ReplyWaitSimTest, QueriesReturnTheDataOrNothing) {
    Rule("GETD = GETD1215261030");
    Rule("CCAS = CCAS0012HARD34");
    Rule("CFIS = SOFTPARAM");
    // The prefix is cut off, so "GETD1215261030" comes back as "1215261030".
    EXPECT_EQ(engine.InternalGetInfoFromPrinter("GETD", "GETD"), "1215261030");
    EXPECT_EQ(engine.InternalGetInfoFromPrinter("CCAS", "CCAS"), "")
        << "data containing HARD is an error";
    EXPECT_EQ(engine.InternalGetInfoFromPrinter("CFIS", "CFIS"), "");
    EXPECT_EQ(engine.GetLastErrorCode(), "") << "refused queries are not recorded";
}

TEST_F(ReplyWaitSimTest, AFailureReportedMeanwhileStopsTheNextSend) {
    ASSERT_EQ(control->ask("send HARDPAPER").substr(0, 2), "OK");
    // Without this wait the send could run before the failure has arrived, and would then go out.
    ASSERT_TRUE(log.WaitFor("<< From Printer <<HARDPAPER"));
    EXPECT_FALSE(engine.SendToPrinter("CONF"));
    EXPECT_EQ(log.Count(">>> To Printer >>>CONF"), 0u);
    EXPECT_EQ(engine.GetLastErrorCode(), "HARDPAPER");
    // The stale failure is gone: the next command goes out and is answered.
    ASSERT_TRUE(engine.SendToPrinter("TSTX"));
    // No rule was set for TSTX, so this is the simulator's own answer; the old HARDPAPER would
    // have come first had it still been queued.
    EXPECT_EQ(engine.GetNextPendingMessage(3000), "SOFTCOMMAN");
}

// The same as the users met it: a failure between two commands, a warning before a query's
// data, and the device switched off in the middle of the day.
TEST_F(ReplyWaitSimTest, OperationsTellTheTruthAboutTheDevice) {
    ASSERT_EQ(control->ask("send HARDPAPER").substr(0, 2), "OK");
    ASSERT_TRUE(log.WaitFor("<< From Printer <<HARDPAPER"));
    EXPECT_EQ(engine.OpenCashBox(), 0);
    EXPECT_EQ(log.Count(">>> To Printer >>>KASS"), 0u);
    EXPECT_EQ(engine.GetLastErrorCode(), "HARDPAPER");

    // The warning ahead of the data must be passed over, not returned as the answer.
    Rule("GETD = SOFTPAPER | GETD1215261030");
    EXPECT_EQ(engine.GetPrinterTime(), "1215261030");

    sim.Signal(SIGKILL);
    ASSERT_TRUE(sim.WaitExit().has_value());
    // The process being gone is not enough: the engine must have noticed the lost line before the
    // next call is judged.
    ASSERT_TRUE(log.WaitFor("CE_IOE"));
    EXPECT_EQ(engine.OpenCashBox(), 0);
    EXPECT_EQ(engine.GetLastErrorCode(), "LINELOST");
    EXPECT_EQ(engine.GetPrinterTime(), "");
    // Unlike a refused query, a query on a lost line does leave an error code, so the empty result
    // can be explained.
    EXPECT_EQ(engine.GetLastErrorCode(), "LINELOST");
}

}  // namespace
}  // namespace kv5
