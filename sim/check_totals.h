#pragma once

#include <array>
#include <cstdint>

#include "device_model.h"

namespace kv5sim {

// What a closed check comes to, in kopecks: for its sales and for its returns, the sum,
// the line sums per tax rate and the tax each rate charges on them, and those taxes by
// kind; and the discounts and markups its lines carried.
struct CheckTotals {
    struct Side {
        std::int64_t sum = 0;
        std::array<std::int64_t, kTaxRates> bases{};
        std::array<std::int64_t, kTaxRates> taxes{};
        std::int64_t onSale = 0;    // type '1', added on top
        std::int64_t included = 0;  // type '0', inside the prices
        std::int64_t profit = 0;    // type '2', profit tax on winnings
        std::int64_t untaxed = 0;   // the sum of the lines charged no tax at all

        bool operator==(const Side&) const = default;
    };

    // How many lines carried a discount (or markup), and how much it came to.
    struct Tally {
        std::int64_t count = 0;
        std::int64_t sum = 0;

        bool operator==(const Tally&) const = default;
    };

    Side sale{};
    Side refund{};
    Tally discounts{};
    Tally markups{};

    // Included taxes are inside the prices already; the profit tax is kept back from a
    // sale and given back with a return.
    std::int64_t amountDue() const {
        return sale.sum + sale.onSale + refund.profit - refund.sum - refund.onSale - sale.profit;
    }

    bool operator==(const CheckTotals&) const = default;
};

}  // namespace kv5sim
