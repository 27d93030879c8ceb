#pragma once

#include <ctime>

namespace kv5sim::test {

// 2024-03-05 14:07:09 on the simulator's clock, whatever the time zone.
inline std::time_t fixedTime() {
    std::tm parts{};
    parts.tm_year = 2024 - 1900;
    parts.tm_mon = 2;
    parts.tm_mday = 5;
    parts.tm_hour = 14;
    parts.tm_min = 7;
    parts.tm_sec = 9;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

}  // namespace kv5sim::test
