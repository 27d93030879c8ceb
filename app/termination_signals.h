#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace kv5 {

// SIGTERM and SIGINT as events of the main thread's loop: the signals are blocked and read
// from a signalfd, so the work of ending runs as ordinary code on the main thread instead
// of in a signal handler, where almost nothing may be called.
//
// Block() must run first in main, before any thread exists: threads inherit the mask, and
// a thread that did not block the signals could be chosen to receive them and die of them.
class TerminationSignals {
public:
    static void Block();

    // `received` runs on the main thread at the first signal; later ones are ignored, as
    // the manager is already ending.
    explicit TerminationSignals(std::function<void(int signal)> received);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool Valid() const { return fd_ >= 0; }

private:
    void Read();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(int)> received_;
};

}  // namespace kv5
