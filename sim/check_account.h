#pragma once

#include <array>
#include <cstdint>

#include "check_totals.h"
#include "fiscal_line.h"
#include "tax_table.h"

namespace kv5sim {

// The register's own account of a check, kept line by line: what was sold and returned
// and on which tax rates. Taxes are charged per rate on the check's total, rounded half
// up; or, with taxes per line set, on each line as the host charges them: added and
// profit taxes rounded down, included taxes up. Each fiscal line is answered with the
// taxes it adds on top, per line either way.
class CheckAccount {
public:
    enum class Taxes { OnTotal, PerLine };

    explicit CheckAccount(const TaxTable& taxes, Taxes mode = Taxes::OnTotal)
        : taxes_(taxes), mode_(mode) {}

    void add(const FiscalLine& line);
    // The taxes a line adds on top: each of its rates of type '1' on its total, rounded
    // down per rate.
    std::int64_t lineTax(const FiscalLine& line) const;
    CheckTotals totals() const;

private:
    CheckTotals::Side side(const CheckTotals::Side& sums) const;
    std::int64_t tax(int rate, std::int64_t base) const;
    void countAdjustment(const FiscalLine& line);

    const TaxTable& taxes_;
    Taxes mode_;
    CheckTotals sums_;
};

}  // namespace kv5sim
