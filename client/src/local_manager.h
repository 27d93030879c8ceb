#pragma once

#include <optional>
#include <vector>

#include "kv5/client/endpoint.h"

namespace kv5::client {

// Whether a host string names this user's own manager on this machine, which is shown the
// token it publishes. Any process of any account can listen on a loopback address, on a
// port our manager does not hold (the same port on ::1 beside its 127.0.0.1, or its port
// after it ended), so a loopback address is not enough: only the addresses the running
// manager advertises are its own.
//
//   "", ".", "localhost"            the local manager, reached at the first advertised URL
//   "localhost:PORT"                the local manager, reached as written
//   "127.0.0.1", "[::1]:PORT", ...  local only when that address (and port, when given) is
//                                   advertised, then reached at the advertised URL (without
//                                   a port) or as written; else a host like any other, which
//                                   needs a token of its own
//
// Wherever the local token goes, the channel first checks that the listener is ours.
class LocalManager {
public:
    // The endpoint to connect to when `named` is this user's manager; nothing otherwise.
    // Without advertised URLs a local name is reached as written.
    static std::optional<Endpoint> Target(const Endpoint& named,
                                          const std::vector<Endpoint>& advertised);
    // The same with the URLs the running manager advertises.
    static std::optional<Endpoint> Target(const Endpoint& named);
    // "", "." or "localhost": names the local manager whatever runs.
    static bool IsLocalName(const Endpoint& named);
};

}  // namespace kv5::client
