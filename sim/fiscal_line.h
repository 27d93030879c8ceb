#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv5sim {

// A discount or markup on one fiscal line.
struct Adjustment {
    char sign = '-';  // '-' discount, '+' markup
    std::string name{};
    std::int64_t amount = 0;

    bool operator==(const Adjustment&) const = default;
};

// One fiscal line as the register took it from the host. Texts are UTF-8, blanks that
// only filled a field removed.
struct FiscalLine {
    bool isReturn = false;
    std::string name{};
    // What followed the name in the line's own long-name block.
    std::string nameRest{};
    std::int64_t sum = 0;  // price × quantity, before the adjustment
    std::int64_t price = 0;
    std::int64_t quantity = 0;  // pieces, or thousandths for divisible goods
    bool divisible = false;
    std::vector<int> rates{};  // tax rates 1-8 charged, a rate named twice twice over
    std::int64_t article = 0;  // 0: none
    std::optional<Adjustment> adjustment{};

    // The line's sum once its discount or markup is applied.
    std::int64_t total() const {
        if (!adjustment) {
            return sum;
        }
        return adjustment->sign == '+' ? sum + adjustment->amount : sum - adjustment->amount;
    }

    bool operator==(const FiscalLine&) const = default;
};

}  // namespace kv5sim
