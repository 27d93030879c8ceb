#pragma once

#include <termios.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kv5sim {

// Line speeds as numbers of baud, and the termios codes that stand for them.
class BaudRate {
public:
    // Nothing for a code that stands for no speed this table knows.
    static std::optional<unsigned> fromCode(speed_t code);
    // Throws std::invalid_argument listing the speeds there are.
    static unsigned parse(std::string_view text);

private:
    struct Entry {
        speed_t code;
        unsigned baud;
    };
    static std::span<const Entry> table();
    static std::string known();
};

}  // namespace kv5sim
