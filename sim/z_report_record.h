#pragma once

#include <cstdint>

namespace kv5sim {

// One Z report as the register keeps it in its fiscal memory, for the periodical
// reports: its number, when it was made, and what the day it closed came to.
struct ZReportRecord {
    // A side of the day: the sum and its taxes by kind, in kopecks.
    struct Amounts {
        std::int64_t sum = 0;
        std::int64_t onSale = 0;
        std::int64_t included = 0;
        std::int64_t profit = 0;

        bool operator==(const Amounts&) const = default;
    };

    std::uint32_t number = 0;
    std::int64_t when = 0;  // the register's clock, seconds since the epoch
    std::uint32_t checks = 0;
    Amounts sales{};
    Amounts returns{};

    bool operator==(const ZReportRecord&) const = default;
};

}  // namespace kv5sim
