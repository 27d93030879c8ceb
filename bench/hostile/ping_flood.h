#pragma once

#include <cstddef>

#include "attack.h"

namespace kv5::bench {

// One client with the token that sends pings as fast as the manager takes them, for the
// whole attack, and never reads a pong. After the last ping it sends one request and reads
// until that is answered: the manager has then read every ping, and the connection is shown
// to be still served.
class PingFlood : public Attack {
public:
    void Run(std::uint16_t port, const std::string& token,
             std::chrono::milliseconds length) override;
    std::string Summary() const override;

private:
    void Flood(class RawWsSocket& socket, std::chrono::steady_clock::time_point deadline);
    void AskOnce(RawWsSocket& socket, std::chrono::steady_clock::time_point deadline);

    std::size_t sent_ = 0;
    double floodS_ = 0;
    bool upgraded_ = false;
    bool answeredAfter_ = false;
    bool closedByManager_ = false;
};

}  // namespace kv5::bench
