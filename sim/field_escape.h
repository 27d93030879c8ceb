#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv5sim {

// Puts any text in one tab-separated field of one line and gets it back unchanged:
// backslash, tab, newline, carriage return and other control characters are written as
// \\, \t, \n, \r and \xNN.
class FieldEscape {
public:
    static std::string escape(std::string_view text);
    // Nothing for a backslash that starts no escape.
    static std::optional<std::string> unescape(std::string_view text);

private:
    static std::optional<char> hexByte(std::string_view digits);
};

}  // namespace kv5sim
