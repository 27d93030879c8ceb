#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kv5::bench {

// Watches another process while something is done to it: its resident memory and its
// open descriptors sampled on an interval, its peak memory from the kernel's high-water
// mark (reset when the watch begins, where the kernel allows), and its CPU time.
class ManagerWatch {
public:
    struct Figures {
        long peakRssKb = -1;  // the higher of the samples and the kernel's high-water mark
        long peakFds = -1;
        double cpuMs = 0;
        double wallMs = 0;
        // CPU time over wall time: 100 is one core busy all the time.
        double CpuPercent() const { return wallMs > 0 ? 100.0 * cpuMs / wallMs : 0; }
    };

    ManagerWatch(pid_t pid, std::chrono::milliseconds interval);
    ~ManagerWatch();
    ManagerWatch(const ManagerWatch&) = delete;
    ManagerWatch& operator=(const ManagerWatch&) = delete;

    // Ends the sampling; what was seen from the start until now.
    Figures Stop();

    static long RssKb(pid_t pid);
    static long OpenFds(pid_t pid);

private:
    void Sample();
    void Loop();

    const pid_t pid_;
    const std::chrono::milliseconds interval_;
    const std::chrono::steady_clock::time_point start_;
    const double cpuAtStart_;
    std::atomic<bool> stop_{false};
    std::atomic<long> peakRssKb_{-1};
    std::atomic<long> peakFds_{-1};
    std::thread thread_;
};

}  // namespace kv5::bench
