#pragma once

#include <chrono>
#include <string>

namespace kv5::client {

// How a Connection reaches its manager. The defaults suit a cash-register program on the
// manager's own machine.
struct ConnectOptions {
    // The token to show. Empty: for this user's own manager ("", ".", "localhost", or an
    // address the running manager advertises in its endpoint file) the token it publishes
    // ($XDG_RUNTIME_DIR/KV5Manager/token), shown only while it holds its lock and only to a
    // listener of this user; for any other host, loopback addresses included, the host's
    // entry in the [RemoteHosts] section of the configuration file (HOST=TOKEN, or
    // HOST:PORT=TOKEN).
    std::string token;
    // The configuration file holding [RemoteHosts]. Empty: the user's,
    // $XDG_CONFIG_HOME/Zelmar (JSC)/KV5Manager.conf (~/.config when XDG_CONFIG_HOME is unset).
    std::string configFile;
    // From the first connection attempt to an open WebSocket, TLS included.
    std::chrono::milliseconds connectTimeout{5000};
    // From sending a request to its answer. Device calls can be long: a report prints for a
    // while, and a LockPrinter waits up to its time-out, which the manager caps at ten
    // minutes; the default waits out that cap.
    std::chrono::milliseconds callTimeout{std::chrono::minutes(11)};
    // A local manager that is not running is started, as registered by its -Regserver or its
    // last start by hand ($XDG_DATA_HOME/Zelmar (JSC)/KV5Manager/classes.ini), and waited for
    // within the connect time-out. It ends by itself once its last object is released.
    bool startManager = true;
    // wss:// only: a PEM file of certificates to trust besides the system's, for a manager
    // with a certificate of its own making. The peer is always verified, host name included.
    std::string caFile;
};

}  // namespace kv5::client
