#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "article_record.h"
#include "check_totals.h"
#include "device_model.h"
#include "fiscal_registers.h"

namespace kv5sim {

// Writes the register's records as the replies hosts read them by character position.
// The layouts are tables of widths, so a field cannot move without the table showing it.
// Replies are UTF-8; every character is one byte on the line.
class RecordFormatter {
public:
    // The configuration record under mnemonic ("CONF" or "CONf"), with the clock's date
    // and time and key as the byte at the key position.
    static std::string configuration(const DeviceModel& model, std::string_view mnemonic,
                                     std::time_t now, char key);
    // "CNAL" and an entry of 14 characters for each of the eight rates.
    static std::string taxRates(std::span<const TaxRate, kTaxRates> rates);
    // "GLCN" and the counters.
    static std::string documents(const DocumentCounters& counters);
    // "dset" and the display digits.
    static std::string displaySettings(std::string_view settings);
    // "GETD" and the clock as DDMMYYHHMMSS.
    static std::string clock(std::time_t now);
    // "CCAS" and eight fields of 11: the cash in the drawer, put in and taken out by
    // service documents, sales, returns, sales less returns, cash taken and paid out by
    // checks. Nothing when a value is too wide for its field; so for the next two.
    static std::optional<std::string> cashRegisters(const FiscalRegisters& registers);
    // "CFIS" and 22 fields of 12: for the sales, then the returns, the sum, the sums of
    // tax rates 1 to 8, the taxes together and the untaxed sum.
    static std::optional<std::string> fiscalRegisters(const CheckTotals& day);
    // "ARTD" and 66 characters: the article code, the name, '1' for piece goods or '0'
    // for divisible ones, a '1' or '0' for each tax rate charged, the quantity and sum
    // sold, and the article number in nine digits.
    static std::optional<std::string> article(std::int64_t number, const ArticleRecord& article);

private:
    struct Field {
        std::string_view text;
        std::size_t width;
    };

    static std::string join(std::span<const Field> fields);
    static std::string taxEntry(const TaxRate& rate);
    static std::string digits(std::uint32_t value, std::size_t width);
    // Each value in its field of width; nothing when one does not fit.
    static std::optional<std::string> numbers(std::span<const std::int64_t> values,
                                              std::size_t width);
    static std::array<std::int64_t, 11> fiscalSide(const CheckTotals::Side& side);
    static std::string formatTime(std::time_t when, const char* format);
};

}  // namespace kv5sim
