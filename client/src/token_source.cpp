/*
 * Picks the token a connection presents. Find tries the caller's options first, then branches:
 * Local reads what the user's running manager published, Remote looks the host up in an INI file.
 * Either branch returns a token that is not empty or throws NoToken with a text telling the user
 * what was missing.
 */
#include "token_source.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "ini_section.h"
#include "kv5/client/connect_options.h"
#include "kv5/client/endpoint.h"
#include "kv5/client/error.h"
#include "runtime_folder.h"

namespace kv5::client {

namespace {

// Texts of different length are unequal, as both ends are passed. The unsigned char parameters
// matter: tolower is undefined for negative values.
bool SameHost(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

}  // namespace

std::string TokenSource::DefaultConfigFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is ignored as if unset, so the file never depends on the working
    // directory.
    const bool absolute = config != nullptr && config[0] == '/';
    const std::string base =
        absolute ? std::string(config) : std::string(home != nullptr ? home : "") + "/.config";
    return base + "/Zelmar (JSC)/KV5Manager.conf";
}

std::string TokenSource::Local() {
    // A token left by a manager that ended is stale, and whoever listens on its port now
    // need not be ours: only a token beside a held lock is shown.
    std::string why;
    // Must come before the read, as the token file alone does not show that its manager still
    // runs.
    if (!RuntimeFolder::ManagerRuns(why)) {
        throw Error(Error::Kind::NoToken, "no KV5 manager is running for this user here: " + why);
    }
    std::string token = RuntimeFolder::Read("token", &why);
    if (token.empty()) {
        throw Error(Error::Kind::NoToken,
                    "the KV5 manager of this user published no usable token: " + why);
    }
    return token;
}

std::string TokenSource::Remote(const Endpoint& where, const std::string& configFile) {
    const auto entries = IniSection::Read(configFile, "RemoteHosts");
    // The key with the port wins over the bare host, so one manager on a machine can have its own
    // token and the others share one.
    for (const std::string& key : {where.HostPort(), where.host}) {
        // The map orders its keys with letter case, so find() would miss "Till2" for "till2";
        // hence the walk over all entries.
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [&](const auto& entry) { return SameHost(entry.first, key); });
        // An entry without a value is passed over, and the bare host still gets its turn.
        if (it != entries.end() && !it->second.empty()) {
            return it->second;
        }
    }
    throw Error(Error::Kind::NoToken, "no token for " + where.HostPort() + ": add " + where.host +
                                          "=TOKEN to the [RemoteHosts] section of " + configFile);
}

std::string TokenSource::Find(const Endpoint& where, bool local, const ConnectOptions& options) {
    // A token given outright wins even for the local manager, and then neither the lock nor a file
    // is consulted.
    if (!options.token.empty()) {
        return options.token;
    }
    if (local) {
        return Local();
    }
    return Remote(where, options.configFile.empty() ? DefaultConfigFile() : options.configFile);
}

}  // namespace kv5::client
