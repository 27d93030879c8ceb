#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <deque>
#include <functional>
#include <mutex>

#include "event_fd.h"

namespace kv5 {

// Hands work from any thread to the thread that made the queue, which runs it from its event
// loop in the order it was posted: how results come back from the ports' strands to the
// server's main thread.
//
// The tasks wait in a queue of our own under a standard mutex, and an eventfd wakes the
// event loop. Qt's own cross-thread hand-offs (posted events, queued invocations) would do
// the same, but their locks and reference counts live in Qt's library, where the thread
// sanitizer cannot see them, so every result handed over that way would be reported as a
// race; here every step is one it can follow.
//
// Made on the thread whose event loop runs the tasks, after the QCoreApplication. Tasks
// still queued when the queue is destroyed are dropped without running.
class EventLoopQueue : public QObject {
public:
    using Task = std::function<void()>;

    EventLoopQueue();
    ~EventLoopQueue() override;
    EventLoopQueue(const EventLoopQueue&) = delete;
    EventLoopQueue& operator=(const EventLoopQueue&) = delete;

    // Safe from any thread.
    void Post(Task task);

private:
    void RunPosted();

    std::mutex mutex_;
    std::deque<Task> tasks_;
    EventFd wake_;
    QSocketNotifier notifier_;
};

}  // namespace kv5
