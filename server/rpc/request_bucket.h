#pragma once

#include <chrono>
#include <cstdint>

namespace kv5 {

// A token bucket: a connection may send `burst` requests at once, and `rate` a second on
// average after that. Time is handed in, so that the caller decides which clock counts.
class RequestBucket {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // rate 0: every request is let through. The bucket starts full.
    RequestBucket(std::uint32_t rate, std::uint32_t burst, TimePoint now);

    // Takes `count` tokens if there are as many (a batch counts each of its requests);
    // false, taking none, when they are over the rate.
    bool Take(TimePoint now, std::uint32_t count = 1);

private:
    double rate_;
    double burst_;
    double tokens_;
    TimePoint last_;
};

}  // namespace kv5
