#include "automation_date.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace kv5 {

namespace {

constexpr long long kSecondsPerDay = 86400;
// Far beyond the years 100-9999 (about -657434 to 2958466 days), and small enough that the
// count of seconds cannot overflow.
constexpr double kDayLimit = 1e7;
constexpr int kFirstYear = 100;
constexpr int kLastYear = 9999;
constexpr std::chrono::sys_days kDayZero{std::chrono::year{1899} / 12 / 30};

// Days on a line that runs forwards: before day zero the fraction still counts from midnight.
double Forwards(double value) {
    if (!(value < 0) || std::isinf(value)) {
        return value;  // NaN stays NaN
    }
    const double whole = std::trunc(value);
    return whole + (whole - value);
}

long long FloorDiv(long long value, long long divisor) {
    const long long quotient = value / divisor;
    return value % divisor < 0 ? quotient - 1 : quotient;
}

}  // namespace

AutomationDate::AutomationDate(double value) : moment_(Forwards(value)) {
    if (!std::isfinite(moment_) || std::fabs(moment_) > kDayLimit) {
        return;
    }
    // A moment added up from hours, minutes and seconds can land a hair before midnight; taken to
    // the nearest second, as automation dates always are, it stays on the day it was meant for.
    const auto seconds =
        static_cast<long long>(std::floor(moment_ * static_cast<double>(kSecondsPerDay) + 0.5));
    const std::chrono::year_month_day date{kDayZero +
                                           std::chrono::days{FloorDiv(seconds, kSecondsPerDay)}};
    const int year = static_cast<int>(date.year());
    if (year < kFirstYear || year > kLastYear) {
        return;
    }
    valid_ = true;
    year_ = year;
    month_ = static_cast<unsigned>(date.month());
    day_ = static_cast<unsigned>(date.day());
}

std::string AutomationDate::Digits() const {
    if (!valid_) {
        return {};
    }
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", year_, month_, day_);
    return text;
}

}  // namespace kv5
