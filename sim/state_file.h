#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv5sim {

// The file the register's state is kept in between runs. It is only ever replaced whole:
// the new text goes to a temporary file beside it, which is then renamed over it, so a
// simulator killed at any moment leaves the old state or the new one, never half of one.
class StateFile {
public:
    explicit StateFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    // The text kept, or nothing when there is no file yet. Throws std::system_error if the
    // file is there but cannot be read.
    std::optional<std::string> read() const;
    // Throws std::system_error, leaving the old file as it was.
    void write(std::string_view text) const;

private:
    std::string temporaryPath() const { return path_ + ".tmp"; }

    std::string path_;
};

}  // namespace kv5sim
