#pragma once

#include <atomic>
#include <functional>

namespace kv5 {

// The manager's count of live automation objects: every object a client holds adds one
// while it lives. Whoever decides the manager's lifetime hears each change.
//
// Objects are made and destroyed on the main thread, but the count is atomic so that a
// reader elsewhere (a window listing clients) needs no lock.
class LiveObjectCount {
public:
    explicit LiveObjectCount(std::function<void(int live)> changed)
        : changed_(std::move(changed)) {}
    LiveObjectCount(const LiveObjectCount&) = delete;
    LiveObjectCount& operator=(const LiveObjectCount&) = delete;

    void Add();
    void Remove();
    int Value() const { return live_.load(); }

private:
    std::atomic<int> live_{0};
    std::function<void(int)> changed_;
};

}  // namespace kv5
