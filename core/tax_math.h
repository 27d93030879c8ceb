#pragma once

#include <cstdint>

namespace kv5 {

// Tax arithmetic on kopecks with the rate as its four digits (hundredths of a percent),
// exact in 64-bit integers. The same formulas in floating point are off by a kopeck in
// thousands of cases (11 kopecks at 10.00% included: 1.0000000000000004 rounds up to 2).
class TaxMath {
public:
    // floor(sum × rate): a tax added on top of the price, or the profit tax.
    static std::int64_t AddedTax(std::int64_t sum, std::int64_t digits) {
        return FloorDiv(sum * digits, 10000);
    }
    // ceil(sum × (1 − 1 / (1 + rate))): the tax included in the price.
    static std::int64_t IncludedTax(std::int64_t sum, std::int64_t digits) {
        return CeilDiv(sum * digits, 10000 + digits);
    }
    // floor(sum × rate + 0.5): the closing's tax over a whole rate's base.
    static std::int64_t RoundedTax(std::int64_t sum, std::int64_t digits) {
        return FloorDiv(sum * digits + 5000, 10000);
    }

    static std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
        const std::int64_t q = a / b;
        return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
    }
    static std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
        const std::int64_t q = a / b;
        return (a % b != 0 && ((a < 0) == (b < 0))) ? q + 1 : q;
    }
};

}  // namespace kv5
