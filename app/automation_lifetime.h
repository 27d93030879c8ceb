#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

namespace kv5 {

// When a manager that a client's activation started ends: once its last object is gone.
//
// The end waits a short grace period, so that a client that releases its object and at once
// creates another (a till program between two receipts, a tool run twice in a row) finds
// the same manager instead of one that is ending and a new one starting. When the grace runs
// out with no object alive, the person is put in control (only ever once) and, if the main
// window is enabled (no box open over it), the manager ends; otherwise it keeps running
// until the person ends it.
//
// A manager started by hand starts with the person in control and never ends this way.
// A manager started by automation that never sees an object (its client died on the way)
// ends after kFirstObjectBound, so that it does not linger for ever.
class AutomationLifetime {
public:
    static constexpr std::chrono::milliseconds kGrace{2000};
    static constexpr std::chrono::milliseconds kFirstObjectBound{10000};

    AutomationLifetime(bool startedByAutomation, std::function<void()> end);
    AutomationLifetime(const AutomationLifetime&) = delete;
    AutomationLifetime& operator=(const AutomationLifetime&) = delete;

    // Every change of the live count, on the main thread.
    void ObjectsChanged(int live);
    // Asked when the grace runs out: whether the main window could end now (no box open over
    // it). Without a check it always could.
    void SetMainWindowCheck(std::function<bool()> enabled) { windowEnabled_ = std::move(enabled); }

    // A person took the manager over: they started it by hand while it ran, which asked it
    // for its window. From then on it ends only as one started by hand does.
    void PutUserInControl();
    bool UserInControl() const { return userInControl_; }

private:
    void GraceOver();

    bool userInControl_;
    std::function<bool()> windowEnabled_;
    int live_ = 0;
    QTimer grace_;
    std::function<void()> end_;
};

}  // namespace kv5
