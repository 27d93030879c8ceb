/*
 * Opens or adopts a listening TCP socket and hands the connections it accepts to a callback.
 * Listen and Adopt both end in Watch, which records the bound address and ties the descriptor to a
 * notifier on the Qt event loop; from then on Ready runs whenever connections wait. Close undoes
 * this, and the destructor calls it.
 */
#include "accepting_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv5 {

namespace {

constexpr int kBacklog = 128;
// Connections taken in one wake-up before the loop serves the rest of the program.
constexpr int kAcceptsPerWake = 64;

struct Endpoint {
    sockaddr_storage storage{};
    socklen_t size = 0;
};

// Any protocol other than IPv6 takes the IPv4 branch. Ports and the IPv4 address are swapped to
// network order, while Qt's IPv6 bytes are in that order already and are copied as they are.
Endpoint EndpointOf(const QHostAddress& address, quint16 port) {
    Endpoint e;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&e.storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&v6->sin6_addr, bytes.c, sizeof bytes.c);
        v6->sin6_scope_id = address.scopeId().toUInt();
        e.size = sizeof(sockaddr_in6);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&e.storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = htonl(address.toIPv4Address());
        e.size = sizeof(sockaddr_in);
    }
    return e;
}

QString ErrnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

AcceptingServer::AcceptingServer(Accepted accepted, Starved starved, QObject* parent)
    : QObject(parent), accepted_(std::move(accepted)), starved_(std::move(starved)) {}

AcceptingServer::~AcceptingServer() {
    Close();
}

bool AcceptingServer::Listen(const QHostAddress& address, quint16 port, QString& error) {
    const Endpoint e = EndpointOf(address, port);
    // Non-blocking, so that accepting from an empty queue returns EAGAIN instead of stopping the
    // event loop.
    const int fd = ::socket(e.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = ErrnoText();
        return false;
    }
    // Lets a restarted server bind while connections of the previous run linger in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (e.storage.ss_family == AF_INET6) {
        // "::" means IPv6 only, as the settings always meant it.
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&e.storage), e.size) != 0 ||
        ::listen(fd, kBacklog) != 0) {
        // Read before close, which may overwrite errno.
        error = ErrnoText();
        ::close(fd);
        return false;
    }
    return Watch(fd, error);
}

bool AcceptingServer::Adopt(int listeningFd, QString& error) {
    // A socket made elsewhere may be blocking; O_NONBLOCK is added and its other flags are kept.
    const int flags = ::fcntl(listeningFd, F_GETFL);
    if (flags < 0 || ::fcntl(listeningFd, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = ErrnoText();
        return false;
    }
    return Watch(listeningFd, error);
}

bool AcceptingServer::Watch(int fd, QString& error) {
    // The kernel is asked for the address actually bound: after a request for port 0, Port() gives
    // the port it chose.
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
        error = ErrnoText();
        ::close(fd);
        return false;
    }
    address_.setAddress(reinterpret_cast<const sockaddr*>(&bound));
    port_ = bound.ss_family == AF_INET6
                ? ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port)
                : ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    fd_ = fd;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Ready(); });
    return true;
}

void AcceptingServer::Ready() {
    // With 150 connections waiting, three wake-ups take 64, 64 and 22, since the notifier fires
    // again while any remain. The check of fd_ ends the loop once Close has set it to -1.
    for (int i = 0; i < kAcceptsPerWake && fd_ >= 0; ++i) {
        const int taken = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (taken >= 0) {
            accepted_(taken);
            continue;
        }
        // Neither error says the queue is empty, so the loop goes on; the try still counts towards
        // the limit.
        if (errno == EINTR || errno == ECONNABORTED) {
            continue;
        }
        // The kernel wants a free descriptor before it looks whether anyone waits, so a
        // want of one is told only when a connection does wait.
        if ((errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) &&
            SomeoneWaits()) {
            starved_(fd_);
        }
        return;  // EAGAIN: nothing more waits
    }
}

bool AcceptingServer::SomeoneWaits() const {
    // A zero timeout makes this a look without waiting, and poll itself needs no new descriptor.
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

void AcceptingServer::Close() {
    // The notifier goes before the descriptor is closed, so it never watches a number the system
    // may have given to another file. Resetting both members makes a second Close do nothing.
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace kv5
