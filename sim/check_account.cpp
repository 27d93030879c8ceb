/*
 * Gathers fiscal lines into a sale side and a return side and charges the tax rates on them.
 * Adding a line only piles up sums, bases and, in per-line mode, taxes. The final totals are
 * finished on a copy of those sums, so they can be asked for between lines without counting
 * anything twice.
 */
#include "check_account.h"

#include "money_math.h"

namespace kv5sim {
namespace {

constexpr char kIncluded = '0';
constexpr char kOnSale = '1';
constexpr char kProfit = '2';

// Rates count from 1 and arrays from 0. A rate of 0 would wrap to a huge index.
std::size_t slot(int rate) {
    return static_cast<std::size_t>(rate - 1);
}

}  // namespace

void CheckAccount::add(const FiscalLine& line) {
    CheckTotals::Side& side = line.isReturn ? sums_.refund : sums_.sale;
    side.sum += line.total();
    if (line.rates.empty()) {
        side.untaxed += line.total();
    }
    for (const int rate : line.rates) {
        // A line on two rates puts its full total into both bases, so the bases can add up to more
        // than the side's sum.
        side.bases[slot(rate)] += line.total();
        if (mode_ == Taxes::PerLine) {
            side.taxes[slot(rate)] += tax(rate, line.total());
        }
    }
    countAdjustment(line);
}

void CheckAccount::countAdjustment(const FiscalLine& line) {
    if (!line.adjustment) {
        return;
    }
    // A sign other than '+' counts as a discount. The tallies do not tell sales from returns.
    CheckTotals::Tally& tally = line.adjustment->sign == '+' ? sums_.markups : sums_.discounts;
    ++tally.count;
    tally.sum += line.adjustment->amount;
}

std::int64_t CheckAccount::lineTax(const FiscalLine& line) const {
    std::int64_t tax = 0;
    for (const int rate : line.rates) {
        if (taxes_.type(rate) == kOnSale) {
            tax += MoneyMath::lineTax(line.total(), taxes_.digits(rate));
        }
    }
    return tax;
}

CheckTotals CheckAccount::totals() const {
    CheckTotals totals = sums_;
    totals.sale = side(sums_.sale);
    totals.refund = side(sums_.refund);
    return totals;
}

// Per line, each rate's tax was summed as the lines came; on the total it is charged now.
CheckTotals::Side CheckAccount::side(const CheckTotals::Side& sums) const {
    CheckTotals::Side side = sums;
    for (int rate = 1; rate <= static_cast<int>(kTaxRates); ++rate) {
        const std::size_t at = slot(rate);
        if (side.bases[at] == 0) {
            continue;
        }
        if (mode_ == Taxes::OnTotal) {
            side.taxes[at] = tax(rate, side.bases[at]);
        }
        switch (taxes_.type(rate)) {
            case kIncluded:
                side.included += side.taxes[at];
                break;
            case kOnSale:
                side.onSale += side.taxes[at];
                break;
            case kProfit:
                side.profit += side.taxes[at];
                break;
            // A tax of another type stays in its rate's slot but joins none of the three sums.
            default:
                break;
        }
    }
    return side;
}

std::int64_t CheckAccount::tax(int rate, std::int64_t base) const {
    const std::int64_t digits = taxes_.digits(rate);
    if (taxes_.type(rate) == kIncluded) {
        return MoneyMath::includedTax(base, digits);
    }
    return mode_ == Taxes::PerLine ? MoneyMath::lineTax(base, digits)
                                   : MoneyMath::addedTax(base, digits);
}

}  // namespace kv5sim
