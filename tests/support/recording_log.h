#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine_log.h"

namespace kv5::test {

// Keeps every protocol log line (Windows-1251, without the time stamp) and lets a test
// wait for one.
class RecordingLog : public LogObserver {
public:
    void OnLogLine(std::string_view line) override {
        {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        }
        cv_.notify_all();
    }

    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // True once a line containing `needle` has been logged, within the bound.
    bool WaitFor(std::string_view needle,
                 std::chrono::milliseconds bound = std::chrono::seconds(5)) const {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, bound, [&] { return CountLocked(needle) > 0; });
    }

    // Where the record stands now, for SentSince.
    std::size_t Mark() const {
        std::lock_guard lock(mutex_);
        return lines_.size();
    }

    // The command texts sent since the mark (the ">>> To Printer >>>" lines, passwords
    // masked), with the other bracketed notes a test added ("[status] ...") when asked.
    std::vector<std::string> SentSince(std::size_t mark, bool withNotes = false) const {
        static const std::string kSent = ">>> To Printer >>>";
        std::lock_guard lock(mutex_);
        std::vector<std::string> sent;
        for (std::size_t i = mark; i < lines_.size(); ++i) {
            if (lines_[i].rfind(kSent, 0) == 0) {
                sent.push_back(lines_[i].substr(kSent.size()));
            } else if (withNotes && lines_[i].rfind("[", 0) == 0) {
                sent.push_back(lines_[i]);
            }
        }
        return sent;
    }

    std::size_t Count(std::string_view needle) const {
        std::lock_guard lock(mutex_);
        return CountLocked(needle);
    }

private:
    std::size_t CountLocked(std::string_view needle) const {
        std::size_t n = 0;
        for (const std::string& l : lines_) {
            n += l.find(needle) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<std::string> lines_;
};

}  // namespace kv5::test
