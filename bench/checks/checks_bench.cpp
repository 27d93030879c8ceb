// Checks of 20 lines and of one line on a korvel-sim held to the line's speed, printed by
// an engine in this process, through KV5ManagerPlus with libkv5client, and by a kv5ctl
// process per check talking to the manager. Each median is set against the time its own
// bytes take on the line, and against that plus the waits the engine keeps on purpose.
//
//   kv5_bench_checks [--smoke]

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_table.h"
#include "check_steps.h"
#include "child_process.h"
#include "code_page.h"
#include "engine_settings.h"
#include "headless_ui.h"
#include "kv5/client/korvel5.h"
#include "kv5_core.h"
#include "manager_home.h"
#include "paced_sim.h"

namespace {

using kv5::bench::BenchTable;
using kv5::bench::CheckSteps;
using kv5::bench::LineCounts;
using kv5::bench::PacedSim;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

struct Plan {
    int warmUp;
    int runs;
};

// One check's time and what went over the line meanwhile.
struct Sample {
    double seconds = 0;
    LineCounts line;
};

struct Figures {
    double median = 0;
    double wire = 0;   // of the median run's bytes; 0 when the simulator does not count
    double waits = 0;  // the engine's own waits over the median run
    std::uint64_t bytes = 0;
};

// The waits the engine keeps whatever the device does: the pending-error check before
// every frame and the extra ones the check's commands run, the gap after every probe
// byte, and the pause after closing the port for each Done that closed it.
double SpecifiedWaits(const LineCounts& line, int lines, int portCloses) {
    const kv5::EngineTimings t;
    const double pending = static_cast<double>(line.framesReceived) +
                           (lines > 0 ? CheckSteps::ExtraPendingChecks(lines) : 0);
    return (pending * t.pendingErrors + static_cast<double>(line.probes) * t.probeByteGap +
            portCloses * t.portClosePause) /
           1000.0;
}

// Runs the check `plan.runs` times after the warm-up, `settle` before each run outside its
// time; nothing when one failed.
std::optional<std::vector<Sample>> Measure(PacedSim& sim, const Plan& plan,
                                           const std::function<bool()>& check,
                                           const std::function<void()>& settle = {}) {
    for (int i = 0; i < plan.warmUp; ++i) {
        if (!check()) {
            return std::nullopt;
        }
    }
    std::vector<Sample> samples;
    for (int i = 0; i < plan.runs; ++i) {
        if (settle) {
            settle();
        }
        const std::optional<LineCounts> before = sim.Counts();
        const Clock::time_point start = Clock::now();
        if (!check()) {
            return std::nullopt;
        }
        Sample sample{Seconds(Clock::now() - start).count(), {}};
        const std::optional<LineCounts> after = sim.Counts();
        if (!before || !after) {
            return std::nullopt;
        }
        sample.line.framesReceived = after->framesReceived - before->framesReceived;
        sample.line.probes = after->probes - before->probes;
        if (before->bytes && after->bytes) {
            sample.line.bytes = *after->bytes - *before->bytes;
        }
        samples.push_back(sample);
    }
    return samples;
}

Figures Summarise(const std::vector<Sample>& samples, int lines, int portCloses) {
    std::vector<double> times;
    for (const Sample& s : samples) {
        times.push_back(s.seconds);
    }
    Figures f;
    f.median = BenchTable::Median(times);
    // The run nearest the median stands for the line's figures: every run sends the same.
    const Sample* typical = &samples.front();
    for (const Sample& s : samples) {
        if (std::abs(s.seconds - f.median) < std::abs(typical->seconds - f.median)) {
            typical = &s;
        }
    }
    f.bytes = typical->line.bytes.value_or(0);
    f.wire = PacedSim::WireSeconds(f.bytes);
    f.waits = SpecifiedWaits(typical->line, lines, portCloses);
    return f;
}

std::string Ms(double seconds) {
    return BenchTable::Fixed(seconds * 1000, 1) + " ms";
}

void Report(const std::string& measurement, const Figures& f) {
    std::string result = Ms(f.median);
    if (f.bytes > 0) {
        result += "; ÷ wire " + Ms(f.wire) + " (" + std::to_string(f.bytes) +
                  " B) = " + BenchTable::Fixed(f.median / f.wire, 2) + "; ÷ wire + waits " +
                  Ms(f.wire + f.waits) + " = " +
                  BenchTable::Fixed(f.median / (f.wire + f.waits), 2);
    } else {
        result += "; waits " + Ms(f.waits) + " (the simulator counts no bytes)";
    }
    BenchTable::Row(measurement, result);
}

class CheckBench {
public:
    explicit CheckBench(bool smoke)
        : plan_(smoke ? Plan{0, 1} : Plan{2, 11}), processPlan_(smoke ? Plan{0, 1} : Plan{1, 9}) {}

    int Run() {
        if (!localSim_.Start() || !managerSim_.Start()) {
            std::fprintf(stderr, "kv5_bench_checks: korvel-sim did not start\n");
            return 1;
        }
        if (!PacedSim::Paces()) {
            std::fprintf(stderr,
                         "kv5_bench_checks: this korvel-sim cannot pace its line; "
                         "the checks run as fast as the pty goes\n");
        }
        home_.Configure({managerSim_.LinkPath()});
        manager_ = home_.Start();
        if (!manager_) {
            return 1;
        }
        for (int lines : {20, 1}) {
            std::ofstream(home_.Path("check" + std::to_string(lines) + ".txt"))
                << CheckSteps::Script(lines);
        }
        bool ok = true;
        for (int lines : {20, 1}) {
            ok = InProcess(lines) && ok;
            ok = ThroughClient(lines) && ok;
            ok = ThroughKv5ctl(lines, false) && ok;
            ok = ThroughKv5ctl(lines, true) && ok;
            if (inProcess_ > 0 && throughClient_ > 0) {
                const double ratio = throughClient_ / inProcess_;
                BenchTable::Row(Name(lines) + ", (b) ÷ (a): what the manager adds",
                                BenchTable::Fixed(ratio, 3), "≤ 1.05",
                                BenchTable::AtMost(ratio, 1.05, ""));
            }
        }
        return ok ? 0 : 1;
    }

private:
    static std::string Name(int lines) {
        return lines == 1 ? "1-line check" : std::to_string(lines) + "-line check";
    }

    bool InProcess(int lines) {
        kv5::HeadlessUi ui;
        kv5::CKV5Core engine(kv5::EngineSettings{}, 1, &ui);
        if (engine.Init(localSim_.LinkPath(), kv5::CodePage::Utf8ToWin1251(CheckSteps::kCashier),
                        CheckSteps::kPassword) <= 0) {
            std::fprintf(stderr, "kv5_bench_checks: the engine could not log in\n");
            return false;
        }
        const auto samples =
            Measure(localSim_, plan_, [&] { return CheckSteps::Print(engine, lines); });
        engine.Done();
        inProcess_ = Done(Name(lines) + ", (a) engine in-process", samples, lines, 0);
        return inProcess_ > 0;
    }

    bool ThroughClient(int lines) {
        try {
            kv5::client::Connection connection("", kv5::client::ConnectOptions{});
            kv5::client::Korvel5 till(connection);
            if (!till.Init(1, CheckSteps::kCashier, CheckSteps::kPassword, 0, "kv5_bench_checks")
                     .Ok()) {
                std::fprintf(stderr, "kv5_bench_checks: the manager could not log in\n");
                return false;
            }
            const auto samples =
                Measure(managerSim_, plan_, [&] { return CheckSteps::Print(till, lines); });
            // The figures are taken; the manager detaches the object when it goes anyway.
            (void)till.Done();
            throughClient_ =
                Done(Name(lines) + ", (b) libkv5client → KV5ManagerPlus", samples, lines, 0);
            return throughClient_ > 0;
        } catch (const kv5::client::Error& e) {
            std::fprintf(stderr, "kv5_bench_checks: %s\n", e.what());
            return false;
        }
    }

    // A kv5ctl process a check: its start, the connection, Init's probe and login, the
    // check, Done (the last client's, which closes the port) and its end. The device needs
    // the close pause between one close and the next open: run back to back, each process
    // waits what is left of it in its Init; started once the device is ready, none waits.
    bool ThroughKv5ctl(int lines, bool backToBack) {
        const std::string script = home_.Path("check" + std::to_string(lines) + ".txt");
        const auto samples = Measure(managerSim_, processPlan_, [&] {
            kv5::test::ChildProcess ctl(KV5CTL_PATH,
                                        {"--host", "localhost", "--port", "1", "--cashier",
                                         CheckSteps::kCashier, "--script", script});
            const auto result = ctl.Run("", std::chrono::seconds(60));
            const bool ok = result.finished && result.exitCode == 0 &&
                            result.out.find("E_") == std::string::npos;
            if (!ok) {
                std::fprintf(stderr, "kv5_bench_checks: kv5ctl failed (%d):\n%s%s\n",
                             result.exitCode, result.out.c_str(), result.err.c_str());
            }
            return ok;
        }, backToBack ? std::function<void()>() : [] {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(kv5::EngineTimings{}.portClosePause));
        });
        const std::string what = backToBack ? "run back to back, each waiting what is left of "
                                              "the port's close pause"
                                            : "started with the device ready";
        return Done(Name(lines) + ", (c) a kv5ctl --host process (start, connection, Init, " +
                        "check, Done, end; " + what + ")",
                    samples, lines, backToBack ? 1 : 0) > 0;
    }

    // The median, 0 when a check failed.
    double Done(const std::string& measurement, const std::optional<std::vector<Sample>>& samples,
                int lines, int portCloses) {
        if (!samples || samples->empty()) {
            BenchTable::Row(measurement, "failed", "—", "missed (a check failed)");
            return 0;
        }
        const Figures f = Summarise(*samples, lines, portCloses);
        std::fprintf(stderr, "%s: %zu runs, median %.1f ms, %llu bytes, waits %.1f ms\n",
                     measurement.c_str(), samples->size(), f.median * 1000,
                     static_cast<unsigned long long>(f.bytes), f.waits * 1000);
        Report(measurement, f);
        return f.median;
    }

    Plan plan_;
    Plan processPlan_;
    PacedSim localSim_;
    PacedSim managerSim_;
    kv5::bench::ManagerHome home_;
    std::unique_ptr<kv5::test::ChildProcess> manager_;
    double inProcess_ = 0;
    double throughClient_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = BenchTable::Smoke(argc, argv);
    return CheckBench(smoke).Run();
}
