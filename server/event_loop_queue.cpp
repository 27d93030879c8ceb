#include "event_loop_queue.h"

#include <utility>

namespace kv5 {

EventLoopQueue::EventLoopQueue() : notifier_(wake_.Fd(), QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { RunPosted(); });
}

EventLoopQueue::~EventLoopQueue() = default;

void EventLoopQueue::Post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    if (wake_.Valid()) {
        wake_.Signal();
    } else {
        // Without an eventfd (the process ran out of descriptors), Qt's queue still wakes
        // the loop.
        QMetaObject::invokeMethod(
            this, [this] { RunPosted(); }, Qt::QueuedConnection);
    }
}

// Everything posted before the wake was cleared runs now; what comes later wakes the loop
// again.
void EventLoopQueue::RunPosted() {
    wake_.Reset();
    std::deque<Task> ready;
    {
        std::lock_guard lock(mutex_);
        ready.swap(tasks_);
    }
    for (Task& task : ready) {
        task();
    }
}

}  // namespace kv5
