/*
 * Carries out the report commands: a table ties mnemonics to handlers, which check their arguments
 * and then print. Reports that leave the day open go through print, which counts a service
 * document and lets a callback fill the page. The two Z reports share closeDay, which resets the
 * registers and therefore prints from a copy. Both paths refuse while the device is busy, before
 * they change anything. The periodical reports pick their records from the Z reports closeDay has
 * stored.
 */
#include "report_desk.h"

#include <array>

#include "article_book.h"
#include "decimal_field.h"
#include "document_page.h"
#include "field_reader.h"
#include "model_traits.h"

namespace kv5sim {
namespace {

// ZREP takes the kind of report; 1 is the X report from the registers.
constexpr std::string_view kRegistersReport = "1";
constexpr std::size_t kNumberWidth = 4;
constexpr std::size_t kDateWidth = 8;

}  // namespace

std::span<const ReportDesk::Command> ReportDesk::commands() {
    using R = ReportDesk;
    using M = ModelTraits;
    // Static, because the returned span refers to this array after the call. The third member
    // chooses the models that know the command, so one handler can serve two mnemonics, as
    // byNumbers does for IREN and FIRN.
    static constexpr std::array kCommands{
        Command{"ZREP", &R::xReport, &M::every},
        Command{"NREP", &R::zReport, &M::every},
        Command{"nrep", &R::zeroZReport, &M::latest},
        Command{"IREN", &R::byNumbers, &M::earlyReports},
        Command{"FIRN", &R::byNumbers, &M::laterReports},
        Command{"IREP", &R::byDates, &M::earlyReports},
        Command{"FIRP", &R::byDates, &M::laterReports},
        Command{"ARTZ", &R::articleReport, &M::every},
        Command{"DIZV", &R::discountReport, &M::every},
    };
    return kCommands;
}

CommandSet::Replies ReportDesk::xReport(std::string_view args) {
    // The whole argument must be this one character; an empty one or "11" is refused.
    if (args != kRegistersReport) {
        return refusalReply(kBadParameters);
    }
    return print("X-ЗВІТ", [this](ReportPrinter& printer) {
        printer.registers(context_.state.registers, context_.taxes);
    });
}

CommandSet::Replies ReportDesk::zReport(std::string_view args) {
    if (!args.empty()) {
        return refusalReply(kBadParameters);
    }
    return closeDay("Z-ЗВІТ");
}

// A zero Z report closes a day in which nothing was registered.
CommandSet::Replies ReportDesk::zeroZReport(std::string_view args) {
    if (!args.empty()) {
        return refusalReply(kBadParameters);
    }
    // Checked here and not in closeDay, because an ordinary Z report may close a day with
    // registrations.
    if (!context_.state.registers.dayEmpty()) {
        return refusalReply(kOutOfSequence);
    }
    return closeDay("НУЛЬОВИЙ Z-ЗВІТ");
}

// The day's registers are printed as they stood, then reset; the Z report goes into the
// fiscal memory, and the articles' sales start again.
CommandSet::Replies ReportDesk::closeDay(std::string_view title) {
    DeviceState& state = context_.state;
    if (state.busy()) {
        return refusalReply(kOutOfSequence);
    }
    // Must be a copy taken before the registers are closed: a reference would print them as they
    // are after the reset.
    const FiscalRegisters day = state.registers;
    const ZReportRecord record = state.registers.closeDay(context_.now());
    state.zReports.push_back(record);
    // From here on the articles' sold amounts are gone, so a report of them has to be printed
    // before the Z report.
    ArticleBook(state.articles).resetSales();
    DocumentPage page(context_.model, state.print, context_.now(),
                      std::string(title) + " № " + std::to_string(record.number));
    ReportPrinter(page.paper()).registers(day, context_.taxes);
    // The document number comes from the live registers after closing, while the body above was
    // printed from the copy.
    context_.print(page.finish(DocumentPage::documentNumber(state.registers.lastDocument)));
    return readyReply();
}

// Nothing but the mnemonic: the last Z report. Otherwise the first and the last number,
// four digits each.
CommandSet::Replies ReportDesk::byNumbers(std::string_view args) {
    if (args.empty()) {
        return lastZReport();
    }
    FieldReader in(args);
    const auto first = DecimalField::parse(in.take(kNumberWidth).value_or(""));
    const auto last = DecimalField::parse(in.take(kNumberWidth).value_or(""));
    // The order matters: both values are known to exist before they are dereferenced. "00010005"
    // asks for 1 to 5; further characters, a first number of 0 or a reversed range are refused.
    if (!first || !last || !in.atEnd() || *first < 1 || *first > *last) {
        return refusalReply(kBadParameters);
    }
    const std::string range = "Z № " + std::to_string(*first) + " - № " + std::to_string(*last);
    // The filter may capture by reference, since recordsWhere runs it before returning. A range
    // that holds no records is still printed, with an empty list.
    return periodical(range, recordsWhere([&](const ZReportRecord& record) {
                          return record.number >= *first && record.number <= *last;
                      }));
}

// Nothing but the mnemonic: the last Z report. Otherwise the first and the last day,
// YYYYMMDD each.
CommandSet::Replies ReportDesk::byDates(std::string_view args) {
    if (args.empty()) {
        return lastZReport();
    }
    FieldReader in(args);
    const std::string from(in.take(kDateWidth).value_or(""));
    const std::string to(in.take(kDateWidth).value_or(""));
    // Dates of eight digits with the year first sort as text in calendar order, "20251231" before
    // "20260101", so plain string comparison is enough once both are valid.
    if (!in.atEnd() || !validDate(from) || !validDate(to) || from > to) {
        return refusalReply(kBadParameters);
    }
    const std::string range = readableDate(from) + " - " + readableDate(to);
    return periodical(range, recordsWhere([&](const ZReportRecord& record) {
                          // The record's time is brought to the same YYYYMMDD form as the limits.
                          // Comparing days and not times includes the whole of the last day.
                          const std::string day =
                              DeviceClock::format(static_cast<std::time_t>(record.when), "%Y%m%d");
                          return day >= from && day <= to;
                      }));
}

CommandSet::Replies ReportDesk::lastZReport() {
    const std::uint32_t last = context_.state.registers.lastZReport;
    // Refused because there is no report to show, where an unmatched number would print an empty
    // list.
    if (last == 0) {
        return refusalReply(kBadParameters);
    }
    return periodical("Z № " + std::to_string(last),
                      recordsWhere([last](const ZReportRecord& r) { return r.number == last; }));
}

CommandSet::Replies ReportDesk::periodical(std::string_view range, const Records& records) {
    return print("ПЕРІОДИЧНИЙ ЗВІТ",
                 [&](ReportPrinter& printer) { printer.periodical(range, records); });
}

CommandSet::Replies ReportDesk::articleReport(std::string_view args) {
    if (!args.empty()) {
        return refusalReply(kBadParameters);
    }
    return print("ЗВІТ ПО АРТИКУЛАХ",
                 [this](ReportPrinter& printer) { printer.articles(context_.state.articles); });
}

CommandSet::Replies ReportDesk::discountReport(std::string_view args) {
    if (!args.empty()) {
        return refusalReply(kBadParameters);
    }
    return print("ЗВІТ ПО ЗНИЖКАХ/НАДБАВКАХ", [this](ReportPrinter& printer) {
        printer.discounts(context_.state.registers.day);
    });
}

// The common path of the reports that do not close the day. The body is called before this
// returns, so the callers' lambdas can safely refer to their locals.
CommandSet::Replies ReportDesk::print(std::string_view title, const Body& body) {
    DeviceState& state = context_.state;
    if (state.busy()) {
        return refusalReply(kOutOfSequence);
    }
    // Recorded before the body runs and the page is numbered, so both see the registers with this
    // document counted. After the busy check, so that a refused report is not counted.
    state.registers.recordServiceDocument();
    DocumentPage page(context_.model, state.print, context_.now(), title);
    ReportPrinter printer(page.paper());
    body(printer);
    context_.print(page.finish(DocumentPage::documentNumber(state.registers.lastDocument)));
    return readyReply();
}

ReportDesk::Records ReportDesk::recordsWhere(
    const std::function<bool(const ZReportRecord&)>& keep) const {
    Records records;
    for (const ZReportRecord& record : context_.state.zReports) {
        // Copies are kept in the order of the stored reports, which is the order in which the days
        // were closed.
        if (keep(record)) {
            records.push_back(record);
        }
    }
    return records;
}

// Noon, so that no change of summer time can make a real day look like none.
bool ReportDesk::validDate(std::string_view yyyymmdd) {
    // The length is tested first, since substr throws when it starts past the end.
    if (yyyymmdd.size() != kDateWidth || !DecimalField::parse(yyyymmdd)) {
        return false;
    }
    // "20260314" becomes "2026-03-14 12:00:00", and the clock's own parser decides whether there
    // is such a day.
    const std::string text = std::string(yyyymmdd.substr(0, 4)) + "-" +
                             std::string(yyyymmdd.substr(4, 2)) + "-" +
                             std::string(yyyymmdd.substr(6, 2)) + " 12:00:00";
    return DeviceClock::parse(text).has_value();
}

// Needs the full eight characters, which byDates makes sure of through validDate: "20260314" gives
// "14.03.2026".
std::string ReportDesk::readableDate(std::string_view yyyymmdd) {
    return std::string(yyyymmdd.substr(6, 2)) + "." + std::string(yyyymmdd.substr(4, 2)) + "." +
           std::string(yyyymmdd.substr(0, 4));
}

}  // namespace kv5sim
