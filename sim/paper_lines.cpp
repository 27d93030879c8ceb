/*
 * Builds the register's tape as one growing string in which each added line ends with a newline,
 * and formats the values printed on it. Layout goes by FixedField::length instead of the byte
 * count, because the text is UTF-8. The static formatters return text and leave the tape alone.
 */
#include "paper_lines.h"

#include "device_clock.h"
#include "fixed_field.h"

namespace kv5sim {

void PaperLines::add(std::string_view text) {
    out_ += text;
    out_ += '\n';
}

void PaperLines::centred(std::string_view text) {
    const std::size_t length = FixedField::length(text);
    // A length of 11 gives a margin of 14, the odd blank falling on the right; text of 40 or more
    // starts at the left edge uncut.
    const std::size_t margin = length < kWidth ? (kWidth - length) / 2 : 0;
    add(std::string(margin, ' ') + std::string(text));
}

void PaperLines::columns(std::string_view left, std::string_view right) {
    const std::size_t used = FixedField::length(left) + FixedField::length(right);
    // With 30 used the gap is 10; with 39 used it stays 2 and the line runs to 41, as nothing is
    // cut.
    const std::size_t gap = used + 2 < kWidth ? kWidth - used : 2;
    add(std::string(left) + std::string(gap, ' ') + std::string(right));
}

void PaperLines::rule(char c) {
    add(std::string(kWidth, c));
}

void PaperLines::blank(std::size_t lines) {
    out_.append(lines, '\n');
}

std::string PaperLines::money(std::int64_t kopecks) {
    const std::int64_t whole = kopecks < 0 ? -kopecks : kopecks;
    const std::string cents = std::to_string(whole % 100);
    return (kopecks < 0 ? "-" : "") + std::to_string(whole / 100) + "." +
           (cents.size() < 2 ? "0" : "") + cents;
}

std::string PaperLines::quantity(std::int64_t value, bool divisible) {
    if (!divisible) {
        return std::to_string(value);
    }
    const std::int64_t whole = value < 0 ? -value : value;
    std::string thousandths = std::to_string(whole % 1000);
    // 1005 leaves 5, padded to "005", so the result is "1.005".
    thousandths.insert(0, 3 - thousandths.size(), '0');
    return (value < 0 ? "-" : "") + std::to_string(whole / 1000) + "." + thousandths;
}

std::string PaperLines::timestamp(std::time_t when) {
    return DeviceClock::format(when, "%d.%m.%Y %H:%M:%S");
}

std::string PaperLines::date(std::time_t when) {
    return DeviceClock::format(when, "%d.%m.%Y");
}

}  // namespace kv5sim
