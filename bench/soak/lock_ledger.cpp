/*
 * Collects lock holds and calls made without the lock, then looks for contradictions between them.
 * Recording only appends under the mutex; Breaches sorts copies of the holds and hands them to
 * three checks, which also read the recorded calls. Two of the checks join a binary search to a
 * running maximum, to ask whether any hold that began early enough also lasted long enough.
 */
#include "lock_ledger.h"

#include <algorithm>
#include <cstdio>

namespace kv5::bench {

namespace {

// Enough lines to show what went wrong; the rest only counted by the checks that fail.
constexpr std::size_t kShownBreaches = 20;

// The latest end of the spans so far, for each span in order: a span that ends later
// than a call began may cover it.
template <class End>
std::vector<LockLedger::Time> RunningMax(const std::vector<LockLedger::Hold>& holds, End end) {
    // Ends of 50, 20, 60 give 50, 50, 60, so a long hold still counts after a shorter one that
    // began later.
    std::vector<LockLedger::Time> latest;
    latest.reserve(holds.size());
    for (const LockLedger::Hold& hold : holds) {
        latest.push_back(latest.empty() ? end(hold) : std::max(latest.back(), end(hold)));
    }
    return latest;
}

}  // namespace

void LockLedger::Held(Hold hold) {
    const std::lock_guard lock(mutex_);
    holds_.push_back(std::move(hold));
}

void LockLedger::Refused(const std::string& till, const std::string& member, Time sent,
                         Time answered) {
    const std::lock_guard lock(mutex_);
    refused_.push_back({till, member, sent, answered});
}

void LockLedger::LetThrough(const std::string& till, const std::string& member, Time sent,
                            Time answered) {
    const std::lock_guard lock(mutex_);
    letThrough_.push_back({till, member, sent, answered});
}

std::size_t LockLedger::Refusals() const {
    const std::lock_guard lock(mutex_);
    return refused_.size();
}

std::size_t LockLedger::LetThroughs() const {
    const std::lock_guard lock(mutex_);
    return letThrough_.size();
}

std::string LockLedger::Span(Time from, Time to, Time start) {
    const auto ms = [&](Time t) {
        return std::chrono::duration<double, std::milli>(t - start).count();
    };
    char text[64];
    std::snprintf(text, sizeof text, "%.1f–%.1f ms", ms(from), ms(to));
    return text;
}

std::vector<std::string> LockLedger::Breaches(Time start) const {
    // Kept through all three checks, which read refused_ and letThrough_ without locking. The
    // holds are sorted twice because the checks search by different keys, granted and asked, while
    // holds_ is in the order of recording.
    const std::lock_guard lock(mutex_);
    std::vector<Hold> bySurest = holds_;
    std::sort(bySurest.begin(), bySurest.end(),
              [](const Hold& a, const Hold& b) { return a.granted < b.granted; });
    std::vector<Hold> byAsked = holds_;
    std::sort(byAsked.begin(), byAsked.end(),
              [](const Hold& a, const Hold& b) { return a.asked < b.asked; });
    std::vector<std::string> breaches = Overlaps(bySurest, start);
    for (auto&& more : {Unexplained(byAsked, start), Unrefused(bySurest, start)}) {
        breaches.insert(breaches.end(), more.begin(), more.end());
    }
    return breaches;
}

std::vector<std::string> LockLedger::Overlaps(const std::vector<Hold>& bySurest, Time start) const {
    std::vector<std::string> found;
    for (std::size_t i = 1; i < bySurest.size(); ++i) {
        const Hold& before = bySurest[i - 1];
        const Hold& hold = bySurest[i];
        // Comparing neighbours finds at least one line for any overlap: a hold granted before an
        // earlier one gives up means the earlier one's direct successor was too. Of 10–50, 20–30
        // and 40–60, only the first pair is told. A grant at the very moment of giving up is no
        // overlap.
        if (hold.granted < before.givingUp && found.size() < kShownBreaches) {
            found.push_back("two tills held the lock at once: " + before.till + " " +
                            Span(before.granted, before.givingUp, start) + ", " + hold.till + " " +
                            Span(hold.granted, hold.givingUp, start));
        }
    }
    return found;
}

std::vector<std::string> LockLedger::Unexplained(const std::vector<Hold>& byAsked,
                                                 Time start) const {
    const std::vector<Time> latest = RunningMax(byAsked, [](const Hold& h) { return h.released; });
    std::vector<std::string> found;
    for (const Call& call : refused_) {
        // Counts the holds asked for no later than the answer, as later ones cannot explain the
        // refusal. With holds 0–50 and 10–20, a call at 30–35 is explained, since the latest end,
        // 50, is not before 30; a call at 60–65 is a breach.
        const auto after = std::upper_bound(byAsked.begin(), byAsked.end(), call.answered,
                                            [](Time t, const Hold& h) { return t < h.asked; });
        const auto held = static_cast<std::size_t>(after - byAsked.begin());
        if ((held == 0 || latest[held - 1] < call.sent) && found.size() < kShownBreaches) {
            found.push_back(call.till + ": " + call.member + " refused LOCKED " +
                            Span(call.sent, call.answered, start) +
                            " while no other till could hold the lock");
        }
    }
    return found;
}

std::vector<std::string> LockLedger::Unrefused(const std::vector<Hold>& bySurest,
                                               Time start) const {
    const std::vector<Time> latest = RunningMax(bySurest, [](const Hold& h) { return h.givingUp; });
    std::vector<std::string> found;
    for (const Call& call : letThrough_) {
        // Counts the holds granted by the time of sending. One that also gives up no earlier than
        // the answer covered the whole call: 10–50 covers 20–40, but not 40–55, which may have
        // gone through after the lock was given up.
        const auto after = std::upper_bound(bySurest.begin(), bySurest.end(), call.sent,
                                            [](Time t, const Hold& h) { return t < h.granted; });
        const auto held = static_cast<std::size_t>(after - bySurest.begin());
        if (held > 0 && latest[held - 1] >= call.answered && found.size() < kShownBreaches) {
            found.push_back(call.till + ": " + call.member + " went through without the lock " +
                            Span(call.sent, call.answered, start) +
                            " while another till held it throughout");
        }
    }
    return found;
}

}  // namespace kv5::bench
