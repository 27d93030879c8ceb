// The transport's round trip against the real KV5ManagerPlus: GetPortNumber, a member that
// never reaches a device, called through libkv5client over loopback. First with this one
// client connected, then with 49 other clients connected, each holding a device object and
// otherwise idle (no calls of theirs while the timed client calls). Median and p99; the
// goal is a median of at most 100 µs either way.
//
//   kv5_bench_manager_rpc [--smoke] [CALLS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "bench_table.h"
#include "manager_rig.h"

namespace {

using kv5::bench::BenchTable;

using Clock = std::chrono::steady_clock;
using kv5::test::ManagerRig;

constexpr int kDefaultCalls = 20000;
constexpr int kSmokeCalls = 50;
constexpr int kOthers = 49;
constexpr int kSmokeOthers = 3;
constexpr double kMedianGoalUs = 100;

struct Figures {
    double median;
    double p99;
};

// Nothing when an answer was not GetPortNumber's before Init.
std::optional<Figures> Measure(kv5::client::Korvel5& object, int calls) {
    // A warm-up: only the round trips that follow are measured.
    for (int i = 0; i < std::max(10, calls / 20); ++i) {
        (void)object.GetPortNumber();
    }
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(calls));
    for (int i = 0; i < calls; ++i) {
        const Clock::time_point start = Clock::now();
        const kv5::client::Result<std::int32_t> answer = object.GetPortNumber();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (!answer.Ok() || answer.value != -1) {
            std::fprintf(stderr, "unexpected answer\n");
            return std::nullopt;
        }
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double p) {
        return micros[static_cast<std::size_t>(p * static_cast<double>(micros.size() - 1))];
    };
    std::fprintf(stderr, "  %d calls: min %.1f, median %.1f, p90 %.1f, p99 %.1f, max %.1f us\n",
                 calls, micros.front(), at(0.5), at(0.9), at(0.99), micros.back());
    return Figures{at(0.5), at(0.99)};
}

void Report(const std::string& what, const Figures& f) {
    using namespace kv5::bench;
    BenchTable::Row(what + ": median", BenchTable::Fixed(f.median, 1) + " µs", "≤ 100 µs",
                    BenchTable::AtMost(f.median, kMedianGoalUs, " µs"));
    BenchTable::Row(what + ": p99", BenchTable::Fixed(f.p99, 1) + " µs");
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = BenchTable::Smoke(argc, argv);
    int calls = smoke ? kSmokeCalls : kDefaultCalls;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-') {
            calls = std::max(1, std::atoi(argv[i]));
        }
    }
    const int others = smoke ? kSmokeOthers : kOthers;
    try {
        ManagerRig rig(0, false);
        if (!rig.Start(KV5_MANAGER_PATH)) {
            return 1;
        }
        ManagerRig::Till timed = rig.Connect();
        std::fprintf(stderr, "GetPortNumber through libkv5client to KV5ManagerPlus (pid %d)\n",
                     rig.Pid());
        std::fprintf(stderr, " one client:\n");
        const std::optional<Figures> alone = Measure(*timed.object, calls);
        std::vector<ManagerRig::Till> idle;
        for (int i = 0; i < others; ++i) {
            idle.push_back(rig.Connect());
        }
        std::fprintf(stderr, " %d other clients connected, each holding an object, idle:\n",
                     others);
        const std::optional<Figures> crowded = Measure(*timed.object, calls);
        if (!alone || !crowded) {
            return 1;
        }
        Report("GetPortNumber round trip, real manager, 1 client", *alone);
        Report("GetPortNumber round trip, real manager, " + std::to_string(others + 1) +
                   " clients (" + std::to_string(others) + " idle, each holding an object)",
               *crowded);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kv5_bench_manager_rpc: %s\n", e.what());
        return 1;
    }
    return 0;
}
