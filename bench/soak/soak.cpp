// The manager under a till shop's day, for as long as asked: four korvel-sims held to the
// line's speed, five tills a port (each its own libkv5client connection and thread, taking
// turns on the device with LockPrinter) printing checks of varying lines with discounts,
// markups and taxes, X reports, cash in and out, now and then a Z report. The manager's
// VmRSS and open descriptors are sampled after the warm-up, every five minutes (every 30 s
// in a run under ten minutes) and at the end: both should stay flat. Every call's result is
// counted, and for each port the checks the tills were told went through are held against
// the simulator's own fiscal registers: the check numbers, the days' sales, the drawer.
//
//   kv5_soak [--minutes N] [--smoke]      (--smoke: one minute)

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_table.h"
#include "manager_home.h"
#include "manager_sample.h"
#include "proc_stats.h"
#include "soak_port.h"
#include "soak_till.h"

namespace {

using kv5::bench::BenchTable;
using kv5::bench::CallLog;
using kv5::bench::ManagerSample;
using kv5::bench::SoakPort;
using kv5::bench::SoakTill;
using Clock = std::chrono::steady_clock;

constexpr int kPorts = 4;
constexpr int kTillsPerPort = 5;
constexpr double kDefaultMinutes = 60;
// Memory may settle a little after the first sample; descriptors may not move at all.
constexpr double kRssAllowanceKb = 1024;
constexpr long kFdAllowance = 0;
// A port's Z report comes every this many operations: about every two minutes of a paced
// port, and in a short run often enough to come at least once.
constexpr std::int64_t kZEvery = 200;
constexpr std::int64_t kShortZEvery = 40;
constexpr double kShortRunMinutes = 10;

struct Options {
    double minutes = kDefaultMinutes;
    bool valid = true;
};

Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            options.minutes = 1;
        } else if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) {
            options.minutes = std::atof(argv[++i]);
        } else {
            options.valid = false;
        }
    }
    options.valid = options.valid && options.minutes > 0;
    return options;
}

std::string Money(std::int64_t kopecks) {
    return BenchTable::Fixed(static_cast<double>(kopecks) / 100, 2);
}

std::string Signed(long value) {
    return (value >= 0 ? "+" : "") + std::to_string(value);
}

// One row a port: what its tills were told against what its registers say. False when
// anything disagrees.
bool Account(SoakPort& port) {
    const std::string measurement =
        "COM" + std::to_string(port.Number()) +
        ": checks, their sums, the drawer as told = the device's registers";
    const auto end = port.Read();
    if (!end) {
        BenchTable::Row(measurement, "registers unreadable", "equal", "missed");
        return false;
    }
    const SoakPort::Registers& start = port.AtStart();
    const SoakPort::Tally& told = port.Told();
    const std::int64_t numbered = end->lastCheck - start.lastCheck;
    const std::int64_t counted = told.closedChecks + end->dayChecks - start.dayChecks;
    const std::int64_t sales = told.closedSales + end->daySales + end->dayOnSaleTaxes -
                               start.daySales - start.dayOnSaleTaxes;
    const std::int64_t drawer = told.checkSums + told.cashIn - told.cashOut;
    const std::int64_t cash = end->cash - start.cash;
    const bool checksMet = told.checks == numbered && numbered == counted;
    const bool sumsMet = told.checkSums == sales;
    const bool drawerMet = drawer == cash;
    std::string missed;
    for (const auto& [met, what] : {std::pair{checksMet, "checks"}, std::pair{sumsMet, "sums"},
                                    std::pair{drawerMet, "drawer"}}) {
        if (!met) {
            missed += (missed.empty() ? "" : ", ") + std::string(what);
        }
    }
    BenchTable::Row(measurement,
                    std::to_string(told.checks) + " = " + std::to_string(numbered) +
                        " (days' counts " + std::to_string(counted) + "); " +
                        Money(told.checkSums) + " = " + Money(sales) + "; " + Money(drawer) +
                        " = " + Money(cash) + " UAH",
                    "equal", missed.empty() ? "met" : "missed (" + missed + ")");
    return missed.empty();
}

struct Totals {
    std::int64_t checks = 0, xReports = 0, zReports = 0, cashIn = 0, cashOut = 0;
};

Totals Sum(const std::vector<std::unique_ptr<SoakPort>>& ports) {
    Totals t;
    for (const auto& port : ports) {
        const SoakPort::Tally& told = port->Told();
        t.checks += told.checks;
        t.xReports += told.xReports;
        t.zReports += told.zReports;
        t.cashIn += told.cashIn;
        t.cashOut += told.cashOut;
    }
    return t;
}

void PrintSamples(const std::vector<ManagerSample>& samples) {
    std::printf("\n| sample | minute | VmRSS (KiB) | open fds |\n|---|---|---|---|\n");
    for (const ManagerSample& s : samples) {
        std::printf("| %s | %s | %ld | %ld |\n", s.label.c_str(),
                    BenchTable::Fixed(s.minutes, 1).c_str(), s.rssKb, s.fds);
    }
    std::fflush(stdout);
}

// The tills' load for `minutes`, sampling the manager; the samples, start first, end last.
std::vector<ManagerSample> Load(pid_t manager, std::vector<std::unique_ptr<SoakTill>>& tills,
                                double minutes) {
    const auto interval = std::chrono::seconds(minutes < kShortRunMinutes ? 30 : 300);
    std::atomic<bool> stop{false};
    std::latch warm(static_cast<std::ptrdiff_t>(tills.size()));
    std::latch stopped(static_cast<std::ptrdiff_t>(tills.size()));
    std::latch sampled(1);
    std::vector<std::jthread> threads;
    for (auto& till : tills) {
        threads.emplace_back([&, t = till.get()] {
            const bool began = t->Begin();
            warm.count_down();
            if (began) {
                t->Run(stop);
            }
            stopped.count_down();
            sampled.wait();
            t->End();
        });
    }
    warm.wait();
    const Clock::time_point start = Clock::now();
    const auto since = [&] {
        return std::chrono::duration<double>(Clock::now() - start).count() / 60;
    };
    const Clock::time_point deadline = start + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(minutes * 60));
    std::vector<ManagerSample> samples{ManagerSample::Take(manager, "start", 0)};
    for (Clock::time_point next = start + interval; next < deadline; next += interval) {
        std::this_thread::sleep_until(next);
        samples.push_back(ManagerSample::Take(manager, "during", since()));
        std::fprintf(stderr, "kv5_soak: %.1f min: VmRSS %ld KiB, %ld fds\n", since(),
                     samples.back().rssKb, samples.back().fds);
    }
    std::this_thread::sleep_until(deadline);
    stop = true;
    stopped.wait();
    samples.push_back(ManagerSample::Take(manager, "end", since()));
    sampled.count_down();
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    if (!options.valid) {
        std::fprintf(stderr, "usage: kv5_soak [--minutes N] [--smoke]\n");
        return 2;
    }
    std::vector<std::unique_ptr<SoakPort>> ports;
    std::vector<std::string> links;
    for (int i = 1; i <= kPorts; ++i) {
        ports.push_back(std::make_unique<SoakPort>(i));
        if (!ports.back()->Start()) {
            std::fprintf(stderr, "kv5_soak: korvel-sim %d did not start\n", i);
            return 1;
        }
        links.push_back(ports.back()->LinkPath());
    }
    kv5::bench::ManagerHome home;
    home.Configure(links);
    const auto manager = home.Start();
    const pid_t pid = kv5::test::ProcStats::ChildNamed("KV5ManagerPlus");
    if (!manager || pid <= 0) {
        std::fprintf(stderr, "kv5_soak: the manager did not start\n");
        return 1;
    }
    CallLog log;
    const std::int64_t zEvery = options.minutes < kShortRunMinutes ? kShortZEvery : kZEvery;
    std::vector<std::unique_ptr<SoakTill>> tills;
    for (int t = 0; t < kPorts * kTillsPerPort; ++t) {
        tills.push_back(
            std::make_unique<SoakTill>(*ports[t % kPorts], t / kPorts + 1, log, zEvery));
    }
    const std::vector<ManagerSample> samples = Load(pid, tills, options.minutes);

    const Totals totals = Sum(ports);
    const ManagerSample& first = samples.front();
    const ManagerSample& last = samples.back();
    const long rss = last.rssKb - first.rssKb;
    const long fds = last.fds - first.fds;
    BenchTable::Row("soak: " + std::to_string(kPorts) + " paced ports, " +
                        std::to_string(kPorts * kTillsPerPort) + " tills, " +
                        BenchTable::Fixed(options.minutes, 1) + " min: checks printed",
                    std::to_string(totals.checks));
    BenchTable::Row("soak: X reports / Z reports / cash in, out",
                    std::to_string(totals.xReports) + " / " + std::to_string(totals.zReports) +
                        " / " + Money(totals.cashIn) + ", " + Money(totals.cashOut) + " UAH");
    BenchTable::Row("soak: failed calls (of " + std::to_string(log.Calls()) + ")",
                    std::to_string(log.Failures()), "0",
                    BenchTable::AtMost(static_cast<double>(log.Failures()), 0, ""));
    BenchTable::Row("soak: manager VmRSS, end − start (after the warm-up)",
                    Signed(rss) + " KiB (" + std::to_string(first.rssKb) + " → " +
                        std::to_string(last.rssKb) + ")",
                    "≤ " + BenchTable::Fixed(kRssAllowanceKb, 0) + " KiB",
                    BenchTable::AtMost(static_cast<double>(rss), kRssAllowanceKb, " KiB"));
    BenchTable::Row(
        "soak: manager open descriptors, end − start",
        Signed(fds) + " (" + std::to_string(first.fds) + " → " + std::to_string(last.fds) + ")",
        "≤ " + std::to_string(kFdAllowance),
        BenchTable::AtMost(static_cast<double>(fds), kFdAllowance, ""));
    bool accounted = true;
    for (const auto& port : ports) {
        accounted = Account(*port) && accounted;
    }
    PrintSamples(samples);
    for (const std::string& text : log.Texts()) {
        std::fprintf(stderr, "kv5_soak: failed: %s\n", text.c_str());
    }
    const bool met = accounted && log.Failures() == 0 && rss <= kRssAllowanceKb &&
                     fds <= kFdAllowance && first.rssKb > 0 && last.rssKb > 0;
    return met ? 0 : 1;
}
