#include "completion_queue.h"

namespace kv5 {

void CompletionQueue::Post(Completion completion) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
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

}  // namespace kv5
