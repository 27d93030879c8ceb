#include "event_pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <stdexcept>
#include <string>
#include <thread>

namespace kv5::shots {

void PumpUntil(const std::function<bool()>& condition, std::string_view what,
               std::chrono::milliseconds bound) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() >= bound.count()) {
            throw std::runtime_error("timed out waiting for " + std::string(what));
        }
        // A strand's answer wakes the loop through a socket notifier, but the bridge's own
        // questions may arrive without one: look again every few milliseconds.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Settle() {
    // Layout requests and deletions post further events; a few rounds drain what one round
    // of showing a window sets off.
    constexpr int kRounds = 5;
    for (int i = 0; i < kRounds; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

}  // namespace kv5::shots
