#pragma once

#include <array>
#include <cstdint>

namespace kv5 {

// The running account of the open check, in kopecks: what has been sold and returned,
// the taxes by kind, and the line sums per tax rate (0-7 sales, 8-15 returns) from which
// the closing recomputes the added taxes.
struct CheckAccount {
    std::int32_t CheckSum = 0;
    std::int32_t CheckReturnSum = 0;
    std::int32_t CheckOnSaleTaxes = 0;  // type '1', added on top
    std::int32_t CheckReturnOnSaleTaxes = 0;
    std::int32_t CheckIncludedTaxes = 0;  // type '0', included in the price
    std::int32_t CheckReturnIncludedTaxes = 0;
    std::int32_t CheckSaleIncludedTaxes = 0;  // type '2', profit tax on winnings
    std::int32_t CheckReturnSaleIncludedTaxes = 0;
    std::array<std::int32_t, 16> TaxBases{};

    // The amount due; included taxes are part of the prices already. Worked out in 64 bits:
    // the engine refuses every line after which it would not fit 32.
    std::int64_t WideTotal() const {
        return std::int64_t{CheckSum} + CheckOnSaleTaxes + CheckReturnSaleIncludedTaxes -
               CheckReturnSum - CheckReturnOnSaleTaxes - CheckSaleIncludedTaxes;
    }
    std::int32_t CheckTotal() const { return static_cast<std::int32_t>(WideTotal()); }
};

}  // namespace kv5
