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
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(static_cast<int>(bound.count()));
    while (!condition()) {
        if (clock.elapsed() >= bound.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace kv5::test
