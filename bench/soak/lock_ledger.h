#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace kv5::bench {

// What the tills of one port knew about its lock, held afterwards against what the manager
// answered. A till cannot see the moment the manager gives or takes its lock, only the
// calls around it, so each hold is kept twice:
//   - its widest span, from asking for the lock to knowing it was given back (or, for a
//     till that died, to the next till's grant): the lock was held by nobody else outside
//     it, and within it the till may have held it;
//   - its surest span, from the grant's answer to the first call that gives it up (the
//     unlock, the Done, the release, the kill): the manager held it for this till
//     throughout.
// From these: a call refused LOCKED must fall in some till's widest span; a change made
// without the lock must not fall wholly inside another's surest span; no two surest spans
// may overlap. Each check only fails on what the manager really did wrong.
class LockLedger {
public:
    using Clock = std::chrono::steady_clock;
    using Time = Clock::time_point;

    struct Hold {
        std::string till;
        Time asked, granted, givingUp, released;
    };

    void Held(Hold hold);
    // A call that changes the device, from a till that did not hold the lock, with the
    // moments it was sent and answered.
    void Refused(const std::string& till, const std::string& member, Time sent, Time answered);
    void LetThrough(const std::string& till, const std::string& member, Time sent, Time answered);

    // Every breach found, as a line each; `start` is where the run's clock began.
    std::vector<std::string> Breaches(Time start) const;
    std::size_t Refusals() const;
    std::size_t LetThroughs() const;

private:
    struct Call {
        std::string till, member;
        Time sent, answered;
    };

    std::vector<std::string> Overlaps(const std::vector<Hold>& bySurest, Time start) const;
    std::vector<std::string> Unexplained(const std::vector<Hold>& byAsked, Time start) const;
    std::vector<std::string> Unrefused(const std::vector<Hold>& bySurest, Time start) const;
    static std::string Span(Time from, Time to, Time start);

    mutable std::mutex mutex_;
    std::vector<Hold> holds_;
    std::vector<Call> refused_;
    std::vector<Call> letThrough_;
};

}  // namespace kv5::bench
