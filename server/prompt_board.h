#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kv5 {

// A window of the manager that waits for the person at its screen: a port's engine is held
// up until it is answered, and so is the call of every client on that port.
struct OpenPrompt {
    std::uint64_t id = 0;
    int port = 0;
    // "connect" (the connect dialog), "question" (Retry or Cancel), "message" (a box to
    // acknowledge) or "information" (the device information window).
    std::string kind;
    std::string text;  // UTF-8: the box's text, or for the connect dialog the port it asks about

    bool operator==(const OpenPrompt&) const = default;
};

// The manager's windows that wait for the person, as they open and close, for clients whose
// calls they hold up. Any thread opens and closes them (the ports' strands); the listener is
// told on that thread, outside nothing but the board's own lock, and must not block.
class PromptBoard {
public:
    using Listener = std::function<void(const OpenPrompt& prompt, bool open)>;

    std::uint64_t Open(int port, std::string kind, std::string text);
    void Close(std::uint64_t id);
    // The prompts open now, the oldest first.
    std::vector<OpenPrompt> Current() const;
    // Replaces the listener; an empty one stops the telling. Once this returns, the old
    // listener is no longer running and will not be called again.
    void SetListener(Listener listener);

private:
    mutable std::mutex guard_;
    std::vector<OpenPrompt> open_;
    std::uint64_t nextId_ = 1;
    Listener listener_;
};

}  // namespace kv5
