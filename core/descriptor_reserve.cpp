/*
 * Holds /dev/null open so that DropOne can close it just before accept4, which leaves a free
 * descriptor for the waiting connection until that one is closed too.
 */
#include "descriptor_reserve.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kv5 {

namespace {

// Far above the connections the manager keeps; a soft limit of millions would only let a
// leak go unnoticed longer.
constexpr rlim_t kEnough = 65536;

}  // namespace

DescriptorReserve::DescriptorReserve() {
    Take();
}

DescriptorReserve::~DescriptorReserve() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void DescriptorReserve::Take() {
    if (fd_ < 0) {
        fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
}

bool DescriptorReserve::DropOne(int listeningFd) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // The flags apply to the accepted socket; whether this call itself waits depends on the mode
    // of listeningFd.
    const int taken = ::accept4(listeningFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (taken >= 0) {
        ::close(taken);
    }
    // Comes after closing the connection, whose descriptor it needs; if it fails, fd_ stays -1 and
    // the next DropOne tries again.
    Take();
    return taken >= 0;
}

long DescriptorReserve::RaiseSoftLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return -1;
    }
    // A hard limit of 4096 gives 4096, one of 1048576 gives 65536; a higher soft limit is never
    // lowered.
    const rlim_t wanted = limit.rlim_max < kEnough ? limit.rlim_max : kEnough;
    if (limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long>(limit.rlim_cur);
}

}  // namespace kv5
