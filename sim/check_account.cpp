#include "check_account.h"

#include "money_math.h"

namespace kv5sim {
namespace {

constexpr char kIncluded = '0';
constexpr char kOnSale = '1';
constexpr char kProfit = '2';

std::size_t slot(int rate) {
    return static_cast<std::size_t>(rate - 1);
}

}  // namespace

void CheckAccount::add(const FiscalLine& line) {
    CheckTotals::Side& side = line.isReturn ? sums_.refund : sums_.sale;
    side.sum += line.total();
    for (const int rate : line.rates) {
        side.bases[slot(rate)] += line.total();
    }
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
    return {.sale = side(sums_.sale), .refund = side(sums_.refund)};
}

CheckTotals::Side CheckAccount::side(const CheckTotals::Side& sums) const {
    CheckTotals::Side side = sums;
    for (int rate = 1; rate <= static_cast<int>(kTaxRates); ++rate) {
        if (side.bases[slot(rate)] != 0) {
            charge(side, rate);
        }
    }
    return side;
}

void CheckAccount::charge(CheckTotals::Side& side, int rate) const {
    const std::int64_t base = side.bases[slot(rate)];
    const std::int64_t digits = taxes_.digits(rate);
    std::int64_t& tax = side.taxes[slot(rate)];
    switch (taxes_.type(rate)) {
        case kIncluded:
            tax = MoneyMath::includedTax(base, digits);
            side.included += tax;
            break;
        case kOnSale:
            tax = MoneyMath::addedTax(base, digits);
            side.onSale += tax;
            break;
        case kProfit:
            tax = MoneyMath::addedTax(base, digits);
            side.profit += tax;
            break;
        default:
            break;
    }
}

}  // namespace kv5sim
