#include "message_container.h"

#include <gtest/gtest.h>

#include <string>

#include "counted.h"
#include "protocol_log.h"
#include "recording_log.h"
#include "test_settings.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;

using test::Counted;

std::string PeekText(const CMessageContainer& q) {
    const std::uint8_t* m = q.Peek();
    return m == nullptr ? "<none>" : std::string(reinterpret_cast<const char*>(m + 1), m[0]);
}

class MessageContainerTest : public ::testing::Test {
protected:
    test::RecordingLog lines;
    ProtocolLog log{test::QuietSettings(), 1, &lines};
    CMessageContainer queue{&log, 64};
};

TEST_F(MessageContainerTest, NewQueueIsEmptyAndNotSignalled) {
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.IsFull());
    EXPECT_FALSE(queue.Event().IsSet());
    EXPECT_EQ(queue.Peek(), nullptr);
    EXPECT_FALSE(queue.Remove());
}

TEST_F(MessageContainerTest, HoldsSixtyThreeAndRefusesTheSixtyFourth) {
    for (int i = 0; i < 63; ++i) {
        ASSERT_TRUE(queue.Add(Counted("M" + std::to_string(i)).data())) << i;
    }
    EXPECT_TRUE(queue.IsFull());
    EXPECT_FALSE(queue.Add(Counted("M63").data()));
    EXPECT_EQ(lines.Count("<< From Printer <<M63"), 0u) << "a dropped message is not logged";
    ASSERT_TRUE(queue.Remove());
    EXPECT_TRUE(queue.Add(Counted("M63").data()));
    EXPECT_EQ(PeekText(queue), "M1");
}

TEST_F(MessageContainerTest, EmptyMessageIsRefusedAndLeavesTheEventAlone) {
    EXPECT_FALSE(queue.Add(Counted("").data()));
    EXPECT_FALSE(queue.Event().IsSet());
    ASSERT_TRUE(queue.Add(Counted("A").data()));
    EXPECT_FALSE(queue.Add(Counted("").data()));
    EXPECT_TRUE(queue.Event().IsSet());
    EXPECT_EQ(lines.Count("<< From Printer <<"), 1u);
}

TEST_F(MessageContainerTest, EventIsSignalledExactlyWhileMessagesWait) {
    queue.Add(Counted("FIRST").data());
    queue.Add(Counted("SECOND").data());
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
        ASSERT_TRUE(queue.Add(Counted("X" + std::to_string(i)).data()));
        EXPECT_EQ(PeekText(queue), "X" + std::to_string(i));
        ASSERT_TRUE(queue.Remove());
    }
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.ReadIndex(), 36);
    EXPECT_EQ(queue.WriteIndex(), 36);
}

TEST_F(MessageContainerTest, RemovedSlotIsClearedAndMessagesAreTerminated) {
    queue.Add(Counted(std::string(255, 'Z')).data());
    const std::uint8_t* m = queue.Peek();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m[0], 255);
    EXPECT_EQ(m[256], 0);
    queue.Remove();
    EXPECT_EQ(m[0], 0);
    EXPECT_EQ(m[1], 0);
}

TEST_F(MessageContainerTest, DrainDiscardsEverything) {
    for (int i = 0; i < 10; ++i) {
        queue.Add(Counted("D").data());
    }
    queue.Drain();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.Event().IsSet());
}

TEST_F(MessageContainerTest, ReceivedLineShowsTheTextAsQueued) {
    const std::string cyrillic = "\xC3\xCE\xD2\xCE\xC2\xCE \xB2\xB3";  // ГОТОВО Іі
    queue.Add(Counted(cyrillic).data());
    EXPECT_EQ(lines.Lines().back(), "<< From Printer <<" + cyrillic);
    EXPECT_EQ(PeekText(queue), cyrillic);
}

TEST_F(MessageContainerTest, WaitForMessageEndsWithAMessageOrTheTimeOut) {
    EXPECT_FALSE(queue.WaitForMessage(0ms));
    EXPECT_FALSE(queue.WaitForMessage(20ms));
    queue.Add(Counted("A").data());
    EXPECT_TRUE(queue.WaitForMessage(0ms));
    EXPECT_TRUE(queue.WaitForMessage(10s));
}

TEST(MessageContainerNoOwnerTest, WorksWithoutALog) {
    CMessageContainer queue(nullptr, 4);
    EXPECT_TRUE(queue.Add(Counted("A").data()));
    EXPECT_TRUE(queue.Add(Counted("B").data()));
    EXPECT_TRUE(queue.Add(Counted("C").data()));
    EXPECT_FALSE(queue.Add(Counted("D").data()));
    EXPECT_TRUE(queue.Event().Wait(0ms));
}

}  // namespace
}  // namespace kv5
