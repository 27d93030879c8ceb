/*
 * Adds checks and cash movements to the day's registers and empties them into a Z report record.
 * The recording methods do not open the day, and recordCashMove takes no document number, so
 * openDay and recordServiceDocument are separate calls for the caller to make. closeDay replaces
 * the whole object and carries over only the document counters, the new Z number and the drawer.
 */
#include "fiscal_registers.h"

namespace kv5sim {

FiscalRegisters FiscalRegisters::startingFrom(const DocumentCounters& counters) {
    FiscalRegisters registers;
    registers.lastCheck = counters.lastCheck;
    registers.lastDocument = counters.lastDocument;
    registers.lastServiceDocument = counters.lastServiceDocument;
    registers.lastZReport = counters.fiscalReportNumber;
    registers.zReportMade = counters.fiscalReportMade;
    return registers;
}

void FiscalRegisters::recordCheck(const CheckTotals& check, const Payment::Settlement& paid) {
    add(day.sale, check.sale);
    add(day.refund, check.refund);
    add(day.discounts, check.discounts);
    add(day.markups, check.markups);
    ++checks;
    ++lastCheck;
    ++lastDocument;
    cash += paid.drawer;
    // A drawer of -300 lowers cash by 300 and raises checkCashOut by 300, so both check totals
    // grow upwards.
    if (paid.drawer < 0) {
        checkCashOut -= paid.drawer;
    } else {
        checkCashIn += paid.drawer;
    }
}

void FiscalRegisters::recordServiceDocument() {
    ++lastDocument;
    ++lastServiceDocument;
}

void FiscalRegisters::recordCashMove(std::int64_t amount) {
    cash += amount;
    if (amount < 0) {
        cashOut -= amount;
    } else {
        cashIn += amount;
    }
}

void FiscalRegisters::openDay(std::int64_t now) {
    // Later calls leave the opening time alone, since overdue() measures from it.
    if (!dayOpened) {
        dayOpened = now;
        zReportMade = false;
    }
}

bool FiscalRegisters::overdue(std::int64_t now) const {
    // 86400 seconds after opening is still within the day, 86401 is not; a closed day is not
    // overdue.
    return dayOpened && now - *dayOpened > kDayLength;
}

bool FiscalRegisters::dayEmpty() const {
    // Cancelled checks and service documents change only document numbers, so a day with nothing
    // else still counts as empty.
    return !dayOpened && checks == 0 && day == CheckTotals{} && cashIn == 0 && cashOut == 0;
}

ZReportRecord FiscalRegisters::closeDay(std::int64_t now) {
    const ZReportRecord record{.number = lastZReport + 1,
                               .when = now,
                               .checks = checks,
                               .sales = amounts(day.sale),
                               .returns = amounts(day.refund)};
    // Fields not named below return to their defaults, so a new field that must outlive the day
    // has to join the list.
    const std::int64_t drawer = cash;
    *this = FiscalRegisters{.lastCheck = lastCheck,
                            .lastDocument = lastDocument,
                            .lastServiceDocument = lastServiceDocument,
                            .lastZReport = record.number,
                            .zReportMade = true,
                            .cash = drawer};
    // The report takes numbers of its own: a lastDocument of 41 becomes 42.
    recordServiceDocument();
    return record;
}

// Works field by field, so a field added to Side must be added here too, or the day would miss it.
void FiscalRegisters::add(CheckTotals::Side& to, const CheckTotals::Side& side) {
    to.sum += side.sum;
    for (std::size_t i = 0; i < kTaxRates; ++i) {
        to.bases[i] += side.bases[i];
        to.taxes[i] += side.taxes[i];
    }
    to.onSale += side.onSale;
    to.included += side.included;
    to.profit += side.profit;
    to.untaxed += side.untaxed;
}

void FiscalRegisters::add(CheckTotals::Tally& to, const CheckTotals::Tally& tally) {
    to.count += tally.count;
    to.sum += tally.sum;
}

ZReportRecord::Amounts FiscalRegisters::amounts(const CheckTotals::Side& side) {
    return {
        .sum = side.sum, .onSale = side.onSale, .included = side.included, .profit = side.profit};
}

}  // namespace kv5sim
