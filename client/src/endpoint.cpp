/*
 * Turns a host text into an Endpoint and answers questions about the result. Parse peels the text
 * from the left: first the scheme, then the path from the first slash on; what remains goes to
 * ParseAuthority, which splits host from port. Text that cannot be used ends in a Usage error
 * quoting it, and parts left out keep Endpoint's defaults.
 */
#include "kv5/client/endpoint.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "kv5/client/error.h"

namespace kv5::client {

namespace {

struct Scheme {
    std::string_view prefix;
    bool tls;
};

constexpr Scheme kSchemes[] = {
    {"ws://", false},
    {"wss://", true},
};

constexpr std::string_view kLocalNames[] = {"localhost", "::1", "ip6-localhost"};

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

[[noreturn]] void Unusable(std::string_view text, const std::string& why) {
    throw Error(Error::Kind::Usage, "cannot use the host '" + std::string(text) + "': " + why);
}

std::uint16_t ParsePort(std::string_view digits, std::string_view text) {
    // Five digits at most, so stoul cannot overflow: "99999" passes here and fails the range check
    // below, while "00080" gives 80.
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        Unusable(text, "the port must be a number from 1 to 65535");
    }
    const unsigned long port = std::stoul(std::string(digits));
    if (port == 0 || port > 65535) {
        Unusable(text, "the port must be a number from 1 to 65535");
    }
    return static_cast<std::uint16_t>(port);
}

// "host", "host:port", "[v6]", "[v6]:port", or a bare IPv6 address (more than one colon).
void ParseAuthority(std::string_view authority, std::string_view text, Endpoint& e) {
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        // A ']' at position 1 is "[]", an address with nothing in it.
        if (close == std::string_view::npos || close == 1) {
            Unusable(text, "an IPv6 address needs its closing ']'");
        }
        e.host = authority.substr(1, close - 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') {
                Unusable(text, "only a port may follow the address");
            }
            e.port = ParsePort(rest.substr(1), text);
            e.portGiven = true;
        }
        return;
    }
    const std::size_t colon = authority.find(':');
    // A second colon makes the whole text the host, so "::1:80" has no port; giving one needs
    // "[::1]:80".
    if (colon != std::string_view::npos &&
        authority.find(':', colon + 1) != std::string_view::npos) {
        e.host = authority;  // an IPv6 address without a port
        return;
    }
    e.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
        e.port = ParsePort(authority.substr(colon + 1), text);
        e.portGiven = true;
    }
}

}  // namespace

Endpoint Endpoint::Parse(std::string_view text) {
    // They would end up in the upgrade request's lines.
    const bool blank = std::any_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isspace(c) != 0 || std::iscntrl(c) != 0;
    });
    if (blank) {
        Unusable(text, "no blanks or control characters are allowed");
    }
    Endpoint e;
    std::string_view rest = text;
    // Only the scheme is matched without regard to case. Lower keeps the length, so the prefix
    // size also fits `rest`, which keeps the path's own case.
    const std::string lower = Lower(text);
    for (const Scheme& scheme : kSchemes) {
        if (std::string_view(lower).starts_with(scheme.prefix)) {
            e.tls = scheme.tls;
            rest.remove_prefix(scheme.prefix.size());
            break;
        }
    }
    if (rest.find("://") != std::string_view::npos) {
        Unusable(text, "only ws:// and wss:// are spoken");
    }
    const std::size_t slash = rest.find('/');
    if (slash != std::string_view::npos) {
        e.path = rest.substr(slash);
        rest = rest.substr(0, slash);
    }
    if (rest.empty() && text.empty()) {
        return e;  // the local manager
    }
    if (rest.empty()) {
        Unusable(text, "no host name");
    }
    ParseAuthority(rest, text, e);
    if (e.host.empty()) {
        Unusable(text, "no host name");
    }
    return e;
}

std::string_view Endpoint::WithoutUncPrefix(std::string_view host) {
    while (host.starts_with('\\')) {
        host.remove_prefix(1);
    }
    return host;
}

bool Endpoint::IsLocal() const {
    const std::string name = Lower(host);
    if (std::find(std::begin(kLocalNames), std::end(kLocalNames), name) != std::end(kLocalNames)) {
        return true;
    }
    in_addr v4{};
    // The whole of 127.0.0.0/8 is this machine.
    return ::inet_pton(AF_INET, name.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

std::string Endpoint::HostPort() const {
    // The host is stored without brackets, so they are put back here: "::1" with port 80 gives
    // "[::1]:80".
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace kv5::client
