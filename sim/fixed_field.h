#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv5sim {

// Fixed-width fields of the register's records, for UTF-8 text. Widths count
// characters, not bytes: each character becomes one byte on the line, and counting
// bytes would shift every later field by the Cyrillic letters before it.
class FixedField {
public:
    // text cut or blank-padded to width characters.
    static std::string fit(std::string_view text, std::size_t width);
    static std::size_t length(std::string_view text);

private:
    static bool startsCharacter(char byte);
};

}  // namespace kv5sim
