#include "money_math.h"

namespace kv5sim {
namespace {

constexpr std::int64_t kThousandths = 1000;

}  // namespace

std::int64_t MoneyMath::lineSum(std::int64_t price, std::int64_t quantity, bool divisible) {
    const std::int64_t q = quantity == 0 ? 1 : quantity;
    if (!divisible) {
        return price * q;
    }
    // Price × q is in thousandths of a kopeck; scaled by a further 1000, as the host
    // computes it, the half to round up at is 500000.
    constexpr std::int64_t kScale = kThousandths * kThousandths;
    return (price * kThousandths * q + kScale / 2) / kScale;
}

std::int64_t MoneyMath::lineTax(std::int64_t base, std::int64_t digits) {
    return base * digits / kWholeRate;
}

std::int64_t MoneyMath::addedTax(std::int64_t base, std::int64_t digits) {
    return (base * digits + kWholeRate / 2) / kWholeRate;
}

std::int64_t MoneyMath::includedTax(std::int64_t base, std::int64_t digits) {
    const std::int64_t whole = kWholeRate + digits;
    return (base * digits + whole - 1) / whole;
}

}  // namespace kv5sim
