#include "delay_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdio>

namespace kv5::bench {

sockaddr_in DelayRelay::LoopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

namespace {

// Every chunk goes out as soon as it is due: Nagle's algorithm would hold a small one back
// until the one before it is acknowledged.
void SendAtOnce(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

DelayRelay::DelayRelay(std::uint16_t serverPort, std::chrono::nanoseconds oneWay)
    : serverPort_(serverPort),
      delay_(oneWay),
      listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (stop_.Valid() && Listen()) {
        acceptor_ = std::jthread([this] { Accept(); });
    }
}

DelayRelay::~DelayRelay() {
    stop_.Signal();
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
    // links_ go now, each joining its pipes, which the signal has ended.
}

bool DelayRelay::Listen() {
    if (!listener_.Valid()) {
        return false;
    }
    sockaddr_in address = LoopbackAddress(0);
    socklen_t size = sizeof address;
    if (::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.Get(), 16) != 0 ||
        ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::perror("relay: listen");
        return false;
    }
    port_ = ntohs(address.sin_port);
    return true;
}

void DelayRelay::Accept() {
    for (;;) {
        std::array<pollfd, 2> fds{{{stop_.Fd(), POLLIN, 0}, {listener_.Get(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            std::perror("relay: poll");
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            return;
        }
        if ((fds[1].revents & POLLIN) == 0) {
            continue;
        }
        ScopedFd client(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.Valid()) {
            continue;
        }
        const std::unique_ptr<ScopedFd> server = ConnectServer();
        if (!server->Valid()) {
            // The client sees its connection end, as across a line to a host that refuses.
            continue;
        }
        SendAtOnce(client.Get());
        links_.push_back(
            std::make_unique<RelayLink>(client.Release(), server->Release(), delay_, stop_));
    }
}

std::unique_ptr<ScopedFd> DelayRelay::ConnectServer() const {
    auto server = std::make_unique<ScopedFd>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!server->Valid()) {
        return server;
    }
    const sockaddr_in address = LoopbackAddress(serverPort_);
    if (::connect(server->Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
        0) {
        std::perror("relay: connect");
        return std::make_unique<ScopedFd>();
    }
    SendAtOnce(server->Get());
    return server;
}

}  // namespace kv5::bench
