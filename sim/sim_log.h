#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "unique_fd.h"

namespace kv5sim {

// The simulator's own record of what happened on the line, one time-stamped line per
// event, kept apart from the host's log so the two can be compared.
class SimLog {
public:
    // Bytes of a frame or junk shown in hex before the rest is only counted.
    static constexpr std::size_t kMaxHexBytes = 64;

    // Appends to the file at path, or writes to stderr if path is empty.
    explicit SimLog(const std::string& path);

    void write(std::string_view event);

    static std::string hex(std::span<const std::uint8_t> bytes);

private:
    UniqueFd file_;
    int fd_;
};

}  // namespace kv5sim
