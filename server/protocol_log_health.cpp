/*
 * Turns the engines' reports about their log files into warning lines and per-port counters. Both
 * callbacks update the map under the mutex and print after releasing it, so a slow write to the
 * log does not hold up Ports() or another port's counters.
 */
#include "protocol_log_health.h"

#include <string>

namespace kv5 {

void ProtocolLogHealth::OnLogFailed(int portNumber, const LogFailure& failure,
                                    std::string_view path) {
    {
        std::lock_guard lock(mutex_);
        // The first failure creates the entry, with its counts at zero.
        PortState& port = ports_[portNumber];
        port.failing = true;
        ++port.failures;
        port.last = failure;
    }
    const std::string why = failure.Describe(path);
    // One call: lines of two ports never mix.
    std::fprintf(log_,
                 "KV5ManagerPlus: warning: the protocol log of COM%d cannot be written: %s; the "
                 "port works on without it\n",
                 portNumber, why.c_str());
    std::fflush(log_);
}

void ProtocolLogHealth::OnLogRecovered(int portNumber, std::string_view /*path*/,
                                       std::uint64_t linesLost) {
    {
        std::lock_guard lock(mutex_);
        PortState& port = ports_[portNumber];
        port.failing = false;
        // Adds up over episodes: 12 lines lost, then 5, gives 17. The failure count and last
        // reason stay after recovery.
        port.linesLost += linesLost;
    }
    std::fprintf(log_,
                 "KV5ManagerPlus: the protocol log of COM%d is written again (%llu lines lost)\n",
                 portNumber, static_cast<unsigned long long>(linesLost));
    std::fflush(log_);
}

std::map<int, ProtocolLogHealth::PortState> ProtocolLogHealth::Ports() const {
    std::lock_guard lock(mutex_);
    return ports_;
}

}  // namespace kv5
