/*
 * Checks how Endpoint::Parse splits a typed address into host, port, TLS flag and path, which
 * strings it refuses, and how HostPort writes host and port back as text. The two table loops
 * print the string at fault with each failed check.
 */
#include "kv5/client/endpoint.h"

#include <gtest/gtest.h>

#include <string>

#include "kv5/client/error.h"

namespace kv5::client {
namespace {

struct ParseCase {
    std::string text;
    std::string host;
    std::uint16_t port;
    bool tls;
    std::string path;
    bool local;
};

TEST(EndpointTest, HostStringsAsPeopleWriteThem) {
    const ParseCase cases[] = {
        {"", "localhost", 17654, false, "/", true},
        {"localhost", "localhost", 17654, false, "/", true},
        {"LocalHost:18000", "LocalHost", 18000, false, "/", true},
        {"till2", "till2", 17654, false, "/", false},
        {"till2:1", "till2", 1, false, "/", false},
        {"192.168.1.5:65535", "192.168.1.5", 65535, false, "/", false},
        {"127.0.0.1", "127.0.0.1", 17654, false, "/", true},
        {"127.1.2.3:9", "127.1.2.3", 9, false, "/", true},
        {"127.example.com", "127.example.com", 17654, false, "/", false},
        {"::1", "::1", 17654, false, "/", true},
        {"[::1]:18000", "::1", 18000, false, "/", true},
        {"[fe80::1]", "fe80::1", 17654, false, "/", false},
        {"ws://till2:18000/", "till2", 18000, false, "/", false},
        {"WSS://till2.example", "till2.example", 17654, true, "/", false},
        {"wss://[::1]:443/kv5?x=1", "::1", 443, true, "/kv5?x=1", true},
    };
    for (const ParseCase& c : cases) {
        const Endpoint e = Endpoint::Parse(c.text);
        EXPECT_EQ(e.host, c.host) << c.text;
        EXPECT_EQ(e.port, c.port) << c.text;
        EXPECT_EQ(e.tls, c.tls) << c.text;
        EXPECT_EQ(e.path, c.path) << c.text;
        EXPECT_EQ(e.IsLocal(), c.local) << c.text;
    }
}

TEST(EndpointTest, StringsThatNameNoHostAndPortAreRefused) {
    // The ports 0 and 65536 lie just outside the accepted ends, 1 and 65535, tried above. A line
    // break in the host would start a new line in the Host header.
    const std::string cases[] = {
        "till2:",       "till2:0",
        "till2:65536",  "till2:12ab",
        "till2:-1",     ":17654",
        "[::1",         "[]:17654",
        "[::1]x",       "http://till2",
        "ws://",        "ws:///x",
        "till 2",       "till2\r\nX-Evil: 1",
        "till2:999999",
    };
    for (const std::string& text : cases) {
        try {
            Endpoint::Parse(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const Error& e) {
            EXPECT_EQ(e.GetKind(), Error::Kind::Usage) << text;
        }
    }
}

TEST(EndpointTest, HostPortBracketsIpv6ForTheHostHeader) {
    EXPECT_EQ(Endpoint::Parse("till2").HostPort(), "till2:17654");
    EXPECT_EQ(Endpoint::Parse("[fe80::1]:80").HostPort(), "[fe80::1]:80");
    // The port is written even where the input had none; the brackets keep its colon apart from
    // those of the address.
    EXPECT_EQ(Endpoint::Parse("::1").HostPort(), "[::1]:17654");
}

}  // namespace
}  // namespace kv5::client
