#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv5 {

// One row of the kernel's TCP socket tables.
struct TcpSocketEntry {
    // As inet_ntop writes it: "127.0.0.1", "::1"; an IPv4-mapped IPv6 address as
    // "::ffff:127.0.0.1".
    std::string localAddress;
    std::uint16_t localPort = 0;
    std::string remoteAddress;
    std::uint16_t remotePort = 0;
    int state = 0;  // the kernel's st column: 0x0A listening, 0x01 established
    unsigned uid = 0;
    unsigned long long inode = 0;
};

// The kernel's TCP socket tables, /proc/net/tcp and /proc/net/tcp6: who owns the socket
// at the other end of a loopback connection. Loopback ports are not reserved to anyone,
// so a listener on the port a client expects may belong to another account; the tables
// are the one place where the kernel tells every user which uid made which socket.
//
// Each call reads the files afresh: a socket may appear or go between two calls. Addresses
// are given as text ("127.0.0.1", "::1", "::ffff:127.0.0.1", brackets allowed); an IPv4
// address and its IPv4-mapped IPv6 form are the same address.
class TcpSocketTable {
public:
    static constexpr int kEstablished = 0x01;
    static constexpr int kListening = 0x0A;

    // The folder holding the two tables; tests point it at fixture files.
    explicit TcpSocketTable(std::string folder = "/proc/net");

    // The rows of both tables; a table that cannot be read is skipped.
    std::vector<TcpSocketEntry> Entries() const;

    // The owner of the listening socket a connection to address:port reaches: one bound to
    // exactly that address first, else a wildcard one (0.0.0.0 for IPv4; :: for both, as a
    // dual-stack socket takes IPv4 too). Nothing when none listens there or the address is
    // not one.
    std::optional<unsigned> ListenerOwner(const std::string& address, std::uint16_t port) const;

    // The row whose local end is local:localPort and remote end remote:remotePort.
    std::optional<TcpSocketEntry> Find(const std::string& local, std::uint16_t localPort,
                                       const std::string& remote, std::uint16_t remotePort) const;

    // True for 127.0.0.0/8, ::1 and ::ffff:127.0.0.0/104.
    static bool IsLoopback(const std::string& address);

private:
    std::string folder_;
};

}  // namespace kv5
