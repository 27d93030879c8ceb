#pragma once

#include <array>
#include <string>

namespace kv5sim {

// One of the ten numbered lines printed at the foot of every check.
struct BottomLine {
    bool journal = false;
    int mode = 0;
    std::string text{};  // empty: the line is not set

    bool operator==(const BottomLine&) const = default;
};

// What the host has set for every check the register prints.
struct PrintSettings {
    static constexpr std::size_t kNumberedLines = 10;

    std::string headLine{};
    std::string bottomLine{};
    std::array<BottomLine, kNumberedLines> numbered{};
    std::string departmentAlias{};
    // Empty: the currency the register was programmed with.
    std::string currency{};
    // Taxes charged on each line as the host charges them, rather than per rate on the
    // check's total.
    bool taxesPerLine = false;

    bool operator==(const PrintSettings&) const = default;
};

}  // namespace kv5sim
