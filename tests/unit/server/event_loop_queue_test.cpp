/*
 * Checks that tasks posted to an EventLoopQueue from other threads run on the main thread in each
 * poster's own order, and that a task still waiting when its queue is destroyed is freed without
 * running.
 */
#include "event_loop_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "automation_call.h"

namespace kv5 {
namespace {

// Results of several strands come back on the main thread, each strand's in the order it
// posted them.
TEST(EventLoopQueueTest, TasksFromManyThreadsRunOnTheQueuesThreadInPostingOrder) {
    test::ObjectTestApp();
    EventLoopQueue queue;
    constexpr int kThreads = 4;
    constexpr int kTasks = 200;
    std::vector<std::vector<int>> seen(kThreads);
    bool elsewhere = false;
    const std::thread::id main = std::this_thread::get_id();
    {
        // The jthreads join at the closing brace, so the 4 x 200 = 800 posts are done before the
        // main thread starts to run events.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kTasks; ++i) {
                    queue.Post([&, t, i] {
                        // The tasks share elsewhere and seen without a lock, which holds as long
                        // as they run on one thread.
                        elsewhere = elsewhere || std::this_thread::get_id() != main;
                        seen[t].push_back(i);
                    });
                }
            });
        }
    }
    ASSERT_TRUE(test::RunEventsUntil([&] {
        for (const auto& s : seen) {
            if (s.size() != kTasks) {
                return false;
            }
        }
        return true;
    }));
    EXPECT_FALSE(elsewhere);
    for (const auto& s : seen) {
        for (int i = 0; i < kTasks; ++i) {
            ASSERT_EQ(s[i], i);
        }
    }
}

TEST(EventLoopQueueTest, TasksLeftWhenTheQueueGoesAreDroppedUnrun) {
    test::ObjectTestApp();
    auto ran = std::make_shared<bool>(false);
    // Copied into the task as a witness: its count falls back to 1 once the task's captures are
    // destroyed.
    auto kept = std::make_shared<int>(0);
    {
        EventLoopQueue queue;
        queue.Post([ran, kept] { *ran = true; });
    }
    EXPECT_EQ(kept.use_count(), 1) << "the task was not freed";
    EXPECT_FALSE(*ran);
}

}  // namespace
}  // namespace kv5
