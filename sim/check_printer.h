#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "check_totals.h"
#include "device_model.h"
#include "open_check.h"
#include "payment.h"
#include "print_settings.h"
#include "tax_table.h"

namespace kv5sim {

// Lays out one check as the register prints it on its paper tape: plain UTF-8 text,
// 40 characters wide, that a person can read in a terminal.
class CheckPrinter {
public:
    struct Page {
        const DeviceModel& model;
        const TaxTable& taxes;
        const PrintSettings& settings;
        const OpenCheck& check;
        const CheckExtras& extras;
        std::time_t when;
    };

    static constexpr std::size_t kWidth = 40;

    explicit CheckPrinter(const Page& page) : page_(page) {}

    std::string closed(const CheckTotals& totals, const Payment::Settlement& paid,
                       std::uint32_t number);
    std::string cancelled();

    // Kopecks as units and hundredths: "31.50", "-0.05".
    static std::string money(std::int64_t kopecks);
    // Pieces as they are; thousandths of a divisible unit as "1.500".
    static std::string quantity(std::int64_t value, bool divisible);

private:
    void header();
    void texts(bool afterLines);
    void lines();
    void line(const CheckLine& entry, bool mixed);
    void sums(const CheckTotals& totals);
    void taxes(const CheckTotals::Side& side, std::string_view prefix);
    void payments(const Payment::Settlement& paid);
    void footer(std::string_view left);
    void centred(std::string_view text);
    void columns(std::string_view left, std::string_view right);
    void add(std::string_view text);
    void rule(char c);
    bool onlyReturns() const;
    std::string letters(const FiscalLine& line) const;
    std::string timestamp() const;

    Page page_;
    std::string out_{};
};

}  // namespace kv5sim
