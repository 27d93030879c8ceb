// The manager under a hostile local client. Each attack runs against a fresh
// KV5ManagerPlus with every limit at its default, while a well-behaved till connects,
// creates an object and calls it over and over: the manager's memory before the attack, at
// its peak and 2 s after it ended, its CPU use during it, and whether the till was served
// and how fast, against the same till with the manager to itself just before.
//
//   1. strangers: 1,100 connections that never send an upgrade (also with the manager's
//      descriptors limited to 1,024, and to 100, below the number of strangers it keeps,
//      so that it does run out and must drop connections with its reserve);
//   2. one client with the token sending pings as fast as it can (many millions) and
//      reading no pong;
//   3. 20 clients with the token sending describe requests and reading no answer;
//   4. one client with the token sending requests of nearly 1 MiB back to back, pipelined
//      and one at a time.
//
// The till's calls during each attack are also shown second by second on standard error.
//
//   kv5_bench_hostile [--smoke] [--only TEXT]   (only the attacks whose name holds TEXT)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "attack.h"
#include "bench_table.h"
#include "big_requests.h"
#include "hostile_manager.h"
#include "manager_watch.h"
#include "ping_flood.h"
#include "proc_stats.h"
#include "slow_readers.h"
#include "stranger_flood.h"
#include "till_loop.h"

namespace {

using kv5::bench::Attack;
using kv5::bench::BenchTable;
using kv5::bench::HostileManager;
using kv5::bench::ManagerWatch;
using kv5::bench::TillLoop;
using namespace std::chrono_literals;

// A till's pace: a call every 2 ms, a new connection every 50 calls.
constexpr int kCallsPerSession = 50;
constexpr std::chrono::microseconds kTillPause{2000};
constexpr std::chrono::milliseconds kSampleInterval{20};
constexpr std::chrono::milliseconds kAfter{2000};
constexpr double kMiB = 1024.0;
// The largest message the manager takes is 1 MiB.
constexpr std::size_t kBigRequest = 1024 * 1024 - 64;

struct Timing {
    std::chrono::milliseconds quiet;
    std::chrono::milliseconds attack;
    std::chrono::milliseconds after;
};
constexpr Timing kFull{2000ms, 6000ms, kAfter};
constexpr Timing kSmoke{300ms, 600ms, 300ms};

// What an attack may cost the manager before its verdict is "missed".
struct Bounds {
    double peakGrowthMiB;   // peak over before
    double afterGrowthMiB;  // 2 s after over before
    double cpuPercent;      // of one core, over the attack; 0: no bound
    double medianRatio;     // the till's round trip during the attack over the till's alone
};
// However hard another client pushes, no call of a till should wait longer than this.
constexpr double kLongestCallMs = 100;

struct Scenario {
    std::string name;
    long descriptorLimit;  // 0: this program's
    std::function<std::unique_ptr<Attack>(bool smoke)> make;
    Bounds bounds;
    bool showFds;
};

// Unsent answers are bounded at 64 MiB over all connections; each slow reader may add one
// answer, a read buffer of 256 KiB and its waiting requests over that. A 1 MiB request is
// held a few times over while it is read, checked and parsed.
const std::vector<Scenario>& Scenarios() {
    using namespace kv5::bench;
    const auto strangers = [](bool smoke) {
        return std::make_unique<StrangerFlood>(smoke ? 200 : 1100);
    };
    static const std::vector<Scenario> table = {
        {"1. 1,100 strangers (no upgrade)", 0, strangers, {8, 4, 25, 2}, true},
        {"1. 1,100 strangers, manager's descriptors limited to 1,024",
         1024,
         strangers,
         {8, 4, 25, 2},
         true},
        {"1. 1,100 strangers, manager's descriptors limited to 100 (below the 128 strangers it "
         "keeps)",
         100,
         strangers,
         {8, 4, 25, 2},
         true},
        {"2. ping flood, no pong read",
         0,
         [](bool) { return std::make_unique<PingFlood>(); },
         {8, 4, 0, 2},
         false},
        {"3. 20 slow readers (describe, nothing read)",
         0,
         [](bool) { return std::make_unique<SlowReaders>(20, 100.0); },
         {80, 4, 0, 2},
         false},
        {"4. 1 MiB requests back to back, pipelined",
         0,
         [](bool) { return std::make_unique<BigRequests>(kBigRequest, true); },
         {16, 4, 0, 2},
         false},
        {"4. 1 MiB requests back to back, one at a time",
         0,
         [](bool) { return std::make_unique<BigRequests>(kBigRequest, false); },
         {16, 4, 0, 2},
         false},
    };
    return table;
}

std::string MiB(long kb) {
    return BenchTable::Fixed(static_cast<double>(kb) / kMiB, 1);
}

std::string Verdict(const std::vector<std::string>& misses) {
    if (misses.empty()) {
        return "met";
    }
    std::string text = "missed (";
    for (std::size_t i = 0; i < misses.size(); ++i) {
        text += (i == 0 ? "" : "; ") + misses[i];
    }
    return text + ")";
}

struct Outcome {
    long rssBefore = -1;
    long rssAfter = -1;
    long fdsBefore = -1;
    long fdsAfter = -1;
    ManagerWatch::Figures quiet;
    ManagerWatch::Figures attack;
    TillLoop::Figures tillQuiet;
    TillLoop::Figures tillAttack;
    std::string summary;
    double selfCpuPercent = 0;
    bool survived = false;
};

void ReportMemory(const Scenario& s, const Outcome& o) {
    const double peak = static_cast<double>(o.attack.peakRssKb - o.rssBefore) / kMiB;
    const double after = static_cast<double>(o.rssAfter - o.rssBefore) / kMiB;
    std::vector<std::string> misses;
    if (peak > s.bounds.peakGrowthMiB) {
        misses.push_back("peak +" + BenchTable::Fixed(peak, 1) + " MiB");
    }
    if (after > s.bounds.afterGrowthMiB) {
        misses.push_back("after +" + BenchTable::Fixed(after, 1) + " MiB");
    }
    BenchTable::Row(
        s.name + ": manager RSS before / peak / 2 s after",
        MiB(o.rssBefore) + " / " + MiB(o.attack.peakRssKb) + " / " + MiB(o.rssAfter) + " MiB",
        "peak ≤ before + " + BenchTable::Fixed(s.bounds.peakGrowthMiB, 0) +
            " MiB, after ≤ before + " + BenchTable::Fixed(s.bounds.afterGrowthMiB, 0) + " MiB",
        Verdict(misses));
}

void ReportCpu(const Scenario& s, const Outcome& o) {
    const std::string what = s.name + ": manager CPU during the attack (of one core)";
    const std::string result = BenchTable::Fixed(o.attack.CpuPercent(), 1) + " % over " +
                               BenchTable::Fixed(o.attack.wallMs / 1000, 1) +
                               " s (the till alone: " + BenchTable::Fixed(o.quiet.CpuPercent(), 1) +
                               " %)";
    if (s.bounds.cpuPercent <= 0) {
        BenchTable::Row(what, result);
        return;
    }
    BenchTable::Row(what, result, "≤ " + BenchTable::Fixed(s.bounds.cpuPercent, 0) + " %",
                    BenchTable::AtMost(o.attack.CpuPercent(), s.bounds.cpuPercent, " %"));
}

std::vector<std::string> RoundTripMisses(const Scenario& s, const TillLoop::Figures& t,
                                         double ratio) {
    std::vector<std::string> misses;
    if (t.roundTripsUs.empty()) {
        misses.push_back("no call answered");
    }
    if (ratio > s.bounds.medianRatio) {
        misses.push_back("median " + BenchTable::Fixed(ratio, 1) + " × alone");
    }
    if (t.Percentile(1.0) / 1000 > kLongestCallMs) {
        misses.push_back("a call took " + BenchTable::Fixed(t.Percentile(1.0) / 1000, 0) + " ms");
    }
    return misses;
}

void ReportTill(const Scenario& s, const Outcome& o) {
    const TillLoop::Figures& t = o.tillAttack;
    const int sessions = t.sessionsServed + t.sessionsFailed;
    std::string result =
        std::to_string(t.sessionsServed) + " of " + std::to_string(sessions) +
        " sessions served; connect + create median " + BenchTable::Fixed(t.OpenPercentile(0.5), 1) +
        " ms, max " + BenchTable::Fixed(t.OpenPercentile(1.0), 1) +
        " ms (the till alone: " + BenchTable::Fixed(o.tillQuiet.OpenPercentile(0.5), 1) + " / " +
        BenchTable::Fixed(o.tillQuiet.OpenPercentile(1.0), 1) + " ms)";
    if (!t.firstFailure.empty()) {
        result += "; first failure: " + t.firstFailure;
    }
    const bool all = t.sessionsFailed == 0 && t.sessionsServed > 0 && o.survived;
    BenchTable::Row(s.name + ": well-behaved till during the attack", result,
                    "every session served", all ? "met" : "missed");
    const TillLoop::Figures& q = o.tillQuiet;
    const double ratio = t.Percentile(0.5) / std::max(1.0, q.Percentile(0.5));
    BenchTable::Row(s.name + ": till's round trip median / p99 / max (the till alone)",
                    BenchTable::Fixed(t.Percentile(0.5), 0) + " / " +
                        BenchTable::Fixed(t.Percentile(0.99), 0) + " / " +
                        BenchTable::Fixed(t.Percentile(1.0), 0) + " µs (" +
                        BenchTable::Fixed(q.Percentile(0.5), 0) + " / " +
                        BenchTable::Fixed(q.Percentile(0.99), 0) + " / " +
                        BenchTable::Fixed(q.Percentile(1.0), 0) + " µs), " +
                        std::to_string(t.roundTripsUs.size()) + " calls",
                    "median ≤ " + BenchTable::Fixed(s.bounds.medianRatio, 0) + " × alone, max ≤ " +
                        BenchTable::Fixed(kLongestCallMs, 0) + " ms",
                    Verdict(RoundTripMisses(s, t, ratio)));
}

void Report(const Scenario& s, const Outcome& o) {
    BenchTable::Row(s.name + ": what the attacker did",
                    o.summary + "; this program (attacker and till) used " +
                        BenchTable::Fixed(o.selfCpuPercent, 0) + " % of a core meanwhile");
    ReportMemory(s, o);
    if (s.showFds) {
        BenchTable::Row(s.name + ": manager's open descriptors before / peak / 2 s after",
                        std::to_string(o.fdsBefore) + " / " + std::to_string(o.attack.peakFds) +
                            " / " + std::to_string(o.fdsAfter));
    }
    ReportCpu(s, o);
    ReportTill(s, o);
}

// The till's calls second by second: a stall shows as a second with few calls and a long
// one among them.
void PrintTimeline(const TillLoop::Figures& t, double from) {
    std::vector<std::vector<double>> seconds;
    for (std::size_t i = 0; i < t.callsAtS.size(); ++i) {
        const auto second = static_cast<std::size_t>(std::max(0.0, t.callsAtS[i] - from));
        seconds.resize(std::max(seconds.size(), second + 1));
        seconds[second].push_back(t.roundTripsUs[i]);
    }
    for (std::size_t s = 0; s < seconds.size(); ++s) {
        std::vector<double>& trips = seconds[s];
        std::sort(trips.begin(), trips.end());
        std::fprintf(stderr,
                     "  second %zu of the attack: the till made %zu calls, median %.0f µs, "
                     "max %.0f µs\n",
                     s + 1, trips.size(), trips.empty() ? 0.0 : trips[trips.size() / 2],
                     trips.empty() ? 0.0 : trips.back());
    }
}

bool Run(const Scenario& s, const Timing& timing, bool smoke, Outcome& o) {
    HostileManager manager(KV5_MANAGER_PATH, s.descriptorLimit);
    if (!manager.Start()) {
        return false;
    }
    std::fprintf(stderr, "%s: KV5ManagerPlus pid %d at %s, descriptor limit %ld\n", s.name.c_str(),
                 manager.Pid(), manager.Url().c_str(), manager.DescriptorLimit());
    TillLoop till(manager.Url(), manager.Token(), kCallsPerSession, kTillPause);
    {
        ManagerWatch quiet(manager.Pid(), kSampleInterval);
        std::this_thread::sleep_for(timing.quiet);
        o.quiet = quiet.Stop();
    }
    o.tillQuiet = till.Take();
    o.rssBefore = ManagerWatch::RssKb(manager.Pid());
    o.fdsBefore = ManagerWatch::OpenFds(manager.Pid());
    std::unique_ptr<Attack> attack = s.make(smoke);
    const double attackFrom = till.Now();
    {
        const double selfBefore = kv5::test::ProcStats::CpuMs(::getpid());
        ManagerWatch watch(manager.Pid(), kSampleInterval);
        attack->Run(manager.Port(), manager.Token(), timing.attack);
        o.attack = watch.Stop();
        o.selfCpuPercent =
            100.0 * (kv5::test::ProcStats::CpuMs(::getpid()) - selfBefore) / o.attack.wallMs;
    }
    o.tillAttack = till.Stop();
    PrintTimeline(o.tillAttack, attackFrom);
    o.summary = attack->Summary();
    // The measure is the manager 2 s after the attack, whatever it does meanwhile.
    std::this_thread::sleep_for(timing.after);
    o.rssAfter = ManagerWatch::RssKb(manager.Pid());
    o.fdsAfter = ManagerWatch::OpenFds(manager.Pid());
    o.survived = o.rssAfter > 0;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = BenchTable::Smoke(argc, argv);
    std::string only;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--only") {
            only = argv[i + 1];
        }
    }
    const Timing& timing = smoke ? kSmoke : kFull;
    int status = 0;
    try {
        for (const Scenario& s : Scenarios()) {
            if (s.name.find(only) == std::string::npos) {
                continue;
            }
            Outcome o;
            if (!Run(s, timing, smoke, o)) {
                status = 1;
                continue;
            }
            Report(s, o);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kv5_bench_hostile: %s\n", e.what());
        return 1;
    }
    return status;
}
