/*
 * Formats counters and kept records as two-column lines on a paper it holds by reference. The
 * public methods read their arguments and add lines through paper_ as they go, so the order of
 * statements is the order on the paper. The registers report builds its sales and refund blocks
 * with side and shares tally with the discount report. The periodical report prints each record
 * while adding it to running totals, which amounts prints at the end. Sums arrive as integers and
 * become text in PaperLines.
 */
#include "report_printer.h"

#include <array>
#include <ctime>
#include <string>

#include "article_code.h"

namespace kv5sim {
namespace {

constexpr std::string_view kIndent = "  ";

// A label with a pointer to the member of Amounts it prints, so amounts can loop over the taxes
// and test each for zero in one place.
struct TaxKind {
    std::string_view word;
    std::int64_t ZReportRecord::Amounts::*amount;
};

// The order here is the order on the paper. A new tax field in Amounts needs an entry here and a
// line in operator+=, or the periodical totals will not show it.
constexpr std::array kTaxKinds{
    TaxKind{"ПОДАТОК накл.", &ZReportRecord::Amounts::onSale},
    TaxKind{"ПОДАТОК вкл.", &ZReportRecord::Amounts::included},
    TaxKind{"ПОДАТОК приб.", &ZReportRecord::Amounts::profit},
};

std::string indented(std::string_view text) {
    return std::string(kIndent) + std::string(text);
}

ZReportRecord::Amounts& operator+=(ZReportRecord::Amounts& to, const ZReportRecord::Amounts& a) {
    to.sum += a.sum;
    to.onSale += a.onSale;
    to.included += a.included;
    to.profit += a.profit;
    return to;
}

}  // namespace

void ReportPrinter::registers(const FiscalRegisters& registers, const TaxTable& taxes) {
    side("ПРОДАЖ", registers.day.sale, taxes);
    side("ПОВЕРНЕННЯ", registers.day.refund, taxes);
    paper_.columns("ЧЕКІВ", std::to_string(registers.checks));
    tally("ЗНИЖКИ", registers.day.discounts);
    tally("НАДБАВКИ", registers.day.markups);
    paper_.columns("ГОТІВКОЮ ЗА ЧЕКАМИ", PaperLines::money(registers.checkCashIn));
    paper_.columns("ВИПЛАЧЕНО ЗА ЧЕКАМИ", PaperLines::money(registers.checkCashOut));
    paper_.columns("СЛУЖБОВЕ ВНЕСЕННЯ", PaperLines::money(registers.cashIn));
    paper_.columns("СЛУЖБОВА ВИДАЧА", PaperLines::money(registers.cashOut));
    paper_.columns("ГОТІВКА В КАСІ", PaperLines::money(registers.cash));
}

void ReportPrinter::side(std::string_view title, const CheckTotals::Side& side,
                         const TaxTable& taxes) {
    paper_.columns(title, PaperLines::money(side.sum));
    // Rates count from 1 but bases and taxes are indexed from 0, so rate 1 reads element 0.
    for (int rate = 1; rate <= static_cast<int>(kTaxRates); ++rate) {
        const auto at = static_cast<std::size_t>(rate - 1);
        // A rate is left out only when turnover and tax are both zero. Turnover with a zero tax
        // still prints both lines.
        if (side.bases[at] == 0 && side.taxes[at] == 0) {
            continue;
        }
        const std::string letter(TaxTable::letter(rate));
        paper_.columns(indented("ОБІГ " + letter + " " + taxes.percent(rate)),
                       PaperLines::money(side.bases[at]));
        paper_.columns(indented("ПОДАТОК " + letter), PaperLines::money(side.taxes[at]));
    }
    if (side.untaxed != 0) {
        paper_.columns(indented("БЕЗ ПОДАТКУ"), PaperLines::money(side.untaxed));
    }
}

// The count goes into the left column: three discounts print as "ЗНИЖКИ (3)" with their sum on the
// right. Unlike the rates in side, a zero tally is printed too.
void ReportPrinter::tally(std::string_view title, const CheckTotals::Tally& tally) {
    paper_.columns(std::string(title) + " (" + std::to_string(tally.count) + ")",
                   PaperLines::money(tally.sum));
}

void ReportPrinter::periodical(std::string_view range, std::span<const ZReportRecord> records) {
    paper_.centred(range);
    paper_.rule('-');
    ZReportRecord::Amounts sales;
    ZReportRecord::Amounts returns;
    std::int64_t checks = 0;
    for (const ZReportRecord& each : records) {
        record(each);
        sales += each.sales;
        returns += each.returns;
        checks += each.checks;
    }
    // The notice stands where the record lines would be; the totals still follow, with 0 reports
    // and 0 checks.
    if (records.empty()) {
        paper_.centred("НЕМАЄ Z-ЗВІТІВ");
    }
    paper_.rule('-');
    paper_.columns("Z-ЗВІТІВ", std::to_string(records.size()));
    paper_.columns("ЧЕКІВ", std::to_string(checks));
    amounts("ПРОДАЖ", sales);
    amounts("ПОВЕРНЕННЯ", returns);
}

void ReportPrinter::record(const ZReportRecord& record) {
    paper_.columns("Z № " + std::to_string(record.number) + "  " +
                       PaperLines::date(static_cast<std::time_t>(record.when)),
                   PaperLines::money(record.sales.sum));
    // A day without returns stays on one line.
    if (record.returns.sum != 0) {
        paper_.columns(indented("ПОВЕРНЕННЯ"), PaperLines::money(record.returns.sum));
    }
}

void ReportPrinter::amounts(std::string_view title, const ZReportRecord::Amounts& amounts) {
    paper_.columns(title, PaperLines::money(amounts.sum));
    for (const TaxKind& kind : kTaxKinds) {
        // Reads the field that the table entry points to, so a period with only included tax
        // prints the title line and one indented line.
        if (amounts.*kind.amount != 0) {
            paper_.columns(indented(kind.word), PaperLines::money(amounts.*kind.amount));
        }
    }
}

void ReportPrinter::articles(const ArticleTable& table) {
    for (const auto& [number, article] : table) {
        // A number that ArticleCode cannot format is printed as a plain decimal, so the article
        // still appears in the report.
        const std::string code = ArticleCode::format(number).value_or(std::to_string(number));
        paper_.columns(code + " " + article.name,
                       PaperLines::quantity(article.quantity, article.divisible) + "  " +
                           PaperLines::money(article.sum));
    }
    if (table.empty()) {
        paper_.centred("НЕМАЄ АРТИКУЛІВ");
    }
}

void ReportPrinter::discounts(const CheckTotals& day) {
    tally("ЗНИЖКИ", day.discounts);
    tally("НАДБАВКИ", day.markups);
}

}  // namespace kv5sim
