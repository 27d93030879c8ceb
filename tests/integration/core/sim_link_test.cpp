/*
 * Runs the engine's serial code against a simulator process and checks the replies and what both
 * sides logged. The fixture waits for the simulator, opens its link path and starts the receive
 * thread; the tests then send and take the replies from the queue in order. The simulator's log
 * file is read only after a reply has shown that the command was handled.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "kv5_core.h"
#include "recording_log.h"
#include "sim_process.h"
#include "test_settings.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;

std::string Next(CKV5Core& engine, std::chrono::milliseconds bound = 5s) {
    const std::string text = engine.GetNextPendingMessage(static_cast<long>(bound.count()));
    return text.empty() ? "<none>" : text;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The engine's real serial code against the simulated device over a pty.
class SimLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.WaitReady());
        ASSERT_TRUE(engine.OpenPort(sim.LinkPath()));
        ASSERT_TRUE(engine.StartReceiveThread());
    }
    test::SimProcess sim;
    test::RecordingLog log;
    CKV5Core engine{test::QuietSettings(), 1, nullptr, &log};
};

TEST_F(SimLinkTest, ProbeIsAnsweredWithReady) {
    ASSERT_TRUE(engine.WriteProbeByte());
    EXPECT_EQ(Next(engine), "READY");
}

TEST_F(SimLinkTest, FramesGoOutAndRepliesComeBackThroughTheQueue) {
    ASSERT_TRUE(engine.SendToPrinter("CONF"));
    const std::string conf = Next(engine);
    EXPECT_EQ(conf.substr(0, 4), "CONF");
    EXPECT_GE(conf.size(), 164u);
    EXPECT_EQ(Next(engine), "READY");
    EXPECT_TRUE(log.WaitFor(">>> To Printer >>>CONF", 0ms));
    // READY, which follows this reply, has already been taken, so the line is there without
    // waiting.
    EXPECT_TRUE(log.WaitFor("<< From Printer <<CONF", 0ms));

    ASSERT_TRUE(engine.SendToPrinter("XXXX"));
    EXPECT_EQ(Next(engine), "SOFTCOMMAN");

    // The simulator checked our frames and found none bad.
    engine.StopReceiveThread();
    EXPECT_EQ(ReadFile(sim.LogPath()).find("BAD FRAME"), std::string::npos);
}

// The name goes out as one byte a letter, 5 for its first word, where UTF-8 would take 10; the log
// is compared as UTF-8.
TEST_F(SimLinkTest, CyrillicTextCrossesTheLineBothWays) {
    // UPAS with a Ukrainian cashier name: the simulator logs what it decoded as UTF-8.
    ASSERT_TRUE(engine.SendToPrinter("UPAS0000000000\xCA\xE0\xF1\xE8\xF0 \xB2\xE2\xE0\xED"));
    EXPECT_EQ(Next(engine), "READY");
    engine.StopReceiveThread();
    const std::string simLog = ReadFile(sim.LogPath());
    EXPECT_NE(simLog.find("Касир Iван"), std::string::npos) << simLog;
}

}  // namespace
}  // namespace kv5
