#pragma once

#include <cstddef>

#include "attack.h"

namespace kv5::bench {

// One client with the token that sends requests of nearly 1 MiB (the largest message the
// manager takes) back to back and reads the answers: pipelined, keeping its socket full, or
// one at a time, each sent when the one before has been answered.
class BigRequests : public Attack {
public:
    BigRequests(std::size_t messageBytes, bool pipelined)
        : messageBytes_(messageBytes), pipelined_(pipelined) {}

    void Run(std::uint16_t port, const std::string& token,
             std::chrono::milliseconds length) override;
    std::string Summary() const override;

private:
    bool MaySend(const class RawWsSocket& socket, std::size_t frameBytes, std::size_t queued) const;

    const std::size_t messageBytes_;
    const bool pipelined_;
    bool upgraded_ = false;
    std::size_t sent_ = 0;
    std::size_t answered_ = 0;
    bool closedByManager_ = false;
    double lengthS_ = 0;
};

}  // namespace kv5::bench
