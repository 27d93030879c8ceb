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
        std::array<std::uint8_t, kCountedMessageSize> m{};
        for (int i = 0; i < kMessages; ++i) {
            const int len = std::snprintf(reinterpret_cast<char*>(m.data() + 1), 32, "MSG%09d", i);
            m[0] = static_cast<std::uint8_t>(len);
            while (!queue.Add(m.data())) {
                std::this_thread::yield();  // full: the consumer will make room
            }
        }
    });

    int expected = 0;
    while (expected < kMessages) {
        // A lost wake-up would show as a wait that runs out; a stale one as a wait that ends
        // with nothing queued.
        ASSERT_TRUE(queue.WaitForMessage(10s)) << "stalled at " << expected;
        const std::uint8_t* m = queue.Peek();
        ASSERT_NE(m, nullptr) << "woken with nothing queued at " << expected;
        char want[32];
        const int len = std::snprintf(want, sizeof want, "MSG%09d", expected);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(m + 1), m[0]), std::string(want, len));
        ASSERT_EQ(m[m[0] + 1], 0);
        ASSERT_TRUE(queue.Remove());
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.Event().IsSet());
}

}  // namespace
}  // namespace kv5
