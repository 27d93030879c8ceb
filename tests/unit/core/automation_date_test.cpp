#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "automation_date.h"

namespace kv5 {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kSecond = 1.0 / 86400;

TEST(AutomationDateTest, CalendarDates) {
    struct Case {
        double value;
        const char* digits;  // empty: no valid date
    };
    const Case cases[] = {
        {0, "18991230"},
        {1, "18991231"},
        {2, "19000101"},
        // 1900 was no leap year: there is no 29 February between these.
        {59, "19000227"},
        {60, "19000228"},
        {61, "19000301"},
        {36585, "20000229"},
        {40238, "20100301"},
        {40268.75, "20100331"},
        // Before day zero the days count backwards, the time of day still forwards.
        {-1, "18991229"},
        {-1.25, "18991229"},
        {-1.75, "18991229"},
        {-0.5, "18991230"},
        {-36522, "18000101"},
        // The first and last days there are; a second outside them is no date.
        {-657434, "01000101"},
        {-657434.999, "01000101"},
        {-657435, ""},
        {2958465 + 86399 * kSecond, "99991231"},
        {2958466, ""},
        // Times a hair before midnight are the next day, as a second-exact clock shows them;
        // a few seconds before midnight are still the same day.
        {40239 - 1e-9, "20100302"},
        {40238 + 23.0 / 24 + 59.0 / 1440 + 59.0 / 86400, "20100301"},
        {40238 + 23.0 / 24 + 59.0 / 1440 + 60.0 / 86400, "20100302"},
        {40239 - 3 * kSecond, "20100301"},
        {-1.9999999999, "18991230"},
        {kNaN, ""},
        {kInfinity, ""},
        {-kInfinity, ""},
        {1e300, ""},
        {-1e300, ""},
    };
    for (const Case& c : cases) {
        const AutomationDate date(c.value);
        EXPECT_EQ(date.Valid(), *c.digits != '\0') << c.value;
        EXPECT_EQ(date.Digits(), c.digits) << c.value;
    }
}

TEST(AutomationDateTest, OrderFollowsTheMomentOnBothSidesOfDayZero) {
    struct Case {
        double earlier;
        double later;
    };
    const Case cases[] = {
        {40238.25, 40238.75}, {40238.75, 40239.25},
        {-1.25, -1.75},                      // 06:00 and 18:00 of 29 December 1899
        {-1.75, -0.25},       {0.25, -0.5},  // 06:00 and 12:00 of 30 December 1899
        {-kInfinity, 0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(AutomationDate(c.earlier).Before(AutomationDate(c.later)))
            << c.earlier << " " << c.later;
        EXPECT_FALSE(AutomationDate(c.later).Before(AutomationDate(c.earlier)))
            << c.earlier << " " << c.later;
    }
    EXPECT_FALSE(AutomationDate(40238.5).Before(AutomationDate(40238.5)));
    EXPECT_FALSE(AutomationDate(kNaN).Before(AutomationDate(0)));
    EXPECT_FALSE(AutomationDate(0).Before(AutomationDate(kNaN)));
}

// The local time zone must not move a date: the value already is local.
class TimeZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        saved_ = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(TimeZoneTest, NoTimeZoneMovesTheDay) {
    for (const char* zone : {"UTC-14", "UTC+12", "UTC"}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        for (const double value : {40238.0, 40238.0 + kSecond, 40239 - 10 * kSecond}) {
            EXPECT_EQ(AutomationDate(value).Digits(), "20100301") << zone << " " << value;
        }
    }
}

}  // namespace
}  // namespace kv5
