#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_folder.h"

namespace kv5::test {

// korvel-sim run for one test, with its line, log and control socket in a folder: its own,
// or one the test gives so that files prepared before the start, or a state file kept
// across a restart, are found there. What it writes on standard output and error goes to
// the files "stdout" and "stderr" in that folder. Stopped and reaped on destruction, and
// ends by itself when the test's process ends without it.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> extraArgs = {});
    // The folder must outlive the simulator.
    SimProcess(const TempFolder& folder, std::vector<std::string> extraArgs);
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    std::string LinkPath() const { return dir_ + "/tty"; }
    std::string LogPath() const { return dir_ + "/sim.log"; }
    std::string ControlPath() const { return dir_ + "/control"; }
    const std::string& Dir() const { return dir_; }
    // What it has written on standard error, and in its log of every frame, so far.
    std::string Errors() const { return ReadFile("stderr"); }
    std::string Log() const { return ReadFile("sim.log"); }
    // What the device heard, in order: the messages of its log's RX lines, and with
    // `withProbes` each probe byte as "PROBE" where it came.
    std::vector<std::string> Heard(bool withProbes = false) const;
    // Only what starts with the prefix.
    std::vector<std::string> HeardStartingWith(const std::string& prefix) const;

    // The simulator links its line last, so a live link means it is ready; false when the
    // bound passed or it ended first.
    bool WaitReady(std::chrono::milliseconds bound = std::chrono::seconds(10));
    bool Running() { return process_.Running(); }
    void Signal(int number) const { process_.Signal(number); }
    std::optional<int> WaitExit(std::chrono::milliseconds bound = kPatience) {
        return process_.WaitExit(bound);
    }

private:
    SimProcess(std::unique_ptr<TempFolder> own, const std::string& dir,
               std::vector<std::string> extraArgs);
    static std::vector<std::string> Arguments(const std::string& dir,
                                              std::vector<std::string> extraArgs);
    std::string ReadFile(const std::string& name) const;

    std::unique_ptr<TempFolder> own_;
    std::string dir_;
    ChildProcess process_;
};

}  // namespace kv5::test
