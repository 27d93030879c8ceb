/*
 * Converts between 64-bit numbers and decimal text, giving nothing rather than a cut or wrapped
 * value.
 */
#include "decimal_field.h"

namespace kv5sim {

std::optional<std::int64_t> DecimalField::parse(std::string_view text) {
    if (text.empty() || text.size() > kMaxDigits) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<std::string> DecimalField::format(std::int64_t value, std::size_t width) {
    const bool negative = value < 0;
    // Negating the most negative value would overflow; no field is that wide anyway.
    if (width == 0 || value == INT64_MIN) {
        return std::nullopt;
    }
    const std::string digits = std::to_string(negative ? -value : value);
    // The sign takes one place: -42 in width 5 leaves room for 4, so two zeros pad it to -0042. In
    // width 2 the room is 1 and the value is refused.
    const std::size_t room = negative ? width - 1 : width;
    if (digits.size() > room) {
        return std::nullopt;
    }
    return (negative ? "-" : "") + std::string(room - digits.size(), '0') + digits;
}

}  // namespace kv5sim
