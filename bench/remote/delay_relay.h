#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "event_fd.h"
#include "relay_link.h"
#include "scoped_fd.h"

namespace kv5::bench {

// A long line on loopback: a TCP relay on 127.0.0.1 that connects each client it accepts to
// a server port on 127.0.0.1 and carries the bytes both ways, each chunk held back by the
// one-way delay. A till that talks to the server through it pays twice that for every
// round trip, as one on another machine would, and nothing else changes: the server sees
// a local connection that shows its token.
class DelayRelay {
public:
    DelayRelay(std::uint16_t serverPort, std::chrono::nanoseconds oneWay);
    // Stops every link, joins their threads and closes their sockets.
    ~DelayRelay();
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    // The port clients connect to; 0 when the relay could not listen.
    std::uint16_t Port() const { return port_; }

    // 127.0.0.1:port, where the relay listens and whence it connects.
    static sockaddr_in LoopbackAddress(std::uint16_t port);

private:
    bool Listen();
    void Accept();
    // A socket connected to the server, not valid when it could not connect.
    std::unique_ptr<ScopedFd> ConnectServer() const;

    std::uint16_t serverPort_;
    std::chrono::nanoseconds delay_;
    // Declared first: every thread below waits on it until its end.
    EventFd stop_;
    ScopedFd listener_;
    std::uint16_t port_ = 0;
    // Kept until the relay ends; a benchmark opens a few connections, not a stream of them.
    std::vector<std::unique_ptr<RelayLink>> links_;
    std::jthread acceptor_;
};

}  // namespace kv5::bench
