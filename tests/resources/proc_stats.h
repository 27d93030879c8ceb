#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace kv5::test {

// What /proc tells of another process: its CPU time, its threads' context switches (each
// voluntary one a sleep the thread woke from), its memory.
class ProcStats {
public:
    struct Switches {
        std::uint64_t voluntary = 0;
        std::uint64_t involuntary = 0;
        std::uint64_t Sum() const { return voluntary + involuntary; }
    };
    // Keyed by thread id; the name beside it.
    struct Thread {
        std::string name;
        Switches switches;
    };
    using Threads = std::map<int, Thread>;

    // utime + stime, in milliseconds.
    static double CpuMs(pid_t pid);
    static Threads ThreadsOf(pid_t pid);
    // Kilobytes, from /proc/PID/status: "VmRSS", "VmHWM".
    static long StatusKb(pid_t pid, const std::string& field);
    // The first child of this process with that command name; -1 when there is none.
    static pid_t ChildNamed(const std::string& comm);

    // How many more switches the threads made from `before` to `after`, in total and by
    // thread name (threads born meanwhile count from zero; threads ended are left out).
    // Waits until no thread of the process has switched for `span`, so that a window
    // measured afterwards begins after the tail of the last call (a strand going back to
    // sleep, a socket's last write) rather than inside it. False when the bound passed first:
    // something keeps waking it.
    static bool WaitQuiet(pid_t pid, std::chrono::milliseconds span,
                          std::chrono::milliseconds bound);

    static std::uint64_t WakeUps(const Threads& before, const Threads& after,
                                 std::map<std::string, std::uint64_t>* byName = nullptr);
};

}  // namespace kv5::test
