#pragma once

#include <array>
#include <cstdint>

#include "check_totals.h"
#include "fiscal_line.h"
#include "tax_table.h"

namespace kv5sim {

// The register's own account of a check, kept line by line: what was sold and returned
// and on which tax rates. Taxes are computed from it per rate when the check closes, and
// per line for the answer to each fiscal line.
class CheckAccount {
public:
    explicit CheckAccount(const TaxTable& taxes) : taxes_(taxes) {}

    void add(const FiscalLine& line);
    // The taxes a line adds on top: each of its rates of type '1' on its total, rounded
    // down per rate.
    std::int64_t lineTax(const FiscalLine& line) const;
    CheckTotals totals() const;

private:
    CheckTotals::Side side(const CheckTotals::Side& sums) const;
    void charge(CheckTotals::Side& side, int rate) const;

    const TaxTable& taxes_;
    CheckTotals sums_;
};

}  // namespace kv5sim
