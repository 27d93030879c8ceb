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

    bool Called(const std::string& line) const {
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }

    std::vector<std::string> calls;
    std::vector<std::string> replies;
    std::vector<std::pair<BoxKind, std::string>> boxes;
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

TEST_P(TesterOnManagerTest, AFailedLoginLeavesNoObject) {
    settings_.password = "1111111111";
    EXPECT_FALSE(Connect(Context(), held_, "localhost", 3));
    EXPECT_EQ(held_.object, nullptr);
    ASSERT_EQ(sink_.boxes.size(), 1u);
    const std::string expected = GetParam() == Flavour::Standalone
                                     ? "[ERROR] COM error while accessing the KV5Manager server: "
                                     : "Init failed: ";
    EXPECT_EQ(sink_.boxes[0].second, expected + "Unspecified error");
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
    EXPECT_TRUE(sink_.boxes.empty());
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
    ASSERT_EQ(sink_.boxes.size(), 1u);
    EXPECT_EQ(sink_.boxes[0].second, "Тестування закінчено.");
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

    kv5::test::ChildProcess::Result RunTester(std::vector<std::string> args) {
        kv5::test::ChildProcess tester(KV5_TESTER_PATH, std::move(args));
        manager_.Environment(tester).SetEnv("KV5_TESTER_PASSWORD", kPassword);
        return tester.Run("", kDeviceBound);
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
        // Nothing on COM2: the login fails and says so.
        {{"--port", "2", "--scenario", "connect"}, 1, "Init: E_FAIL"},
        {{"--host", "127.0.0.1:1", "--port", "3", "--scenario", "connect"},
         1,
         "CoCreateInstanceEx failed"},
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

}  // namespace
}  // namespace kv5::tester
