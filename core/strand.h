#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace kv5 {

// One worker thread that runs the jobs given to it one at a time, in the order they
// arrived. An engine is not safe to call from two threads at once, and a slow device must
// not hold up anybody but its own callers: each port's engine gets a strand of its own.
//
// Shutting down: Close refuses further jobs but lets the queued ones run, because the last
// of them is usually the one that ends the device connection. Join waits, within a bound,
// for that to happen and joins the thread. The destructor closes and joins without a
// bound (a thread is never left running on its own), so an owner that cannot afford to
// wait calls Close and keeps the strand until Join(0ms) says it is over.
//
// A job that throws ends there; the strand goes on with the next one. Submit hands the
// exception to whoever holds the future.
class Strand {
public:
    using Job = std::function<void()>;

    Strand();
    ~Strand();
    Strand(const Strand&) = delete;
    Strand& operator=(const Strand&) = delete;

    // False, and the job is dropped, once the strand is closed.
    bool Post(Job job);

    // The job's result through a future; an invalid future (valid() false) when the strand
    // is closed. Waiting on the future from a job of the same strand never ends.
    template <class F>
    auto Submit(F f) -> std::future<std::invoke_result_t<F&>> {
        using Result = std::invoke_result_t<F&>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(f));
        std::future<Result> result = task->get_future();
        if (!Post([task] { (*task)(); })) {
            return {};
        }
        return result;
    }

    // Refuses new jobs from now on; the queued ones still run. Returns at once.
    void Close();
    // Queues the job and closes in one step, so that no other job can slip in behind it:
    // the way to queue a job that ends what the others use. False when already closed.
    bool PostLast(Job job);
    bool Closed() const;

    // Closes, then waits up to `bound` for the queued jobs to finish and the thread to end.
    // True once the thread is joined. From a job of this strand it returns false at once,
    // since the strand cannot wait for itself.
    bool Join(std::chrono::milliseconds bound);

    // True on the strand's own thread, i.e. inside one of its jobs. A job must not destroy
    // its own strand.
    bool RunsHere() const;

private:
    bool Enqueue(Job job, bool last);
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::deque<Job> jobs_;
    bool closed_ = false;
    bool finished_ = false;
    std::mutex joinMutex_;
    std::thread thread_;
    // Kept apart from thread_, which a join clears while another thread may be asking.
    std::thread::id id_;
};

}  // namespace kv5
