#pragma once

#include <cstdint>

#include "check_totals.h"
#include "device_model.h"

namespace kv5sim {

// The register's fiscal memory of the day: sales and returns with their tax bases and
// taxes per rate, the checks closed, the numbers of the last check and document, and
// the cash in the drawer.
struct FiscalRegisters {
    CheckTotals day{};
    std::uint32_t checks = 0;
    std::uint32_t lastCheck = 0;
    std::uint32_t lastDocument = 0;
    std::int64_t cash = 0;

    // Counting starts where the model's counters stand.
    static FiscalRegisters startingFrom(const DocumentCounters& counters);

    // A closed check: it takes the next check and document numbers.
    void recordCheck(const CheckTotals& check, std::int64_t drawer);
    // A cancelled check is a document, but not a check.
    void recordCancelled() { ++lastDocument; }

    bool operator==(const FiscalRegisters&) const = default;

private:
    static void add(CheckTotals::Side& to, const CheckTotals::Side& side);
};

}  // namespace kv5sim
