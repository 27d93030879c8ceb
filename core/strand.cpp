#include "strand.h"

#include <pthread.h>

#include <utility>

namespace kv5 {

namespace {

constexpr const char* kThreadName = "kv5-strand";

}  // namespace

Strand::Strand() : thread_([this] { Run(); }), id_(thread_.get_id()) {}

Strand::~Strand() {
    Close();
    std::lock_guard join(joinMutex_);
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool Strand::Post(Job job) {
    return Enqueue(std::move(job), false);
}

bool Strand::PostLast(Job job) {
    return Enqueue(std::move(job), true);
}

bool Strand::Enqueue(Job job, bool last) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        jobs_.push_back(std::move(job));
        closed_ = last;
    }
    wake_.notify_one();
    return true;
}

void Strand::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    wake_.notify_one();
}

bool Strand::Closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

bool Strand::Join(std::chrono::milliseconds bound) {
    if (RunsHere()) {
        return false;
    }
    Close();
    {
        std::unique_lock lock(mutex_);
        if (!ended_.wait_for(lock, bound, [this] { return finished_; })) {
            return false;
        }
    }
    // The worker touches nothing after it said it finished, so this join is immediate.
    std::lock_guard join(joinMutex_);
    if (thread_.joinable()) {
        thread_.join();
    }
    return true;
}

bool Strand::RunsHere() const {
    return std::this_thread::get_id() == id_;
}

void Strand::Run() {
    // Named, so that a profile or the per-thread figures in /proc tell a port's worker
    // from the main thread it would otherwise share its name with.
    ::pthread_setname_np(::pthread_self(), kThreadName);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                finished_ = true;
                ended_.notify_all();
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job();
        } catch (...) {
            // Nobody waits for a posted job's outcome; the jobs behind it still must run.
        }
    }
}

}  // namespace kv5
