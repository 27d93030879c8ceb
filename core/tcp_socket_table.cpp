/*
 * Turns the kernel's text tables of TCP sockets into entries and searches them by address and
 * port. Entries() reads both tables through ReadTable, ParseRow and ParseEnd, and both lookups
 * call it for a new snapshot each time. An entry keeps its addresses as text, so a lookup parses
 * the caller's address once and every candidate row's address again, comparing sixteen bytes
 * rather than spellings. The folder name is the one thing an object holds.
 */
#include "tcp_socket_table.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kv5 {

namespace {

// Every address as sixteen bytes, IPv4 in its IPv4-mapped form, so that a socket of either
// table compares with an address written either way.
using Address = std::array<unsigned char, 16>;

// Ten zero bytes and two 0xff bytes mark a mapped address; the last four are room for the IPv4
// address.
constexpr Address kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0};

Address FromIpv4(const in_addr& v4) {
    Address a = kMappedPrefix;
    std::memcpy(a.data() + 12, &v4, 4);
    return a;
}

bool IsMapped(const Address& a) {
    return std::equal(a.begin(), a.begin() + 12, kMappedPrefix.begin());
}

std::optional<Address> ParseText(std::string text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        return FromIpv4(v4);
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        Address a{};
        std::memcpy(a.data(), &v6, a.size());
        return a;
    }
    return std::nullopt;
}

std::string ToText(const Address& a) {
    char text[INET6_ADDRSTRLEN] = {};
    if (IsMapped(a)) {
        in_addr v4{};
        std::memcpy(&v4, a.data() + 12, 4);
        ::inet_ntop(AF_INET, &v4, text, sizeof text);
    } else {
        ::inet_ntop(AF_INET6, a.data(), text, sizeof text);
    }
    return text;
}

// The end pointer must have passed all eight characters, so a stray letter or a short piece fails.
// `from` must not lie beyond the text, or substr throws; ParseEnd checks the length first.
bool ParseHex32(const std::string& text, std::size_t from, std::uint32_t& value) {
    const std::string part = text.substr(from, 8);
    char* end = nullptr;
    value = static_cast<std::uint32_t>(std::strtoul(part.c_str(), &end, 16));
    return part.size() == 8 && end == part.c_str() + 8;
}

// "0100007F:1F90": the address as the kernel holds it in memory, each 32-bit word printed
// in this machine's byte order, then the port in hex.
bool ParseEnd(const std::string& field, bool ipv6, std::string& address, std::uint16_t& port) {
    const std::size_t digits = ipv6 ? 32 : 8;
    // Room for the digits, the colon and at least one port digit: this keeps field[digits] and the
    // ParseHex32 calls below inside the string.
    if (field.size() < digits + 2 || field[digits] != ':') {
        return false;
    }
    // Copying these words as memory undoes the kernel's printing. On a little-endian machine
    // 0100007F is stored as the bytes 7f 00 00 01, which is 127.0.0.1. The port needs no such
    // turn: 1F90 is simply 8080.
    std::array<std::uint32_t, 4> words{};
    for (std::size_t i = 0; i < digits / 8; ++i) {
        if (!ParseHex32(field, i * 8, words[i])) {
            return false;
        }
    }
    char* end = nullptr;
    const unsigned long p = std::strtoul(field.c_str() + digits + 1, &end, 16);
    if (*end != '\0' || p > 0xffff) {
        return false;
    }
    Address a{};
    if (ipv6) {
        std::memcpy(a.data(), words.data(), a.size());
    } else {
        in_addr v4{};
        v4.s_addr = words[0];
        a = FromIpv4(v4);
    }
    // Written back as inet_ntop writes the family the socket has: an IPv4-mapped address in
    // the IPv6 table keeps its "::ffff:" prefix.
    if (ipv6 && IsMapped(a)) {
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, a.data(), text, sizeof text);
        address = text;
    } else {
        // ToText would shorten a mapped address to its dotted form, which is right here for a row
        // of the IPv4 table.
        address = ToText(a);
    }
    port = static_cast<std::uint16_t>(p);
    return true;
}

// "  0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000  0 12345 ..."
std::optional<TcpSocketEntry> ParseRow(const std::string& line, bool ipv6) {
    std::istringstream in(line);
    std::string slot, local, remote, state, queues, timer, retransmits;
    TcpSocketEntry entry;
    unsigned long timeout = 0;
    // Columns are split at blanks, so a pair joined by a colon, such as the queues, is one word.
    // The unused columns are read to reach uid and inode, and text after the inode is ignored.
    if (!(in >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> entry.uid >>
          timeout >> entry.inode) ||
        slot.empty() || slot.back() != ':') {
        return std::nullopt;
    }
    if (!ParseEnd(local, ipv6, entry.localAddress, entry.localPort) ||
        !ParseEnd(remote, ipv6, entry.remoteAddress, entry.remotePort)) {
        return std::nullopt;
    }
    char* end = nullptr;
    // The column is hexadecimal: "0A" becomes 10, which is kListening.
    entry.state = static_cast<int>(std::strtol(state.c_str(), &end, 16));
    if (state.empty() || *end != '\0') {
        return std::nullopt;
    }
    return entry;
}

void ReadTable(const std::string& path, bool ipv6, std::vector<TcpSocketEntry>& entries) {
    std::ifstream in(path);
    std::string line;
    // When the file did not open, this read and the loop's both fail, and `entries` stays as it
    // was.
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        // A row that does not parse is dropped without ending the read.
        if (std::optional<TcpSocketEntry> entry = ParseRow(line, ipv6)) {
            entries.push_back(std::move(*entry));
        }
    }
}

bool SameAddress(const std::string& text, const Address& address) {
    const std::optional<Address> parsed = ParseText(text);
    return parsed && *parsed == address;
}

bool IsWildcardFor(const std::string& listening, const Address& target) {
    const std::optional<Address> parsed = ParseText(listening);
    if (!parsed) {
        return false;
    }
    constexpr Address kAny6{};
    // 0.0.0.0 reads as ::ffff:0.0.0.0, which an IPv6 address never reaches.
    const Address any4 = FromIpv4(in_addr{});
    return *parsed == kAny6 || (IsMapped(target) && *parsed == any4);
}

}  // namespace

TcpSocketTable::TcpSocketTable(std::string folder) : folder_(std::move(folder)) {}

std::vector<TcpSocketEntry> TcpSocketTable::Entries() const {
    std::vector<TcpSocketEntry> entries;
    ReadTable(folder_ + "/tcp", false, entries);
    ReadTable(folder_ + "/tcp6", true, entries);
    return entries;
}

std::optional<unsigned> TcpSocketTable::ListenerOwner(const std::string& address,
                                                      std::uint16_t port) const {
    const std::optional<Address> target = ParseText(address);
    if (!target) {
        return std::nullopt;
    }
    std::optional<unsigned> wildcard;
    for (const TcpSocketEntry& entry : Entries()) {
        if (entry.state != kListening || entry.localPort != port) {
            continue;
        }
        if (SameAddress(entry.localAddress, *target)) {
            return entry.uid;
        }
        // The first wildcard row is kept, so with several the IPv4 table wins, as Entries() lists
        // it first.
        if (!wildcard && IsWildcardFor(entry.localAddress, *target)) {
            wildcard = entry.uid;
        }
    }
    return wildcard;
}

// The ends are not interchangeable: a loopback connection has a row for each side, and swapping
// the two ends finds the peer's. The state is not compared, so a caller who cares looks at
// entry.state.
std::optional<TcpSocketEntry> TcpSocketTable::Find(const std::string& local,
                                                   std::uint16_t localPort,
                                                   const std::string& remote,
                                                   std::uint16_t remotePort) const {
    const std::optional<Address> localAddress = ParseText(local);
    const std::optional<Address> remoteAddress = ParseText(remote);
    if (!localAddress || !remoteAddress) {
        return std::nullopt;
    }
    for (TcpSocketEntry& entry : Entries()) {
        if (entry.localPort == localPort && entry.remotePort == remotePort &&
            SameAddress(entry.localAddress, *localAddress) &&
            SameAddress(entry.remoteAddress, *remoteAddress)) {
            // The entries are a temporary of this call, so the row can be moved out instead of
            // copied.
            return std::move(entry);
        }
    }
    return std::nullopt;
}

bool TcpSocketTable::IsLoopback(const std::string& address) {
    const std::optional<Address> a = ParseText(address);
    if (!a) {
        return false;
    }
    Address v6Loopback{};
    v6Loopback[15] = 1;
    return *a == v6Loopback || (IsMapped(*a) && (*a)[12] == 127);
}

}  // namespace kv5
