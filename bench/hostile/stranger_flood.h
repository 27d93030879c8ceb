#pragma once

#include <cstddef>

#include "attack.h"

namespace kv5::bench {

// Connections that never send an upgrade: as many as asked, opened at once and held open
// for the whole attack. Counts how many the manager cut within the first second and by the
// end, and how many were still open or not yet let through the listen queue at the end.
class StrangerFlood : public Attack {
public:
    explicit StrangerFlood(std::size_t connections) : connections_(connections) {}

    void Run(std::uint16_t port, const std::string& token,
             std::chrono::milliseconds length) override;
    std::string Summary() const override;

private:
    const std::size_t connections_;
    std::size_t opened_ = 0;
    std::size_t cutInFirstSecond_ = 0;
    std::size_t cutByEnd_ = 0;
    std::size_t openAtEnd_ = 0;
    std::size_t waitingAtEnd_ = 0;
    double lengthS_ = 0;
};

}  // namespace kv5::bench
