/*
 * Holds the device to one line speed by calling the speed reader anew on each check, so a change
 * by the host counts at once.
 */
#include "speed_gate.h"

#include <utility>

namespace kv5sim {

SpeedGate::SpeedGate(SpeedReader lineSpeed) : lineSpeed_(std::move(lineSpeed)) {}

bool SpeedGate::open() const {
    // An unreadable speed never equals a set one, so it keeps the gate shut.
    return !only_ || lineSpeed_() == only_;
}

std::string SpeedGate::closedReason() const {
    const std::optional<unsigned> line = lineSpeed_();
    return "line at " + (line ? std::to_string(*line) + " baud" : "an unknown speed") +
           ", answering only at " + describe(only_, "any speed") + " baud";
}

std::string SpeedGate::describe(std::optional<unsigned> baud, const char* none) {
    return baud ? std::to_string(*baud) : std::string(none);
}

}  // namespace kv5sim
