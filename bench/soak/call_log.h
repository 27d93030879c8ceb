#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kv5::bench {

// Every call the soak's clients make, and the text of each that failed: a status other
// than S_OK, or a value that says the device did not do it. Shared by the clients' threads.
class CallLog {
public:
    void Call(bool ok, const std::string& failure);
    // A call whose answer never came within the till's bound: a failure, counted apart too.
    void TimedOut(const std::string& failure);
    std::uint64_t Calls() const;
    std::uint64_t Failures() const;
    std::uint64_t TimeOuts() const;
    // The first failures' texts; the rest only counted.
    std::vector<std::string> Texts() const;

    static constexpr std::size_t kKeptTexts = 50;

private:
    mutable std::mutex mutex_;
    std::uint64_t calls_ = 0;
    std::uint64_t failures_ = 0;
    std::uint64_t timeOuts_ = 0;
    std::vector<std::string> texts_;
};

}  // namespace kv5::bench
