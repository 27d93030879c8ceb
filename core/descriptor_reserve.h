#pragma once

namespace kv5 {

// One descriptor kept aside for the moment the process has used up all others.
//
// A listening socket with a connection waiting stays readable; when accept() fails for
// want of a descriptor, the loop would wake again at once and spin. Letting the reserve go
// makes room to take that connection and close it at once, so the wait ends; the reserve is
// then taken again.
class DescriptorReserve {
public:
    DescriptorReserve();
    ~DescriptorReserve();
    DescriptorReserve(const DescriptorReserve&) = delete;
    DescriptorReserve& operator=(const DescriptorReserve&) = delete;

    // Accepts one waiting connection on the listening socket and closes it, using the
    // reserve for the moment. False when there was none to take.
    bool DropOne(int listeningFd);

    // Raises the process's soft limit of open descriptors to its hard limit, so that the
    // manager's bounds on connections, not the system's default of 1024, are what holds.
    // The new soft limit.
    static long RaiseSoftLimit();

private:
    void Take();

    int fd_ = -1;
};

}  // namespace kv5
