#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "event_loop.h"
#include "wait_until.h"

namespace kv5::test {

// The one QApplication of a window test program, on the offscreen platform so that tests
// run without a desktop. Made before anything asks for a plain QCoreApplication.
inline QApplication& UiApp() {
    static int argc = 1;
    static char name[] = "kv5-ui-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Runs the event loop until the condition holds or the bound passes, for conditions that
// another thread makes true without an event to wake the loop (a strand's answer arriving).
inline bool SpinUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = kPatience) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() >= bound.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The first visible top-level window of type W, waited for within the bound; nullptr when
// none showed.
template <class W>
W* ShownWindow(std::chrono::milliseconds bound = kPatience) {
    W* found = nullptr;
    PumpUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                found = qobject_cast<W*>(w);
                if (found != nullptr && found->isVisible()) {
                    return true;
                }
            }
            found = nullptr;
            return false;
        },
        bound);
    return found;
}

// Top-level widgets still alive once the deferred deletions have run.
inline QWidgetList LeftOverWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return QApplication::topLevelWidgets();
}

// Answers the next dialog that appears (the active modal widget, or a dialog shown since the
// call) by running `answer` on it from the event loop, so that a test can drive an exec()
// as the person would. It watches for `bound` and then gives up; `answered` tells whether
// it found one.
class DialogAnswerer : public QObject {
public:
    explicit DialogAnswerer(std::function<void(QDialog*)> answer,
                            std::chrono::milliseconds bound = kPatience)
        : answer_(std::move(answer)) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible()) {
                before_.insert(w);
            }
        }
        deadline_.start();
        bound_ = bound;
        connect(&poll_, &QTimer::timeout, this, [this] { Look(); });
        poll_.start(5);
    }

    bool answered() const { return answered_; }

private:
    void Look() {
        QDialog* found = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (found == nullptr) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(w);
                if (dialog != nullptr && dialog->isVisible() && !before_.contains(w)) {
                    found = dialog;
                    break;
                }
            }
        }
        if (found != nullptr) {
            poll_.stop();
            answered_ = true;
            answer_(found);
        } else if (deadline_.elapsed() > bound_.count()) {
            poll_.stop();
        }
    }

    std::function<void(QDialog*)> answer_;
    QSet<QWidget*> before_;
    QTimer poll_;
    QElapsedTimer deadline_;
    std::chrono::milliseconds bound_{};
    bool answered_ = false;
};

// Window tests: one application, and no window left behind by any test, since a window
// left open would answer the next test's questions or hide its faults.
class UiTest : public ::testing::Test {
protected:
    // Before any member of a test: what they make may need the application (a socket
    // notifier made without one never fires).
    UiTest() { UiApp(); }
    void SetUp() override { UiApp(); }

    void TearDown() override {
        const QWidgetList left = LeftOverWindows();
        std::string names;
        for (QWidget* w : left) {
            names += std::string(w->metaObject()->className()) + " '" +
                     w->windowTitle().toStdString() + "' ";
        }
        EXPECT_TRUE(left.isEmpty()) << "windows left: " << names;
        // A left-over dialog may be owned by another left-over window: delete through guards.
        QList<QPointer<QWidget>> guards;
        for (QWidget* w : left) {
            guards.append(w);
        }
        for (const QPointer<QWidget>& w : guards) {
            delete w.data();
        }
    }
};

}  // namespace kv5::test
