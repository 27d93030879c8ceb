/*
 * Checks how TcpSocketTable reads the kernel's tcp and tcp6 tables and answers from them who
 * listens on an address and which socket joins two ends. The fixture tests write the fixed rows
 * below into a temporary folder and give the table that folder, so ports, uids and inodes are
 * known beforehand. The live tests open real listeners and make a table without a folder, which
 * has to find this machine's sockets. One of them needs root, because it takes a listener of
 * another account.
 */
#include "tcp_socket_table.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "foreign_listener.h"
#include "temp_folder.h"

namespace kv5 {
namespace {

// The kernel writes each 32-bit word of an address in the machine's byte order; these rows
// are as a little-endian machine writes them.
constexpr const char* kTcp =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n"
    // 127.0.0.1:17682 listening, uid 1000
    "   0: 0100007F:4512 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 "
    "111 1 0000000000000000 100 0 0 10 0\n"
    // 0.0.0.0:17683 listening, uid 1001
    "   1: 00000000:4513 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001        0 "
    "112 1 0000000000000000 100 0 0 10 0\n"
    // a client's end 127.0.0.1:17684 -> 127.0.0.1:17682, uid 1000
    "   2: 0100007F:4514 0100007F:4512 01 00000000:00000000 00:00000000 00000000  1000        0 "
    "113 1 0000000000000000 20 4 30 10 -1\n"
    // the listener's accepted end of it
    "   3: 0100007F:4512 0100007F:4514 01 00000000:00000000 00:00000000 00000000  1000        0 "
    "114 1 0000000000000000 20 4 30 10 -1\n"
    // a wildcard listed before an exact listener of the same port: 17688
    "   4: 00000000:4518 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1005        0 "
    "115 1 0000000000000000 100 0 0 10 0\n"
    "   5: 0100007F:4518 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1006        0 "
    "116 1 0000000000000000 100 0 0 10 0\n"
    "   6: garbage that is no row\n";

constexpr const char* kTcp6 =
    "  sl  local_address                         remote_address                        st "
    "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    // [::1]:17682 listening, uid 65534: another account beside 127.0.0.1:17682
    "   0: 00000000000000000000000001000000:4512 00000000000000000000000000000000:0000 0A "
    "00000000:00000000 00:00000000 00000000 65534        0 211 1 0000000000000000 100 0 0 10 0\n"
    // [::]:17685 listening (dual-stack), uid 1002
    "   1: 00000000000000000000000000000000:4515 00000000000000000000000000000000:0000 0A "
    "00000000:00000000 00:00000000 00000000  1002        0 212 1 0000000000000000 100 0 0 10 0\n"
    // an IPv4 client's end seen on a dual-stack socket: ::ffff:127.0.0.1:17686 -> :17685
    "   2: 0000000000000000FFFF00000100007F:4516 0000000000000000FFFF00000100007F:4515 01 "
    "00000000:00000000 00:00000000 00000000  1003        0 213 1 0000000000000000 20 4 30 10 "
    "-1\n";

// Shares one pair of tables among the tests. The table object is built before SetUp writes the
// files, so it has to read them when asked and not when constructed.
class TcpSocketTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.Write("tcp", kTcp);
        folder_.Write("tcp6", kTcp6);
    }

    // Declared before table_, whose initialiser takes its path.
    test::TempFolder folder_;
    TcpSocketTable table_{folder_.Path()};
};

TEST_F(TcpSocketTableTest, RowsReadAsInetNtopWritesThem) {
    const auto entries = table_.Entries();
    // Six rows of tcp come first, then three of tcp6, so indexes 6 to 8 below are the IPv6 ones.
    ASSERT_EQ(entries.size(), 9u) << "the line that is no row is skipped";
    EXPECT_EQ(entries[0].localAddress, "127.0.0.1");
    EXPECT_EQ(entries[0].localPort, 17682);
    EXPECT_EQ(entries[0].state, TcpSocketTable::kListening);
    EXPECT_EQ(entries[0].uid, 1000u);
    EXPECT_EQ(entries[0].inode, 111u);
    EXPECT_EQ(entries[1].localAddress, "0.0.0.0");
    EXPECT_EQ(entries[2].remoteAddress, "127.0.0.1");
    EXPECT_EQ(entries[2].remotePort, 17682);
    EXPECT_EQ(entries[2].state, TcpSocketTable::kEstablished);
    EXPECT_EQ(entries[6].localAddress, "::1");
    EXPECT_EQ(entries[6].uid, 65534u);
    EXPECT_EQ(entries[7].localAddress, "::");
    EXPECT_EQ(entries[8].localAddress, "::ffff:127.0.0.1");
    EXPECT_EQ(entries[8].remotePort, 17685);
}

TEST_F(TcpSocketTableTest, ListenerOwnerPrefersTheExactAddressThenAWildcard) {
    struct Case {
        const char* address;
        std::uint16_t port;
        // The uid expected, or nullopt where nobody listens for that address.
        std::optional<unsigned> owner;
    };
    const Case cases[] = {
        {"127.0.0.1", 17682, 1000u},
        {"::1", 17682, 65534u},  // the same port on the other loopback address is another's
        {"[::1]", 17682, 65534u},
        {"::ffff:127.0.0.1", 17682, 1000u},
        {"127.0.0.2", 17682, std::nullopt},
        {"127.0.0.1", 17683, 1001u},
        {"::1", 17683, std::nullopt},  // an IPv4 wildcard takes no IPv6 connection
        {"127.0.0.1", 17685, 1002u},   // a dual-stack wildcard takes both
        {"::1", 17685, 1002u},
        {"127.0.0.1", 17688, 1006u},  // exact before the wildcard listed first
        {"127.0.0.5", 17688, 1005u},
        {"127.0.0.1", 17684, std::nullopt},  // an established end listens for nothing
        {"localhost", 17682, std::nullopt},  // a name, not an address
        {"127.0.0.1", 9, std::nullopt},
    };
    // The listening rows all have different uids, so a match with the wrong row shows in the uid
    // alone.
    for (const Case& c : cases) {
        EXPECT_EQ(table_.ListenerOwner(c.address, c.port), c.owner)
            << c.address << " port " << c.port;
    }
}

TEST_F(TcpSocketTableTest, FindMatchesBothEndsInEitherAddressForm) {
    struct Case {
        const char* local;
        std::uint16_t localPort;
        const char* remote;
        std::uint16_t remotePort;
        // The inode tells which row was found: 113 and 114 are the two ends of one connection,
        // with local and remote exchanged.
        std::optional<unsigned long long> inode;
    };
    const Case cases[] = {
        {"127.0.0.1", 17684, "127.0.0.1", 17682, 113u},
        {"127.0.0.1", 17682, "127.0.0.1", 17684, 114u},  // the other end of it
        {"::ffff:127.0.0.1", 17684, "127.0.0.1", 17682, 113u},
        {"127.0.0.1", 17686, "::ffff:127.0.0.1", 17685, 213u},  // a v6 table's mapped row
        {"127.0.0.1", 17684, "127.0.0.1", 17683, std::nullopt},
        {"::1", 17684, "127.0.0.1", 17682, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto entry = table_.Find(c.local, c.localPort, c.remote, c.remotePort);
        // No entry becomes nullopt, so that a missing row and a wrong one are caught by the same
        // comparison.
        EXPECT_EQ(entry ? std::optional(entry->inode) : std::nullopt, c.inode)
            << c.local << ":" << c.localPort << " -> " << c.remote << ":" << c.remotePort;
    }
}

TEST(TcpSocketTableFiles, AMissingTableIsSkipped) {
    // With tcp absent the three rows of tcp6 still come through; with the whole folder absent
    // there is simply no listener.
    test::TempFolder folder;
    folder.Write("tcp6", kTcp6);
    EXPECT_EQ(TcpSocketTable(folder.Path()).Entries().size(), 3u);
    EXPECT_EQ(TcpSocketTable(folder.PathOf("none")).ListenerOwner("127.0.0.1", 17682),
              std::nullopt);
}

TEST(TcpSocketTableLoopback, LoopbackAddressesInEveryForm) {
    for (const char* yes : {"127.0.0.1", "127.1.2.3", "::1", "[::1]", "::ffff:127.0.0.1"}) {
        EXPECT_TRUE(TcpSocketTable::IsLoopback(yes)) << yes;
    }
    // The wildcards take loopback connections but others too, and a name is not looked up.
    for (const char* no : {"10.0.0.1", "::", "0.0.0.0", "::ffff:10.0.0.1", "localhost", ""}) {
        EXPECT_FALSE(TcpSocketTable::IsLoopback(no)) << no;
    }
}

// A listener of this process, on a port the kernel picks.
class OwnListener {
public:
    // Binds to the loopback address of the family with port 0, which leaves the choice to the
    // kernel. If a call fails, port_ stays 0, and the tests check for that before they go on.
    explicit OwnListener(int family) : fd_(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_storage address{};
        socklen_t length;
        if (family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *v4;
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            length = sizeof *v6;
        }
        // The order matters: getsockname can tell the picked port only after bind, and it needs
        // length to hold the size of the buffer that it may fill.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                            : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
        }
    }
    ~OwnListener() { ::close(fd_); }
    OwnListener(const OwnListener&) = delete;
    OwnListener& operator=(const OwnListener&) = delete;

    std::uint16_t Port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

TEST(TcpSocketTableLive, TellsOurListenerFromAnotherAccountsOnTheOtherLoopback) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another account is simulated by changing uid, which needs root";
    }
    // Opened first, because the kernel picks the number and the other account then has to take the
    // same one on ::1. The two addresses do not clash.
    const OwnListener ours(AF_INET);
    ASSERT_NE(ours.Port(), 0);
    const test::ForeignListener theirs("::1", ours.Port());
    ASSERT_TRUE(theirs.Ok()) << theirs.Error();
    const TcpSocketTable table;
    EXPECT_EQ(table.ListenerOwner("127.0.0.1", ours.Port()), ::geteuid());
    // The same port has two owners here, so a lookup by port alone would get one of these answers
    // wrong.
    EXPECT_EQ(table.ListenerOwner("::1", ours.Port()), 65534u);
    EXPECT_EQ(table.ListenerOwner("[::1]", ours.Port()), 65534u);
}

TEST(TcpSocketTableLive, OurIpv6ListenerIsOurs) {
    const OwnListener ours(AF_INET6);
    ASSERT_NE(ours.Port(), 0);
    EXPECT_EQ(TcpSocketTable().ListenerOwner("::1", ours.Port()), ::geteuid());
    // The listener is bound to ::1 and not to a wildcard, so an IPv4 connection to the same port
    // never reaches it.
    EXPECT_EQ(TcpSocketTable().ListenerOwner("127.0.0.1", ours.Port()), std::nullopt);
}

}  // namespace
}  // namespace kv5
