#include "token_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "ini_section.h"
#include "kv5/client/connect_options.h"
#include "kv5/client/endpoint.h"
#include "kv5/client/error.h"

namespace kv5::client {

namespace {

// A token is 64 hex digits; anything much bigger is not a token file.
constexpr std::size_t kMaxTokenFile = 4096;

bool Absolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

bool SameHost(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

// The file as its owner wrote it; empty when it is missing, is not a regular file of this
// user (a file planted by somebody else must not be shown to the manager as our secret), or
// is too big to be a token.
std::string ReadOwnFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        static_cast<std::size_t>(st.st_size) <= kMaxTokenFile) {
        text.resize(kMaxTokenFile);
        const ssize_t n = ::read(fd, text.data(), text.size());
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    ::close(fd);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::string TokenSource::RuntimeTokenPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string dir = Absolute(runtime) ? std::string(runtime) + "/KV5Manager"
                                              : "/tmp/KV5Manager-" + std::to_string(::geteuid());
    return dir + "/token";
}

std::string TokenSource::DefaultConfigFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::string base = Absolute(config)
                                 ? std::string(config)
                                 : std::string(home != nullptr ? home : "") + "/.config";
    return base + "/Zelmar (JSC)/KV5Manager.conf";
}

std::string TokenSource::Local() {
    const std::string path = RuntimeTokenPath();
    std::string token = ReadOwnFile(path);
    if (token.empty()) {
        throw Error(
            Error::Kind::NoToken,
            "no KV5 manager is running for this user here: its token file " + path + " is missing");
    }
    return token;
}

std::string TokenSource::Remote(const Endpoint& where, const std::string& configFile) {
    const auto entries = IniSection::Read(configFile, "RemoteHosts");
    for (const std::string& key : {where.HostPort(), where.host}) {
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [&](const auto& entry) { return SameHost(entry.first, key); });
        if (it != entries.end() && !it->second.empty()) {
            return it->second;
        }
    }
    throw Error(Error::Kind::NoToken, "no token for " + where.HostPort() + ": add " + where.host +
                                          "=TOKEN to the [RemoteHosts] section of " + configFile);
}

std::string TokenSource::Find(const Endpoint& where, const ConnectOptions& options) {
    if (!options.token.empty()) {
        return options.token;
    }
    if (where.IsLocal()) {
        return Local();
    }
    return Remote(where, options.configFile.empty() ? DefaultConfigFile() : options.configFile);
}

}  // namespace kv5::client
