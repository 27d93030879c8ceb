#include "ui_bridge.h"

#include <QDialog>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "ui_test.h"

namespace kv5 {
namespace {

using test::PumpUntil;
using Reply = UiBridge::Reply;

// A question window as the ports open them: a dialog whose accept and reject give the
// answer; it remembers which thread opened it.
struct QuestionWindows {
    std::atomic<bool> openedOffMain{false};
    std::vector<QPointer<QDialog>> opened;

    UiBridge::Opener Opener(int onAccept, int onReject) {
        return [this, onAccept, onReject](const std::shared_ptr<Reply>& reply) -> QWidget* {
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
                openedOffMain = true;
            }
            auto* dialog = new QDialog;
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(dialog, &QDialog::finished, dialog, [=](int result) {
                reply->Give(result == QDialog::Accepted ? onAccept : onReject);
            });
            dialog->show();
            opened.emplace_back(dialog);
            return dialog;
        };
    }
};

class UiBridgeTest : public test::UiTest {
protected:
    // Asks from a thread of its own, as a port's strand does.
    std::future<int> AskFromStrand(UiBridge::Opener open, int fallback) {
        return std::async(std::launch::async,
                          [this, open, fallback] { return bridge.Ask(open, fallback); });
    }
    static bool Ready(const std::future<int>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    QuestionWindows windows;
    UiBridge bridge;
};

TEST_F(UiBridgeTest, AStrandWaitsForTheAnswerGivenOnTheMainThread) {
    std::future<int> answer = AskFromStrand(windows.Opener(7, 8), -1);
    ASSERT_TRUE(PumpUntil([&] { return bridge.OpenQuestions() == 1; }));
    EXPECT_FALSE(windows.openedOffMain);
    EXPECT_FALSE(Ready(answer));

    windows.opened.front()->accept();
    ASSERT_TRUE(test::SpinUntil([&] { return Ready(answer); }));
    EXPECT_EQ(answer.get(), 7);
    EXPECT_TRUE(PumpUntil([&] { return bridge.OpenQuestions() == 0; }));
}

// Questions of several ports are open together and each is answered on its own, in any
// order: no port waits for another port's person.
TEST_F(UiBridgeTest, QuestionsOfSeveralStrandsAreAnsweredInAnyOrder) {
    std::future<int> first = AskFromStrand(windows.Opener(1, 10), -1);
    ASSERT_TRUE(PumpUntil([&] { return bridge.OpenQuestions() == 1; }));
    std::future<int> second = AskFromStrand(windows.Opener(2, 20), -1);
    ASSERT_TRUE(PumpUntil([&] { return bridge.OpenQuestions() == 2; }));

    windows.opened[1]->reject();
    ASSERT_TRUE(test::SpinUntil([&] { return Ready(second); }));
    EXPECT_EQ(second.get(), 20);
    EXPECT_FALSE(Ready(first));
    windows.opened[0]->accept();
    ASSERT_TRUE(test::SpinUntil([&] { return Ready(first); }));
    EXPECT_EQ(first.get(), 1);
}

TEST_F(UiBridgeTest, ClosingAnswersEveryWaitingStrandWithItsFallbackAndTakesTheWindowsAway) {
    std::future<int> answer = AskFromStrand(windows.Opener(1, 2), 99);
    ASSERT_TRUE(PumpUntil([&] { return bridge.OpenQuestions() == 1; }));
    bridge.Close();
    ASSERT_TRUE(test::SpinUntil([&] { return Ready(answer); }));
    EXPECT_EQ(answer.get(), 99);
    EXPECT_TRUE(PumpUntil([&] { return windows.opened.front().isNull(); }));

    // Later questions get their fallback at once and open nothing.
    std::future<int> later = AskFromStrand(windows.Opener(1, 2), 42);
    ASSERT_TRUE(test::SpinUntil([&] { return Ready(later); }));
    EXPECT_EQ(later.get(), 42);
    EXPECT_EQ(windows.opened.size(), 1u);
}

// A question asked just before the end, whose opening is still queued when the bridge
// closes, never opens: the strand has gone on and what it handed over is gone.
TEST_F(UiBridgeTest, AQuestionStillQueuedAtTheEndNeverOpens) {
    std::future<int> answer = AskFromStrand(windows.Opener(1, 2), 5);
    // The strand waits and its opening is queued, but the loop has not run yet.
    ASSERT_TRUE(test::WaitUntil([&] { return bridge.WaitingQuestions() == 1; }));
    bridge.Close();
    ASSERT_TRUE(test::SpinUntil([&] { return Ready(answer); }));
    EXPECT_EQ(answer.get(), 5);
    QCoreApplication::processEvents();
    EXPECT_TRUE(windows.opened.empty());
}

TEST_F(UiBridgeTest, AWindowDestroyedWithoutAnAnswerAnswersAsNobodyWould) {
    std::future<int> answer = AskFromStrand(
        [](const std::shared_ptr<Reply>&) -> QWidget* {
            auto* window = new QWidget;
            window->show();
            QTimer::singleShot(0, window, [window] { delete window; });
            return window;
        },
        -3);
    ASSERT_TRUE(test::SpinUntil([&] { return Ready(answer); }));
    EXPECT_EQ(answer.get(), -3);
}

TEST_F(UiBridgeTest, AQuestionFromTheMainThreadRunsTheLoopUntilAnswered) {
    QTimer::singleShot(0, [&] { windows.opened.front()->accept(); });
    EXPECT_EQ(bridge.Ask(windows.Opener(4, 5), -1), 4);
}

TEST_F(UiBridgeTest, PostedJobsRunOnTheMainThreadInOrder) {
    std::vector<int> ran;
    std::atomic<bool> offMain{false};
    std::thread strand([&] {
        for (int i = 0; i < 3; ++i) {
            bridge.Post([&, i] {
                offMain = offMain || QThread::currentThread() != bridge.thread();
                ran.push_back(i);
            });
        }
    });
    strand.join();
    ASSERT_TRUE(PumpUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(offMain);
}

}  // namespace
}  // namespace kv5
