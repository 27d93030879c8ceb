#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kv5::bench {

// What a hostile local client does to the manager. It runs on the calling thread and has
// closed every socket of its own when Run returns: that moment is the attack's end.
class Attack {
public:
    virtual ~Attack() = default;
    // Attacks the manager at 127.0.0.1:port, for at most `length`.
    virtual void Run(std::uint16_t port, const std::string& token,
                     std::chrono::milliseconds length) = 0;
    // What it did and what the manager did to it, for the table.
    virtual std::string Summary() const = 0;
};

}  // namespace kv5::bench
