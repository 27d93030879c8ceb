// The tester's scenarios through the real manager on korvel-sim, with what the device heard
// checked; and the program's command line, whose exit status an engineer's script reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "child_process.h"
#include "client_device.h"
#include "com_status.h"
#include "control_client.h"
#include "manager_on_sim.h"
#include "scenario_sink.h"
#include "tester_scenarios.h"

namespace kv5::tester {
namespace {

using namespace std::chrono_literals;

// The simulator's cashier password, given as an engineer gives his own.
constexpr const char* kPassword = "0000000000";
constexpr auto kDeviceBound = 60s;

class RecordingSink : public ScenarioSink {
public:
    void CallMade(std::string_view member, const CallResult& result) override {
        calls.push_back(std::string(member) + " " + StatusName(result.hr));
    }
    void ReplyReceived(const std::string& text) override { replies.push_back(text); }
    void Box(BoxKind kind, const std::string& text) override { boxes.push_back({kind, text}); }
    void Progress(int done, int, const std::string&) override { progress.push_back(done); }

    bool Called(const std::string& line) const {
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }

    std::vector<std::string> calls;
    std::vector<std::string> replies;
    std::vector<std::pair<BoxKind, std::string>> boxes;
    std::vector<int> progress;
};

class TesterOnManagerTest : public ::testing::TestWithParam<Flavour> {
protected:
    void SetUp() override {
        settings_.password = kPassword;
        // The connect-print-disconnect run uses the first port: the same register there.
        ASSERT_TRUE(manager_.Start("[Ports]\nCOM1=" + manager_.Sim().LinkPath() + "\n"))
            << manager_.Errors();
    }
    void TearDown() override {
        held_.object.reset();
        EXPECT_TRUE(manager_.Stop());
        if (HasFailure()) {
            std::cerr << "manager's errors:\n" << manager_.Errors();
        }
    }

    static client::ConnectOptions Options() {
        client::ConnectOptions options;
        options.startManager = false;
        options.callTimeout = kDeviceBound;
        return options;
    }

    ScenarioContext Context() { return {GetParam(), settings_, factory_, sink_}; }
    std::vector<std::string> Heard(const std::string& prefix) const {
        return manager_.Sim().HeardStartingWith(prefix);
    }
    void ConnectToCom3() {
        ASSERT_TRUE(Connect(Context(), held_, "\\\\localhost", 3)) << sink_.boxes.size();
        ASSERT_NE(held_.object, nullptr);
    }

    client::test::ManagerOnSim manager_;
    TesterSettings settings_;
    ClientDeviceFactory factory_{Options()};
    RecordingSink sink_;
    HeldDevice held_;
};

TEST_P(TesterOnManagerTest, ConnectLogsInAndShowsThePort) {
    ConnectToCom3();
    EXPECT_EQ(held_.port, 3);
    EXPECT_EQ(Heard("UPAS").size(), 1u);
    ASSERT_TRUE(ShowPortNumber(Context(), *held_.object));
    ASSERT_EQ(sink_.boxes.size(), 1u);
    EXPECT_EQ(sink_.boxes[0].second, "Port number is 3");
    EXPECT_EQ(sink_.boxes[0].first, BoxKind::Information);
}

// The box says what failed, the register's reason with its code, and what to try.
TEST_P(TesterOnManagerTest, AFailedLoginLeavesNoObjectAndSaysWhy) {
    settings_.password = "1111111111";
    EXPECT_FALSE(Connect(Context(), held_, "localhost", 3));
    EXPECT_EQ(held_.object, nullptr);
    ASSERT_EQ(sink_.boxes.size(), 1u);
    const std::string& box = sink_.boxes[0].second;
    EXPECT_EQ(box.rfind("Init on COM3 failed: ", 0), 0u) << box;
    EXPECT_NE(box.find("(SOFTUPAS, "), std::string::npos) << box;
    EXPECT_NE(box.find("What to try: the cashier password is not the register's"),
              std::string::npos)
        << box;
    EXPECT_EQ(box.find("Unspecified error"), std::string::npos) << box;
}

TEST_P(TesterOnManagerTest, ACommandShowsItsRepliesUpToReady) {
    ConnectToCom3();
    ASSERT_TRUE(SendCommand(Context(), *held_.object, "CONF"));
    ASSERT_GE(sink_.replies.size(), 2u);
    EXPECT_EQ(sink_.replies.back(), "READY");
    EXPECT_EQ(sink_.replies.front().rfind("CONF", 0), 0u) << sink_.replies.front();
    // The command went out as typed, after the login's own.
    EXPECT_EQ(Heard("CONF").size(), 2u);
    EXPECT_TRUE(sink_.Called("LockPrinter S_OK"));
    EXPECT_EQ(sink_.calls.back(), "UnlockPrinter S_OK");
}

TEST_P(TesterOnManagerTest, TheConfigurationComesAsXml) {
    ConnectToCom3();
    ASSERT_TRUE(ShowConfiguration(Context(), *held_.object));
    ASSERT_EQ(sink_.replies.size(), 1u);
    EXPECT_NE(sink_.replies[0].find("<?xml"), std::string::npos);
}

TEST_P(TesterOnManagerTest, TheTestCheckPrintsItsLinesAndUnlocks) {
    ConnectToCom3();
    ASSERT_TRUE(PrintTestCheck(Context(), *held_.object)) << sink_.boxes.size();
    const std::vector<std::string> lines = Heard("FISC");
    const bool copy = GetParam() == Flavour::ManagerCopy;
    // The sale lines, then the last line after the change of direction.
    ASSERT_EQ(lines.size(), copy ? 4u : 3u);
    EXPECT_NE(lines[0].find("Молоко"), std::string::npos) << lines[0];
    if (copy) {
        EXPECT_NE(lines[1].find("Бальзам"), std::string::npos) << lines[1];
    }
    EXPECT_EQ(Heard("BFIS").size(), 1u);
    EXPECT_EQ(Heard("PREPБакалея").size(), 1u);
    EXPECT_EQ(Heard("PCOD110g12345TEST").size(), 1u);
    EXPECT_EQ(Heard("COMP").size(), 1u);
    EXPECT_EQ(Heard("DISP1СУМА").size(), 1u);
    // No error was recorded, so the manager fails GetLastErrorMessage: that is no message,
    // and the port is given back.
    EXPECT_TRUE(sink_.Called("GetLastErrorMessage E_FAIL"));
    EXPECT_EQ(sink_.calls.back(), "UnlockPrinter S_OK");
    // What was printed is confirmed with the register's own number for it and its total.
    ASSERT_EQ(sink_.boxes.size(), 1u);
    EXPECT_EQ(sink_.boxes[0].first, BoxKind::Information);
    const std::string& box = sink_.boxes[0].second;
    EXPECT_EQ(box.rfind("Тестовий чек надруковано: чек № ", 0), 0u) << box;
    EXPECT_EQ(box.find("unknown"), std::string::npos) << box;
    EXPECT_NE(box.find(", сума "), std::string::npos) << box;
}

TEST_P(TesterOnManagerTest, ConnectPrintDisconnectPrintsOneLineOnTheFirstPort) {
    ASSERT_TRUE(ConnectPrintDisconnect(Context())) << sink_.boxes.size();
    const std::vector<std::string> lines = Heard("FISC");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Колбаска"), std::string::npos);
    const std::vector<std::string> display = Heard("DISP");
    EXPECT_TRUE(std::any_of(display.begin(), display.end(), [](const std::string& d) {
        return d.find("1.23") != std::string::npos;
    })) << (display.empty() ? "nothing on the display" : display.back());
    EXPECT_TRUE(sink_.Called("Init S_OK"));
}

TEST_P(TesterOnManagerTest, OnOffLogsInAndOutEachPass) {
    if (GetParam() == Flavour::ManagerCopy) {
        GTEST_SKIP() << "the manager's copy has no on/off test";
    }
    settings_.onOffPasses = 3;
    ASSERT_TRUE(OnOffTest(Context(), held_, "localhost", 3));
    EXPECT_EQ(Heard("UPAS").size(), 3u);
    EXPECT_EQ(held_.object, nullptr);
    EXPECT_EQ(sink_.progress, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(sink_.boxes.size(), 1u);
    const std::string& box = sink_.boxes[0].second;
    EXPECT_EQ(box.rfind("Тестування закінчено.\nПроходів: 3 з 3, вдалих: 3, невдалих: 0, час: ", 0),
              0u)
        << box;
}

INSTANTIATE_TEST_SUITE_P(BothFlavours, TesterOnManagerTest,
                         ::testing::Values(Flavour::Standalone, Flavour::ManagerCopy),
                         [](const auto& flavour) {
                             return flavour.param == Flavour::Standalone
                                        ? std::string("Standalone")
                                        : std::string("ManagerCopy");
                         });

// The program from the command line, as an engineer runs it over ssh.
class TesterCommandLineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(manager_.Start()) << manager_.Errors(); }
    void TearDown() override { EXPECT_TRUE(manager_.Stop()); }

    kv5::test::ChildProcess::Result RunTester(std::vector<std::string> args,
                                              bool withPassword = true) {
        kv5::test::ChildProcess tester(KV5_TESTER_PATH, std::move(args));
        manager_.Environment(tester);
        if (withPassword) {
            tester.SetEnv("KV5_TESTER_PASSWORD", kPassword);
        } else {
            tester.UnsetEnv("KV5_TESTER_PASSWORD");
        }
        return tester.Run("", kDeviceBound);
    }
    void Control(const std::string& command) {
        kv5sim::test::ControlClient control(manager_.Sim().ControlPath());
        ASSERT_EQ(control.ask(command).rfind("OK", 0), 0u) << command;
    }

    client::test::ManagerOnSim manager_;
};

TEST_F(TesterCommandLineTest, ExitStatusTellsSuccessFailureAndMisuse) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {{"--host", "\\\\localhost", "--port", "3", "--scenario", "send:CONF"}, 0, "< READY"},
        {{"--port", "3", "--scenario", "connect", "--scenario", "port"}, 0, "Port number is 3"},
        // Nothing on COM2: the login fails and says why, and what to try.
        {{"--port", "2", "--scenario", "connect"}, 1, "(PORTOPENERROR)"},
        {{"--port", "2", "--scenario", "connect"}, 1, "What to try: check that the register's"},
        {{"--host", "127.0.0.1:1", "--port", "3", "--scenario", "connect"},
         1,
         "Cannot reach KV5Manager on 127.0.0.1:1: "},
        {{"--host", "127.0.0.1:1", "--port", "3", "--scenario", "connect"},
         1,
         "What to try: start KV5ManagerPlus"},
        // A check that printed ends with its number, not with a refusal.
        {{"--port", "3", "--scenario", "test-check"}, 0, "[info] Тестовий чек надруковано: чек № "},
        {{"--port", "3", "--scenario", "test-check"}, 0, "GetLastErrorMessage: no error recorded"},
        {{"--port", "3", "--timeout", "0", "--scenario", "connect"}, 2, ""},
        {{"--port", "17", "--scenario", "connect"}, 2, ""},
        {{"--port", "0", "--scenario", "connect"}, 2, ""},
        {{"--port", "3", "--scenario", "dance"}, 2, ""},
        {{"--port", "3"}, 2, ""},
    };
    for (const Case& c : cases) {
        const auto result = RunTester(c.args);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, c.exit) << result.out << result.err;
        EXPECT_NE(result.out.find(c.shown), std::string::npos) << result.out;
    }
    const auto refused = RunTester({"--port", "17", "--scenario", "connect"});
    EXPECT_NE(refused.err.find("Enter an integer between 1 and 16."), std::string::npos);
}

// Without a password given, the tester logs in with the one a register leaves the factory
// with, as the simulator's is.
TEST_F(TesterCommandLineTest, TheFactoryPasswordIsTheDefault) {
    const auto result = RunTester({"--port", "3", "--scenario", "connect"}, false);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Init: S_OK"), std::string::npos) << result.out;
}

// A register that never answers holds the manager's login up: the tester gives up at its
// time-out, says on which call and why, and exits with its own status.
TEST_F(TesterCommandLineTest, ACallWithoutAnAnswerEndsAtTheTimeOut) {
    Control("silent on");
    const auto start = std::chrono::steady_clock::now();
    const auto result =
        RunTester({"--port", "3", "--timeout", "2", "--scenario", "connect", "--scenario", "port"});
    ASSERT_TRUE(result.finished);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
    EXPECT_NE(result.err.find("gave up on Init: no answer within 2 s"), std::string::npos)
        << result.err;
    // Nothing after the call that timed out is tried.
    EXPECT_EQ(result.out.find("== port"), std::string::npos) << result.out;
    Control("silent off");
}

}  // namespace
}  // namespace kv5::tester
