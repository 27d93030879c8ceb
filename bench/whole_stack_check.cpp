// A check of 20 fiscal lines printed through the whole stack (libkv5client, the transport,
// KV5ManagerPlus, the port's engine on its strand) against the same check printed by an
// engine in this process, each on a korvel-sim of its own. Prints the median and the 90th
// percentile of a check each way and the ratio of the medians; the goal is a whole stack
// within 1.05 times the in-process check.
//
//   kv5_bench_whole_stack [CHECKS]

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "code_page.h"
#include "headless_ui.h"
#include "kv5/client/korvel5.h"
#include "kv5_core.h"
#include "sim_process.h"
#include "temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

constexpr int kDefaultChecks = 30;
constexpr int kWarmUpChecks = 3;
constexpr int kLines = 20;
constexpr int kPort = 3;
constexpr const char* kCashier = "Іванова";
constexpr const char* kPassword = "0000000000";
constexpr const char* kDepartment = "Відділ 1";

// One check either way: open, the lines, close with cash. False when the device refused.
struct CheckSteps {
    std::function<bool()> open;
    std::function<bool(int line)> line;
    std::function<bool()> close;
};

std::string LineName(int line) {
    return "Товар " + std::to_string(line + 1);
}

bool PrintCheck(const CheckSteps& steps) {
    bool ok = steps.open();
    for (int i = 0; ok && i < kLines; ++i) {
        ok = steps.line(i);
    }
    return ok && steps.close();
}

struct Figures {
    double median;
    double p90;
};

// Times `checks` checks after a few that warm the caches and the device up; nothing when a
// check failed.
std::optional<Figures> Measure(const CheckSteps& steps, int checks) {
    for (int i = 0; i < kWarmUpChecks; ++i) {
        if (!PrintCheck(steps)) {
            return std::nullopt;
        }
    }
    std::vector<double> times;
    for (int i = 0; i < checks; ++i) {
        const Clock::time_point start = Clock::now();
        if (!PrintCheck(steps)) {
            return std::nullopt;
        }
        times.push_back(Micros(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return Figures{times[times.size() / 2], times[times.size() * 9 / 10]};
}

std::optional<Figures> InProcess(const kv5::test::SimProcess& sim, int checks) {
    kv5::HeadlessUi ui;
    kv5::CKV5Core engine(kv5::EngineSettings{}, kPort, &ui);
    if (engine.Init(sim.LinkPath(), kv5::CodePage::Utf8ToWin1251(kCashier), kPassword) <= 0) {
        std::fprintf(stderr, "kv5_bench_whole_stack: the engine could not log in\n");
        return std::nullopt;
    }
    const std::string department = kv5::CodePage::Utf8ToWin1251(kDepartment);
    std::vector<std::string> names;
    for (int i = 0; i < kLines; ++i) {
        names.push_back(kv5::CodePage::Utf8ToWin1251(LineName(i)));
    }
    const CheckSteps steps{
        [&] { return engine.OpenCheck(department) != 0; },
        [&](int i) { return engine.FiscalLine(names[i], 1, 100 + i, 0, 1, 0, 0) >= 0; },
        [&] { return engine.CloseCheck() >= 0; },
    };
    std::optional<Figures> figures = Measure(steps, checks);
    engine.Done();
    return figures;
}

std::optional<Figures> WholeStack(int checks) {
    kv5::client::ConnectOptions options;
    options.startManager = false;
    kv5::client::Connection connection("", options);
    kv5::client::Korvel5 till(connection);
    if (!till.Init(kPort, kCashier, kPassword, 0, "kv5_bench_whole_stack").Ok()) {
        std::fprintf(stderr, "kv5_bench_whole_stack: the manager could not log in\n");
        return std::nullopt;
    }
    const CheckSteps steps{
        [&] { return till.OpenCheck(kDepartment).Ok(); },
        [&](int i) { return till.FiscalLine(LineName(i), 1, 100 + i, 0, 1, 0, 0).Ok(); },
        [&] { return till.CloseCheck().Ok(); },
    };
    std::optional<Figures> figures = Measure(steps, checks);
    till.Done();
    return figures;
}

// The manager on its own simulator, its files in the folder, listening on a free port; this
// process takes its runtime folder to find it as a local program of the same user would.
std::unique_ptr<kv5::test::ChildProcess> StartManager(const kv5::test::TempFolder& folder,
                                                      const kv5::test::SimProcess& sim) {
    const std::string run = folder.PathOf("run");
    ::mkdir(run.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    const std::string config =
        folder.Write("kv5.conf", "[CurrentConfig]\nSaveToLog=0\n[Ports]\nCOM3=" + sim.LinkPath() +
                                     "\n[Automation]\nPort=0\n");
    auto manager = std::make_unique<kv5::test::ChildProcess>(
        KV5_MANAGER_PATH, std::vector<std::string>{"--config", config});
    manager->SetEnv("XDG_RUNTIME_DIR", run)
        .SetEnv("XDG_STATE_HOME", folder.PathOf("state"))
        .SetEnv("XDG_CONFIG_HOME", folder.PathOf("config"))
        .SetEnv("XDG_DATA_HOME", folder.PathOf("data"))
        .ErrorsTo(folder.PathOf("manager.err"));
    manager->Start();
    if (!manager->WaitForOutput("listening on", std::chrono::seconds(10))) {
        std::fprintf(stderr, "kv5_bench_whole_stack: the manager did not start\n");
        return nullptr;
    }
    return manager;
}

void Print(const char* way, const Figures& f) {
    std::printf("%-12s median %9.0f us   p90 %9.0f us   (%.0f us a call)\n", way, f.median, f.p90,
                f.median / (kLines + 2));
}

}  // namespace

int main(int argc, char** argv) {
    const int checks = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultChecks;
    kv5::test::TempFolder folder("kv5-bench-stack");
    kv5::test::SimProcess localSim;
    kv5::test::SimProcess managerSim;
    if (!localSim.WaitReady() || !managerSim.WaitReady()) {
        std::fprintf(stderr, "kv5_bench_whole_stack: korvel-sim did not start\n");
        return 1;
    }
    const std::optional<Figures> local = InProcess(localSim, checks);
    const std::unique_ptr<kv5::test::ChildProcess> manager = StartManager(folder, managerSim);
    const std::optional<Figures> remote = manager ? WholeStack(checks) : std::nullopt;
    if (!local || !remote) {
        std::fprintf(stderr, "kv5_bench_whole_stack: a check failed\n");
        return 1;
    }
    std::printf("A check of %d lines (open, %d fiscal lines, close), %d checks each way:\n", kLines,
                kLines, checks);
    Print("in-process", *local);
    Print("whole stack", *remote);
    std::printf("ratio        %.3f (goal: at most 1.05)\n", remote->median / local->median);
    return 0;
}
