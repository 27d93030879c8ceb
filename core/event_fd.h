#pragma once

namespace kv5 {

// A manual-reset event that poll() can wait on beside a file descriptor: once signalled
// it stays readable until Reset. Owns its eventfd.
class EventFd {
public:
    EventFd();
    ~EventFd();
    EventFd(const EventFd&) = delete;
    EventFd& operator=(const EventFd&) = delete;

    bool Valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    void Signal();
    void Reset();
    // Waits up to timeoutMs (-1: forever) for the signal; true when signalled.
    bool Wait(int timeoutMs) const;

private:
    int fd_ = -1;
};

}  // namespace kv5
