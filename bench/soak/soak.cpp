// The manager under a till shop's day, for as long as asked: four korvel-sims held to the
// line's speed, well-behaved tills (each its own libkv5client connection and thread, taking
// turns on the device with LockPrinter) printing checks of varying lines with discounts,
// markups and taxes, X reports, cash in and out, now and then a Z report. Beside them on
// every port, tills that misbehave as tills in a shop do: one killed (a process of its own,
// SIGKILL) while it holds the lock with a check open, one that leaves with its check open
// (Done, or its object let go), one that unlocks without holding the lock and works on as
// if it held it, one that never asks for the lock. A shop's day has those too, and the
// manager is there to keep a shared register safe from them; --polite runs the
// well-behaved tills alone, five a port, as the soak runs before these did.
//
// The manager's VmRSS and open descriptors are sampled after the warm-up, every five
// minutes (every 30 s in a run under ten minutes) and at the end: both should stay flat.
// Every call's result is counted, and no call may time out. For each port the checks and
// cash the surviving tills were told went through are held against the simulator's own
// fiscal registers (the check numbers, the days' sales, the drawer), and the checks it
// cancelled against those the tills cancelled, were killed or left with. Every refusal
// LOCKED must have come while another till could hold the lock, no change may have gone
// through while another surely held it, and a till waiting for the lock must get it soon
// after its holder was killed or left.
//
//   kv5_soak [--minutes N] [--smoke] [--polite]      (--smoke: one minute)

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
#include "doomed_till.h"
#include "manager_home.h"
#include "manager_sample.h"
#include "proc_stats.h"
#include "rogue_till.h"
#include "soak_client.h"
#include "soak_port.h"
#include "soak_till.h"

namespace {

using kv5::bench::BenchTable;
using kv5::bench::CallLog;
using kv5::bench::DoomedTill;
using kv5::bench::ManagerSample;
using kv5::bench::RogueTill;
using kv5::bench::SoakClient;
using kv5::bench::SoakPort;
using kv5::bench::SoakTill;
using Clock = std::chrono::steady_clock;
using Clients = std::vector<std::unique_ptr<SoakClient>>;
using std::chrono::milliseconds;

constexpr int kPorts = 4;
constexpr int kPoliteTillsPerPort = 5;
// Beside the misbehaving ones: two or three well-behaved tills a port, standing idle
// between customers on two ports (where the lock is often free, so that a till ignoring it
// gets through) and busy on the other two (where it is refused).
struct PortMix {
    int politeTills;
    milliseconds pause;
};
constexpr PortMix kMixes[kPorts] = {
    {2, milliseconds(250)}, {2, milliseconds(0)}, {3, milliseconds(250)}, {3, milliseconds(0)}};
// A waiting till's lock comes at its next poll (100 ms) after the manager sees the holder
// go; on two shared cores, allow for a slow moment.
constexpr milliseconds kHandOverAllowance{2000};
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
    bool misbehave = true;
    bool valid = true;
};

Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            options.minutes = 1;
        } else if (std::strcmp(argv[i], "--polite") == 0) {
            options.misbehave = false;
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
    const SoakPort::Tally told = port.Told();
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

// The checks a port's device cancelled, from its own log, against those its tills cancelled
// or left open by dying or going. False when they differ.
bool AccountCancels(const SoakPort& port) {
    const SoakPort::Tally told = port.Told();
    const std::int64_t expected = told.aborts + told.kills + told.departures;
    const auto heard = static_cast<std::int64_t>(port.CancelsHeard());
    const bool met = heard == expected;
    BenchTable::Row("COM" + std::to_string(port.Number()) +
                        ": checks cancelled on the device = cancelled by a till + left open by "
                        "one killed or gone",
                    std::to_string(heard) + " = " + std::to_string(told.aborts) + " + " +
                        std::to_string(told.kills) + " + " + std::to_string(told.departures),
                    "equal", met ? "met" : "missed");
    return met;
}

SoakPort::Tally Sum(const std::vector<std::unique_ptr<SoakPort>>& ports) {
    SoakPort::Tally t;
    for (const auto& port : ports) {
        const SoakPort::Tally told = port->Told();
        for (auto field :
             {&SoakPort::Tally::checks, &SoakPort::Tally::xReports, &SoakPort::Tally::zReports,
              &SoakPort::Tally::cashIn, &SoakPort::Tally::cashOut, &SoakPort::Tally::aborts,
              &SoakPort::Tally::kills, &SoakPort::Tally::departures,
              &SoakPort::Tally::falseUnlocks}) {
            t.*field += told.*field;
        }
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

// The end's sample. A till process killed last has gone, but the manager may not have
// closed its socket yet: its descriptors are given a moment to come back to the start's.
template <class Since>
ManagerSample Settled(pid_t manager, long startFds, const Since& since) {
    constexpr auto kSettle = std::chrono::seconds(3);
    const Clock::time_point until = Clock::now() + kSettle;
    ManagerSample sample = ManagerSample::Take(manager, "end", since());
    while (sample.fds > startFds && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sample = ManagerSample::Take(manager, "end", since());
    }
    return sample;
}

// The tills' load for `minutes`, sampling the manager; the samples, start first, end last.
std::vector<ManagerSample> Load(pid_t manager, Clients& tills, double minutes) {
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
    samples.push_back(Settled(manager, samples.front().fds, since));
    sampled.count_down();
    return samples;
}

// Every port's tills: the well-behaved ones, and beside them the misbehaving ones.
Clients Tills(const Options& options, std::vector<std::unique_ptr<SoakPort>>& ports, CallLog& log) {
    const std::int64_t zEvery = options.minutes < kShortRunMinutes ? kShortZEvery : kZEvery;
    Clients tills;
    for (int p = 0; p < kPorts; ++p) {
        SoakPort& port = *ports[static_cast<std::size_t>(p)];
        const PortMix mix = options.misbehave ? kMixes[p] : PortMix{kPoliteTillsPerPort, {}};
        for (int t = 1; t <= mix.politeTills; ++t) {
            tills.push_back(std::make_unique<SoakTill>(port, t, log, zEvery, mix.pause));
        }
        if (!options.misbehave) {
            continue;
        }
        tills.push_back(std::make_unique<DoomedTill>(port, log));
        for (auto kind : {RogueTill::Kind::Leaves, RogueTill::Kind::FalseUnlock,
                          RogueTill::Kind::IgnoresLock}) {
            tills.push_back(std::make_unique<RogueTill>(port, kind, log));
        }
    }
    return tills;
}

// What the misbehaving tills did and what became of it; false on any breach.
bool Misbehaviour(const std::vector<std::unique_ptr<SoakPort>>& ports,
                  const SoakPort::Tally& totals, Clock::time_point start) {
    std::size_t refusals = 0, through = 0;
    std::vector<std::string> breaches;
    milliseconds afterKill{0}, afterLeaving{0};
    for (const auto& port : ports) {
        refusals += port->Ledger().Refusals();
        through += port->Ledger().LetThroughs();
        for (std::string& breach : port->Ledger().Breaches(start)) {
            breaches.push_back("COM" + std::to_string(port->Number()) + ": " + breach);
        }
        afterKill = std::max(afterKill, port->LongestHandOverAfterKill());
        afterLeaving = std::max(afterLeaving, port->LongestHandOverAfterLeaving());
    }
    BenchTable::Row(
        "soak: tills killed holding the lock with a check open / gone with one "
        "(Done or object released) / unlocks without holding",
        std::to_string(totals.kills) + " / " + std::to_string(totals.departures) + " / " +
            std::to_string(totals.falseUnlocks));
    BenchTable::Row("soak: changes without the lock: refused LOCKED / went through",
                    std::to_string(refusals) + " / " + std::to_string(through));
    BenchTable::Row(
        "soak: refusals with no other holder, changes let through a hold, two "
        "holders at once",
        std::to_string(breaches.size()), "0",
        BenchTable::AtMost(static_cast<double>(breaches.size()), 0, ""));
    bool met = breaches.empty();
    for (const auto& [what, longest] :
         {std::pair{"killed", afterKill}, std::pair{"gone (Done, release)", afterLeaving}}) {
        const auto ms = static_cast<double>(longest.count());
        BenchTable::Row(
            std::string("soak: longest wait for the lock after its holder was ") + what,
            BenchTable::Fixed(ms, 0) + " ms",
            "≤ " + std::to_string(kHandOverAllowance.count()) + " ms",
            BenchTable::AtMost(ms, static_cast<double>(kHandOverAllowance.count()), " ms"));
        met = met && longest <= kHandOverAllowance;
    }
    for (const std::string& breach : breaches) {
        std::fprintf(stderr, "kv5_soak: breach: %s\n", breach.c_str());
    }
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--doomed-till") == 0) {
        return DoomedTill::ChildMain(std::atoi(argv[2]));
    }
    const Options options = Parse(argc, argv);
    if (!options.valid) {
        std::fprintf(stderr, "usage: kv5_soak [--minutes N] [--smoke] [--polite]\n");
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
    Clients tills = Tills(options, ports, log);
    const Clock::time_point start = Clock::now();
    const std::vector<ManagerSample> samples = Load(pid, tills, options.minutes);
    for (const auto& port : ports) {
        port->Finish(Clock::now());
    }

    const SoakPort::Tally totals = Sum(ports);
    const ManagerSample& first = samples.front();
    const ManagerSample& last = samples.back();
    const long rss = last.rssKb - first.rssKb;
    const long fds = last.fds - first.fds;
    BenchTable::Row("soak: " + std::to_string(kPorts) + " paced ports, " +
                        std::to_string(tills.size()) + " tills" +
                        (options.misbehave ? " (4 a port misbehaving)" : "") + ", " +
                        BenchTable::Fixed(options.minutes, 1) + " min: checks printed",
                    std::to_string(totals.checks));
    BenchTable::Row("soak: X reports / Z reports / cash in, out",
                    std::to_string(totals.xReports) + " / " + std::to_string(totals.zReports) +
                        " / " + Money(totals.cashIn) + ", " + Money(totals.cashOut) + " UAH");
    BenchTable::Row("soak: failed calls (of " + std::to_string(log.Calls()) + ")",
                    std::to_string(log.Failures()), "0",
                    BenchTable::AtMost(static_cast<double>(log.Failures()), 0, ""));
    BenchTable::Row("soak: calls that timed out", std::to_string(log.TimeOuts()), "0",
                    BenchTable::AtMost(static_cast<double>(log.TimeOuts()), 0, ""));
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
    bool accounted = !options.misbehave || Misbehaviour(ports, totals, start);
    for (const auto& port : ports) {
        accounted = Account(*port) && accounted;
        accounted = AccountCancels(*port) && accounted;
    }
    PrintSamples(samples);
    for (const std::string& text : log.Texts()) {
        std::fprintf(stderr, "kv5_soak: failed: %s\n", text.c_str());
    }
    const bool met = accounted && log.Failures() == 0 && rss <= kRssAllowanceKb &&
                     fds <= kFdAllowance && first.rssKb > 0 && last.rssKb > 0;
    if (!met) {
        std::fprintf(stderr, "kv5_soak: FAILED: see the rows marked missed and the lines above\n");
    }
    return met ? 0 : 1;
}
