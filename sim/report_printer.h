#pragma once

#include <span>
#include <string_view>

#include "article_record.h"
#include "check_totals.h"
#include "fiscal_registers.h"
#include "paper_lines.h"
#include "tax_table.h"
#include "z_report_record.h"

namespace kv5sim {

// The bodies of the register's reports, written onto a document's paper between its
// heading and its number.
class ReportPrinter {
public:
    explicit ReportPrinter(PaperLines& paper) : paper_(paper) {}

    // The X and Z reports: the day's sales and returns per rate, checks, discounts and
    // markups, cash movements and the cash in the drawer.
    void registers(const FiscalRegisters& registers, const TaxTable& taxes);
    // One line per Z report of the range, then what they come to together.
    void periodical(std::string_view range, std::span<const ZReportRecord> records);
    // Each article used, with what has been sold of it.
    void articles(const ArticleTable& table);
    void discounts(const CheckTotals& day);

private:
    void side(std::string_view title, const CheckTotals::Side& side, const TaxTable& taxes);
    void record(const ZReportRecord& record);
    void amounts(std::string_view title, const ZReportRecord::Amounts& amounts);
    void tally(std::string_view title, const CheckTotals::Tally& tally);

    PaperLines& paper_;
};

}  // namespace kv5sim
