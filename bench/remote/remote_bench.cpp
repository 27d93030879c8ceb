// A 20-line check from a till on another machine, 20 ms away: member by member it pays a
// round trip for every call, as one JSON-RPC batch one for the whole check. Measured against
// KV5ManagerPlus on a korvel-sim held to the line's speed, three ways with the same client:
// (a) straight to the manager, member by member; (b) through a relay that holds every chunk
// back 10 ms each way, member by member; (c) through the relay, the check as one batch.
// Logging in is outside the time; the runs of the three ways take turns.
//
//   kv5_bench_remote [--smoke]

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

std::optional<Published> ReadPublished(const std::string& runFolder) {
    const std::string folder = runFolder + "/KV5Manager/";
    const std::string url = FirstLineOf(folder + "endpoint");
    Published published{0, FirstLineOf(folder + "token")};
    std::smatch match;
    if (published.token.empty() || !std::regex_search(url, match, std::regex(":(\\d+)/?$"))) {
        return std::nullopt;
    }
    published.port = static_cast<std::uint16_t>(std::stoi(match[1]));
    return published;
}

// One way of sending the check: its till and how it sends it.
struct Way {
    std::string name;
    std::unique_ptr<RemoteTill> till;
    std::function<bool(RemoteTill&)> check;
    std::vector<double> ms;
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
        const bool ok = OpenWays(published->port, relay.Port(), published->token) && Measure() &&
                        RelayRoundTrip();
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
        const auto byMembers = [](RemoteTill& till) { return till.CheckByMembers(kLines); };
        const auto asBatch = [](RemoteTill& till) { return till.CheckAsBatch(kLines); };
        ways_.push_back(
            {"(a) local client, member by member", Till("kv5_bench_remote (a)"), byMembers, {}});
        ways_.push_back({"(b) 20 ms round trip, member by member",
                         Till("kv5_bench_remote (b)"),
                         byMembers,
                         {}});
        ways_.push_back({"(c) 20 ms round trip, one JSON-RPC batch",
                         Till("kv5_bench_remote (c)"),
                         asBatch,
                         {}});
        const std::uint16_t ports[] = {managerPort, relayPort, relayPort};
        for (std::size_t i = 0; i < ways_.size(); ++i) {
            if (!ways_[i].till->Open(ports[i], token, 1)) {
                return false;
            }
        }
        return true;
    }

    static std::unique_ptr<RemoteTill> Till(const std::string& name) {
        return std::make_unique<RemoteTill>(name);
    }

    // The ways take turns run by run, so that whatever else the machine does falls on all.
    bool Measure() {
        for (int run = 0; run < warmUp_ + runs_; ++run) {
            for (Way& way : ways_) {
                const Clock::time_point start = Clock::now();
                if (!way.check(*way.till)) {
                    std::fprintf(stderr, "kv5_bench_remote: %s: the check failed\n",
                                 way.name.c_str());
                    return false;
                }
                if (run >= warmUp_) {
                    way.ms.push_back(Milliseconds(Clock::now() - start).count());
                }
            }
        }
        return true;
    }

    // The round trip the relay makes, with a call that never reaches the device.
    bool RelayRoundTrip() {
        for (int i = 0; i < runs_; ++i) {
            const Clock::time_point start = Clock::now();
            if (!ways_[1].till->PortNumber()) {
                return false;
            }
            relayTrip_.push_back(Milliseconds(Clock::now() - start).count());
        }
        return true;
    }

    void Report() {
        for (const Way& way : ways_) {
            const auto [low, high] = std::minmax_element(way.ms.begin(), way.ms.end());
            std::fprintf(stderr, "%s: %zu runs, median %.1f ms, %.1f … %.1f ms\n", way.name.c_str(),
                         way.ms.size(), BenchTable::Median(way.ms), *low, *high);
            BenchTable::Row(std::string(kCheck) + ", " + way.name,
                            BenchTable::Fixed(BenchTable::Median(way.ms), 1) + " ms");
        }
        BenchTable::Row("GetPortNumber through the relay (its round trip)",
                        BenchTable::Fixed(BenchTable::Median(relayTrip_), 1) + " ms");
        const double local = BenchTable::Median(ways_[0].ms);
        const double batch = BenchTable::Median(ways_[2].ms) / local;
        const double members = BenchTable::Median(ways_[1].ms) / local;
        BenchTable::Row(std::string(kCheck) + ", (c) ÷ (a): one batch 20 ms away against local",
                        BenchTable::Fixed(batch, 3), "≤ " + BenchTable::Fixed(kBatchTarget, 2),
                        BenchTable::AtMost(batch, kBatchTarget, ""));
        BenchTable::Row(std::string(kCheck) + ", (b) ÷ (a): member by member 20 ms away",
                        BenchTable::Fixed(members, 3));
    }

    int warmUp_;
    int runs_;
    kv5::bench::PacedSim sim_;
    kv5::bench::ManagerHome home_;
    std::unique_ptr<kv5::test::ChildProcess> manager_;
    std::vector<Way> ways_;
    std::vector<double> relayTrip_;
};

}  // namespace

int main(int argc, char** argv) {
    // Before the first socket: Qt's network classes look for the application when made.
    kv5::test::TestApp();
    return RemoteBench(BenchTable::Smoke(argc, argv)).Run();
}
