/*
 * Builds the register's replies to queries as text of fixed-width fields without separators, so
 * the host finds a value by its position alone. Replies made of mixed fields go through join(),
 * which fits each text to its width; rows of amounts go through numbers(). Amounts that do not fit
 * void the whole reply instead of shifting what follows, whereas document counters wrap.
 */
#include "record_formatter.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "article_code.h"
#include "decimal_field.h"
#include "fixed_field.h"

namespace kv5sim {
namespace {

// Fills reserved fields, which must keep their width so that later ones stay in place.
constexpr std::string_view kBlank;
// A tax entry that starts with '0' is one the register has not been programmed with.
constexpr std::string_view kUnprogrammedTax = "00000000000000";
// Eight amounts of this width follow CCAS, making a reply of 92 characters.
constexpr std::size_t kCashField = 11;
// Eleven amounts a side, sales and then returns, make 264 characters after CFIS.
constexpr std::size_t kFiscalField = 12;
constexpr std::size_t kArticleAmount = 10;
constexpr std::size_t kArticleNumber = 9;
constexpr std::size_t kArticleName = 24;

}  // namespace

// The widths add up to 164 in both layouts. Only the place of the software code and date differs:
// they start at offset 110 in the older layout and at 152 otherwise, and the unused pair stays
// blank.
std::string RecordFormatter::configuration(const DeviceModel& model, std::string_view mnemonic,
                                           std::time_t now, char key) {
    const std::string date = formatTime(now, "%Y%m%d");
    const std::string time = formatTime(now, "%H%M%S");
    const std::string keyText(1, key);
    const std::string decimals(1, model.decimals);
    const bool older = model.layout == SoftwareLayout::Older;
    const std::array fields{
        Field{mnemonic, 4},
        Field{model.serialNumber, 10},
        Field{model.fiscalNumber, 10},
        Field{model.owner, 36},
        Field{date, 8},
        Field{time, 6},
        Field{keyText, 1},
        Field{kBlank, 35},
        Field{older ? model.softwareCode : kBlank, 4},
        Field{older ? model.softwareDate : kBlank, 8},
        Field{kBlank, 18},
        Field{model.currencyDate, 8},
        Field{decimals, 1},
        Field{model.currency, 3},
        Field{older ? kBlank : model.softwareCode, 4},
        Field{older ? kBlank : model.softwareDate, 8},
    };
    return join(fields);
}

std::string RecordFormatter::taxRates(std::span<const TaxRate, kTaxRates> rates) {
    std::string reply = "CNAL";
    // Entries carry no number of their own, so the order of the rates tells the host which is
    // which.
    for (const TaxRate& rate : rates) {
        reply += taxEntry(rate);
    }
    return reply;
}

std::string RecordFormatter::taxEntry(const TaxRate& rate) {
    // An unset rate still takes 14 characters, the same as 8 + 1 + 1 + 4 below, so the rates after
    // it keep their places.
    if (rate.date.empty()) {
        return std::string(kUnprogrammedTax);
    }
    const std::string type(1, rate.type);
    const std::array fields{
        Field{rate.date, 8},
        Field{kBlank, 1},
        Field{type, 1},
        Field{rate.rate, 4},
    };
    return join(fields);
}

std::string RecordFormatter::documents(const DocumentCounters& counters) {
    const std::string check = digits(counters.lastCheck, 10);
    const std::string document = digits(counters.lastDocument, 10);
    const std::string service = digits(counters.lastServiceDocument, 10);
    const std::string mode(1, counters.articleMode);
    const std::string made = counters.fiscalReportMade ? "1" : "0";
    // The only counter here that can wrap: 12345 is sent as "2345", while ten digits hold any
    // 32-bit value.
    const std::string report = digits(counters.fiscalReportNumber, 4);
    const std::array fields{
        Field{"GLCN", 4}, Field{check, 10}, Field{document, 10}, Field{service, 10},
        Field{mode, 1},   Field{kBlank, 1}, Field{made, 1},      Field{report, 4},
    };
    return join(fields);
}

std::string RecordFormatter::displaySettings(std::string_view settings) {
    return "dset" + std::string(settings);
}

std::string RecordFormatter::clock(std::time_t now) {
    // Day first with a two-digit year, unlike the year-first date in configuration().
    return "GETD" + formatTime(now, "%d%m%y%H%M%S");
}

std::optional<std::string> RecordFormatter::cashRegisters(const FiscalRegisters& registers) {
    const CheckTotals& day = registers.day;
    // The order is the reply's order. The sixth value is the day's net: sales of 10000 and refunds
    // of 2500 give 7500.
    const std::array values{registers.cash,        registers.cashIn,
                            registers.cashOut,     day.sale.sum,
                            day.refund.sum,        day.sale.sum - day.refund.sum,
                            registers.checkCashIn, registers.checkCashOut};
    const auto fields = numbers(values, kCashField);
    return fields ? std::optional<std::string>("CCAS" + *fields) : std::nullopt;
}

std::optional<std::string> RecordFormatter::fiscalRegisters(const CheckTotals& day) {
    // Both sides have the same eleven slots, so the returns begin 132 characters after the sales.
    const auto sales = numbers(fiscalSide(day.sale), kFiscalField);
    const auto returns = numbers(fiscalSide(day.refund), kFiscalField);
    if (!sales || !returns) {
        return std::nullopt;
    }
    return "CFIS" + *sales + *returns;
}

std::array<std::int64_t, 11> RecordFormatter::fiscalSide(const CheckTotals::Side& side) {
    // Slot 0 holds the sum and the other slots start at zero, so those the bases do not reach are
    // sent as zero.
    std::array<std::int64_t, 11> values{side.sum};
    // The bases start at slot 1 and may number at most eight, or they would run into slot 9.
    std::copy(side.bases.begin(), side.bases.end(), values.begin() + 1);
    // Three separate amounts are sent as one: 100, 200 and 50 give 350.
    values[9] = side.onSale + side.included + side.profit;
    values[10] = side.untaxed;
    return values;
}

std::optional<std::string> RecordFormatter::article(std::int64_t number,
                                                    const ArticleRecord& article) {
    // The number goes out twice, as a four-character code and as nine digits at the end; if either
    // form cannot hold it, there is no reply.
    const auto code = ArticleCode::format(number);
    const auto quantity = DecimalField::format(article.quantity, kArticleAmount);
    const auto sum = DecimalField::format(article.sum, kArticleAmount);
    const auto longCode = DecimalField::format(number, kArticleNumber);
    if (!code || !quantity || !sum || !longCode) {
        return std::nullopt;
    }
    std::string taxes(kTaxRates, '0');
    for (const int rate : article.rates) {
        // Rates count from 1 and must not exceed kTaxRates, as the index is not checked: rates 1
        // and 3 set the first and third characters.
        taxes[static_cast<std::size_t>(rate - 1)] = '1';
    }
    // The flag is inverted: "0" marks a divisible article.
    const std::string kind = article.divisible ? "0" : "1";
    const std::array fields{
        Field{"ARTD", 4},
        Field{*code, 4},
        Field{article.name, kArticleName},
        Field{kind, 1},
        Field{taxes, kTaxRates},
        Field{*quantity, kArticleAmount},
        Field{*sum, kArticleAmount},
        Field{*longCode, kArticleNumber},
    };
    return join(fields);
}

std::optional<std::string> RecordFormatter::numbers(std::span<const std::int64_t> values,
                                                    std::size_t width) {
    std::string text;
    for (const std::int64_t value : values) {
        const auto field = DecimalField::format(value, width);
        if (!field) {
            // Text gathered so far is dropped, so callers never see a partial row.
            return std::nullopt;
        }
        text += *field;
    }
    return text;
}

std::string RecordFormatter::join(std::span<const Field> fields) {
    std::string reply;
    for (const Field& field : fields) {
        reply += FixedField::fit(field.text, field.width);
    }
    return reply;
}

// Zero-padded; a number too large for its field keeps its lowest digits, as a counter
// that wraps would.
std::string RecordFormatter::digits(std::uint32_t value, std::size_t width) {
    // Room for 15 characters and the terminator, so the width may not go beyond 15; the callers
    // here use 4 and 10.
    char text[16];
    const int size = std::snprintf(text, sizeof text, "%0*u", static_cast<int>(width), value);
    const std::string_view all(text, static_cast<std::size_t>(size));
    // Padding makes the text at least width long, so the subtraction cannot go below zero.
    return std::string(all.substr(all.size() - width));
}

std::string RecordFormatter::formatTime(std::time_t when, const char* format) {
    std::tm parts{};
    localtime_r(&when, &parts);
    // The longest format used here gives 12 characters. A result that did not fit would make
    // strftime return 0 and the text empty.
    char text[16];
    return std::string(text, std::strftime(text, sizeof text, format, &parts));
}

}  // namespace kv5sim
