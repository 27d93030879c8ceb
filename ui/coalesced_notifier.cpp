#include "coalesced_notifier.h"

#include <QMetaObject>

#include <mutex>

namespace kv5 {

struct CoalescedNotifier::Shared : std::enable_shared_from_this<Shared> {
    std::mutex mutex;
    QObject* receiver;  // nullptr once the notifier is gone
    bool pending = false;
    std::function<void()> slot;

    Shared(QObject* r, std::function<void()> s) : receiver(r), slot(std::move(s)) {}

    // Posting under the mutex: the owner's destructor cannot slip in between the look at
    // the receiver and the post. Qt drops the events still queued for a receiver it deletes.
    void Notify() {
        std::lock_guard lock(mutex);
        if (receiver == nullptr || pending) {
            return;
        }
        pending = true;
        QMetaObject::invokeMethod(
            receiver, [self = shared_from_this()] { self->Run(); }, Qt::QueuedConnection);
    }

    // On the receiver's thread, where the owner is destroyed too: once the receiver was seen
    // here, the slot stays valid while it runs.
    void Run() {
        {
            std::lock_guard lock(mutex);
            pending = false;
            if (receiver == nullptr) {
                return;
            }
        }
        slot();
    }
};

CoalescedNotifier::CoalescedNotifier(QObject* receiver, std::function<void()> slot)
    : shared_(std::make_shared<Shared>(receiver, std::move(slot))) {}

CoalescedNotifier::~CoalescedNotifier() {
    std::lock_guard lock(shared_->mutex);
    shared_->receiver = nullptr;
    shared_->slot = nullptr;
}

std::function<void()> CoalescedNotifier::Notifier() const {
    return [shared = shared_] { shared->Notify(); };
}

}  // namespace kv5
