/*
 * Turns integers into the decimal text of command fields and amounts. PadNumber does the zero
 * filling for the other two, and no state is kept between calls.
 */
#include "number_format.h"

namespace kv5 {

std::string NumberFormat::PadNumber(std::int64_t value, int width) {
    const bool negative = value < 0;
    // Through unsigned so the most negative value has a magnitude too.
    const std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    // The sign counts towards the width: -42 at width 5 leaves room for 2 zeros and becomes
    // "-0042".
    const int room = width - static_cast<int>(digits.size()) - (negative ? 1 : 0);
    if (room > 0) {
        digits.insert(0, static_cast<std::size_t>(room), '0');
    }
    return negative ? "-" + digits : digits;
}

std::string NumberFormat::Money(std::int64_t hundredths) {
    const bool negative = hundredths < 0;
    const std::uint64_t magnitude = negative ? ~static_cast<std::uint64_t>(hundredths) + 1
                                             : static_cast<std::uint64_t>(hundredths);
    // Padding keeps the point in the right place: 1205 gives "12.05", not "12.5".
    const std::string cents = PadNumber(static_cast<std::int64_t>(magnitude % 100), 2);
    return (negative ? "-" : "") + std::to_string(magnitude / 100) + "." + cents;
}

std::string NumberFormat::FormatArticleCode(std::int64_t value, int width) {
    static constexpr char kThousands[] = "0123456789ABCDEFGHIJK";
    if (value <= 9999) {
        return PadNumber(value, width);
    }
    const std::int64_t thousands = value / 1000;
    // sizeof includes the terminating zero, hence the - 1, which leaves indexes 0 to 20. For 12345
    // at width 4, index 12 gives 'C' and the result is "C345".
    const char letter =
        thousands < static_cast<std::int64_t>(sizeof kThousands - 1) ? kThousands[thousands] : '0';
    return letter + PadNumber(value % 1000, width - 1);
}

}  // namespace kv5
