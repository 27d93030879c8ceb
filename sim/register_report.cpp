/*
 * Turns the fiscal registers and the tax table into one line of key=value pairs. describe writes
 * the opening pairs itself, then appends what day and rates return, so the order of the line is
 * the order of these additions. The pieces are joined without a separator: each key after the
 * first brings its own leading space. The class keeps no state and only reads what it is given.
 */
#include "register_report.h"

#include <array>

namespace kv5sim {
namespace {

struct TaxKey {
    char type;
    std::string_view key;
};

// Tells the kinds of tax apart by the character the tax table holds; taxKey falls back to a
// general key for a character not listed here.
constexpr std::array kTaxKeys{
    TaxKey{'0', "included_tax"},
    TaxKey{'1', "on_sale_tax"},
    TaxKey{'2', "profit_tax"},
};

}  // namespace

std::string RegisterReport::describe(const DeviceState& state, const TaxTable& taxes) {
    const FiscalRegisters& registers = state.registers;
    const CheckTotals::Side& sale = registers.day.sale;
    const CheckTotals::Side& refund = registers.day.refund;
    // This first key is the one without a leading space; a pair put before it would have to take
    // over that role.
    return pair("checks", registers.checks) + pair(" last_check", registers.lastCheck) +
           pair(" last_document", registers.lastDocument) + pair(" cash", registers.cash) +
           " check_open=" + yesNo(state.check.has_value()) + pair(" sales", sale.sum) +
           pair(" returns", refund.sum) + pair(" on_sale_taxes", sale.onSale) +
           pair(" included_taxes", sale.included) + pair(" profit_taxes", sale.profit) +
           pair(" return_on_sale_taxes", refund.onSale) +
           pair(" return_included_taxes", refund.included) +
           pair(" return_profit_taxes", refund.profit) + day(registers) + rates(registers, taxes);
}

std::string RegisterReport::day(const FiscalRegisters& registers) {
    const CheckTotals& day = registers.day;
    return pair(" last_service_document", registers.lastServiceDocument) +
           pair(" last_z_report", registers.lastZReport) +
           " z_report_made=" + yesNo(registers.zReportMade) +
           " day_open=" + yesNo(registers.dayOpen()) + pair(" cash_in", registers.cashIn) +
           pair(" cash_out", registers.cashOut) + pair(" check_cash_in", registers.checkCashIn) +
           pair(" check_cash_out", registers.checkCashOut) +
           pair(" untaxed_sales", day.sale.untaxed) + pair(" untaxed_returns", day.refund.untaxed) +
           pair(" discounts", day.discounts.sum) + pair(" discount_lines", day.discounts.count) +
           pair(" markups", day.markups.sum) + pair(" markup_lines", day.markups.count);
}

std::string RegisterReport::yesNo(bool value) {
    return value ? "yes" : "no";
}

std::string RegisterReport::rates(const FiscalRegisters& registers, const TaxTable& taxes) {
    std::string text;
    for (int rate = 1; rate <= static_cast<int>(kTaxRates); ++rate) {
        // A rate that is not programmed leaves no keys at all, so a reader has to treat them as
        // optional; with no rate programmed the text is empty.
        if (!taxes.programmed(rate)) {
            continue;
        }
        // Rates count from 1 and the arrays from 0: rate 8 is at index 7.
        const auto at = static_cast<std::size_t>(rate - 1);
        const std::string suffix = "_" + std::to_string(rate);
        const std::string tax(taxKey(taxes.type(rate)));
        const CheckTotals& day = registers.day;
        // For rate 2 of type '0' this adds " sales_2=", " returns_2=", " included_tax_2=" and "
        // return_included_tax_2=", with the values at index 1.
        text += pair(" sales" + suffix, day.sale.bases[at]) +
                pair(" returns" + suffix, day.refund.bases[at]) +
                pair(" " + tax + suffix, day.sale.taxes[at]) +
                pair(" return_" + tax + suffix, day.refund.taxes[at]);
    }
    return text;
}

std::string_view RegisterReport::taxKey(char type) {
    for (const TaxKey& key : kTaxKeys) {
        if (key.type == type) {
            return key.key;
        }
    }
    return "tax";
}

std::string RegisterReport::pair(std::string_view key, std::int64_t value) {
    return std::string(key) + "=" + std::to_string(value);
}

}  // namespace kv5sim
