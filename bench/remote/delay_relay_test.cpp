#include "delay_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "scoped_fd.h"

namespace kv5::bench {
namespace {

using RelayClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Long enough for a loaded machine; a relay that hangs fails its case at this bound.
constexpr milliseconds kRelayPatience{5000};

// The server the relay connects to: a listening socket on a free loopback port.
class RelayServer {
public:
    RelayServer() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address = DelayRelay::LoopbackAddress(0);
        socklen_t size = sizeof address;
        if (::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener_.Get(), 4) == 0 &&
            ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    std::uint16_t Port() const { return port_; }
    // The relay's connection, once it came within the bound; not valid otherwise.
    std::unique_ptr<ScopedFd> Accept() {
        pollfd p{listener_.Get(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(kRelayPatience.count())) != 1) {
            return std::make_unique<ScopedFd>();
        }
        return std::make_unique<ScopedFd>(
            ::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    }

private:
    ScopedFd listener_;
    std::uint16_t port_ = 0;
};

std::unique_ptr<ScopedFd> ConnectTo(std::uint16_t port) {
    auto fd = std::make_unique<ScopedFd>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = DelayRelay::LoopbackAddress(port);
    if (::connect(fd->Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return std::make_unique<ScopedFd>();
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// What fd gives until `size` bytes came, its end, or nothing came for the bound.
std::string Receive(int fd, std::size_t size) {
    std::string got;
    char buffer[65536];
    while (got.size() < size) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(kRelayPatience.count())) != 1) {
            break;
        }
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, size - got.size()), 0);
        if (n <= 0) {
            break;
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// Whether fd reaches its end (EOF, or a reset) within the bound, with nothing before it.
bool EndsWithNothing(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(kRelayPatience.count())) != 1) {
        return false;
    }
    char c = 0;
    return ::recv(fd, &c, 1, 0) <= 0;
}

// A client connected through the relay and the server's end of its connection.
struct RelayedPair {
    std::unique_ptr<ScopedFd> client;
    std::unique_ptr<ScopedFd> server;
};

class DelayRelayTest : public ::testing::Test {
protected:
    RelayedPair Connect(DelayRelay& relay) {
        RelayedPair pair{ConnectTo(relay.Port()), nullptr};
        pair.server = server_.Accept();
        return pair;
    }

    RelayServer server_;
};

TEST_F(DelayRelayTest, CarriesBytesBothWaysWholeAndInOrderWhileTheReaderLagsBehind) {
    DelayRelay relay(server_.Port(), milliseconds(1));
    ASSERT_NE(relay.Port(), 0);
    RelayedPair pair = Connect(relay);
    ASSERT_TRUE(pair.client->Valid() && pair.server->Valid());

    // More than the sockets' buffers hold, so that the relay's writes are cut short and
    // have to wait for the reader; each byte tells its place.
    std::string up(8 << 20, '\0');
    std::string down(3 << 20, '\0');
    for (std::size_t i = 0; i < up.size(); ++i) {
        up[i] = static_cast<char>(i * 7 + i / 251);
    }
    for (std::size_t i = 0; i < down.size(); ++i) {
        down[i] = static_cast<char>(i * 13 + i / 241);
    }
    bool upSent = false;
    bool downSent = false;
    {
        std::jthread upWriter([&] { upSent = SendAll(pair.client->Get(), up); });
        std::jthread downWriter([&] { downSent = SendAll(pair.server->Get(), down); });
        EXPECT_TRUE(Receive(pair.server->Get(), up.size()) == up);
        EXPECT_TRUE(Receive(pair.client->Get(), down.size()) == down);
        // A writer that a faulty relay left blocked ends here instead of hanging the case.
        ::shutdown(pair.client->Get(), SHUT_RDWR);
        ::shutdown(pair.server->Get(), SHUT_RDWR);
    }
    EXPECT_TRUE(upSent);
    EXPECT_TRUE(downSent);
}

TEST_F(DelayRelayTest, HoldsEveryChunkBackTheDelayEachWay) {
    constexpr milliseconds kDelay{40};
    DelayRelay relay(server_.Port(), kDelay);
    RelayedPair pair = Connect(relay);
    ASSERT_TRUE(pair.client->Valid() && pair.server->Valid());

    for (int round = 0; round < 3; ++round) {
        const auto start = RelayClock::now();
        ASSERT_TRUE(SendAll(pair.client->Get(), "ping"));
        ASSERT_EQ(Receive(pair.server->Get(), 4), "ping");
        const auto there = RelayClock::now();
        ASSERT_TRUE(SendAll(pair.server->Get(), "pong"));
        ASSERT_EQ(Receive(pair.client->Get(), 4), "pong");
        EXPECT_GE(there - start, kDelay);
        EXPECT_GE(RelayClock::now() - there, kDelay);
    }
}

// An end on one side reaches the other after the bytes sent before it, and the other way
// goes on until its own end.
TEST_F(DelayRelayTest, PassesEachSidesEndOnAfterItsBytes) {
    struct Case {
        const char* name;
        bool clientEndsFirst;
    };
    for (const Case& c : {Case{"client ends first", true}, Case{"server ends first", false}}) {
        SCOPED_TRACE(c.name);
        DelayRelay relay(server_.Port(), milliseconds(5));
        RelayedPair pair = Connect(relay);
        ASSERT_TRUE(pair.client->Valid() && pair.server->Valid());
        const int first = c.clientEndsFirst ? pair.client->Get() : pair.server->Get();
        const int second = c.clientEndsFirst ? pair.server->Get() : pair.client->Get();

        ASSERT_TRUE(SendAll(first, "last words"));
        ASSERT_EQ(::shutdown(first, SHUT_WR), 0);
        EXPECT_EQ(Receive(second, 64), "last words");
        EXPECT_TRUE(EndsWithNothing(second));

        ASSERT_TRUE(SendAll(second, "reply after the end"));
        EXPECT_EQ(Receive(first, 19), "reply after the end");
        ASSERT_EQ(::shutdown(second, SHUT_WR), 0);
        EXPECT_TRUE(EndsWithNothing(first));
    }
}

TEST_F(DelayRelayTest, EndsAClientWhoseServerRefuses) {
    std::uint16_t closedPort = 0;
    {
        RelayServer gone;
        closedPort = gone.Port();
    }
    DelayRelay relay(closedPort, milliseconds(5));
    ASSERT_NE(relay.Port(), 0);
    const std::unique_ptr<ScopedFd> client = ConnectTo(relay.Port());
    ASSERT_TRUE(client->Valid());
    EXPECT_TRUE(EndsWithNothing(client->Get()));
}

// Its end, with connections open and bytes held back, joins every thread and closes every
// socket of its own: the clients see their connections end.
TEST_F(DelayRelayTest, EndsWithConnectionsOpenAndBytesHeld) {
    RelayedPair pair;
    {
        DelayRelay relay(server_.Port(), milliseconds(1000));
        pair = Connect(relay);
        ASSERT_TRUE(pair.client->Valid() && pair.server->Valid());
        ASSERT_TRUE(SendAll(pair.client->Get(), "held"));
    }
    EXPECT_TRUE(EndsWithNothing(pair.client->Get()));
    EXPECT_TRUE(EndsWithNothing(pair.server->Get()));
}

}  // namespace
}  // namespace kv5::bench
