#pragma once

#include <chrono>
#include <thread>

#include "event_fd.h"

namespace kv5::bench {

// One direction of a relayed connection: what arrives on `from` goes out on `to` a fixed
// delay after it was read, chunk by chunk and in order, as a long line would carry it. The
// end of `from` becomes the end of `to` (after what is still held back), and a `to` that
// can no longer be written to ends `from` too, so that its sender hears of it. Ends early
// when `stop` is signalled. The descriptors stay the caller's.
class DelayedPipe {
public:
    DelayedPipe(int from, int to, std::chrono::nanoseconds delay, const EventFd& stop);
    DelayedPipe(const DelayedPipe&) = delete;
    DelayedPipe& operator=(const DelayedPipe&) = delete;
    // Joins the thread: signal `stop` first, or close the other end, or this waits for it.
    ~DelayedPipe() = default;

private:
    void Run();

    int from_;
    int to_;
    std::chrono::nanoseconds delay_;
    const EventFd& stop_;
    std::jthread thread_;
};

}  // namespace kv5::bench
