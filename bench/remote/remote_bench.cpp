// A 20-line check from a till on another machine, 20 ms away: member by member it pays a
// round trip for every call, as one JSON-RPC batch one for the whole check. Measured against
// KV5ManagerPlus on a korvel-sim held to the line's speed, several ways with the same client:
// (a) straight to the manager, member by member; (b) through a relay that holds every chunk
// back 10 ms each way, member by member; (c) through the relay, the check as one batch;
// (d) straight to the manager as one batch, which tells the line's cost from the batch's.
// Logging in is outside the time; the runs of the ways take turns.
//
//   kv5_bench_remote [--smoke]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "bench_table.h"
#include "child_process.h"
#include "delay_relay.h"
#include "event_loop.h"
#include "manager_home.h"
#include "paced_sim.h"
#include "remote_till.h"
#include "wait_until.h"

namespace {

using kv5::bench::BenchTable;
using kv5::bench::RemoteTill;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int kLines = 20;
constexpr std::chrono::milliseconds kOneWay{10};
constexpr double kBatchTarget = 1.15;
constexpr const char* kCheck = "20-line check";

// What the manager publishes for its local clients: its port and token.
struct Published {
    std::uint16_t port = 0;
    std::string token;
};

std::string FirstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Both files, once the manager has written them.
std::optional<Published> ReadPublished(const std::string& runFolder) {
    const std::string folder = runFolder + "/KV5Manager/";
    Published published;
    const bool read = kv5::test::WaitUntil([&] {
        const std::string url = FirstLineOf(folder + "endpoint");
        published.token = FirstLineOf(folder + "token");
        std::smatch match;
        if (published.token.empty() || !std::regex_search(url, match, std::regex(":(\\d+)/?$"))) {
            return false;
        }
        published.port = static_cast<std::uint16_t>(std::stoi(match[1]));
        return true;
    });
    return read ? std::optional<Published>(published) : std::nullopt;
}

// The ways a check is sent, in the order of their rows; ways_ holds them in this order.
struct WayPlan {
    const char* name;
    bool throughRelay;
    bool batch;
};
constexpr WayPlan kWays[] = {
    {"(a) local client, member by member", false, false},
    {"(b) 20 ms round trip, member by member", true, false},
    {"(c) 20 ms round trip, one JSON-RPC batch", true, true},
    // What the batch itself saves on a local line: the calls' own round trips.
    {"(d) local client, one JSON-RPC batch", false, true},
};
enum WayIndex : std::size_t { kLocal, kRelayed, kRelayedBatch, kLocalBatch };

// One way's till and its times.
struct Way {
    WayPlan plan;
    std::unique_ptr<RemoteTill> till;
    std::vector<double> ms;

    bool Check() const {
        return plan.batch ? till->CheckAsBatch(kLines) : till->CheckByMembers(kLines);
    }
    double Median() const { return BenchTable::Median(ms); }
};

class RemoteBench {
public:
    explicit RemoteBench(bool smoke) : warmUp_(smoke ? 0 : 1), runs_(smoke ? 1 : 11) {}

    int Run() {
        if (!sim_.Start()) {
            std::fprintf(stderr, "kv5_bench_remote: korvel-sim did not start\n");
            return 1;
        }
        home_.Configure({sim_.LinkPath()});
        manager_ = home_.Start();
        const std::optional<Published> published =
            manager_ ? ReadPublished(home_.Path("run")) : std::nullopt;
        if (!published) {
            std::fprintf(stderr, "kv5_bench_remote: no manager's port and token\n");
            return 1;
        }
        kv5::bench::DelayRelay relay(published->port, kOneWay);
        if (relay.Port() == 0) {
            std::fprintf(stderr, "kv5_bench_remote: the relay could not listen\n");
            return 1;
        }
        const bool ok =
            OpenWays(published->port, relay.Port(), published->token) && Measure() && RoundTrips();
        for (Way& way : ways_) {
            way.till->Close();
        }
        if (!ok) {
            BenchTable::Row(std::string(kCheck) + " from a till 20 ms away", "failed", "—",
                            "missed (a check failed)");
            return 1;
        }
        Report();
        return 0;
    }

private:
    bool OpenWays(std::uint16_t managerPort, std::uint16_t relayPort, const std::string& token) {
        for (const WayPlan& plan : kWays) {
            const std::string name = std::string("kv5_bench_remote ") + plan.name;
            ways_.push_back(
                {plan, std::make_unique<RemoteTill>(name.substr(0, name.find(')') + 1)), {}});
            if (!ways_.back().till->Open(plan.throughRelay ? relayPort : managerPort, token, 1)) {
                return false;
            }
        }
        return true;
    }

    // The ways take turns run by run, so that whatever else the machine does falls on all.
    bool Measure() {
        for (int run = 0; run < warmUp_ + runs_; ++run) {
            for (Way& way : ways_) {
                const Clock::time_point start = Clock::now();
                if (!way.Check()) {
                    std::fprintf(stderr, "kv5_bench_remote: %s: the check failed\n", way.plan.name);
                    return false;
                }
                if (run >= warmUp_) {
                    way.ms.push_back(Milliseconds(Clock::now() - start).count());
                }
            }
        }
        return true;
    }

    // A call's round trip alone, with one that never reaches the device: what each call
    // of a check pays on top of the device's time, locally and across the relay.
    bool RoundTrips() {
        for (int i = 0; i < runs_; ++i) {
            for (const WayIndex way : {kLocal, kRelayed}) {
                const Clock::time_point start = Clock::now();
                if (!ways_[way].till->PortNumber()) {
                    return false;
                }
                trips_[way].push_back(Milliseconds(Clock::now() - start).count());
            }
        }
        return true;
    }

    void Report() {
        for (const Way& way : ways_) {
            const auto [low, high] = std::minmax_element(way.ms.begin(), way.ms.end());
            std::fprintf(stderr, "%s: %zu runs, median %.1f ms, %.1f … %.1f ms\n", way.plan.name,
                         way.ms.size(), way.Median(), *low, *high);
            BenchTable::Row(std::string(kCheck) + ", " + way.plan.name,
                            BenchTable::Fixed(way.Median(), 1) + " ms");
        }
        BenchTable::Row("GetPortNumber round trip with this client, local",
                        BenchTable::Fixed(BenchTable::Median(trips_[kLocal]), 2) + " ms");
        BenchTable::Row("GetPortNumber round trip with this client, through the relay",
                        BenchTable::Fixed(BenchTable::Median(trips_[kRelayed]), 2) + " ms");
        const double local = ways_[kLocal].Median();
        const double batch = ways_[kRelayedBatch].Median() / local;
        const double members = ways_[kRelayed].Median() / local;
        BenchTable::Row(std::string(kCheck) + ", (c) ÷ (a): one batch 20 ms away against local",
                        BenchTable::Fixed(batch, 3), "≤ " + BenchTable::Fixed(kBatchTarget, 2),
                        BenchTable::AtMost(batch, kBatchTarget, ""));
        BenchTable::Row(std::string(kCheck) + ", (b) ÷ (a): member by member 20 ms away",
                        BenchTable::Fixed(members, 3));
        BenchTable::Row(
            std::string(kCheck) + ", (c) − (d): what the 20 ms line adds to a batch",
            BenchTable::Fixed(ways_[kRelayedBatch].Median() - ways_[kLocalBatch].Median(), 1) +
                " ms");
    }

    int warmUp_;
    int runs_;
    kv5::bench::PacedSim sim_;
    kv5::bench::ManagerHome home_;
    std::unique_ptr<kv5::test::ChildProcess> manager_;
    std::vector<Way> ways_;
    std::map<WayIndex, std::vector<double>> trips_;
};

}  // namespace

int main(int argc, char** argv) {
    // Before the first socket: Qt's network classes look for the application when made.
    kv5::test::TestApp();
    return RemoteBench(BenchTable::Smoke(argc, argv)).Run();
}
