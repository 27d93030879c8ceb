#include "completion_queue.h"

#include <utility>

namespace kv5 {

void CompletionQueue::Post(Completion completion) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (inlineCall_ == completion.callId && !inlineResult_ &&
            std::this_thread::get_id() == inlineThread_) {
            inlineResult_ = std::move(completion);
            return;
        }
        queued_.push_back(std::move(completion));
    }
    ready_.Signal();
}

std::vector<Completion> CompletionQueue::Take() {
    // Reset before taking: a Post that lands after the swap signals again, so nothing waits
    // unseen; one that lands between the two only causes an empty Take later.
    ready_.Reset();
    std::vector<Completion> taken;
    const std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(queued_);
    return taken;
}

void CompletionQueue::BeginInline(std::uint64_t callId) {
    const std::lock_guard<std::mutex> lock(mutex_);
    inlineCall_ = callId;
    inlineThread_ = std::this_thread::get_id();
    inlineResult_.reset();
}

std::optional<Completion> CompletionQueue::EndInline() {
    const std::lock_guard<std::mutex> lock(mutex_);
    inlineCall_.reset();
    return std::exchange(inlineResult_, std::nullopt);
}

}  // namespace kv5
