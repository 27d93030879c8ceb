#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desk_context.h"
#include "report_printer.h"
#include "table_desk.h"
#include "z_report_record.h"

namespace kv5sim {

// The reports: X from the day's registers; Z, which prints them and closes the day; the
// zero Z report of classes 8 and 9 for a day with nothing in it; the periodical reports
// over the Z reports kept, by their numbers or their dates; the article and the discount
// reports. None is printed while a check or text document is being filled. Each is a
// service document.
class ReportDesk : public TableDesk<ReportDesk> {
public:
    explicit ReportDesk(const DeskContext& context) : TableDesk(context) {}

private:
    friend class TableDesk<ReportDesk>;
    using Body = std::function<void(ReportPrinter& printer)>;
    using Records = std::vector<ZReportRecord>;

    static std::span<const Command> commands();

    Replies xReport(std::string_view args);
    Replies zReport(std::string_view args);
    Replies zeroZReport(std::string_view args);
    Replies byNumbers(std::string_view args);
    Replies byDates(std::string_view args);
    Replies articleReport(std::string_view args);
    Replies discountReport(std::string_view args);

    Replies closeDay(std::string_view title);
    Replies lastZReport();
    Replies periodical(std::string_view range, const Records& records);
    // Prints a service document with the title and body; READY.
    Replies print(std::string_view title, const Body& body);
    Records recordsWhere(const std::function<bool(const ZReportRecord&)>& keep) const;
    static bool validDate(std::string_view yyyymmdd);
    static std::string readableDate(std::string_view yyyymmdd);
};

}  // namespace kv5sim
