#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "strand.h"

namespace kv5 {

class Strand;

// Keeps the strands of objects that are gone until their last job has run.
//
// An object that talks to another manager blocks on its own strand; when its client goes
// away the object is destroyed on the main thread, which must not wait for a call still on
// the wire. The object hands its strand over here instead: the strand is closed (its queued
// jobs, the release of the remote object among them, still run) and joined once it is over,
// at the next hand-over or, at the latest, when the keeper is destroyed. The threads are
// always joined, never left to themselves.
class StrandKeeper {
public:
    StrandKeeper() = default;
    // Waits for every strand it keeps: each is bounded by the call time-outs of its jobs.
    ~StrandKeeper();
    StrandKeeper(const StrandKeeper&) = delete;
    StrandKeeper& operator=(const StrandKeeper&) = delete;

    // From any thread but the strand's own.
    void Retire(std::unique_ptr<Strand> strand);
    // How many are still running their last jobs.
    std::size_t Kept();

private:
    void JoinEnded();

    std::mutex mutex_;
    std::vector<std::unique_ptr<Strand>> strands_;
};

}  // namespace kv5
