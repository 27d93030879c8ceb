#pragma once

#include <cstdint>

namespace kv5sim {

// The register's own arithmetic, in kopecks and 64 bits. Amounts and tax bases are never
// negative here; a tax rate is given by its digits, hundredths of a percent.
class MoneyMath {
public:
    // Price times quantity; for divisible goods the quantity is in thousandths and the
    // sum is rounded half up. A quantity of 0 counts as 1.
    static std::int64_t lineSum(std::int64_t price, std::int64_t quantity, bool divisible);
    // The tax a fiscal line reports: base × rate, rounded down.
    static std::int64_t lineTax(std::int64_t base, std::int64_t digits);
    // The tax a closed check charges on top (or as profit tax): base × rate, rounded half up.
    static std::int64_t addedTax(std::int64_t base, std::int64_t digits);
    // The tax already inside a price: base × rate / (1 + rate), rounded up.
    static std::int64_t includedTax(std::int64_t base, std::int64_t digits);

private:
    static constexpr std::int64_t kWholeRate = 10000;  // 100.00%
};

}  // namespace kv5sim
