// Protocol logs the engine wrote, played back by korvel-sim --replay to the same engine
// doing the same work: a log from the field becomes a test that needs no register.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "code_page.h"
#include "control_client.h"
#include "kv5_core.h"
#include "replay_script.h"
#include "sim_process.h"
#include "temp_folder.h"
#include "test_settings.h"

namespace kv5 {
namespace {

std::string W(std::string_view utf8) {
    return CodePage::Utf8ToWin1251(utf8);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Turns the register's key where a person would before the next step; in a replay the
// log's answers already hold its effect, so nothing needs turning.
using Key = std::function<void(char position)>;

// A check with a discounted line and a line with a tax on top, paid in cash, then an X
// report.
void CheckAndXReport(CKV5Core& engine, const Key& key) {
    ASSERT_EQ(engine.OpenCheck(W("Відділ 1")), 1) << engine.GetLastErrorCode();
    EXPECT_EQ(engine.FiscalLineEx(W("Кава"), 2, 3500, 0, 1, 0, 0, 0, W("Знижка"), 500), 6500);
    EXPECT_EQ(engine.FiscalLine(W("Пакет"), 1, 200, 0, 4, 0, 0), 200 + 10)
        << engine.GetLastErrorCode();
    EXPECT_EQ(engine.CloseCheckEx(10000, 0, 0, 0), 6500 + 210) << engine.GetLastErrorCode();
    key('X');
    EXPECT_EQ(engine.XReportFromRegisters(), 1) << engine.GetLastErrorCode();
}

// Cash in and out, and the Z report that closes the day.
void CashAndZReport(CKV5Core& engine, const Key& key) {
    EXPECT_EQ(engine.MoveCash(1, 50000), 1) << engine.GetLastErrorCode();
    EXPECT_EQ(engine.MoveCash(0, 12000), 1) << engine.GetLastErrorCode();
    key('Z');
    EXPECT_EQ(engine.ZReport(), 1) << engine.GetLastErrorCode();
}

struct Session {
    const char* name;
    const char* log;
    std::function<void(CKV5Core&, const Key&)> work;
};

const Session kCheck{"Check", "check_x_report.log", CheckAndXReport};
const Session kCash{"CashAndZ", "cash_z_report.log", CashAndZReport};

std::string LogPath(const Session& session) {
    return std::string(KV5_REPLAY_LOGS) + "/" + session.log;
}

std::string ReplayStatus(const test::SimProcess& sim) {
    kv5sim::test::ControlClient control(sim.ControlPath());
    const std::string status = control.ask("status");
    const auto at = status.find(" replay=\"");
    return at == std::string::npos ? status
                                   : status.substr(at + 9, status.find('"', at + 9) - at - 9);
}

void Connect(CKV5Core& engine, const test::SimProcess& sim) {
    engine.SetShowErrorMessages(false);
    ASSERT_EQ(engine.Init(sim.LinkPath(), "Ivanova", "0000000000"), 1);
}

class SimReplayOfEngineLog : public ::testing::TestWithParam<Session> {};

TEST_P(SimReplayOfEngineLog, TheSameWorkGetsTheLoggedAnswers) {
    test::SimProcess sim({"--replay", LogPath(GetParam())});
    ASSERT_TRUE(sim.WaitReady()) << sim.Errors();
    {
        CKV5Core engine{test::QuietSettings(), 1};
        ASSERT_NO_FATAL_FAILURE(Connect(engine, sim));
        GetParam().work(engine, [](char) {});
        engine.Done();
    }
    EXPECT_EQ(ReplayStatus(sim), "done") << sim.Log();
    EXPECT_EQ(sim.Log().find("REPLAY MISMATCH"), std::string::npos) << sim.Log();
}

INSTANTIATE_TEST_SUITE_P(Logs, SimReplayOfEngineLog, ::testing::Values(kCheck, kCash),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Where the host parts from the log is where the replay says so: the second line's price.
TEST(SimReplayOfEngineLog, ADifferentCommandIsReportedWithItsNumber) {
    const kv5sim::ReplayScript script = kv5sim::ReplayScript::parse(ReadAll(LogPath(kCheck)));
    std::size_t number = 0;
    std::string expected;
    for (const kv5sim::ReplayStep& step : script.steps()) {
        number += step.probe ? 0 : 1;
        if (step.command.starts_with("FISC") && step.command.find("Пакет") != std::string::npos) {
            expected = step.command;
            break;
        }
    }
    ASSERT_FALSE(expected.empty()) << "no second line in the log";

    test::SimProcess sim({"--replay", LogPath(kCheck)});
    ASSERT_TRUE(sim.WaitReady()) << sim.Errors();
    EngineSettings settings = test::QuietSettings();
    settings.timings.reply = 300;
    CKV5Core engine{settings, 1};
    ASSERT_NO_FATAL_FAILURE(Connect(engine, sim));
    ASSERT_EQ(engine.OpenCheck(W("Відділ 1")), 1);
    EXPECT_EQ(engine.FiscalLineEx(W("Кава"), 2, 3500, 0, 1, 0, 0, 0, W("Знижка"), 500), 6500);
    EXPECT_LT(engine.FiscalLine(W("Пакет"), 1, 300, 0, 4, 0, 0), 1);  // no answer

    const std::string mismatch = "mismatch " + std::to_string(number);
    EXPECT_EQ(ReplayStatus(sim), mismatch);
    const std::string log = sim.Log();
    EXPECT_NE(
        log.find("REPLAY MISMATCH at command " + std::to_string(number) + ": expected " + expected),
        std::string::npos)
        << log;
    // Whatever follows is not answered either: the replay stopped at the first difference.
    engine.Done();
    EXPECT_EQ(ReplayStatus(sim), mismatch);
}

// Not a test: writes the logs above anew, the engine doing each session's work against the
// simulator's own model. See replay/README.md.
TEST(SimReplayOfEngineLog, DISABLED_RecordLogs) {
    for (const Session& session : {kCheck, kCash}) {
        test::TempFolder logs("kv5-replay-record");
        {
            test::SimProcess sim({"--model", "KV-620"});
            ASSERT_TRUE(sim.WaitReady()) << sim.Errors();
            EngineSettings settings = test::QuietSettings();
            settings.saveToLog = true;
            settings.logDirectory = logs.Path();
            CKV5Core engine{settings, 1};
            ASSERT_NO_FATAL_FAILURE(Connect(engine, sim));
            kv5sim::test::ControlClient control(sim.ControlPath());
            session.work(engine, [&control](char position) {
                ASSERT_EQ(control.ask(std::string("key ") + position).rfind("OK", 0), 0u);
            });
            engine.Done();
        }
        for (const auto& entry : std::filesystem::directory_iterator(logs.Path())) {
            std::filesystem::copy_file(entry.path(), LogPath(session),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
}

}  // namespace
}  // namespace kv5
