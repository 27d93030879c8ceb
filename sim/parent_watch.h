#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

#include "unique_fd.h"

namespace kv5sim {

// Watches the process the simulator must not outlive, so that a test that crashes does
// not leave its simulators running. A pidfd becomes readable the moment that process
// ends, whichever of its threads started the simulator, so the poll loop simply waits on
// it. Without pidfd_open (kernels before 5.3) the simulator looks every kRecheck instead:
// the process is gone once the simulator was handed to another parent or it no longer
// exists.
class ParentWatch {
public:
    static constexpr std::chrono::milliseconds kRecheck{100};

    // Throws std::system_error when there is no such process.
    explicit ParentWatch(pid_t pid);

    // The pidfd to poll for POLLIN; -1 when gone() must look for itself.
    int fd() const { return pidfd_.get(); }
    // How long the poll loop may wait at most: only without a pidfd.
    std::optional<std::chrono::milliseconds> recheck() const;
    // revents: what poll said of fd(), when there is one.
    bool gone(short revents) const;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
    bool wasParent_;
    UniqueFd pidfd_;
};

}  // namespace kv5sim
