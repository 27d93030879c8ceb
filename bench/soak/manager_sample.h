#pragma once

#include <sys/types.h>

#include <string>

namespace kv5::bench {

// The manager's memory and open files at one moment of the soak run.
struct ManagerSample {
    std::string label;
    double minutes = 0;  // since the load began
    long rssKb = -1;     // VmRSS
    long fds = -1;       // entries of /proc/PID/fd

    // -1 in a figure that could not be read (the process is gone).
    static ManagerSample Take(pid_t pid, const std::string& label, double minutes);
};

}  // namespace kv5::bench
