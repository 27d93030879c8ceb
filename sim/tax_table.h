#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "device_model.h"

namespace kv5sim {

// The register's tax rates as a check sees them: rate j (1 to 8) is named by its tax
// letter, the Cyrillic capitals А to З, and only the rates the register was programmed
// with can be charged.
class TaxTable {
public:
    explicit TaxTable(std::span<const TaxRate, kTaxRates> rates);

    bool programmed(int rate) const;
    // '0' included in the price, '1' added on top, '2' profit tax. Only for a rate in 1-8.
    char type(int rate) const;
    // Hundredths of a percent: 2000 is 20.00%. 0 for a rate that is not programmed.
    std::int64_t digits(int rate) const;
    // "20.00%".
    std::string percent(int rate) const;
    // The letter in UTF-8, for a rate in 1-8.
    static std::string_view letter(int rate);
    // The rate a letter names, or nothing.
    static std::optional<int> rateOf(std::string_view letter);
    // The letter, the type and the four rate digits: how a short fiscal line names the
    // rate. Empty for a rate that is not programmed.
    std::string block(int rate) const;

private:
    static bool inRange(int rate) { return rate >= 1 && rate <= static_cast<int>(kTaxRates); }

    std::array<TaxRate, kTaxRates> rates_;
};

}  // namespace kv5sim
