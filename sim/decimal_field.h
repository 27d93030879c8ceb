#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv5sim {

// The decimal number fields of commands and replies.
class DecimalField {
public:
    // Digits only, at least one and at most 18, so the value fits 64 bits; a sign, a
    // blank or anything else makes it no number.
    static std::optional<std::int64_t> parse(std::string_view text);
    // Exactly `width` characters: '0'-padded digits, or for a negative value '-' and
    // width - 1 digits. Nothing when the value does not fit.
    static std::optional<std::string> format(std::int64_t value, std::size_t width);

private:
    static constexpr std::size_t kMaxDigits = 18;
};

}  // namespace kv5sim
