#pragma once

#include <string>
#include <string_view>

#include "unique_fd.h"

namespace kv5sim {

// The register's paper tape: each document appended as it is printed, to a file, to
// standard output, or nowhere.
class Tape {
public:
    static constexpr std::string_view kStandardOutput = "-";

    // An empty path prints nowhere. Throws std::system_error if the file cannot be opened.
    explicit Tape(const std::string& path);

    // Returns why the text could not be printed, or nothing.
    std::string print(std::string_view text);

private:
    UniqueFd file_;
    int fd_ = -1;
};

}  // namespace kv5sim
