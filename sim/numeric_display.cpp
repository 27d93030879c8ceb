#include "numeric_display.h"

#include <array>

#include "decimal_field.h"

namespace kv5sim {
namespace {

constexpr std::array<std::string_view, 4> kIndicators{"", "ЦІНА", "СУМА", "РЕШТА"};
// The point and at most nine digits after it.
constexpr std::size_t kMaxPointCount = 10;

}  // namespace

// DISp, the indicator digit, the point count in one or two digits, then the ten characters.
std::optional<std::string> NumericDisplay::read(std::string_view args) {
    if (args.size() < 2 + kDigits || args.size() > 3 + kDigits) {
        return std::nullopt;
    }
    const auto indicator = DecimalField::parse(args.substr(0, 1));
    const auto pointCount = DecimalField::parse(args.substr(1, args.size() - 1 - kDigits));
    if (!indicator || *indicator >= static_cast<std::int64_t>(kIndicators.size()) || !pointCount ||
        *pointCount > static_cast<std::int64_t>(kMaxPointCount)) {
        return std::nullopt;
    }
    const auto shown =
        number(args.substr(args.size() - kDigits), static_cast<std::size_t>(*pointCount));
    if (!shown) {
        return std::nullopt;
    }
    const std::string_view word = kIndicators[static_cast<std::size_t>(*indicator)];
    return word.empty() ? *shown : std::string(word) + " " + *shown;
}

// Blanks, then digits; the point goes back where the point count puts it.
std::optional<std::string> NumericDisplay::number(std::string_view field, std::size_t pointCount) {
    const auto first = field.find_first_not_of(' ');
    std::string digits(first == std::string_view::npos ? "" : field.substr(first));
    if (!digits.empty() && !DecimalField::parse(digits)) {
        return std::nullopt;
    }
    if (pointCount == 0) {
        return digits;
    }
    const std::size_t decimals = pointCount - 1;
    if (digits.size() < decimals) {
        digits.insert(0, decimals - digits.size(), '0');
    }
    const std::string whole = digits.substr(0, digits.size() - decimals);
    return (whole.empty() ? "0" : whole) + "." + digits.substr(digits.size() - decimals);
}

}  // namespace kv5sim
