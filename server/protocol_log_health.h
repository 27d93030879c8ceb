#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "engine_log.h"
#include "log_failure.h"

namespace kv5 {

// The manager's view of its ports' protocol logs: tells the manager's own log (standard
// error, the journal under systemd) when a port's log file cannot be written and why, and
// when it is written again; and keeps, per port, what a metrics page shows.
//
//   KV5ManagerPlus: warning: the protocol log of COM3 cannot be written: its folder ... is
//       a symbolic link; the port works on without it
//   KV5ManagerPlus: the protocol log of COM3 is written again (12 lines lost)
//
// Every engine of the process reports here, from its strand or its receive thread.
class ProtocolLogHealth : public LogHealthObserver {
public:
    struct PortState {
        bool failing = false;
        std::uint64_t failures = 0;   // episodes since the manager started
        std::uint64_t linesLost = 0;  // in the episodes that have ended
        std::optional<LogFailure> last;

        bool operator==(const PortState&) const = default;
    };

    explicit ProtocolLogHealth(FILE* log = stderr) : log_(log) {}

    void OnLogFailed(int portNumber, const LogFailure& failure, std::string_view path) override;
    void OnLogRecovered(int portNumber, std::string_view path, std::uint64_t linesLost) override;

    // Every port whose log has failed at least once, by port number.
    std::map<int, PortState> Ports() const;

private:
    FILE* log_;
    mutable std::mutex mutex_;
    std::map<int, PortState> ports_;
};

}  // namespace kv5
