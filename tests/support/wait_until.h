#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kv5::test {

// Long enough for a loaded machine running two test binaries at once, short enough that a
// hang fails its test rather than the suite's time-out.
inline constexpr std::chrono::milliseconds kPatience{5000};

// Checks condition until it holds or the bound passes; true if it held. For what cannot be
// waited on directly: a file appearing, another process's state.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace kv5::test
