#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace kv5 {

// What one client may take of the manager, so that a runaway or hostile program costs the
// manager its own connection's share and nothing more. The defaults are far above what a
// till does (a check is tens of calls, a few objects, one or two connections). The rate,
// burst, queue, objects, connections of one client and unsent answers of one connection can
// be changed in the [Automation] section; the others are far above any till and fixed.
struct RpcLimits {
    using Clock = std::chrono::steady_clock;

    // Requests a connection may send per second on average (0: no limit), and how many it
    // may send at once after a quiet spell. Over it, a request is answered -32003.
    std::uint32_t requestRate = 2000;
    std::uint32_t requestBurst = 2000;
    // Requests received but not yet answered, the one being served among them. Over it, a
    // request is answered -32003 instead of waiting.
    std::uint32_t maxQueuedRequests = 256;
    // Objects a connection holds at once; a create beyond it is answered -32004.
    std::uint32_t maxObjectsPerConnection = 256;
    // Open connections of one client: one process on this machine when the kernel can
    // tell which (else one user), one address for a client elsewhere. One more is closed
    // at once.
    std::uint32_t maxConnectionsPerAddress = 64;
    // Open connections that showed the token, of all clients together.
    std::uint32_t maxConnections = 1024;
    // Connections that have not shown the token yet (their TLS, their upgrade): at most
    // this many at once, the oldest cut for a newcomer, and each for at most the deadline.
    // A till's upgrade takes milliseconds; strangers that hold sockets open cost only this.
    std::uint32_t maxStrangers = 128;
    std::chrono::milliseconds strangerDeadline{5000};
    // Answers waiting in the manager for a client that does not read them; over it, no
    // further request of that client is started until it reads.
    std::size_t maxUnsentBytes = std::size_t{8} * 1024 * 1024;
    // The same over all connections: while more waits, a connection that has answers of
    // its own unread starts nothing new, so slow readers together cannot take more either.
    std::size_t maxUnsentTotalBytes = std::size_t{64} * 1024 * 1024;

    // What the request rate is measured by; tests pass a clock they move themselves.
    std::function<Clock::time_point()> clock = [] { return Clock::now(); };
};

}  // namespace kv5
