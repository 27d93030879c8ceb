#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace kv5::bench {

// Whatever the soak run starts on a thread of its own against one port: a till that takes
// its turns, or one that misbehaves.
class SoakClient {
public:
    virtual ~SoakClient() = default;
    // Connects and gets going; false when it cannot go on.
    virtual bool Begin() = 0;
    // Until `stop` is set or it cannot go on.
    virtual void Run(const std::atomic<bool>& stop) = 0;
    virtual void End() = 0;

protected:
    // A pause between customers that ends early when the run does; false then.
    static bool Rest(const std::atomic<bool>& stop, std::chrono::milliseconds pause) {
        constexpr std::chrono::milliseconds kStep{50};
        const auto until = std::chrono::steady_clock::now() + pause;
        while (!stop.load()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= until) {
                return true;
            }
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(kStep, until - now));
        }
        return false;
    }
};

}  // namespace kv5::bench
