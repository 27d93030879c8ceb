/*
 * Checks the ring of received messages from a single thread: what Add refuses, what Peek and
 * Remove see, and when the event is set. A message enters through Add, which logs it only if it is
 * accepted, is read in place with Peek and leaves through Remove or Drain. The event has to follow
 * the queue's contents, set while a message waits and reset once the last one goes. Most tests
 * share a fixture whose 64-slot ring logs into a recorder, so log lines can be checked along with
 * the queue.
 */
#include "message_container.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol_log.h"
#include "recording_log.h"
#include "test_settings.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;

// An empty view can only mean an empty queue, because Add refuses empty texts. The copy outlives a
// later Remove, which clears the slot behind the view.
std::string PeekText(const CMessageContainer& q) {
    const std::string_view m = q.Peek();
    return m.empty() ? "<none>" : std::string(m);
}

class MessageContainerTest : public ::testing::Test {
protected:
    // Declaration order matters: log points to lines and queue points to log, so each is built
    // after, and destroyed before, what it uses.
    test::RecordingLog lines;
    ProtocolLog log{test::QuietSettings(), 1, &lines};
    CMessageContainer queue{&log, 64};
};

TEST_F(MessageContainerTest, NewQueueIsEmptyAndNotSignalled) {
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.IsFull());
    EXPECT_FALSE(queue.Event().IsSet());
    EXPECT_TRUE(queue.Peek().empty());
    EXPECT_FALSE(queue.Remove());
}

// A 64-slot ring is full at 63 messages, and one Remove is enough to let the refused message in.
TEST_F(MessageContainerTest, HoldsSixtyThreeAndRefusesTheSixtyFourth) {
    for (int i = 0; i < 63; ++i) {
        ASSERT_TRUE(queue.Add("M" + std::to_string(i))) << i;
    }
    EXPECT_TRUE(queue.IsFull());
    EXPECT_FALSE(queue.Add("M63"));
    EXPECT_EQ(lines.Count("<< From Printer <<M63"), 0u) << "a dropped message is not logged";
    ASSERT_TRUE(queue.Remove());
    EXPECT_TRUE(queue.Add("M63"));
    EXPECT_EQ(PeekText(queue), "M1");
}

TEST_F(MessageContainerTest, EmptyMessageIsRefusedAndLeavesTheEventAlone) {
    EXPECT_FALSE(queue.Add(""));
    EXPECT_FALSE(queue.Event().IsSet());
    ASSERT_TRUE(queue.Add("A"));
    EXPECT_FALSE(queue.Add(""));
    EXPECT_TRUE(queue.Event().IsSet());
    // Three Adds leave one line, so neither refused empty text was logged.
    EXPECT_EQ(lines.Count("<< From Printer <<"), 1u);
}

TEST_F(MessageContainerTest, EventIsSignalledExactlyWhileMessagesWait) {
    queue.Add("FIRST");
    queue.Add("SECOND");
    ASSERT_TRUE(queue.Remove());
    EXPECT_TRUE(queue.Event().IsSet());
    EXPECT_EQ(PeekText(queue), "SECOND");
    ASSERT_TRUE(queue.Remove());
    EXPECT_FALSE(queue.Event().IsSet());
    EXPECT_FALSE(queue.Remove());
    EXPECT_FALSE(queue.Event().IsSet());
}

TEST_F(MessageContainerTest, IndicesWrapAroundTheRing) {
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(queue.Add("X" + std::to_string(i)));
        EXPECT_EQ(PeekText(queue), "X" + std::to_string(i));
        ASSERT_TRUE(queue.Remove());
    }
    EXPECT_TRUE(queue.IsEmpty());
    // 100 messages through 64 slots go round once and stop at 100 - 64 = 36; equal indices mean an
    // empty ring.
    EXPECT_EQ(queue.ReadIndex(), 36);
    EXPECT_EQ(queue.WriteIndex(), 36);
}

TEST_F(MessageContainerTest, MessagesUpToTheLimitAreKeptWholeAndTerminated) {
    EXPECT_FALSE(queue.Add(std::string(kMaxReceivedText + 1, 'Y')));
    const std::string longest(kMaxReceivedText, 'Z');
    ASSERT_TRUE(queue.Add(longest));
    // A second message right behind the longest one would show any spill from one slot into the
    // next.
    ASSERT_TRUE(queue.Add(std::string(268, 'F')));
    const std::string_view m = queue.Peek();
    EXPECT_EQ(m, longest);
    EXPECT_EQ(m.data()[m.size()], '\0');
    queue.Remove();
    // The old view still points into the ring's own storage, so it shows the cleared slot.
    EXPECT_EQ(m.data()[0], '\0') << "a removed slot is cleared";
    EXPECT_EQ(queue.Peek().size(), 268u);
}

TEST_F(MessageContainerTest, DrainDiscardsEverything) {
    for (int i = 0; i < 10; ++i) {
        queue.Add("D");
    }
    queue.Drain();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.Event().IsSet());
}

TEST_F(MessageContainerTest, ReceivedLineShowsTheTextAsQueued) {
    const std::string cyrillic = "\xC3\xCE\xD2\xCE\xC2\xCE \xB2\xB3";  // ГОТОВО Іі
    queue.Add(cyrillic);
    EXPECT_EQ(lines.Lines().back(), "<< From Printer <<" + cyrillic);
    EXPECT_EQ(PeekText(queue), cyrillic);
}

TEST_F(MessageContainerTest, WaitForMessageEndsWithAMessageOrTheTimeOut) {
    EXPECT_FALSE(queue.WaitForMessage(0ms));
    EXPECT_FALSE(queue.WaitForMessage(20ms));
    queue.Add("A");
    EXPECT_TRUE(queue.WaitForMessage(0ms));
    // Waiting takes nothing off the queue, so the same message satisfies this wait too, without
    // using up the ten seconds.
    EXPECT_TRUE(queue.WaitForMessage(10s));
}

// The engine's short waits (5 ms before every send) must last their whole limit.
TEST_F(MessageContainerTest, AnEmptyWaitLastsAtLeastItsLimit) {
    for (const auto limit : {1ms, 5ms, 10ms}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(queue.WaitForMessage(limit));
        EXPECT_GE(std::chrono::steady_clock::now() - start, limit) << limit.count() << " ms";
    }
}

TEST(MessageContainerNoOwnerTest, WorksWithoutALog) {
    CMessageContainer queue(nullptr, 4);
    EXPECT_TRUE(queue.Add("A"));
    EXPECT_TRUE(queue.Add("B"));
    EXPECT_TRUE(queue.Add("C"));
    EXPECT_FALSE(queue.Add("D"));
    EXPECT_TRUE(queue.Event().Wait(0ms));
}

}  // namespace
}  // namespace kv5
