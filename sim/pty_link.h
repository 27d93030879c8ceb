#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "unique_fd.h"

namespace kv5sim {

// The simulator's end of a pseudo-terminal; the host opens the other end as if it were
// the register's serial port. The simulator keeps the serial side open itself, so the
// host may close and reopen the line as often as it likes without the simulator seeing
// a hang-up.
class PtyLink {
public:
    // Bytes queued for a host that has stopped reading, before frames are dropped.
    static constexpr std::size_t kMaxPending = 1 << 20;

    PtyLink();

    // The /dev/pts/N path the host opens.
    const std::string& serialPath() const { return serialPath_; }
    int fd() const { return master_.get(); }
    // The speed in baud the host set the line to, as a serial port would run at it.
    // Nothing when it cannot be read, or when the host set the two directions apart.
    std::optional<unsigned> lineSpeed() const;

    // What the host has written so far; empty when nothing is waiting.
    std::vector<std::uint8_t> read();
    // Queues bytes for the host and writes what the line takes now. False, queueing
    // nothing, when the host has left too much unread.
    bool write(std::span<const std::uint8_t> bytes);
    bool wantsWrite() const { return !pending_.empty(); }
    std::size_t pending() const { return pending_.size(); }
    // Writes more of the queue; call when poll says the line takes output.
    void flush();

private:
    UniqueFd master_;
    UniqueFd serial_;
    std::string serialPath_;
    std::vector<std::uint8_t> pending_;
};

}  // namespace kv5sim
