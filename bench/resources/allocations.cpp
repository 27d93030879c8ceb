// Heap allocations where they cost the most. On the receive thread: per frame a device
// sends, an engine in this process on a korvel-sim answering GetPrinterTime call after
// call, with the protocol log on and off (goal: none). On the transport: per GetPortNumber
// call from libkv5client to the manager's server in this process, on a thread of its own
// as in the manager: the whole process, and each side.
//
//   kv5_bench_allocations [--smoke]

#include <QCoreApplication>

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <map>
#include <sstream>
#include <string>

#include "auth_token.h"
#include "bench_table.h"
#include "code_page.h"
#include "engine_settings.h"
#include "headless_ui.h"
#include "kv5/client/connection.h"
#include "kv5/client/korvel5.h"
#include "kv5_core.h"
#include "server_thread.h"
#include "sim_process.h"
#include "temp_folder.h"
#include "thread_alloc_counter.h"

namespace {

using kv5::bench::BenchTable;

using kv5::test::ThreadAllocCounter;

constexpr int kFrameCalls = 2000;
constexpr int kSmokeFrameCalls = 20;
constexpr int kTransportCalls = 5000;
constexpr int kSmokeTransportCalls = 20;
// Used as it stands before the frame measurement and ten times over, 200 calls, before the
// transport one.
constexpr int kWarmUp = 20;
// Only looked up here, not set, so it has to match the name that the engine's receive thread
// carries. The server thread's name below is handed to ServerThread instead.
constexpr const char* kReceiveThread = "kv5-receive";
constexpr const char* kServerThread = "kv5-server";

// Counts the frames from the simulator's side, as log lines containing " TX ". The whole log is
// read anew each time, so the result is a running total and callers subtract two of them.
std::size_t FramesSent(const kv5::test::SimProcess& sim) {
    std::istringstream log(sim.Log());
    std::size_t frames = 0;
    for (std::string line; std::getline(log, line);) {
        frames += line.find(" TX ") != std::string::npos ? 1 : 0;
    }
    return frames;
}

// Allocations per frame on the receive thread; negative when the engine failed.
double PerFrame(bool logOn, int calls) {
    // Declaration order matters: locals are destroyed in reverse, so the engine goes before the ui
    // it points to, the simulator it talks to and the folder given for its log.
    kv5::test::TempFolder folder("kv5-bench-alloc");
    kv5::test::SimProcess sim;
    if (!sim.WaitReady()) {
        return -1;
    }
    kv5::EngineSettings settings;
    settings.saveToLog = logOn;
    settings.logDirectory = folder.PathOf("log");
    kv5::HeadlessUi ui;
    kv5::CKV5Core engine(settings, 1, &ui);
    if (engine.Init(sim.LinkPath(), kv5::CodePage::Utf8ToWin1251("Іванова"), "0000000000") <= 0) {
        std::fprintf(stderr, "the engine could not log in\n");
        return -1;
    }
    // Allocations made once, on first use, land in these calls and stay out of the count; their
    // results are not looked at.
    for (int i = 0; i < kWarmUp; ++i) {
        engine.GetPrinterTime();
    }
    // Both baselines are taken after login and warm-up, so neither the frames nor the allocations
    // of those are in the differences below.
    const std::size_t framesBefore = FramesSent(sim);
    const std::uint64_t before = ThreadAllocCounter::OfThreadsNamed(kReceiveThread);
    for (int i = 0; i < calls; ++i) {
        if (engine.GetPrinterTime().empty()) {
            std::fprintf(stderr, "GetPrinterTime failed\n");
            return -1;
        }
    }
    // Both end values are read before Done, which keeps whatever closing the engine costs out of
    // the ratio.
    const std::uint64_t allocations = ThreadAllocCounter::OfThreadsNamed(kReceiveThread) - before;
    const std::size_t frames = FramesSent(sim) - framesBefore;
    engine.Done();
    std::fprintf(stderr, "receive thread, log %s: %llu allocations over %zu frames (%d calls)\n",
                 logOn ? "on" : "off", static_cast<unsigned long long>(allocations), frames, calls);
    // With no frames there is nothing to divide by, and -1 reports the run as failed. Otherwise 5
    // allocations over 2000 frames give 0.0025.
    return frames == 0 ? -1 : static_cast<double>(allocations) / static_cast<double>(frames);
}

using ByName = std::map<std::string, std::uint64_t>;

// Keys join thread id and name, such as "4711 kv5-server", so that two threads sharing a name keep
// separate counts and each can be compared with its own earlier value.
ByName Snapshot() {
    ByName counts;
    for (const ThreadAllocCounter::Thread& t : ThreadAllocCounter::Threads()) {
        counts[std::to_string(t.tid) + " " + t.name] = t.allocations;
    }
    return counts;
}

// Allocations per call by thread name, and "" for the whole process.
std::map<std::string, double> PerCall(int calls) {
    const std::string token = kv5::AuthToken::Generate();
    // The server outlives the connection, and the connection the object, because they are
    // destroyed in reverse order. The client is given this server's port and token and told not to
    // start a manager.
    kv5::bench::ServerThread server(token, kServerThread);
    kv5::client::ConnectOptions options;
    options.token = token;
    options.startManager = false;
    kv5::client::Connection connection("ws://127.0.0.1:" + std::to_string(server.Port()) + "/",
                                       options);
    kv5::client::Korvel5 object(connection);
    // Only the allocations are counted, not what the calls answer.
    for (int i = 0; i < kWarmUp * 10; ++i) {
        (void)object.GetPortNumber();
    }
    // Building the map allocates too, so it is done before the process total is read; after the
    // loop the order is turned round, and neither snapshot adds to the total.
    const ByName before = Snapshot();
    const std::uint64_t totalBefore = ThreadAllocCounter::Total();
    for (int i = 0; i < calls; ++i) {
        (void)object.GetPortNumber();
    }
    const std::uint64_t total = ThreadAllocCounter::Total() - totalBefore;
    const ByName after = Snapshot();
    std::map<std::string, double> perCall{{"", static_cast<double>(total) / calls}};
    for (const auto& [key, count] : after) {
        const auto was = before.find(key);
        // A thread that first appears after the earlier snapshot has no old value and is counted
        // from zero.
        const std::uint64_t delta = count - (was != before.end() ? was->second : 0);
        if (delta != 0) {
            // The id holds no space, so cutting at the first one leaves the name whole, even if
            // the name has spaces itself.
            const std::string name = key.substr(key.find(' ') + 1);
            // Threads with the same name are added up into one row, while the line on standard
            // error keeps them apart by id. For example, 10000 and 5000 allocations over 5000
            // calls make 2 + 1 = 3 per call.
            perCall[name] += static_cast<double>(delta) / calls;
            std::fprintf(stderr, "transport, thread %s: %llu allocations over %d calls\n",
                         key.c_str(), static_cast<unsigned long long>(delta), calls);
        }
    }
    return perCall;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kv5::bench;
    QCoreApplication app(argc, argv);
    ::pthread_setname_np(::pthread_self(), "kv5-client");
    const bool smoke = BenchTable::Smoke(argc, argv);
    // Leaves with 0 and without rows, so a build that cannot count does not pass for a failed
    // benchmark.
    if (!ThreadAllocCounter::Active()) {
        std::fprintf(stderr, "kv5_bench_allocations: built with a sanitizer; nothing is counted\n");
        return 0;
    }
    try {
        const int frameCalls = smoke ? kSmokeFrameCalls : kFrameCalls;
        const double logOff = PerFrame(false, frameCalls);
        const double logOn = PerFrame(true, frameCalls);
        const std::map<std::string, double> transport =
            PerCall(smoke ? kSmokeTransportCalls : kTransportCalls);
        // Checked only after the transport run, so a failed engine run still lets that one print
        // its thread counts on standard error, but no table rows follow.
        if (logOff < 0 || logOn < 0) {
            return 1;
        }
        // AtMost gets the unrounded ratio: a single allocation over 4000 frames is 0.00025, too
        // small for the three decimals shown but still above the goal of 0.
        BenchTable::Row("allocations per received frame, receive thread, protocol log off",
                        BenchTable::Fixed(logOff, 3), "0", BenchTable::AtMost(logOff, 0, ""));
        BenchTable::Row("allocations per received frame, receive thread, protocol log on",
                        BenchTable::Fixed(logOn, 3), "0", BenchTable::AtMost(logOn, 0, ""));
        // The map is sorted by name and the empty key comes first, so the whole process is the
        // first of these rows.
        for (const auto& [name, perCall] : transport) {
            BenchTable::Row(
                "allocations per GetPortNumber call, in-process server and libkv5client: " +
                    (name.empty() ? std::string("whole process") : "thread " + name),
                BenchTable::Fixed(perCall, 1));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kv5_bench_allocations: %s\n", e.what());
        return 1;
    }
    return 0;
}
