#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "message_container.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;

// One producer and one consumer hammer a small ring: every message must arrive once, in
// order, intact, and the consumer must never sleep past a waiting message.
TEST(MessageContainerStressTest, ProducerAndConsumerThreadsLoseNothing) {
    constexpr int kMessages = 100000;
    CMessageContainer queue(nullptr, 8);

    std::thread producer([&] {
        char m[32];
        for (int i = 0; i < kMessages; ++i) {
            const int len = std::snprintf(m, sizeof m, "MSG%09d", i);
            while (!queue.Add(std::string_view(m, static_cast<std::size_t>(len)))) {
                std::this_thread::yield();  // full: the consumer will make room
            }
        }
    });

    int expected = 0;
    while (expected < kMessages) {
        // A lost wake-up would show as a wait that runs out; a stale one as a wait that ends
        // with nothing queued.
        ASSERT_TRUE(queue.WaitForMessage(10s)) << "stalled at " << expected;
        const std::string_view m = queue.Peek();
        ASSERT_FALSE(m.empty()) << "woken with nothing queued at " << expected;
        char want[32];
        const int len = std::snprintf(want, sizeof want, "MSG%09d", expected);
        ASSERT_EQ(m, std::string_view(want, static_cast<std::size_t>(len)));
        ASSERT_EQ(m.data()[m.size()], '\0');
        ASSERT_TRUE(queue.Remove());
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.Event().IsSet());
}

}  // namespace
}  // namespace kv5
