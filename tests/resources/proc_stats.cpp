/*
 * Reads a process's CPU time, memory and context switches from the text files under /proc. Two
 * helpers do the parsing, one for the single line of a stat file and one for the labelled lines of
 * a status file, and both report a file that cannot be read through their result instead of
 * throwing. ThreadsOf takes a snapshot of the switch counters, WakeUps subtracts two snapshots,
 * and WaitQuiet repeats that pair until the difference has stayed at zero long enough.
 */
#include "proc_stats.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace kv5::test {
namespace {

// Gives an empty string when the file cannot be opened, as when the process has just ended.
std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The fields of /proc/PID/stat after the command name, which may hold blanks; field 3 of
// the file is the first of them.
std::vector<std::string> StatFields(const std::string& path) {
    const std::string line = ReadLine(path);
    // The search runs from the end because the name may itself hold a bracket: in "7 (a) b) S 1"
    // the fields start at S.
    const std::size_t close = line.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) {
        return fields;
    }
    std::istringstream in(line.substr(close + 1));
    for (std::string f; in >> f;) {
        fields.push_back(f);
    }
    return fields;
}

// Gives -1 when the file or the field is absent. The colon makes the whole label match, not just
// its beginning, and stol skips the blanks before the number and stops at a unit such as kB.
long StatusField(const std::string& path, const std::string& field) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

}  // namespace

double ProcStats::CpuMs(pid_t pid) {
    const std::vector<std::string> f = StatFields("/proc/" + std::to_string(pid) + "/stat");
    // An index here is the file's field number less 3, so fields 14 and 15 stand at 11 and 12 and
    // at least 13 entries are needed.
    if (f.size() < 13) {
        return -1;
    }
    // utime and stime are the file's fields 14 and 15.
    const double ticks = std::stod(f[11]) + std::stod(f[12]);
    // At 100 ticks a second, 250 ticks come to 2500 ms.
    return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

ProcStats::Threads ProcStats::ThreadsOf(pid_t pid) {
    Threads threads;
    std::error_code ec;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    // With the error code, a folder that cannot be opened gives an empty map, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string task = entry.path().string();
        Thread t;
        t.name = ReadLine(task + "/comm");
        const long voluntary = StatusField(task + "/status", "voluntary_ctxt_switches");
        const long involuntary = StatusField(task + "/status", "nonvoluntary_ctxt_switches");
        if (voluntary < 0 || involuntary < 0) {
            continue;  // ended while being read
        }
        t.switches = {static_cast<std::uint64_t>(voluntary),
                      static_cast<std::uint64_t>(involuntary)};
        threads[std::stoi(entry.path().filename().string())] = t;
    }
    return threads;
}

long ProcStats::StatusKb(pid_t pid, const std::string& field) {
    return StatusField("/proc/" + std::to_string(pid) + "/status", field);
}

pid_t ProcStats::ChildNamed(const std::string& comm) {
    const std::string self = std::to_string(::getpid());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Processes are the entries of /proc whose names are all digits; the rest would also break
        // the stoi below.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::vector<std::string> f = StatFields(entry.path().string() + "/stat");
        // The parent's id is the file's field 4.
        if (f.size() > 1 && f[1] == self && ReadLine(entry.path().string() + "/comm") == comm) {
            return std::stoi(name);
        }
    }
    return -1;
}

bool ProcStats::WaitQuiet(pid_t pid, std::chrono::milliseconds span,
                          std::chrono::milliseconds bound) {
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kSample{10};
    const Clock::time_point deadline = Clock::now() + bound;
    Threads last = ThreadsOf(pid);
    Clock::time_point quietSince = Clock::now();
    while (Clock::now() - quietSince < span) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kSample);
        Threads now = ThreadsOf(pid);
        // WakeUps leaves out threads that ended, so the change in size is what catches one that
        // did.
        if (WakeUps(last, now) != 0 || now.size() != last.size()) {
            // Any activity starts the span afresh: with a span of 250 ms, a switch seen at 200 ms
            // puts success off to about 450 ms.
            quietSince = Clock::now();
        }
        last = std::move(now);
    }
    return true;
}

std::uint64_t ProcStats::WakeUps(const Threads& before, const Threads& after,
                                 std::map<std::string, std::uint64_t>* byName) {
    std::uint64_t total = 0;
    for (const auto& [tid, now] : after) {
        const auto was = before.find(tid);
        // A thread that went from 5 + 2 switches to 6 + 2 adds 1; one that is new with 3 switches
        // adds 3.
        const std::uint64_t from = was != before.end() ? was->second.switches.Sum() : 0;
        const std::uint64_t delta = now.switches.Sum() - from;
        total += delta;
        // Threads sharing a name add up under one entry, and the caller's map is not cleared
        // first.
        if (byName != nullptr) {
            (*byName)[now.name] += delta;
        }
    }
    return total;
}

}  // namespace kv5::test
