#pragma once

#include <signal.h>

#include <initializer_list>

#include "unique_fd.h"

namespace kv5sim {

// Turns the given signals into something poll can wait for, so the one loop that serves
// the line also notices a request to stop, and the simulator can clean up after itself.
// The signals stay blocked while this lives.
class SignalWatch {
public:
    explicit SignalWatch(std::initializer_list<int> watched);
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    int fd() const { return fd_.get(); }
    // The signal that arrived, or 0 if none is pending.
    int take();

private:
    sigset_t previous_{};
    UniqueFd fd_;
};

}  // namespace kv5sim
