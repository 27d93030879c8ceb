/*
 * Forks a child that takes on another uid, listens on the given address and copies what its
 * connections send into a pipe the test reads. The constructor waits on a second pipe for the
 * child's errno and port, so a client may connect as soon as it returns without an error.
 * AllReceived sends a marker over a connection of its own and drains the data pipe until the
 * marker comes out. The destructor kills and reaps the child.
 */
#include "foreign_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "wait_until.h"

namespace kv5::test {

namespace {

constexpr const char kEndMarker[] = "\n--foreign-listener-end--\n";

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

// Takes numeric addresses only: a name such as localhost gives false.
bool MakeAddress(const std::string& address, std::uint16_t port, SocketAddress& out) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out.storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        out.length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        out.length = sizeof *v6;
    } else {
        return false;
    }
    out.family = out.storage.ss_family;
    return true;
}

void WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0 && errno != EINTR) {
            return;
        }
        if (n > 0) {
            p += n;
            size -= static_cast<std::size_t>(n);
        }
    }
}

// The child after fork: raw system calls only, as the test process may have threads.
[[noreturn]] void Listen(const SocketAddress& where, unsigned uid, int status, int data) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    int err = 0;
    // The group goes first: once the uid is given up, the right to change the gid goes with it.
    if (::syscall(SYS_setresgid, uid, uid, uid) != 0 ||
        ::syscall(SYS_setresuid, uid, uid, uid) != 0) {
        err = errno;
    }
    // From here each step runs only while err is 0, so the errno of the first failure is the one
    // reported.
    const int listener = err != 0 ? -1 : ::socket(where.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (err == 0 && listener < 0) {
        err = errno;
    }
    if (err == 0 &&
        (::bind(listener, reinterpret_cast<const sockaddr*>(&where.storage), where.length) != 0 ||
         ::listen(listener, 16) != 0)) {
        err = errno;
    }
    // With port 0 the kernel picks the number, read back here; after a failure the zeroed
    // structure yields port 0.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (err == 0) {
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
    }
    const std::uint16_t port = bound.ss_family == AF_INET6
                                   ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                   : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    // Sent on failure too, and read in this same order by the constructor.
    WriteAll(status, &err, sizeof err);
    WriteAll(status, &port, sizeof port);
    ::close(status);
    if (err != 0) {
        ::_exit(1);
    }
    char buffer[4096];
    for (;;) {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0) {
            continue;
        }
        ssize_t n;
        while ((n = ::read(connection, buffer, sizeof buffer)) != 0) {
            if (n > 0) {
                WriteAll(data, buffer, static_cast<std::size_t>(n));
            } else if (errno != EINTR) {
                break;
            }
        }
        ::close(connection);
    }
}

// False when the pipe ends early, as when the child dies before reporting. That end shows only
// because the constructor closes its own copy of the write end first.
bool ReadFull(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n == 0 || (n < 0 && errno != EINTR)) {
            return false;
        }
        if (n > 0) {
            p += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    return true;
}

}  // namespace

ForeignListener::ForeignListener(const std::string& address, std::uint16_t port, unsigned uid)
    : address_(address) {
    SocketAddress where;
    if (!MakeAddress(address, port, where)) {
        error_ = "not an address: " + address;
        return;
    }
    int status[2];
    int data[2];
    if (::pipe2(status, O_CLOEXEC) != 0 || ::pipe2(data, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(status[0]);
        ::close(data[0]);
        Listen(where, uid, status[1], data[1]);
    }
    ::close(status[1]);
    ::close(data[1]);
    data_ = data[0];
    ::fcntl(data_, F_SETFL, O_NONBLOCK);
    int err = 0;
    if (pid_ < 0 || !ReadFull(status[0], &err, sizeof err) ||
        !ReadFull(status[0], &port_, sizeof port_)) {
        error_ = "the listener did not start";
    } else if (err != 0) {
        error_ = "cannot listen on " + address + " as uid " + std::to_string(uid) + ": " +
                 std::strerror(err);
    }
    ::close(status[0]);
}

ForeignListener::~ForeignListener() {
    // pid_ is -1 after an early return or a failed fork, and kill with -1 would signal every
    // process it may reach.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (data_ >= 0) {
        ::close(data_);
    }
}

// data_ is non-blocking, so the loop ends once the pipe is empty for now.
void ForeignListener::ReadAvailable() {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(data_, buffer, sizeof buffer)) > 0) {
        received_.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string ForeignListener::AllReceived() {
    SocketAddress where;
    if (!Ok() || !MakeAddress(address_, port_, where)) {
        return received_;
    }
    const int fd = ::socket(where.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&where.storage), where.length) == 0) {
        WriteAll(fd, kEndMarker, sizeof kEndMarker - 1);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    // Draining inside the wait matters: the child blocks on a full pipe and could not get to the
    // marker otherwise. The whole of received_ is searched, since the marker may arrive split over
    // two reads.
    WaitUntil([&] {
        ReadAvailable();
        return received_.find(kEndMarker) != std::string::npos;
    });
    const std::size_t end = received_.find(kEndMarker);
    if (end != std::string::npos) {
        // Taken out so that the next call waits for its own marker; sizeof is 27 with the closing
        // NUL, so 26 characters go.
        received_.erase(end, sizeof kEndMarker - 1);
    }
    return received_;
}

}  // namespace kv5::test
