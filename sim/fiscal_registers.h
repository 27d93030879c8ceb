#pragma once

#include <cstdint>
#include <optional>

#include "check_totals.h"
#include "device_model.h"
#include "payment.h"
#include "z_report_record.h"

namespace kv5sim {

// The register's fiscal memory of the day: sales and returns with their tax bases and
// taxes per rate, the checks closed, the cash moved in and out; and what outlives the
// day: the numbers of the last check, document, service document and Z report, and the
// cash in the drawer.
//
// The day opens with its first check or cash movement and is closed by a Z report, which
// resets the day's registers and takes the next Z number.
struct FiscalRegisters {
    CheckTotals day{};
    std::uint32_t checks = 0;
    std::uint32_t lastCheck = 0;
    std::uint32_t lastDocument = 0;
    std::uint32_t lastServiceDocument = 0;
    std::uint32_t lastZReport = 0;
    // A Z report was made and nothing has been registered since.
    bool zReportMade = false;
    // The register's clock when the day opened; nothing while it is closed.
    std::optional<std::int64_t> dayOpened{};
    std::int64_t cash = 0;
    std::int64_t cashIn = 0;        // put into the drawer by service documents
    std::int64_t cashOut = 0;       // taken out by service documents
    std::int64_t checkCashIn = 0;   // taken in cash by checks
    std::int64_t checkCashOut = 0;  // paid out in cash by checks

    static constexpr std::int64_t kDayLength = 24 * 60 * 60;

    // Counting starts where the model's counters stand.
    static FiscalRegisters startingFrom(const DocumentCounters& counters);

    // A closed check: it takes the next check and document numbers.
    void recordCheck(const CheckTotals& check, const Payment::Settlement& paid);
    // A cancelled check is a document, but not a check.
    void recordCancelled() { ++lastDocument; }
    // A report, a cash movement or any other document printed outside a check.
    void recordServiceDocument();
    // Positive puts cash into the drawer, negative takes it out.
    void recordCashMove(std::int64_t amount);

    void openDay(std::int64_t now);
    bool dayOpen() const { return dayOpened.has_value(); }
    bool overdue(std::int64_t now) const;
    // Nothing registered since the day's Z report, or since the start.
    bool dayEmpty() const;
    // The Z report: the day goes into the record it returns, and the registers start a
    // new day. The report itself is a service document.
    ZReportRecord closeDay(std::int64_t now);

    bool operator==(const FiscalRegisters&) const = default;

private:
    static void add(CheckTotals::Side& to, const CheckTotals::Side& side);
    static void add(CheckTotals::Tally& to, const CheckTotals::Tally& tally);
    static ZReportRecord::Amounts amounts(const CheckTotals::Side& side);
};

}  // namespace kv5sim
