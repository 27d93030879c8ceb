/*
 * Reads a process's memory from its /proc status and counts its open descriptors by walking its fd
 * directory.
 */
#include "manager_sample.h"

#include <filesystem>

#include "proc_stats.h"

namespace kv5::bench {

ManagerSample ManagerSample::Take(pid_t pid, const std::string& label, double minutes) {
    ManagerSample sample{label, minutes, test::ProcStats::StatusKb(pid, "VmRSS"), -1};
    std::error_code ec;
    // If opening fails, ec is set instead of an exception thrown, and fds stays -1.
    std::filesystem::directory_iterator fd("/proc/" + std::to_string(pid) + "/fd", ec);
    if (!ec) {
        sample.fds = std::distance(fd, std::filesystem::directory_iterator{});
    }
    return sample;
}

}  // namespace kv5::bench
