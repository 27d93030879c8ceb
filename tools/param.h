#pragma once

#include <cstdint>
#include <limits>

namespace kv5::ctl {

// One parameter of an engine operation as a script line gives it. Integers are bounded by
// the type the engine takes, so a value the engine would silently cut short is refused
// on the script line instead.
struct Param {
    enum class Kind { Integer, Text, Date };

    const char* name;
    Kind kind;
    std::int64_t min = 0;
    std::int64_t max = 0;
};

constexpr Param Int16Param(const char* name) {
    return {name, Param::Kind::Integer, std::numeric_limits<std::int16_t>::min(),
            std::numeric_limits<std::int16_t>::max()};
}

// The automation interface passes 32-bit numbers, whatever `long` is here.
constexpr Param Int32Param(const char* name) {
    return {name, Param::Kind::Integer, std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::max()};
}

constexpr Param SwitchParam(const char* name) {
    return {name, Param::Kind::Integer, 0, 1};
}

constexpr Param TextParam(const char* name) {
    return {name, Param::Kind::Text};
}

// An automation date: a day number since 30 December 1899 (the fraction the time of day),
// or YYYY-MM-DD for midnight of that day.
constexpr Param DateParam(const char* name) {
    return {name, Param::Kind::Date};
}

}  // namespace kv5::ctl
