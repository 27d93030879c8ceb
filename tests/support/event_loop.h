#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <functional>

#include "wait_until.h"

namespace kv5::test {

// The event loop a test program runs its sockets, timers and the server's result queue on,
// as the manager's main thread does: one per test program, made on first use.
inline QCoreApplication& TestApp() {
    static int argc = 1;
    static char name[] = "kv5-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() != nullptr
                                       ? QCoreApplication::instance()
                                       : new QCoreApplication(argc, argv);
    return *app;
}

// Runs the event loop until the condition holds or the bound passes; true if it held.
// Every event wakes it, and a timer at the bound wakes it at the latest.
inline bool PumpUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = kPatience) {
    TestApp();
    QElapsedTimer clock;
    clock.start();
    // A precise timer, re-armed for what is left: a coarse one may fire a little early, and
    // the loop would then wait for an event that never comes.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    while (!condition()) {
        const qint64 left = bound.count() - clock.elapsed();
        if (left <= 0) {
            return false;
        }
        deadline.start(static_cast<int>(left));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace kv5::test
