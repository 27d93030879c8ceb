#pragma once

#include <string>

namespace kv5::client {

struct ConnectOptions;
struct Endpoint;

// Which token a connection shows. The local manager publishes its own in the user's runtime
// folder; a manager on another machine is reached with the token its owner handed over,
// kept in the [RemoteHosts] section of the client's configuration file.
class TokenSource {
public:
    // The options' token when given; else, for this user's own manager (`local`: see
    // LocalManager), the token it publishes while it runs; for any other host its
    // [RemoteHosts] entry ("HOST:PORT" first, then "HOST", letter case aside). Throws
    // Error(NoToken), saying where it looked, when there is none.
    static std::string Find(const Endpoint& where, bool local, const ConnectOptions& options);

    // $XDG_CONFIG_HOME/Zelmar (JSC)/KV5Manager.conf, XDG_CONFIG_HOME defaulting to ~/.config.
    static std::string DefaultConfigFile();

private:
    static std::string Local();
    static std::string Remote(const Endpoint& where, const std::string& configFile);
};

}  // namespace kv5::client
