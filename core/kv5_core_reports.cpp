// Reports: X and Z reports (awaited or only sent), the zero Z report, the periodical fiscal
// reports by Z-report numbers or by dates, the article and the discount reports.
//
// The Korvel-7 prints reports only in its reports mode, so every report on it is framed by
// two mode switches; neither switch decides the report's result.

#include <functional>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "automation_date.h"
#include "kv5_core.h"
#include "number_format.h"

namespace kv5 {

namespace {

constexpr long kRegistrationMode = 1;
constexpr long kReportsMode = 2;
constexpr int kRangeNumberWidth = 4;
constexpr std::string_view kInvalidDate = "Invalid DateTime";

// The mnemonics of the periodical reports; a device that has none gets the bare range.
std::string PeriodMnemonic(const CKV5Core& engine, std::string_view ModelCapabilities::*kind) {
    return std::string(engine.Capabilities().*kind);
}

enum class Report {
    X,
    Z,
    PeriodByNumbers,
    PeriodByDates,
    Articles,
    Discounts,
    XUnawaited,
    ZUnawaited,
};

// Which comes first on the Korvel-7: its switch to reports mode or the status window.
enum class Order { ModeFirst, WindowFirst };

struct ReportRow {
    Report report;
    bool abortsCheck;
    bool awaited;
    unsigned statusMessage;  // awaited reports only
    Order order;
    std::string_view command;  // empty: built from the arguments
    DocumentKind document;     // the counter an awaited report moves
};

constexpr auto kService = DocumentKind::Service;

constexpr ReportRow kReports[] = {
    {Report::X, false, true, 3005, Order::ModeFirst, "ZREP1", kService},
    {Report::Z, true, true, 3006, Order::ModeFirst, "NREP", DocumentKind::ZReport},
    {Report::PeriodByNumbers, true, true, 3007, Order::WindowFirst, "", kService},
    {Report::PeriodByDates, true, true, 3007, Order::WindowFirst, "", kService},
    {Report::Articles, true, true, 4016, Order::WindowFirst, "ARTZ", kService},
    {Report::Discounts, true, true, 3011, Order::WindowFirst, "DIZV", kService},
    {Report::XUnawaited, false, false, 0, Order::ModeFirst, "ZREP1", kService},
    {Report::ZUnawaited, true, false, 0, Order::ModeFirst, "NREP", DocumentKind::ZReport},
};

constexpr bool RowsFollowTheEnum() {
    for (std::size_t i = 0; i < std::size(kReports); ++i) {
        if (kReports[i].report != static_cast<Report>(i)) {
            return false;
        }
    }
    return true;
}
static_assert(RowsFollowTheEnum(), "kReports is looked up by its Report value");

const ReportRow& RowOf(Report report) {
    return kReports[static_cast<std::size_t>(report)];
}

void AbortOpenCheck(CKV5Core& engine, const ReportRow& row) {
    if (row.abortsCheck && engine.CheckOpen()) {
        engine.AbortCheck();
    }
}

void SwitchMode(CKV5Core& engine, long mode) {
    if (engine.Capabilities().switchesWorkingModes) {
        engine.ActivatePrinterMode(mode);
    }
}

void EnterReportsMode(CKV5Core& engine, const ReportRow& row) {
    if (row.order == Order::WindowFirst) {
        engine.OpenStatusWindow(row.statusMessage);
    }
    SwitchMode(engine, kReportsMode);
    if (row.order == Order::ModeFirst) {
        engine.OpenStatusWindow(row.statusMessage);
    }
}

// 0 when the command could not be built for want of memory, or did not go out (the
// reason is recorded then): there is no answer to wait for.
std::int16_t BuildAndAwait(CKV5Core& engine, const ReportRow& row,
                           const std::function<std::string()>& build) {
    try {
        const std::string command = row.command.empty() ? build() : std::string(row.command);
        return engine.SendAndAwaitDocument(command, row.document);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

std::int16_t AwaitReport(CKV5Core& engine, const ReportRow& row,
                         const std::function<std::string()>& build) {
    AbortOpenCheck(engine, row);
    EnterReportsMode(engine, row);
    const std::int16_t result = BuildAndAwait(engine, row, build);
    engine.CloseStatusWindow();
    SwitchMode(engine, kRegistrationMode);
    return result;
}

// The device's answer is left to the next command's check for pending errors, and the
// Korvel-7 stays in reports mode until something switches it. Only a report that did not
// even go out is reported as failed.
std::int16_t SendReport(CKV5Core& engine, const ReportRow& row) {
    AbortOpenCheck(engine, row);
    SwitchMode(engine, kReportsMode);
    engine.CloseStatusWindow();
    return engine.SendToPrinter(row.command) ? 1 : 0;
}

std::int16_t RunReport(CKV5Core& engine, Report report,
                       const std::function<std::string()>& build = {}) {
    const ReportRow& row = RowOf(report);
    return row.awaited ? AwaitReport(engine, row, build) : SendReport(engine, row);
}

std::string NumberRangeCommand(const std::string& mnemonic, int first, int last) {
    if (first == last) {
        return mnemonic;
    }
    if (last < first) {
        std::swap(first, last);
    }
    return mnemonic + NumberFormat::PadNumber(first, kRangeNumberWidth) +
           NumberFormat::PadNumber(last, kRangeNumberWidth);
}

std::string DateField(const AutomationDate& date) {
    return date.Valid() ? date.Digits() : std::string(kInvalidDate);
}

std::string DateRangeCommand(const std::string& mnemonic, double dateFrom, double dateTo) {
    AutomationDate from(dateFrom);
    AutomationDate to(dateTo);
    if (to.Before(from)) {
        std::swap(from, to);
    }
    return mnemonic + DateField(from) + DateField(to);
}

}  // namespace

std::int16_t CKV5Core::XReportFromRegisters() {
    log_.LogTrace("XReportFromRegisters()");
    return RunReport(*this, Report::X);
}

std::int16_t CKV5Core::XReportFromRegistersAsync() {
    log_.LogTrace("XReportFromRegistersAsync()");
    return RunReport(*this, Report::XUnawaited);
}

std::int16_t CKV5Core::ZReport() {
    log_.LogTrace("ZReport()");
    return RunReport(*this, Report::Z);
}

std::int16_t CKV5Core::ZReportAsync() {
    log_.LogTrace("ZReportAsync()");
    return RunReport(*this, Report::ZUnawaited);
}

std::int16_t CKV5Core::PrintZeroZReport() {
    log_.LogTrace("PrintZeroZReport()");
    if (!caps_.zeroZReport) {
        return 0;
    }
    return SendAndAwaitDocument("nrep", DocumentKind::ZReport);
}

std::int16_t CKV5Core::PeriodicalFiscalReport(std::int16_t firstZReport, std::int16_t lastZReport) {
    log_.LogTrace("PeriodicalFiscalReport(FirstZReport = %d, LastZReport = %d)", firstZReport,
                  lastZReport);
    return RunReport(*this, Report::PeriodByNumbers, [&] {
        return NumberRangeCommand(PeriodMnemonic(*this, &ModelCapabilities::periodByNumbers),
                                  firstZReport, lastZReport);
    });
}

std::int16_t CKV5Core::PeriodicalFiscalReportDate(double dateFrom, double dateTo) {
    log_.LogTrace("PeriodicalFiscalReportDate(DateFrom = %f, DateTo = %f)", dateFrom, dateTo);
    return RunReport(*this, Report::PeriodByDates, [&] {
        return DateRangeCommand(PeriodMnemonic(*this, &ModelCapabilities::periodByDates), dateFrom,
                                dateTo);
    });
}

std::int16_t CKV5Core::ArticleReport() {
    log_.LogTrace("ArticleReport()");
    return RunReport(*this, Report::Articles);
}

std::int16_t CKV5Core::DiscountReport() {
    log_.LogTrace("DiscountReport()");
    return RunReport(*this, Report::Discounts);
}

}  // namespace kv5
