#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "private_files.h"

namespace kv5 {

std::unique_ptr<InstanceLock> InstanceLock::Take(const std::string& dir, Outcome& outcome,
                                                 std::string& error) {
    outcome = Outcome::Failed;
    // Before anything is made inside: a folder another account made or planted is refused
    // as it is, and nothing of ours is left in it.
    if (!PrivateFiles::EnsureFolder(dir, error, true)) {
        return nullptr;
    }
    const std::string path = dir + "/lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    // Clients believe a lock file only when it is ours alone (see UserRuntimeFolder).
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)) {
        error = path + " is not a file of this user";
        ::close(fd);
        return nullptr;
    }
    int taken;
    do {
        taken = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (taken != 0 && errno == EINTR);
    if (taken != 0) {
        const bool busy = errno == EWOULDBLOCK;
        error = busy ? "another manager runs" : "cannot lock " + path + ": " + std::strerror(errno);
        outcome = busy ? Outcome::HeldByAnother : Outcome::Failed;
        ::close(fd);
        return nullptr;
    }
    outcome = Outcome::Taken;
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() {
    ::close(fd_);
}

}  // namespace kv5
