/*
 * Counts calls, failures and time-outs under one mutex and keeps the texts of the first kKeptTexts
 * failures.
 */
#include "call_log.h"

namespace kv5::bench {

void CallLog::Call(bool ok, const std::string& failure) {
    const std::lock_guard lock(mutex_);
    ++calls_;
    if (ok) {
        return;
    }
    ++failures_;
    if (texts_.size() < kKeptTexts) {
        texts_.push_back(failure);
    }
}

void CallLog::TimedOut(const std::string& failure) {
    // Call takes the mutex itself and std::mutex is not recursive, so the lock here comes after
    // it; a reader in between sees the failure but not yet the time-out.
    Call(false, failure);
    const std::lock_guard lock(mutex_);
    ++timeOuts_;
}

std::uint64_t CallLog::TimeOuts() const {
    const std::lock_guard lock(mutex_);
    return timeOuts_;
}

std::uint64_t CallLog::Calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

std::uint64_t CallLog::Failures() const {
    const std::lock_guard lock(mutex_);
    return failures_;
}

std::vector<std::string> CallLog::Texts() const {
    const std::lock_guard lock(mutex_);
    return texts_;
}

}  // namespace kv5::bench
