/*
 * Holds closed strands and drops the ended ones at each hand-over or count, so it needs no timer
 * or thread of its own.
 */
#include "strand_keeper.h"

#include <algorithm>
#include <chrono>

namespace kv5 {

StrandKeeper::~StrandKeeper() {
    std::lock_guard lock(mutex_);
    strands_.clear();  // each strand's destructor joins it
}

void StrandKeeper::Retire(std::unique_ptr<Strand> strand) {
    if (strand == nullptr) {
        return;
    }
    strand->Close();
    std::lock_guard lock(mutex_);
    JoinEnded();
    strands_.push_back(std::move(strand));
}

std::size_t StrandKeeper::Kept() {
    std::lock_guard lock(mutex_);
    JoinEnded();
    return strands_.size();
}

void StrandKeeper::JoinEnded() {
    std::erase_if(strands_, [](const std::unique_ptr<Strand>& s) {
        // A zero wait asks without blocking; a strand that is not over stays for a later call.
        return s->Join(std::chrono::milliseconds(0));
    });
}

}  // namespace kv5
