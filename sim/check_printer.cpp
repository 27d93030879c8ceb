#include "check_printer.h"

#include <array>
#include <ctime>

#include "fixed_field.h"

namespace kv5sim {
namespace {

constexpr std::string_view kIndent = "  ";

struct TaxKind {
    char type;
    std::string_view word;
};

constexpr std::array kTaxKinds{
    TaxKind{'0', "вкл."},
    TaxKind{'1', "накл."},
    TaxKind{'2', "приб."},
};

std::string_view taxWord(char type) {
    for (const TaxKind& kind : kTaxKinds) {
        if (kind.type == type) {
            return kind.word;
        }
    }
    return {};
}

struct PaymentLine {
    std::string_view label;
    std::int64_t Payment::Settlement::*amount;
};

constexpr std::array kPaymentLines{
    PaymentLine{"ГОТІВКА", &Payment::Settlement::cash},
    PaymentLine{"ЧЕК", &Payment::Settlement::cheque},
    PaymentLine{"КРЕДИТ", &Payment::Settlement::credit},
    PaymentLine{"ТАРА", &Payment::Settlement::packing},
    PaymentLine{"РЕШТА", &Payment::Settlement::change},
};

}  // namespace

std::string CheckPrinter::closed(const CheckTotals& totals, const Payment::Settlement& paid,
                                 std::uint32_t number) {
    header();
    lines();
    rule('-');
    sums(totals);
    payments(paid);
    texts(true);
    footer("ЧЕК № " + std::to_string(number));
    return out_;
}

std::string CheckPrinter::cancelled() {
    header();
    lines();
    rule('-');
    centred("ЧЕК АНУЛЬОВАНО");
    texts(true);
    footer("АНУЛЬОВАНО");
    return out_;
}

void CheckPrinter::header() {
    const PrintSettings& settings = page_.settings;
    rule('=');
    if (!settings.headLine.empty()) {
        centred(settings.headLine);
    }
    centred(page_.model.owner);
    columns("ЗН " + std::string(page_.model.serialNumber),
            "ФН " + std::string(page_.model.fiscalNumber));
    const std::string alias =
        settings.departmentAlias.empty() ? "" : " (" + settings.departmentAlias + ")";
    add("ВІДДІЛ " + page_.check.department + alias);
    if (onlyReturns()) {
        centred("ЧЕК ПОВЕРНЕННЯ");
    }
    if (!page_.extras.returnNumbers.empty()) {
        add("ДО ЧЕКА № " + page_.extras.returnNumbers);
    }
    texts(false);
}

void CheckPrinter::texts(bool afterLines) {
    for (const PrintedText& text : page_.extras.texts) {
        if (text.afterLines == afterLines) {
            add(text.barcode ? "ШТРИХ-КОД " + text.text : text.text);
        }
    }
}

void CheckPrinter::lines() {
    bool sales = false;
    bool returns = false;
    for (const CheckLine& entry : page_.check.lines) {
        (entry.line.isReturn ? returns : sales) = true;
    }
    for (const CheckLine& entry : page_.check.lines) {
        line(entry, sales && returns);
    }
}

// name  qty x price = sum  letters, then what belongs to the line underneath.
void CheckPrinter::line(const CheckLine& entry, bool mixed) {
    const FiscalLine& fiscal = entry.line;
    if (mixed && fiscal.isReturn) {
        add("ПОВЕРНЕННЯ");
    }
    const std::string taxLetters = letters(fiscal);
    // A quantity of 0 counts as one unit, and is printed so.
    const std::int64_t counted = fiscal.quantity == 0 ? 1 : fiscal.quantity;
    add(fiscal.name + "  " + quantity(counted, fiscal.divisible) + " x " + money(fiscal.price) +
        " = " + money(fiscal.sum) + (taxLetters.empty() ? "" : "  " + taxLetters));
    for (const std::string* more : {&fiscal.nameRest, &entry.longName}) {
        if (!more->empty()) {
            add(std::string(kIndent) + *more);
        }
    }
    if (fiscal.adjustment) {
        const Adjustment& a = *fiscal.adjustment;
        const std::string_view what = a.sign == '+' ? "НАДБАВКА " : "ЗНИЖКА ";
        columns(std::string(kIndent) + std::string(what) + a.name,
                (a.sign == '+' ? "+" : "-") + money(a.amount));
    }
    if (entry.cancelled) {
        columns(std::string(kIndent) + "СТОРНО", money(-fiscal.total()));
    }
}

void CheckPrinter::sums(const CheckTotals& totals) {
    if (totals.sale.sum != 0 && totals.refund.sum != 0) {
        columns("ПРОДАЖ", money(totals.sale.sum));
        columns("ПОВЕРНЕННЯ", money(totals.refund.sum));
    }
    taxes(totals.sale, "");
    taxes(totals.refund, "ПОВ. ");
    const std::int64_t due = totals.amountDue();
    const std::string currency = page_.settings.currency.empty() ? std::string(page_.model.currency)
                                                                 : page_.settings.currency;
    columns(due < 0 ? "СУМА ДО ВИПЛАТИ" : "СУМА", money(due < 0 ? -due : due) + " " + currency);
}

void CheckPrinter::taxes(const CheckTotals::Side& side, std::string_view prefix) {
    for (int rate = 1; rate <= static_cast<int>(kTaxRates); ++rate) {
        const auto at = static_cast<std::size_t>(rate - 1);
        if (side.bases[at] == 0) {
            continue;
        }
        columns(std::string(prefix) + "ПОДАТОК " + std::string(TaxTable::letter(rate)) + " " +
                    page_.taxes.percent(rate) + " " + std::string(taxWord(page_.taxes.type(rate))),
                money(side.taxes[at]));
    }
}

void CheckPrinter::payments(const Payment::Settlement& paid) {
    if (paid.due < 0) {
        columns("ВИДАНО ГОТІВКОЮ", money(paid.cash));
        return;
    }
    for (const PaymentLine& payment : kPaymentLines) {
        if (paid.*payment.amount != 0) {
            columns(payment.label, money(paid.*payment.amount));
        }
    }
}

void CheckPrinter::footer(std::string_view left) {
    columns(left, timestamp());
    const PrintSettings& settings = page_.settings;
    if (!settings.bottomLine.empty()) {
        centred(settings.bottomLine);
    }
    for (const BottomLine& bottom : settings.numbered) {
        if (!bottom.text.empty()) {
            centred(bottom.text);
        }
    }
    rule('=');
    out_ += '\n';
}

void CheckPrinter::centred(std::string_view text) {
    const std::size_t length = FixedField::length(text);
    const std::size_t margin = length < kWidth ? (kWidth - length) / 2 : 0;
    add(std::string(margin, ' ') + std::string(text));
}

// Right-aligned on the right when both fit on one line; at least two blanks between.
void CheckPrinter::columns(std::string_view left, std::string_view right) {
    const std::size_t used = FixedField::length(left) + FixedField::length(right);
    const std::size_t gap = used + 2 < kWidth ? kWidth - used : 2;
    add(std::string(left) + std::string(gap, ' ') + std::string(right));
}

void CheckPrinter::add(std::string_view text) {
    out_ += text;
    out_ += '\n';
}

void CheckPrinter::rule(char c) {
    add(std::string(kWidth, c));
}

bool CheckPrinter::onlyReturns() const {
    const auto& lines = page_.check.lines;
    if (lines.empty()) {
        return false;
    }
    for (const CheckLine& entry : lines) {
        if (!entry.line.isReturn) {
            return false;
        }
    }
    return true;
}

std::string CheckPrinter::letters(const FiscalLine& line) const {
    std::string text;
    for (const int rate : line.rates) {
        text += TaxTable::letter(rate);
    }
    return text;
}

std::string CheckPrinter::timestamp() const {
    std::tm parts{};
    localtime_r(&page_.when, &parts);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &parts));
}

std::string CheckPrinter::money(std::int64_t kopecks) {
    const std::int64_t whole = kopecks < 0 ? -kopecks : kopecks;
    const std::string cents = std::to_string(whole % 100);
    return (kopecks < 0 ? "-" : "") + std::to_string(whole / 100) + "." +
           (cents.size() < 2 ? "0" : "") + cents;
}

std::string CheckPrinter::quantity(std::int64_t value, bool divisible) {
    if (!divisible) {
        return std::to_string(value);
    }
    std::string thousandths = std::to_string(value % 1000);
    thousandths.insert(0, 3 - thousandths.size(), '0');
    return std::to_string(value / 1000) + "." + thousandths;
}

}  // namespace kv5sim
