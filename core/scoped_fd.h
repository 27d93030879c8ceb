#pragma once

#include <unistd.h>

#include <utility>

namespace kv5 {

// One open descriptor, closed when its owner goes, whichever way out of a scope it takes.
class ScopedFd {
public:
    explicit ScopedFd(int fd = -1) : fd_(fd) {}
    ~ScopedFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // The descriptor, no longer closed here.
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

}  // namespace kv5
