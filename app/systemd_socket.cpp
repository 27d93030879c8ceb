/*
 * Checks the environment for sockets passed to this process, keeps the first and closes the rest.
 * The variables are removed whatever the outcome, so a second Take returns -1.
 */
#include "systemd_socket.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace kv5 {

namespace {

constexpr int kFirstPassedFd = 3;

bool ReadNumber(const char* variable, long& value) {
    const char* text = std::getenv(variable);
    if (text == nullptr) {
        return false;
    }
    const char* end = text + std::strlen(text);
    const auto [at, ec] = std::from_chars(text, end, value);
    // The whole text must be a number: an empty value or "3x" is refused.
    return ec == std::errc() && at == end;
}

}  // namespace

int SystemdSocket::Take() {
    long pid = 0;
    long count = 0;
    const bool forUs = ReadNumber("LISTEN_PID", pid) && pid == static_cast<long>(::getpid()) &&
                       ReadNumber("LISTEN_FDS", count) && count > 0;
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    if (!forUs) {
        return -1;
    }
    // With a count of 3, descriptors 4 and 5 are closed and 3 is kept.
    for (long fd = kFirstPassedFd + 1; fd < kFirstPassedFd + count; ++fd) {
        ::close(static_cast<int>(fd));
    }
    ::fcntl(kFirstPassedFd, F_SETFD, FD_CLOEXEC);
    return kFirstPassedFd;
}

}  // namespace kv5
