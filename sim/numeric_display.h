#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv5sim {

// The customer display of family 1 in its numeric mode: an indicator (none, price, sum
// or change), the point count (how many characters the decimal point and the digits after
// it took), and ten characters: the digits, right-aligned with blanks.
class NumericDisplay {
public:
    static constexpr std::size_t kDigits = 10;

    // What the display shows for the arguments of "DISp", as "СУМА 12.50"; nothing for
    // arguments of another form.
    static std::optional<std::string> read(std::string_view args);

private:
    static std::optional<std::string> number(std::string_view field, std::size_t pointCount);
};

}  // namespace kv5sim
