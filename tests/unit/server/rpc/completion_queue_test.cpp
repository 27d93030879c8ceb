#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

#include "completion_queue.h"

namespace kv5 {
namespace {

bool Readable(const CompletionQueue& queue) {
    pollfd p{queue.Fd(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

Completion Done(std::uint64_t callId) {
    return {callId, {hresult::kOk, std::nullopt}};
}

// A call answered on the reader's own thread while it starts is handed straight back; every
// other completion still goes through the queue and wakes the reader, or it would never be
// answered.
TEST(CompletionQueueTest, OnlyTheStartedCallsOwnAnswerOnTheReadersThreadSkipsTheQueue) {
    struct Case {
        const char* name;
        std::uint64_t posted;  // the call id posted while call 1 starts
        bool fromAnotherThread;
        bool inlined;
    };
    const Case cases[] = {
        {"its own answer, same thread", 1, false, true},
        {"its own answer, a strand's thread", 1, true, false},
        {"another call's answer", 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompletionQueue queue;
        queue.BeginInline(1);
        if (c.fromAnotherThread) {
            std::thread([&] { queue.Post(Done(c.posted)); }).join();
        } else {
            queue.Post(Done(c.posted));
        }
        const std::optional<Completion> inlined = queue.EndInline();
        EXPECT_EQ(inlined.has_value(), c.inlined);
        EXPECT_EQ(Readable(queue), !c.inlined);
        EXPECT_EQ(queue.Take().size(), c.inlined ? 0u : 1u);
    }
}

TEST(CompletionQueueTest, ASecondAnswerAndAnAnswerAfterTheStartAreQueued) {
    CompletionQueue queue;
    queue.BeginInline(1);
    queue.Post(Done(1));
    queue.Post(Done(1));
    ASSERT_TRUE(queue.EndInline().has_value());
    queue.Post(Done(1));
    EXPECT_EQ(queue.Take().size(), 2u);
    EXPECT_FALSE(queue.EndInline().has_value());
}

}  // namespace
}  // namespace kv5
