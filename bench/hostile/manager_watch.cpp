/*
 * Collects a process's peak memory, peak descriptor count and CPU time by polling it from a
 * background thread. The constructor takes the baselines and starts the thread; Stop joins it,
 * takes a last sample and returns the figures. The peaks are atomics that only rise.
 */
#include "manager_watch.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "proc_stats.h"

namespace kv5::bench {

namespace {

void RaiseTo(std::atomic<long>& peak, long value) {
    long seen = peak.load();
    // A failed exchange reloads seen, so the loop ends once the stored peak is at least value.
    while (value > seen && !peak.compare_exchange_weak(seen, value)) {
    }
}

// "5" resets the process's VmHWM to its present VmRSS: the mark then tells the peak of what
// follows, however briefly it lasted between two samples.
void ResetHighWaterMark(pid_t pid) {
    std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
    out << "5";
}

}  // namespace

ManagerWatch::ManagerWatch(pid_t pid, std::chrono::milliseconds interval)
    : pid_(pid),
      interval_(interval),
      start_(std::chrono::steady_clock::now()),
      cpuAtStart_(test::ProcStats::CpuMs(pid)) {
    ResetHighWaterMark(pid_);
    Sample();
    thread_ = std::thread([this] { Loop(); });
}

ManagerWatch::~ManagerWatch() {
    stop_ = true;
    // Destroying a joinable std::thread would terminate the program; after Stop the thread is
    // already joined and this is skipped.
    if (thread_.joinable()) {
        thread_.join();
    }
}

long ManagerWatch::RssKb(pid_t pid) {
    return test::ProcStats::StatusKb(pid, "VmRSS");
}

long ManagerWatch::OpenFds(pid_t pid) {
    std::error_code ec;
    long count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++count;
    }
    // -1 stands for a folder that could not be read to its end; RaiseTo then leaves the peak as it
    // was.
    return ec ? -1 : count;
}

void ManagerWatch::Sample() {
    RaiseTo(peakRssKb_, RssKb(pid_));
    RaiseTo(peakFds_, OpenFds(pid_));
}

void ManagerWatch::Loop() {
    while (!stop_) {
        std::this_thread::sleep_for(interval_);
        Sample();
    }
}

ManagerWatch::Figures ManagerWatch::Stop() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    Sample();
    RaiseTo(peakRssKb_, test::ProcStats::StatusKb(pid_, "VmHWM"));
    Figures f;
    f.peakRssKb = peakRssKb_;
    f.peakFds = peakFds_;
    f.cpuMs = test::ProcStats::CpuMs(pid_) - cpuAtStart_;
    f.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
                   .count();
    return f;
}

}  // namespace kv5::bench
