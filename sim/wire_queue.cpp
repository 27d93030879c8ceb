/*
 * Plays bytes out by the clock: push gives each burst its start time, and take hands over what is
 * due. Only the front burst can be partly out, and its done counts the bytes already taken.
 */
#include "wire_queue.h"

#include <algorithm>

namespace kv5sim {

void WireQueue::push(std::span<const std::uint8_t> bytes, Clock::time_point earliest,
                     Clock::duration byteTime) {
    if (bytes.empty()) {
        return;
    }
    // If the line is busy until 10 ms, 3 bytes of 1 ms wanted at 5 ms start at 10 and free it at
    // 13.
    const Clock::time_point start = std::max(earliest, free_);
    free_ = start + byteTime * static_cast<Clock::rep>(bytes.size());
    bursts_.push_back({start, byteTime, {bytes.begin(), bytes.end()}, 0});
    held_ += bytes.size();
}

std::size_t WireQueue::dueBy(const Burst& burst, Clock::time_point now) {
    if (now < burst.start) {
        return 0;
    }
    // Also keeps the division below from dividing by zero.
    if (burst.byteTime == Clock::duration::zero()) {
        return burst.bytes.size();
    }
    // Rounds down: after 2.5 byte times, 2 bytes are out.
    const auto carried = static_cast<std::size_t>((now - burst.start) / burst.byteTime);
    return std::min(carried, burst.bytes.size());
}

std::vector<std::uint8_t> WireQueue::take(Clock::time_point now) {
    std::vector<std::uint8_t> out;
    while (!bursts_.empty()) {
        Burst& burst = bursts_.front();
        const std::size_t due = dueBy(burst, now);
        // Later bursts start no sooner than this one ends, so none of them needs a look.
        if (due <= burst.done) {
            break;
        }
        out.insert(out.end(), burst.bytes.begin() + static_cast<long>(burst.done),
                   burst.bytes.begin() + static_cast<long>(due));
        held_ -= due - burst.done;
        burst.done = due;
        lastOut_ = burst.start + burst.byteTime * static_cast<Clock::rep>(due);
        if (due < burst.bytes.size()) {
            break;
        }
        bursts_.pop_front();
    }
    return out;
}

std::optional<WireQueue::Clock::time_point> WireQueue::nextDue() const {
    if (bursts_.empty()) {
        return std::nullopt;
    }
    const Burst& burst = bursts_.front();
    // take removes a finished burst, so the front one has a byte left, and it is complete after
    // done + 1 byte times.
    return burst.start + burst.byteTime * static_cast<Clock::rep>(burst.done + 1);
}

}  // namespace kv5sim
