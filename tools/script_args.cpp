/*
 * Checks the words of a script line against an operation's parameters and turns them into typed
 * values. Bind compares the counts, then hands each word to BindOne, which converts it by the
 * parameter's kind: text to Windows-1251, a date through ParseDate, anything else through
 * ParseInteger and a range check. The first word that fails ends the work and leaves the arguments
 * partly filled, so they are to be read only after a true result.
 */
#include "script_args.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "code_page.h"

namespace kv5::ctl {

namespace {

std::string Quoted(std::string_view word) {
    return "'" + std::string(word) + "'";
}

// Days from 1 March of year 0 in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years run from March here, so that a leap day is the last day of its year; January and
    // February count to the year before.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so 399 is taken off a negative year to round down: year -1
    // falls in era -1 as its year 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Days before the month, with March as month 0: April gives (153 + 2) / 5 = 31 and May (306 +
    // 2) / 5 = 61.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe);
}

bool CalendarDate(std::string_view word, double& value) {
    int y = 0, m = 0, d = 0;
    char rest = 0;
    const std::string text(word);
    // A character after the day would be read as a fourth item and so refuse the word; the length
    // refuses short forms such as 2010-3-1.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &rest) != 3 || text.size() != 10) {
        return false;
    }
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month is checked before it indexes the table, which gives February 29 days and leaves
    // common years to the last test.
    if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1] || (m == 2 && d == 29 && !leap)) {
        return false;
    }
    // Day 0 is 30 December 1899, so 2010-03-01 becomes 40238.
    value =
        static_cast<double>(DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) -
                            DaysFromCivil(1899, 12, 30));
    return true;
}

}  // namespace

bool ScriptArgs::ParseDate(std::string_view word, double& value) {
    if (CalendarDate(word, value)) {
        return true;
    }
    const std::string text(word);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The whole word must be used up: for 2010-02-30, refused as a calendar date, strtod stops
    // after 2010. Infinities, NaN and overflowing numbers are refused as well.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v)) {
        return false;
    }
    value = v;
    return true;
}

bool ScriptArgs::ParseInteger(std::string_view word, std::int64_t& value) {
    const bool negative = !word.empty() && word[0] == '-';
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) {
        word.remove_prefix(1);
    }
    if (word.empty()) {
        return false;
    }
    // Accumulated as a negative number, whose range includes the most negative value.
    std::int64_t result = 0;
    constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
    for (const char c : word) {
        if (c < '0' || c > '9') {
            return false;
        }
        const int digit = c - '0';
        // Tested before the multiplication, which could overflow. With -922337203685477580 so far,
        // a digit 8 still fits and gives the lowest value, while a 9 raises the limit to
        // -922337203685477579 and is refused.
        if (result < (kLowest + digit) / 10) {
            return false;
        }
        result = result * 10 - digit;
    }
    // 9223372036854775808 without a minus has no positive 64-bit form, and negating it would
    // overflow.
    if (!negative && result == kLowest) {
        return false;
    }
    value = negative ? result : -result;
    return true;
}

std::string ScriptArgs::CountError(std::string_view operation, std::span<const Param> params,
                                   std::size_t given) {
    std::string expected;
    for (const Param& p : params) {
        expected += expected.empty() ? "" : ", ";
        expected += p.name;
    }
    const std::string takes = params.empty() ? "no arguments"
                              : params.size() == 1
                                  ? "1 argument (" + expected + ")"
                                  : std::to_string(params.size()) + " arguments (" + expected + ")";
    return std::string(operation) + " takes " + takes + ", " + std::to_string(given) + " given";
}

bool ScriptArgs::BindOne(std::string_view operation, const Param& param, const std::string& word,
                         Value& value, std::string& error) {
    value.word = word;
    if (param.kind == Param::Kind::Text) {
        value.isText = true;
        value.engineText = CodePage::Utf8ToWin1251(word);
        return true;
    }
    const std::string where = std::string(operation) + ": " + param.name;
    if (param.kind == Param::Kind::Date) {
        if (!ParseDate(word, value.date)) {
            error = where + " must be a day number or YYYY-MM-DD, not " + Quoted(word);
            return false;
        }
        return true;
    }
    if (!ParseInteger(word, value.number)) {
        error = where + " must be a decimal integer, not " + Quoted(word);
        return false;
    }
    if (value.number < param.min || value.number > param.max) {
        error = where + " " + word + " is out of range " + std::to_string(param.min) + ".." +
                std::to_string(param.max);
        return false;
    }
    return true;
}

bool ScriptArgs::Bind(std::string_view operation, std::span<const Param> params,
                      std::span<const std::string> words, ScriptArgs& args, std::string& error) {
    if (words.size() != params.size()) {
        error = CountError(operation, params, words.size());
        return false;
    }
    // Replaces what an earlier call left; the equal counts checked above let one index serve
    // words, parameters and values.
    args.values_.assign(words.size(), Value{});
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!BindOne(operation, params[i], words[i], args.values_[i], error)) {
            return false;
        }
    }
    return true;
}

}  // namespace kv5::ctl
