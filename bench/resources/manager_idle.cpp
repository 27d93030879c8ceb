// The manager at rest and its memory. Four korvel-sims, four clients each logged in on a
// port of its own, then a window in which nobody calls and no device speaks: the manager's
// CPU time (utime + stime) and its threads' wake-ups (voluntary and involuntary context
// switches, by thread name) over the window; the goal is no wake-up at all. Then eight
// ports open and fifty clients connected (eight logged in, one a port, the others each
// holding an object): VmRSS and VmHWM; the goal is at most 40 MiB.
//
//   kv5_bench_manager_idle [--smoke] [--quiet-seconds S]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_table.h"
#include "manager_rig.h"
#include "proc_stats.h"

namespace {

using kv5::bench::BenchTable;

using kv5::test::ManagerRig;
using kv5::test::ProcStats;

constexpr int kIdlePorts = 4;
constexpr int kPorts = 8;
constexpr int kClients = 50;
constexpr int kSmokeClients = 10;
constexpr double kQuietSeconds = 10;
constexpr double kSmokeQuietSeconds = 1;
constexpr double kRssGoalMiB = 40;
constexpr std::chrono::milliseconds kSample{50};
// The window begins once the last login's tail is over: no thread switched for this long.
// A timer of a shorter period would never let it begin, one of a longer period shows in it.
constexpr std::chrono::milliseconds kSettle{250};
constexpr std::chrono::milliseconds kSettleBound{5000};

double QuietSeconds(int argc, char** argv, bool smoke) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--quiet-seconds") == 0) {
            return std::atof(argv[i + 1]);
        }
    }
    return smoke ? kSmokeQuietSeconds : kQuietSeconds;
}

std::string Breakdown(const std::map<std::string, std::uint64_t>& byName) {
    std::string text;
    for (const auto& [name, count] : byName) {
        if (count != 0) {
            text += (text.empty() ? " (" : ", ") + name + ": " + std::to_string(count);
        }
    }
    return text.empty() ? text : text + ")";
}

void Quiet(const ManagerRig& rig, double seconds) {
    using namespace kv5::bench;
    if (!ProcStats::WaitQuiet(rig.Pid(), kSettle, kSettleBound)) {
        std::fprintf(stderr, "the manager never stayed quiet for %lld ms\n",
                     static_cast<long long>(kSettle.count()));
    }
    const ProcStats::Threads before = ProcStats::ThreadsOf(rig.Pid());
    const double cpuBefore = ProcStats::CpuMs(rig.Pid());
    // Sampled, to tell when in the window a thread woke; reading /proc wakes none of them.
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    ProcStats::Threads last = before;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(kSample);
        const ProcStats::Threads now = ProcStats::ThreadsOf(rig.Pid());
        std::map<std::string, std::uint64_t> woke;
        if (ProcStats::WakeUps(last, now, &woke) != 0) {
            std::fprintf(
                stderr, "  woke at %.0f ms:%s\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count(),
                Breakdown(woke).c_str());
        }
        last = now;
    }
    const double cpu = ProcStats::CpuMs(rig.Pid()) - cpuBefore;
    const ProcStats::Threads after = ProcStats::ThreadsOf(rig.Pid());
    std::map<std::string, std::uint64_t> byName;
    const std::uint64_t wakeUps = ProcStats::WakeUps(before, after, &byName);

    std::fprintf(stderr, "threads over the quiet window (%zu at its end):\n", after.size());
    for (const auto& [tid, t] : after) {
        const auto was = before.find(tid);
        const ProcStats::Switches from =
            was != before.end() ? was->second.switches : ProcStats::Switches{};
        std::fprintf(stderr, "  %6d %-16s voluntary +%llu, involuntary +%llu\n", tid,
                     t.name.c_str(),
                     static_cast<unsigned long long>(t.switches.voluntary - from.voluntary),
                     static_cast<unsigned long long>(t.switches.involuntary - from.involuntary));
    }
    const std::string window = BenchTable::Fixed(seconds, 0) + " s";
    const std::string setup =
        std::to_string(kIdlePorts) + " ports logged in, " + std::to_string(kIdlePorts) + " clients";
    BenchTable::Row("idle manager, " + setup + ": CPU time over " + window,
                    BenchTable::Fixed(cpu, 0) + " ms", "0 ms", BenchTable::AtMost(cpu, 0, " ms"));
    BenchTable::Row("idle manager, " + setup + ": wake-ups over " + window,
                    std::to_string(wakeUps) + Breakdown(byName), "0",
                    wakeUps == 0 ? "met" : "missed (by " + std::to_string(wakeUps) + ")");
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = BenchTable::Smoke(argc, argv);
    const int clients = smoke ? kSmokeClients : kClients;
    try {
        ManagerRig rig(kPorts, true);
        if (!rig.Start(KV5_MANAGER_PATH)) {
            return 1;
        }
        std::vector<ManagerRig::Till> tills;
        for (int port = 1; port <= kIdlePorts; ++port) {
            tills.push_back(rig.Connect());
            if (!rig.Init(tills.back(), port)) {
                std::fprintf(stderr, "no login on COM%d\n", port);
                return 1;
            }
        }
        Quiet(rig, QuietSeconds(argc, argv, smoke));

        for (int port = kIdlePorts + 1; port <= kPorts; ++port) {
            tills.push_back(rig.Connect());
            if (!rig.Init(tills.back(), port)) {
                std::fprintf(stderr, "no login on COM%d\n", port);
                return 1;
            }
        }
        while (static_cast<int>(tills.size()) < clients) {
            tills.push_back(rig.Connect());
        }
        const long anon = ProcStats::StatusKb(rig.Pid(), "RssAnon");
        const long rss = ProcStats::StatusKb(rig.Pid(), "VmRSS");
        const long hwm = ProcStats::StatusKb(rig.Pid(), "VmHWM");
        const std::string setup =
            std::to_string(kPorts) + " ports open, " + std::to_string(clients) + " clients";
        BenchTable::Row("manager VmRSS, " + setup, BenchTable::Fixed(rss / 1024.0, 1) + " MiB",
                        "≤ 40 MiB", BenchTable::AtMost(rss / 1024.0, kRssGoalMiB, " MiB"));
        BenchTable::Row("manager VmHWM, " + setup, BenchTable::Fixed(hwm / 1024.0, 1) + " MiB",
                        "≤ 40 MiB", BenchTable::AtMost(hwm / 1024.0, kRssGoalMiB, " MiB"));
        BenchTable::Row("manager RssAnon (its own heap and stacks, no mapped files), " + setup,
                        BenchTable::Fixed(anon / 1024.0, 1) + " MiB");
        std::fprintf(stderr, "threads with %d ports open: %zu\n", kPorts,
                     ProcStats::ThreadsOf(rig.Pid()).size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kv5_bench_manager_idle: %s\n", e.what());
        return 1;
    }
    return 0;
}
