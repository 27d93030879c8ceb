#pragma once

#include <chrono>

#include "delayed_pipe.h"
#include "event_fd.h"
#include "scoped_fd.h"

namespace kv5::bench {

// One client of the relay and its own connection to the server, each way held back by the
// same delay.
class RelayLink {
public:
    // Takes both descriptors, connected sockets.
    RelayLink(int client, int server, std::chrono::nanoseconds delay, const EventFd& stop);
    RelayLink(const RelayLink&) = delete;
    RelayLink& operator=(const RelayLink&) = delete;

private:
    // Declared before the pipes: their threads are joined before the sockets close.
    ScopedFd client_;
    ScopedFd server_;
    DelayedPipe toServer_;
    DelayedPipe toClient_;
};

}  // namespace kv5::bench
