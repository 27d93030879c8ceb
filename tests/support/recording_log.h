#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine_log.h"

namespace kv5::test {

// Keeps every log line ("T ", "E ", "> ", "< " + text) and lets a test wait for one.
class RecordingLog : public EngineLog {
public:
    void LogTrace(std::string_view line) override { Add("T " + std::string(line)); }
    void LogError(std::string_view line) override { Add("E " + std::string(line)); }
    void LogSent(std::string_view message) override { Add("> " + std::string(message)); }
    void LogReceived(std::string_view message) override { Add("< " + std::string(message)); }

    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // True once a line containing `needle` has been logged, within the bound.
    bool WaitFor(std::string_view needle,
                 std::chrono::milliseconds bound = std::chrono::seconds(5)) const {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, bound, [&] {
            for (const std::string& l : lines_) {
                if (l.find(needle) != std::string::npos) {
                    return true;
                }
            }
            return false;
        });
    }

    std::size_t Count(std::string_view needle) const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const std::string& l : lines_) {
            n += l.find(needle) != std::string::npos ? 1 : 0;
        }
        return n;
    }

private:
    void Add(std::string line) {
        {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
        }
        cv_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<std::string> lines_;
};

}  // namespace kv5::test
