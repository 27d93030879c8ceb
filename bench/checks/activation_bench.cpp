// The first call of a cash-register program when no manager runs: libkv5client finds the
// registered KV5ManagerPlus, starts it, waits for its token and address and calls it. The
// time from the connection's start to the first call's answer, over several cold starts
// in a user's world of its own.
//
//   kv5_bench_activation [--smoke]

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "bench_table.h"
#include "kv5/client/korvel5.h"
#include "manager_home.h"
#include "wait_until.h"

namespace {

using kv5::bench::BenchTable;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr double kTarget = 0.300;
// The manager's grace after its last object, and its end, on a loaded machine.
constexpr std::chrono::seconds kEndBound{20};

// One cold start; nothing when it failed.
std::optional<double> ColdStart() {
    try {
        const Clock::time_point start = Clock::now();
        kv5::client::Connection connection("", kv5::client::ConnectOptions{});
        kv5::client::Korvel5 till(connection);
        const kv5::client::Result<std::int32_t> port = till.GetPortNumber();
        const double seconds = Seconds(Clock::now() - start).count();
        if (!port.Ok()) {
            std::fprintf(stderr, "kv5_bench_activation: GetPortNumber failed\n");
            return std::nullopt;
        }
        return seconds;
    } catch (const kv5::client::Error& e) {
        std::fprintf(stderr, "kv5_bench_activation: %s\n", e.what());
        return std::nullopt;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = BenchTable::Smoke(argc, argv);
    const int starts = smoke ? 1 : 7;
    const char* const measurement =
        "Activation: first call (GetPortNumber) with no manager running, cold start";
    kv5::bench::ManagerHome home;
    home.Configure({});
    if (!home.Register()) {
        std::fprintf(stderr, "kv5_bench_activation: KV5ManagerPlus -Regserver failed\n");
        return 1;
    }
    std::vector<double> times;
    for (int i = 0; i < starts; ++i) {
        const std::optional<double> time = ColdStart();
        // The manager started by the client is nobody's child here: it ends by itself
        // after its last object, and the next start must find none running.
        const bool ended = kv5::test::WaitUntil([&] { return !home.Running(); }, kEndBound);
        if (!time || !ended) {
            if (!ended) {
                std::fprintf(stderr, "kv5_bench_activation: the manager did not end\n");
            }
            BenchTable::Row(measurement, "failed", "≤ 300 ms", "missed (a start failed)");
            return 1;
        }
        times.push_back(*time);
    }
    const double median = BenchTable::Median(times);
    std::fprintf(stderr, "kv5_bench_activation: %d starts:", starts);
    for (double t : times) {
        std::fprintf(stderr, " %.1f", t * 1000);
    }
    std::fprintf(stderr, " ms\n");
    BenchTable::Row(std::string(measurement) + ", median of " + std::to_string(starts),
                    BenchTable::Fixed(median * 1000, 1) + " ms", "≤ 300 ms",
                    BenchTable::AtMost(median * 1000, kTarget * 1000, " ms"));
    return 0;
}
