#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace kv5 {

// Carries "something changed" from any thread to the thread of a receiver, and folds a
// burst of changes into one call: however many times the notifier is called before the
// receiver's event loop comes round, `slot` runs once there. A change told while `slot`
// runs gets a run of its own.
//
// The notifier handed out may be kept by a source that outlives the receiver (the port
// manager outlives the main window): once this object is gone it does nothing.
class CoalescedNotifier {
public:
    // `slot` runs on the receiver's thread; this object must be destroyed on that thread,
    // before the receiver.
    CoalescedNotifier(QObject* receiver, std::function<void()> slot);
    ~CoalescedNotifier();
    CoalescedNotifier(const CoalescedNotifier&) = delete;
    CoalescedNotifier& operator=(const CoalescedNotifier&) = delete;

    // Safe to call from any thread, at any time.
    std::function<void()> Notifier() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace kv5
