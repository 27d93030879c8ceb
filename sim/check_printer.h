/*
 * Turns one check into a string: a closed check takes its totals, settlement and number from the
 * caller, a cancelled one needs none of them. The check's data and the paper lines are held by the
 * object, not passed from step to step.
 */
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "check_totals.h"
#include "device_model.h"
#include "open_check.h"
#include "paper_lines.h"
#include "payment.h"
#include "print_settings.h"
#include "tax_table.h"

namespace kv5sim {

// Lays out one check as the register prints it on its paper tape.
class CheckPrinter {
public:
    // Everything but the time is a reference, so page_ copies no check or settings, and what it
    // refers to must outlive the printer.
    struct Page {
        const DeviceModel& model;
        const TaxTable& taxes;
        const PrintSettings& settings;
        const OpenCheck& check;
        const CheckExtras& extras;
        std::time_t when;
    };

    explicit CheckPrinter(const Page& page) : page_(page) {}

    std::string closed(const CheckTotals& totals, const Payment::Settlement& paid,
                       std::uint32_t number);
    std::string cancelled();

private:
    void header();
    void texts(bool afterLines);
    void lines();
    void line(const CheckLine& entry, bool mixed);
    void sums(const CheckTotals& totals);
    void taxes(const CheckTotals::Side& side, std::string_view prefix);
    void payments(const Payment::Settlement& paid);
    void footer(std::string_view left);
    bool onlyReturns() const;
    std::string letters(const FiscalLine& line) const;

    Page page_;
    PaperLines paper_{};
};

}  // namespace kv5sim
