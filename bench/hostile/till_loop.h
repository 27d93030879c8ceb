#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv5::bench {

// A well-behaved till on a thread of its own, for as long as it runs: through libkv5client,
// with the token, it connects, creates a device object, calls a member that never reaches
// a device (GetPortNumber) a few times at a till's pace, and closes; then again. Each call's
// round trip is kept, and how many of these sessions were served from connecting to the
// last answer.
class TillLoop {
public:
    struct Figures {
        int sessionsServed = 0;
        int sessionsFailed = 0;
        std::string firstFailure;
        std::vector<double> roundTripsUs;  // every call answered
        std::vector<double> callsAtS;      // when each began, in seconds since the loop began
        std::vector<double> openMs;        // connecting and creating the object
        double Percentile(double p) const;
        double OpenPercentile(double p) const;
    };

    TillLoop(std::string url, std::string token, int callsPerSession,
             std::chrono::microseconds pause);
    ~TillLoop();
    TillLoop(const TillLoop&) = delete;
    TillLoop& operator=(const TillLoop&) = delete;

    // What was measured since the start or the last Take, and a fresh count from now on.
    Figures Take();
    // Ends the loop after its present call; what was measured since the last Take.
    Figures Stop();
    // Seconds since the loop began.
    double Now() const;

private:
    void Loop();
    void Session();
    void Failed(const std::string& why);

    const std::string url_;
    const std::string token_;
    const int callsPerSession_;
    const std::chrono::microseconds pause_;
    const std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    Figures figures_;
    std::thread thread_;
};

}  // namespace kv5::bench
