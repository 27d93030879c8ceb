/*
 * Turns local dates and times into time_t and back, refusing moments the calendar or the local
 * time zone does not have. parse() and atTimeOfDay() both fill a tm and leave the judgement to
 * make().
 */
#include "device_clock.h"

#include "decimal_field.h"

namespace kv5sim {
namespace {

// Where each number stands in "YYYY-MM-DD HH:MM:SS", and what separates them.
constexpr std::string_view kPattern = "0000-00-00 00:00:00";

std::optional<int> numberAt(std::string_view text, std::size_t at, std::size_t width) {
    const auto value = DecimalField::parse(text.substr(at, width));
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

bool matchesPattern(std::string_view text) {
    if (text.size() != kPattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A '0' in the pattern stands for any digit; other characters must match exactly.
        if (kPattern[i] == '0' ? !digit : text[i] != kPattern[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::time_t> DeviceClock::parse(std::string_view text) {
    if (!matchesPattern(text)) {
        return std::nullopt;
    }
    // The pattern has already ensured digits, so the value_or fallbacks are not reached. A tm
    // counts years from 1900 and months from 0: 2024-03-05 becomes year 124, month 2.
    std::tm parts{};
    parts.tm_year = numberAt(text, 0, 4).value_or(0) - 1900;
    parts.tm_mon = numberAt(text, 5, 2).value_or(0) - 1;
    parts.tm_mday = numberAt(text, 8, 2).value_or(0);
    parts.tm_hour = numberAt(text, 11, 2).value_or(0);
    parts.tm_min = numberAt(text, 14, 2).value_or(0);
    parts.tm_sec = numberAt(text, 17, 2).value_or(0);
    return make(parts);
}

std::optional<std::time_t> DeviceClock::atTimeOfDay(std::time_t day, int hours, int minutes,
                                                    int seconds) {
    std::tm parts{};
    localtime_r(&day, &parts);
    parts.tm_hour = hours;
    parts.tm_min = minutes;
    parts.tm_sec = seconds;
    return make(parts);
}

std::string DeviceClock::format(std::time_t when, const char* pattern) {
    std::tm parts{};
    localtime_r(&when, &parts);
    char text[64];
    // strftime returns 0 when the result does not fit the buffer, which gives an empty string.
    return std::string(text, std::strftime(text, sizeof text, pattern, &parts));
}

// mktime moves a field out of range into the next one; a moment that comes back with
// other fields than asked for does not exist.
std::optional<std::time_t> DeviceClock::make(std::tm parts) {
    const std::tm asked = parts;
    // Lets mktime work out whether summer time applies, whatever flag localtime_r left in parts.
    parts.tm_isdst = -1;
    const std::time_t when = std::mktime(&parts);
    // 2023-02-30 comes back as 2 March, so its month differs and it is refused. An hour skipped
    // when summer time starts comes back shifted and fails likewise.
    if (when == static_cast<std::time_t>(-1) || parts.tm_year != asked.tm_year ||
        parts.tm_mon != asked.tm_mon || parts.tm_mday != asked.tm_mday ||
        parts.tm_hour != asked.tm_hour || parts.tm_min != asked.tm_min ||
        parts.tm_sec != asked.tm_sec) {
        return std::nullopt;
    }
    return when;
}

}  // namespace kv5sim
