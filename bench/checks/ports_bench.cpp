// N korvel-sims, held to the line's speed, driven at once through one KV5ManagerPlus, each
// by a client of its own (its own libkv5client connection on its own thread): the checks a
// second all ports print together, against N times what one port prints alone. The
// manager runs a strand a port, so N ports should come close to N times one.
//
//   kv5_bench_ports [--smoke]

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_table.h"
#include "check_steps.h"
#include "kv5/client/korvel5.h"
#include "manager_home.h"
#include "paced_sim.h"

namespace {

using kv5::bench::BenchTable;
using kv5::bench::CheckSteps;
using kv5::bench::PacedSim;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr double kShare = 0.9;  // of N times one port's throughput

struct Plan {
    std::vector<int> ports;
    int lines;
    int checks;  // a client, after one that warms up
};

// One client's life: Init on its port, a warm-up check, the timed checks once every client
// is ready, Done. False when anything failed.
bool Drive(int port, const Plan& plan, std::barrier<>& ready, Clock::time_point& finished) {
    bool ok = false;
    bool waited = false;
    try {
        kv5::client::Connection connection("", kv5::client::ConnectOptions{});
        kv5::client::Korvel5 till(connection);
        ok = till.Init(port, CheckSteps::kCashier, CheckSteps::kPassword, 0, "kv5_bench_ports")
                 .Ok() &&
             CheckSteps::Print(till, plan.lines);
        ready.arrive_and_wait();
        waited = true;
        for (int i = 0; ok && i < plan.checks; ++i) {
            ok = CheckSteps::Print(till, plan.lines);
        }
        finished = Clock::now();
        // The checks are timed; a refused Done changes none of it.
        (void)till.Done();
    } catch (const kv5::client::Error& e) {
        std::fprintf(stderr, "kv5_bench_ports: port %d: %s\n", port, e.what());
        ok = false;
    }
    if (!waited) {
        ready.arrive_and_drop();
    }
    return ok;
}

// Checks a second over all `n` ports; 0 when a client failed.
double Throughput(int n, const Plan& plan) {
    std::barrier<> ready(n + 1);
    std::vector<Clock::time_point> finished(n);
    std::vector<char> ok(n, 0);
    std::vector<std::jthread> clients;
    for (int i = 0; i < n; ++i) {
        clients.emplace_back([&, i] { ok[i] = Drive(i + 1, plan, ready, finished[i]); });
    }
    ready.arrive_and_wait();
    const Clock::time_point start = Clock::now();
    clients.clear();  // joins them
    if (std::count(ok.begin(), ok.end(), 0) != 0) {
        return 0;
    }
    const Clock::time_point end = *std::max_element(finished.begin(), finished.end());
    return n * plan.checks / Seconds(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = BenchTable::Smoke(argc, argv);
    const Plan plan = smoke ? Plan{{1, 2}, 1, 1} : Plan{{1, 2, 4, 8}, 20, 9};
    const int most = plan.ports.back();
    std::vector<std::unique_ptr<PacedSim>> sims;
    std::vector<std::string> links;
    for (int i = 0; i < most; ++i) {
        sims.push_back(std::make_unique<PacedSim>());
    }
    for (const auto& sim : sims) {
        if (!sim->Start()) {
            std::fprintf(stderr, "kv5_bench_ports: korvel-sim did not start\n");
            return 1;
        }
        links.push_back(sim->LinkPath());
    }
    kv5::bench::ManagerHome home;
    home.Configure(links);
    const auto manager = home.Start();
    if (!manager) {
        return 1;
    }
    const std::string check = std::to_string(plan.lines) + "-line checks";
    double one = 0;
    int status = 0;
    for (int n : plan.ports) {
        const double throughput = Throughput(n, plan);
        const std::string measurement = std::to_string(n) + (n == 1 ? " port" : " ports at once") +
                                        ", " + check + ": throughput ÷ (N × one port's)";
        if (throughput <= 0) {
            BenchTable::Row(measurement, "failed", "—", "missed (a check failed)");
            status = 1;
            continue;
        }
        if (n == 1) {
            one = throughput;
        }
        const double ratio = one > 0 ? throughput / (n * one) : 0;
        std::fprintf(stderr, "kv5_bench_ports: %d ports: %.3f checks/s\n", n, throughput);
        BenchTable::Row(
            measurement,
            BenchTable::Fixed(ratio, 3) + " (" + BenchTable::Fixed(throughput, 2) + " checks/s)",
            "≥ " + BenchTable::Fixed(kShare, 2), BenchTable::AtLeast(ratio, kShare, ""));
    }
    return status;
}
