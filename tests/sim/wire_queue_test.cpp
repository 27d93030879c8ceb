/*
 * Checks when WireQueue lets bytes out and how LineTiming turns a line speed into the time of one
 * byte. No test sleeps: each passes its own time points to push and take. A burst starts at its
 * earliest time or when the burst before it ends, whichever is later, and its nth byte is due n
 * byte times after that start.
 */
#include "wire_queue.h"

#include <gtest/gtest.h>

#include <vector>

#include "line_timing.h"

namespace kv5sim {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = WireQueue::Clock;

const Clock::time_point t0 = Clock::time_point() + 1h;

TEST(WireQueue, PacedBytesLeaveOneByteTimeApart) {
    WireQueue queue;
    queue.push(Bytes{1, 2, 3}, t0, 10us);
    EXPECT_EQ(queue.nextDue(), t0 + 10us);
    EXPECT_EQ(queue.take(t0 + 9us), Bytes{}) << "the first byte needs a whole byte time";
    EXPECT_EQ(queue.take(t0 + 10us), Bytes{1});
    // The second byte is due at 20us and the third at 30us, so 29us yields just one.
    EXPECT_EQ(queue.take(t0 + 29us), Bytes{2});
    EXPECT_EQ(queue.lastOut(), t0 + 20us);
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.take(t0 + 1s), Bytes{3});
    EXPECT_EQ(queue.lastOut(), t0 + 30us) << "when the line carried it, not when it was taken";
    EXPECT_EQ(queue.nextDue(), std::nullopt);
    EXPECT_EQ(queue.size(), 0u);
}

TEST(WireQueue, ABurstWaitsForTheOneBeforeItAndForItsEarliestTime) {
    WireQueue queue;
    queue.push(Bytes{1, 2}, t0, 10us);
    queue.push(Bytes{3}, t0 + 5us, 10us);  // the line is busy until t0 + 20us
    queue.push(Bytes{4}, t0 + 100us, 10us);
    EXPECT_EQ(queue.take(t0 + 29us), (Bytes{1, 2}));
    EXPECT_EQ(queue.nextDue(), t0 + 30us);
    // Byte 3 starts when the line falls free at 20us and is due at 30us; byte 4 may not start
    // before 100us, so it is still held at 109us.
    EXPECT_EQ(queue.take(t0 + 109us), Bytes{3});
    EXPECT_EQ(queue.nextDue(), t0 + 110us);
    EXPECT_EQ(queue.take(t0 + 110us), Bytes{4});
}

TEST(WireQueue, AnIdleLineStartsABurstAtItsEarliestTime) {
    WireQueue queue;
    queue.push(Bytes{1}, t0, 10us);
    EXPECT_EQ(queue.take(t0 + 1s), Bytes{1});
    queue.push(Bytes{2}, t0 + 1s, 10us);
    EXPECT_EQ(queue.take(t0 + 1s + 9us), Bytes{}) << "an old burst's time is not credited";
    EXPECT_EQ(queue.take(t0 + 1s + 10us), Bytes{2});
}

TEST(WireQueue, UnpacedBurstsLeaveWholeAtTheirStart) {
    WireQueue queue;
    queue.push(Bytes{1, 2, 3}, t0, 0us);
    queue.push(Bytes{4, 5}, t0 + 50ms, 0us);
    // An empty burst adds nothing to send and leaves the due times alone.
    queue.push(Bytes{}, t0, 0us);
    EXPECT_EQ(queue.nextDue(), t0);
    EXPECT_EQ(queue.take(t0), (Bytes{1, 2, 3}));
    EXPECT_EQ(queue.take(t0 + 49ms), Bytes{}) << "a held reply came out early";
    EXPECT_EQ(queue.take(t0 + 50ms), (Bytes{4, 5}));
    EXPECT_EQ(queue.lastOut(), t0 + 50ms);
}

// Twelve bits at 19200 take exactly 625us; at 115200 they take 104166.67ns, which becomes 104167.
// Without pace the byte time is zero, the unpaced case of the queue.
TEST(LineTiming, ByteTimeIsTwelveBitsRoundedUp) {
    const LineTiming paced{.pace = true};
    EXPECT_EQ(paced.byteTime(19200), 625us);
    EXPECT_EQ(paced.byteTime(115200), 104167ns);
    EXPECT_EQ(paced.byteTime(std::nullopt), 104167ns) << "unknown speed paces at 115200";
    EXPECT_EQ(paced.byteTime(1200), 10ms);
    EXPECT_EQ(LineTiming{}.byteTime(1200), 0ns);
}

}  // namespace
}  // namespace kv5sim
