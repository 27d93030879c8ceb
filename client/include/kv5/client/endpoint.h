#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv5::client {

// Where a manager listens, from a host string as a person writes it:
//
//   ""  "localhost"  "till2"  "till2:18000"  "192.168.1.5"  "[fe80::1]:17654"  "::1"
//   "ws://till2:18000/"  "wss://till2.example/"
//
// Without a scheme the connection is plain ws://; without a port it is 17654, the manager's
// own. wss:// asks for TLS, which a manager gives when it has a certificate and key.
struct Endpoint {
    static constexpr std::uint16_t kDefaultPort = 17654;

    std::string host = "localhost";  // without brackets for IPv6
    std::uint16_t port = kDefaultPort;
    bool tls = false;
    std::string path = "/";
    bool portGiven = false;  // the string named a port, rather than taking the default

    // Throws Error(Usage) for a string that names no host and port.
    static Endpoint Parse(std::string_view text);

    // A computer name as programs written for Windows give it, "\\till2", without the
    // leading backslashes, which name no host here: "till2". Other strings are returned as
    // they are; "\\" alone becomes empty, which Parse takes for the local manager.
    static std::string_view WithoutUncPrefix(std::string_view host);

    // The loopback names and addresses: this machine. Whether the host is this user's own
    // manager, which is shown the token it publishes, is told by the addresses that manager
    // advertises, not by the address alone: any account may listen on a loopback address.
    bool IsLocal() const;
    // "host:port", with brackets around an IPv6 address: the Host header and messages.
    std::string HostPort() const;
};

}  // namespace kv5::client
