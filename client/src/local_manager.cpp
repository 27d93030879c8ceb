#include "local_manager.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "runtime_folder.h"

namespace kv5::client {

namespace {

constexpr const char* kOwnManagerNames[] = {"localhost", "."};

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

// Addresses compare as addresses ("::1" and "0::1" are one); names by their letters.
bool SameAddressOrName(const std::string& a, const std::string& b) {
    std::array<unsigned char, 16> x{};
    std::array<unsigned char, 16> y{};
    for (const int family : {AF_INET, AF_INET6}) {
        if (::inet_pton(family, a.c_str(), x.data()) == 1 &&
            ::inet_pton(family, b.c_str(), y.data()) == 1) {
            return x == y;
        }
    }
    return EqualIgnoringCase(a, b);
}

}  // namespace

bool LocalManager::IsLocalName(const Endpoint& named) {
    return std::any_of(std::begin(kOwnManagerNames), std::end(kOwnManagerNames),
                       [&](const char* name) { return EqualIgnoringCase(named.host, name); });
}

std::optional<Endpoint> LocalManager::Target(const Endpoint& named,
                                             const std::vector<Endpoint>& advertised) {
    // A port given: what was written is what is reached (its scheme, and the name a
    // certificate is checked against), the listener found there checked to be ours.
    if (IsLocalName(named)) {
        if (named.portGiven) {
            return named;
        }
        if (!advertised.empty()) {
            return advertised.front();
        }
        // Nothing runs yet: where one will listen. The name is not resolved, as it gives
        // ::1 as well, where anybody may listen.
        Endpoint loopback = named;
        loopback.host = "127.0.0.1";
        return loopback;
    }
    const auto same = std::find_if(advertised.begin(), advertised.end(), [&](const Endpoint& e) {
        return SameAddressOrName(e.host, named.host) && (!named.portGiven || e.port == named.port);
    });
    if (same == advertised.end()) {
        return std::nullopt;
    }
    return named.portGiven ? named : *same;
}

std::optional<Endpoint> LocalManager::Target(const Endpoint& named) {
    return Target(named, RuntimeFolder::Advertised());
}

}  // namespace kv5::client
