/*
 * Takes a Strand, a queue that runs its jobs one at a time away from the posting thread, through
 * posting, closing, joining and destruction. Post says whether a job was accepted, while Submit
 * hands back a future with the job's result or exception. Where a test needs jobs to be waiting,
 * it holds the strand with a Gate, queues behind it and then opens the gate. Jobs write to locals
 * of the test, which are therefore declared before the strand.
 */
#include "strand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "manual_reset_event.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;

// Holds a strand inside a job until the test lets go, so that what is queued behind it is
// known to be waiting. Declared before the strand, so that it outlives the job.
class Gate {
public:
    void Hold(Strand& strand) {
        strand.Post([this] {
            entered_.Set();
            open_.Wait();
        });
    }
    // Until the holding job has started, later jobs are not known to be stuck behind it. The wait
    // is bounded, so that a strand that runs nothing fails the test instead of hanging it.
    bool Entered() const { return entered_.Wait(5s); }
    void Open() { open_.Set(); }

private:
    ManualResetEvent entered_;
    ManualResetEvent open_;
};

TEST(StrandTest, JobsFromManyThreadsRunOneAtATimeInArrivalOrder) {
    constexpr int kThreads = 4;
    constexpr int kJobs = 500;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> onCaller{false};
    {
        Strand strand;
        std::vector<std::thread> posters;
        for (int t = 0; t < kThreads; ++t) {
            posters.emplace_back([&, t] {
                for (int i = 0; i < kJobs; ++i) {
                    strand.Post([&, t, i, caller = std::this_thread::get_id()] {
                        // fetch_add returns the count before the addition, so anything but 0 means
                        // that another job was still inside.
                        overlapped = overlapped || running.fetch_add(1) != 0;
                        onCaller = onCaller || std::this_thread::get_id() == caller;
                        // No lock here: the strand itself keeps two jobs from pushing at once.
                        // Each poster has its own list, because arrival order is known only within
                        // one thread.
                        seen[static_cast<std::size_t>(t)].push_back(i);
                        running.fetch_sub(1);
                    });
                }
            });
        }
        for (std::thread& p : posters) {
            p.join();
        }
        ASSERT_TRUE(strand.Join(10s));
    }
    EXPECT_FALSE(overlapped.load());
    EXPECT_FALSE(onCaller.load());
    for (const std::vector<int>& s : seen) {
        ASSERT_EQ(s.size(), static_cast<std::size_t>(kJobs));
        for (int i = 0; i < kJobs; ++i) {
            ASSERT_EQ(s[static_cast<std::size_t>(i)], i);
        }
    }
}

TEST(StrandTest, SubmitGivesTheResultOrTheException) {
    Strand strand;
    std::future<int> answer = strand.Submit([] { return 42; });
    std::future<void> failure = strand.Submit([] { throw std::runtime_error("device gone"); });
    // Checks two things at once: the queue goes on after the throw, and RunsHere is true inside a
    // job.
    std::future<bool> after = strand.Submit([&strand] { return strand.RunsHere(); });
    EXPECT_EQ(answer.get(), 42);
    EXPECT_THROW(failure.get(), std::runtime_error);
    EXPECT_TRUE(after.get()) << "the strand must survive a job that threw";
    EXPECT_FALSE(strand.RunsHere());
}

TEST(StrandTest, APostedJobThatThrowsDoesNotStopTheQueue) {
    Strand strand;
    strand.Post([] { throw std::runtime_error("ignored"); });
    EXPECT_EQ(strand.Submit([] { return 7; }).get(), 7);
}

TEST(StrandTest, CloseRefusesNewJobsButRunsTheQueuedOnes) {
    std::atomic<int> ran{0};
    Gate gate;
    Strand strand;
    gate.Hold(strand);
    ASSERT_TRUE(gate.Entered());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(strand.Post([&] { ++ran; }));
    }
    strand.Close();
    EXPECT_TRUE(strand.Closed());
    // Were this job to run, the total would be 103 and not 3.
    EXPECT_FALSE(strand.Post([&] { ran += 100; }));
    EXPECT_FALSE(strand.Submit([] { return 1; }).valid());
    gate.Open();
    ASSERT_TRUE(strand.Join(5s));
    EXPECT_EQ(ran.load(), 3);
}

TEST(StrandTest, NothingRunsAfterTheLastJob) {
    std::atomic<bool> ended{false};
    std::atomic<bool> ranAfterEnd{false};
    std::atomic<bool> stop{false};
    Strand strand;
    // A second thread keeps posting while the last job is queued; whatever got in ran
    // before it, and nothing after it.
    std::thread poster([&] {
        // Ends at the first refused Post, which PostLast brings about; stop is there for a strand
        // that would go on accepting.
        while (!stop && strand.Post([&] { ranAfterEnd = ranAfterEnd || ended; })) {
        }
    });
    EXPECT_TRUE(strand.PostLast([&] { ended = true; }));
    EXPECT_FALSE(strand.PostLast([] {}));
    ASSERT_TRUE(strand.Join(10s));
    stop = true;
    poster.join();
    EXPECT_TRUE(ended.load());
    EXPECT_FALSE(ranAfterEnd.load());
}

TEST(StrandTest, JoinIsBoundedWhileAJobIsStillRunning) {
    Gate gate;
    Strand strand;
    gate.Hold(strand);
    ASSERT_TRUE(gate.Entered());
    // The held job cannot end before the gate opens, so this wait has to run out.
    EXPECT_FALSE(strand.Join(20ms));
    EXPECT_FALSE(strand.Post([] {})) << "a join that ran out still closed the strand";
    gate.Open();
    EXPECT_TRUE(strand.Join(5s));
    EXPECT_TRUE(strand.Join(0ms)) << "joining again is harmless";
}

TEST(StrandTest, AJobCannotJoinItsOwnStrand) {
    Strand strand;
    // The job would be waiting for its own end, so Join has to refuse instead.
    EXPECT_FALSE(strand.Submit([&strand] { return strand.Join(5s); }).get());
    EXPECT_TRUE(strand.Join(5s));
}

TEST(StrandTest, DestructionRunsWhatWasQueued) {
    std::atomic<int> ran{0};
    {
        Gate gate;
        // Declared after the gate and so destroyed before it. Nothing calls Join here: the
        // destructor alone has to see the five jobs through.
        Strand strand;
        gate.Hold(strand);
        ASSERT_TRUE(gate.Entered());
        for (int i = 0; i < 5; ++i) {
            strand.Post([&] { ++ran; });
        }
        gate.Open();
    }
    EXPECT_EQ(ran.load(), 5);
}

}  // namespace
}  // namespace kv5
