/*
 * Opens real TCP connections over loopback and checks that PeerProcess::Of names the user and
 * process at the far end. Each connection test listens on a port the kernel picks, connects,
 * accepts, reads both ends of the accepted socket as text and port, and passes them to Of while
 * the connection is still open. The far end is this process in one test and a forked child under
 * another account in the other; the last test asks about connections for which no answer is
 * expected.
 */
#include "peer_process.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <optional>
#include <string>

namespace kv5 {
namespace {

// Owns one descriptor and closes it when the scope ends, also when an ASSERT returns early from
// the test. Copying is deleted because two owners would close the same number twice; -1 means
// nothing to close.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

struct End {
    std::string address;
    std::uint16_t port = 0;
};

// Gives the socket's own end when peer is false and the far end when it is true. Any family other
// than AF_INET is read as IPv6, so a v4 client of a dual-stack socket comes back in mapped IPv6
// text.
End EndOf(int fd, bool peer) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    (peer ? ::getpeername : ::getsockname)(fd, reinterpret_cast<sockaddr*>(&address), &length);
    char text[INET6_ADDRSTRLEN] = {};
    End end;
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        end.port = ntohs(v4->sin_port);
    } else {
        const auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        end.port = ntohs(v6->sin6_port);
    }
    end.address = text;
    return end;
}

// A listener on `address` (any port) of the given family.
int Listen(int family, const char* address) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed storage leaves the port at 0, which lets bind choose a free one; callers read it
    // back with EndOf.
    sockaddr_storage where{};
    socklen_t length;
    if (family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&where);
        v4->sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &v4->sin_addr);
        length = sizeof *v4;
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&where);
        v6->sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, address, &v6->sin6_addr);
        length = sizeof *v6;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), length) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int ConnectTo(int family, const char* address, std::uint16_t port) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage where{};
    socklen_t length;
    if (family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&where);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        ::inet_pton(AF_INET, address, &v4->sin_addr);
        length = sizeof *v4;
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&where);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        ::inet_pton(AF_INET6, address, &v6->sin6_addr);
        length = sizeof *v6;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&where), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Connections this process makes to itself come from this process, whichever address
// family the listener has; a v4 client of a dual-stack listener is seen as ::ffff:127.0.0.1.
TEST(PeerProcessTest, OurOwnConnectionIsOurs) {
    struct Case {
        int listenFamily;
        const char* listenAddress;
        int connectFamily;
        const char* connectAddress;
    };
    const Case cases[] = {
        {AF_INET, "127.0.0.1", AF_INET, "127.0.0.1"},
        {AF_INET6, "::1", AF_INET6, "::1"},
        {AF_INET6, "::", AF_INET, "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.listenAddress) + " <- " + c.connectAddress);
        const Fd listener(Listen(c.listenFamily, c.listenAddress));
        ASSERT_GE(listener.fd, 0);
        const Fd client(
            ConnectTo(c.connectFamily, c.connectAddress, EndOf(listener.fd, false).port));
        ASSERT_GE(client.fd, 0);
        // A loopback connect finishes once the kernel has queued the connection in the listener's
        // backlog, so a single thread can connect first and accept afterwards.
        const Fd accepted(::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_GE(accepted.fd, 0);
        // Both ends are read from the accepted socket, so ours is the listener's side and peer is
        // the client whose owner is asked for.
        const End ours = EndOf(accepted.fd, false);
        const End peer = EndOf(accepted.fd, true);
        const auto id = PeerProcess::Of(ours.address, ours.port, peer.address, peer.port);
        ASSERT_TRUE(id.has_value()) << ours.address << " " << peer.address;
        EXPECT_EQ(id->uid, ::geteuid());
        EXPECT_EQ(id->pid, ::getpid());
    }
}

TEST(PeerProcessTest, AnotherAccountsProcessIsTold) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another account is simulated by changing uid, which needs root";
    }
    const Fd listener(Listen(AF_INET, "127.0.0.1"));
    ASSERT_GE(listener.fd, 0);
    const std::uint16_t port = EndOf(listener.fd, false).port;
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int hold[2];
    ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Raw system calls only: connect as nobody, then wait for the test to let go.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(hold[1]);
        // The group goes first: once the user is no longer root, the process may not change its
        // group.
        if (::syscall(SYS_setresgid, 65534, 65534, 65534) != 0 ||
            ::syscall(SYS_setresuid, 65534, 65534, 65534) != 0) {
            ::_exit(1);
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
            ::_exit(2);
        }
        char byte;
        // The child has closed its own write end, so this read ends with 0 when the parent closes
        // the other one. Until then the child keeps its socket open for the lookup.
        while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(hold[0]);
    Fd release(hold[1]);
    ASSERT_GT(child, 0);
    const Fd accepted(::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_GE(accepted.fd, 0);
    const End ours = EndOf(accepted.fd, false);
    const End peer = EndOf(accepted.fd, true);
    const auto id = PeerProcess::Of(ours.address, ours.port, peer.address, peer.port);
    ::close(release.fd);  // the child ends
    // Keeps the destructor from closing that number a second time, when it may already belong to
    // another file.
    release.fd = -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->uid, 65534u);
    EXPECT_EQ(id->pid, child);
}

TEST(PeerProcessTest, NothingForAPeerThatIsNotLoopbackOrNotThere) {
    // The first pair has no loopback address; the second is loopback, but no connection is
    // expected from port 1 to port 1.
    EXPECT_EQ(PeerProcess::Of("10.0.0.1", 17654, "10.0.0.2", 40000), std::nullopt);
    EXPECT_EQ(PeerProcess::Of("127.0.0.1", 1, "127.0.0.1", 1), std::nullopt);
}

}  // namespace
}  // namespace kv5
