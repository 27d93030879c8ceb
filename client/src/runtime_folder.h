#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv5::client {

struct Endpoint;

// The files the user's local manager publishes for its clients while it runs: its token
// and the addresses it listens on, beside the lock it holds for its whole life. The folder
// is the manager's own choice by the same rule (UserRuntimeFolder): $XDG_RUNTIME_DIR/KV5Manager,
// else /tmp/KV5Manager-UID or, when another account took that name, a folder in the user's
// cache.
//
// Nothing is believed that another account could have made: the folder and the files must
// be this user's alone, and the files count only while a manager holds the lock, as a
// manager that ended leaves them behind and another account may then take its port.
class RuntimeFolder {
public:
    static std::string Directory();
    static std::string PathOf(std::string_view name);
    // The file's text without its line end; empty when it is missing, empty, too big to be
    // one of these files, or not trusted (a link, another user's, open to others), and then
    // `why` (when given) says which.
    static std::string Read(std::string_view name, std::string* why = nullptr);
    // Whether a manager of this user runs: it holds the lock. `why` says why not.
    static bool ManagerRuns(std::string& why);
    // The URLs of the endpoint file, one a line: the first is where clients connect, the
    // others the same manager's other addresses. Lines that are no URL are skipped.
    static std::vector<Endpoint> Advertised();
};

}  // namespace kv5::client
