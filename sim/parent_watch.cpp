/*
 * Tells the poll loop when a given process has ended, through a pidfd where the kernel offers one
 * and by repeated looking otherwise.
 */
#include "parent_watch.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kv5sim {
namespace {

int pidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

bool exists(pid_t pid) {
    // Signal 0 only tests for the process; a refusal such as EPERM still proves that it exists.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace

ParentWatch::ParentWatch(pid_t pid) : pid_(pid), wasParent_(::getppid() == pid) {
    const int fd = pidfdOpen(pid);
    if (fd >= 0) {
        pidfd_.reset(fd);
    } else if (errno != ENOSYS || !exists(pid)) {
        throw std::system_error(errno == ENOSYS ? ESRCH : errno, std::generic_category(),
                                "--parent-pid " + std::to_string(pid));
    }
}

std::optional<std::chrono::milliseconds> ParentWatch::recheck() const {
    return pidfd_ ? std::nullopt : std::optional(kRecheck);
}

bool ParentWatch::gone(short revents) const {
    if (pidfd_) {
        return revents != 0;
    }
    // A dead parent may linger as a zombie that kill still finds, so a changed parent counts as
    // well.
    return (wasParent_ && ::getppid() != pid_) || !exists(pid_);
}

}  // namespace kv5sim
