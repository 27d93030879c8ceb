/*
 * Keeps its own copy of the register's rates and answers questions about them by rate number.
 * Rates count from 1 and the arrays from 0, hence the rate - 1 in each lookup.
 */
#include "tax_table.h"

#include <algorithm>

#include "decimal_field.h"

namespace kv5sim {
namespace {

// Windows-1251 0xC0 to 0xC7, the letters a host names rates 1 to 8 by.
constexpr std::array<std::string_view, kTaxRates> kLetters{"А", "Б", "В", "Г", "Д", "Е", "Ж", "З"};

}  // namespace

TaxTable::TaxTable(std::span<const TaxRate, kTaxRates> rates) {
    std::copy(rates.begin(), rates.end(), rates_.begin());
}

bool TaxTable::programmed(int rate) const {
    // A rate without a date counts as not programmed. The range check must come first, because the
    // index after it is unchecked.
    return inRange(rate) && !rates_[static_cast<std::size_t>(rate - 1)].date.empty();
}

char TaxTable::type(int rate) const {
    // at() throws std::out_of_range for a rate outside 1-8.
    return rates_.at(static_cast<std::size_t>(rate - 1)).type;
}

std::int64_t TaxTable::digits(int rate) const {
    if (!programmed(rate)) {
        return 0;
    }
    return DecimalField::parse(rates_[static_cast<std::size_t>(rate - 1)].rate).value_or(0);
}

std::string TaxTable::percent(int rate) const {
    const std::int64_t value = digits(rate);
    // The padding matters for small remainders: 705 splits into 7 and 5 and must read 7.05%, not
    // 7.5%.
    const std::string cents = std::to_string(value % 100);
    return std::to_string(value / 100) + "." + (cents.size() < 2 ? "0" : "") + cents + "%";
}

std::string_view TaxTable::letter(int rate) {
    return kLetters.at(static_cast<std::size_t>(rate - 1));
}

std::optional<int> TaxTable::rateOf(std::string_view letter) {
    for (std::size_t i = 0; i < kLetters.size(); ++i) {
        if (kLetters[i] == letter) {
            return static_cast<int>(i + 1);
        }
    }
    return std::nullopt;
}

std::string TaxTable::block(int rate) const {
    if (!programmed(rate)) {
        return {};
    }
    const TaxRate& entry = rates_[static_cast<std::size_t>(rate - 1)];
    // Rate 1 of type '0' at 2000 gives А02000.
    return std::string(letter(rate)) + entry.type + std::string(entry.rate);
}

}  // namespace kv5sim
