#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kv5sim {

// A register set to one line speed hears only noise from a host at another: it neither
// answers the probe nor anything else. The gate reads the line's speed as the host last
// set it and opens only at the speed the device is set to, or at any speed when it is
// set to none.
class SpeedGate {
public:
    // The line's speed in baud; nothing when it cannot be read or is not one speed.
    using SpeedReader = std::function<std::optional<unsigned>()>;

    explicit SpeedGate(SpeedReader lineSpeed);

    void answerOnlyAt(std::optional<unsigned> baud) { only_ = baud; }
    std::optional<unsigned> only() const { return only_; }
    std::optional<unsigned> lineSpeed() const { return lineSpeed_(); }
    bool open() const;
    // Why the gate is closed, for the log.
    std::string closedReason() const;

    static std::string describe(std::optional<unsigned> baud, const char* none);

private:
    SpeedReader lineSpeed_;
    std::optional<unsigned> only_;
};

}  // namespace kv5sim
