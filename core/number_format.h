#pragma once

#include <cstdint>
#include <string>

namespace kv5 {

// The number fields of device commands.
class NumberFormat {
public:
    // Decimal, '0'-padded in front to at least `width` characters; never cut. A negative
    // value keeps its sign in front of the digits: PadNumber(-5, 3) is "-05".
    static std::string PadNumber(std::int64_t value, int width);
    // Article numbers: up to 9999 as PadNumber; above, a letter for the thousands
    // ("0123456789ABCDEFGHIJK"[value / 1000]) then value % 1000 padded to width - 1.
    // 20000 to 20999 take 'K'; beyond that the letter is '0'.
    static std::string FormatArticleCode(std::int64_t value, int width);
    // An amount in hundredths as the person reads money: whole units, a point and two
    // digits, the sign in front ("-0.50" for -50).
    static std::string Money(std::int64_t hundredths);
    // Whether the four-character article code of the value names it alone: past 20999 the
    // codes repeat those of articles below 1000.
    static bool ArticleCodeIsUnique(std::int64_t value) { return value <= kLastUniqueArticle; }
    static constexpr std::int64_t kLastUniqueArticle = 20999;
};

}  // namespace kv5
