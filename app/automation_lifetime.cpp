/*
 * Ends an automation-started manager through one single-shot timer: ObjectsChanged stops or
 * restarts it with the live count, and GraceOver checks the state again before calling end_.
 */
#include "automation_lifetime.h"

namespace kv5 {

AutomationLifetime::AutomationLifetime(bool startedByAutomation, std::function<void()> end)
    : userInControl_(!startedByAutomation), end_(std::move(end)) {
    grace_.setSingleShot(true);
    QObject::connect(&grace_, &QTimer::timeout, [this] { GraceOver(); });
    if (startedByAutomation) {
        grace_.start(kFirstObjectBound);
    }
}

void AutomationLifetime::ObjectsChanged(int live) {
    live_ = live;
    if (live_ > 0) {
        grace_.stop();
    } else if (!userInControl_) {
        grace_.start(kGrace);
    }
}

void AutomationLifetime::PutUserInControl() {
    userInControl_ = true;
    grace_.stop();
}

void AutomationLifetime::GraceOver() {
    if (live_ > 0 || userInControl_) {
        return;
    }
    // Set even when the window is disabled, so no later count restarts the timer.
    userInControl_ = true;
    if ((!windowEnabled_ || windowEnabled_()) && end_) {
        end_();
    }
}

}  // namespace kv5
