#pragma once

#include <string>
#include <string_view>

namespace kv5::client {

// The files the user's local manager publishes for its clients while it runs: its token
// and the address it listens on. They live in $XDG_RUNTIME_DIR/KV5Manager, or in
// /tmp/KV5Manager-UID without an absolute XDG_RUNTIME_DIR, as the manager chooses.
class RuntimeFolder {
public:
    static std::string Directory();
    static std::string PathOf(std::string_view name);
    // The file's text without its line end; empty when it is missing, empty, too big to be
    // one of these files, or not a regular file of this user (not a link either: whoever can
    // plant a link must not get another file shown to the manager as our secret).
    static std::string Read(std::string_view name);
};

}  // namespace kv5::client
