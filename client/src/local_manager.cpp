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
    if (IsLocalName(named)) {
        if (!advertised.empty() && !named.portGiven) {
            return advertised.front();
        }
        const auto same = std::find_if(advertised.begin(), advertised.end(),
                                       [&](const Endpoint& e) { return e.port == named.port; });
        if (same != advertised.end()) {
            return *same;
        }
        // The name is never resolved, as it would give ::1 as well, where anybody may
        // listen; the listener at 127.0.0.1 is checked to be ours before the token goes.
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
    return *same;
}

std::optional<Endpoint> LocalManager::Target(const Endpoint& named) {
    return Target(named, RuntimeFolder::Advertised());
}

}  // namespace kv5::client
