#pragma once

#include <cstddef>

#include "attack.h"

namespace kv5::bench {

// Clients with the token that send requests with large answers (describe) at a steady
// pace, under the request rate, and never read a byte: every answer stays with the manager
// or in the kernel. Counts the requests sent and the connections the manager closed.
class SlowReaders : public Attack {
public:
    SlowReaders(std::size_t readers, double requestsPerSecond)
        : readers_(readers), rate_(requestsPerSecond) {}

    void Run(std::uint16_t port, const std::string& token,
             std::chrono::milliseconds length) override;
    std::string Summary() const override;

private:
    const std::size_t readers_;
    const double rate_;
    std::size_t upgraded_ = 0;
    std::size_t sent_ = 0;
    std::size_t closed_ = 0;
    double lengthS_ = 0;
};

}  // namespace kv5::bench
