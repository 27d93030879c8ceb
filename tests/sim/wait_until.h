#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kv5sim::test {

inline constexpr std::chrono::milliseconds kPatience{5000};

// Checks condition until it holds or the bound passes; true if it held.
inline bool waitUntil(const std::function<bool()>& condition,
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

}  // namespace kv5sim::test
