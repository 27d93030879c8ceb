/*
 * Wraps an eventfd counter: Signal adds one, Wait polls without reading, so the signal stays for
 * other waiters, and Reset reads the counter back to zero.
 */
#include "event_fd.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace kv5 {

EventFd::EventFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

EventFd::~EventFd() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void EventFd::Signal() {
    const std::uint64_t one = 1;
    // The counter only saturates after 2^64-2 signals; a failed write cannot lose the signal.
    [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
}

void EventFd::Reset() {
    std::uint64_t value = 0;
    // One read clears any number of signals; with none pending it fails at once, as the descriptor
    // is non-blocking.
    [[maybe_unused]] ssize_t n = ::read(fd_, &value, sizeof value);
}

bool EventFd::Wait(int timeoutMs) const {
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r >= 0) {
            return r > 0;
        }
        // An interrupted poll is repeated with the whole timeoutMs; other errors count as not
        // signalled.
        if (errno != EINTR) {
            return false;
        }
    }
}

}  // namespace kv5
