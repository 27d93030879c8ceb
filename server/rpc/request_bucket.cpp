#include "request_bucket.h"

#include <algorithm>

namespace kv5 {

RequestBucket::RequestBucket(std::uint32_t rate, std::uint32_t burst, TimePoint now)
    : rate_(rate), burst_(std::max<std::uint32_t>(burst, 1)), tokens_(burst_), last_(now) {}

bool RequestBucket::Take(TimePoint now, std::uint32_t count) {
    if (rate_ == 0) {
        return true;
    }
    // A clock that steps back refills nothing rather than draining the bucket.
    if (now > last_) {
        const std::chrono::duration<double> elapsed = now - last_;
        tokens_ = std::min(burst_, tokens_ + elapsed.count() * rate_);
        last_ = now;
    }
    if (tokens_ < count) {
        return false;
    }
    tokens_ -= count;
    return true;
}

}  // namespace kv5
