#pragma once

#include <string>

namespace kv5 {

// A date as automation clients pass it: days since 30 December 1899, the fraction being the
// time of day. Before that day the whole days count backwards while the fraction still counts
// forwards from midnight, so -1.25 is 29 December 1899, 06:00 and comes after -1.75.
//
// The value already is a local date and time: it is turned into a calendar date by day
// arithmetic alone, never through the C library's time functions, whose time-zone shift
// would move dates near midnight to a neighbouring day.
class AutomationDate {
public:
    explicit AutomationDate(double value);

    // A calendar date in the years 100 to 9999; NaN, infinities and anything outside are not.
    bool Valid() const { return valid_; }
    int Year() const { return year_; }
    unsigned Month() const { return month_; }
    unsigned Day() const { return day_; }
    // "YYYYMMDD"; empty for an invalid date.
    std::string Digits() const;

    // The moment on a line that runs forwards everywhere, time of day included. Nothing
    // comes before or after NaN.
    bool Before(const AutomationDate& other) const { return moment_ < other.moment_; }

private:
    double moment_;
    bool valid_ = false;
    int year_ = 0;
    unsigned month_ = 0;
    unsigned day_ = 0;
};

}  // namespace kv5
