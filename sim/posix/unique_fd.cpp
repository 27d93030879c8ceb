/*
 * Moves and closes a single file descriptor, with -1 standing for none, so that one object at a
 * time is responsible for closing it.
 */
#include "unique_fd.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace kv5sim {

UniqueFd::~UniqueFd() {
    reset();
}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        // The source gives up its descriptor before reset() closes the one held here.
        reset(std::exchange(other.fd_, -1));
    }
    return *this;
}

UniqueFd UniqueFd::checked(int fd, const char* what) {
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), what);
    }
    return UniqueFd(fd);
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

}  // namespace kv5sim
