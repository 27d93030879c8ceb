/*
 * Keeps the list of open prompts under one mutex and tells the listener of each change while still
 * holding it. Open hands out the id that Close later takes.
 */
#include "prompt_board.h"

#include <algorithm>
#include <utility>

namespace kv5 {

std::uint64_t PromptBoard::Open(int port, std::string kind, std::string text) {
    std::lock_guard lock(guard_);
    OpenPrompt prompt{nextId_++, port, std::move(kind), std::move(text)};
    open_.push_back(prompt);
    if (listener_) {
        // The mutex is not recursive, so a listener that calls back into the board would deadlock.
        listener_(prompt, true);
    }
    return prompt.id;
}

void PromptBoard::Close(std::uint64_t id) {
    std::lock_guard lock(guard_);
    const auto it = std::find_if(open_.begin(), open_.end(),
                                 [id](const OpenPrompt& prompt) { return prompt.id == id; });
    if (it == open_.end()) {
        return;
    }
    // Copied first, because erase invalidates the iterator.
    const OpenPrompt closed = *it;
    open_.erase(it);
    if (listener_) {
        listener_(closed, false);
    }
}

std::vector<OpenPrompt> PromptBoard::Current() const {
    std::lock_guard lock(guard_);
    return open_;
}

void PromptBoard::SetListener(Listener listener) {
    std::lock_guard lock(guard_);
    listener_ = std::move(listener);
}

}  // namespace kv5
