#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "automation_object.h"
#include "event_fd.h"

namespace kv5 {

// One finished call: which call, and what the object answered.
struct Completion {
    std::uint64_t callId;
    InvokeResult result;
};

// The way back from a port's strand to the server's main thread. Strands Post what their
// calls gave; the main thread watches Fd() in its event loop and Takes everything queued.
//
// A plain mutex and an eventfd rather than a queued Qt call: every thread sees the same
// hand-over (ThreadSanitizer included, which cannot see inside Qt's own locks), and a call
// that finishes after the server has gone only leaves its result in a queue nobody reads,
// since the strand holds the queue by a shared pointer.
class CompletionQueue {
public:
    CompletionQueue() = default;
    CompletionQueue(const CompletionQueue&) = delete;
    CompletionQueue& operator=(const CompletionQueue&) = delete;

    // Any thread.
    void Post(Completion completion);
    // Readable while completions wait.
    int Fd() const { return ready_.Fd(); }
    bool Valid() const { return ready_.Valid(); }
    // The reader's thread: everything queued so far, in the order posted.
    std::vector<Completion> Take();

    // The reader's thread, around starting a call: that call's first completion, when this
    // same thread posts it before EndInline (a member that never leaves the thread), is
    // handed back by EndInline instead of being queued. It then costs no wake of the event
    // loop, whose every turn polls every client's socket.
    void BeginInline(std::uint64_t callId);
    std::optional<Completion> EndInline();

private:
    std::mutex mutex_;
    std::vector<Completion> queued_;
    EventFd ready_;
    std::optional<std::uint64_t> inlineCall_;
    std::thread::id inlineThread_;
    std::optional<Completion> inlineResult_;
};

}  // namespace kv5
