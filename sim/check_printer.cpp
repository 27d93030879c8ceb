/*
 * Lays out a check on paper, either closed or cancelled. Both forms start with the header and the
 * fiscal lines and finish with the texts and the footer; between them a closed check has its sums
 * and payments, a cancelled one a notice. The helpers all append to the same paper, so the order
 * of calls is the order in print. Amounts arrive already reckoned, and only their signs are
 * adapted for display.
 */
#include "check_printer.h"

#include <array>

namespace kv5sim {
namespace {

constexpr std::string_view kIndent = "  ";

struct TaxKind {
    char type;
    std::string_view word;
};

// The type codes are the ones CheckAccount sorts taxes by, so a new kind has to be added in both
// places.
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
    // A type without a word prints as blank rather than failing.
    return {};
}

struct PaymentLine {
    std::string_view label;
    // A pointer to member lets one loop print the whole settlement; the order of rows in the table
    // below is the order on paper.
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
    paper_.rule('-');
    sums(totals);
    payments(paid);
    // The header has already printed the texts that go above, so the two calls together print each
    // text once.
    texts(true);
    footer("ЧЕК № " + std::to_string(number));
    return paper_.text();
}

std::string CheckPrinter::cancelled() {
    header();
    lines();
    paper_.rule('-');
    paper_.centred("ЧЕК АНУЛЬОВАНО");
    // A cancelled check prints its lower texts too, but no sums, payments or check number.
    texts(true);
    footer("АНУЛЬОВАНО");
    return paper_.text();
}

void CheckPrinter::header() {
    const PrintSettings& settings = page_.settings;
    paper_.rule('=');
    if (!settings.headLine.empty()) {
        paper_.centred(settings.headLine);
    }
    paper_.centred(page_.model.owner);
    paper_.columns("ЗН " + std::string(page_.model.serialNumber),
                   "ФН " + std::string(page_.model.fiscalNumber));
    // Department "3" with the alias "Bar" prints as "3 (Bar)"; without an alias the brackets are
    // left out too.
    const std::string alias =
        settings.departmentAlias.empty() ? "" : " (" + settings.departmentAlias + ")";
    paper_.add("ВІДДІЛ " + page_.check.department + alias);
    if (onlyReturns()) {
        paper_.centred("ЧЕК ПОВЕРНЕННЯ");
    }
    if (!page_.extras.returnNumbers.empty()) {
        paper_.add("ДО ЧЕКА № " + page_.extras.returnNumbers);
    }
    texts(false);
}

void CheckPrinter::texts(bool afterLines) {
    for (const PrintedText& text : page_.extras.texts) {
        if (text.afterLines == afterLines) {
            paper_.add(text.barcode ? "ШТРИХ-КОД " + text.text : text.text);
        }
    }
}

void CheckPrinter::lines() {
    // Two passes are needed: whether the first line needs a mark can depend on the last one, so
    // the kinds are found before anything is printed.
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
    // In a mixed check each return is marked by itself; in a check of returns alone the title in
    // the header says it for all.
    if (mixed && fiscal.isReturn) {
        paper_.add("ПОВЕРНЕННЯ");
    }
    const std::string taxLetters = letters(fiscal);
    // A quantity of 0 counts as one unit, and is printed so.
    const std::int64_t counted = fiscal.quantity == 0 ? 1 : fiscal.quantity;
    paper_.add(fiscal.name + "  " + PaperLines::quantity(counted, fiscal.divisible) + " x " +
               PaperLines::money(fiscal.price) + " = " + PaperLines::money(fiscal.sum) +
               (taxLetters.empty() ? "" : "  " + taxLetters));
    // The rest of the name comes first, then the long name sent with FINF; an empty one takes no
    // line.
    for (const std::string* more : {&fiscal.nameRest, &entry.longName}) {
        if (!more->empty()) {
            paper_.add(std::string(kIndent) + *more);
        }
    }
    if (fiscal.adjustment) {
        const Adjustment& a = *fiscal.adjustment;
        // As in CheckAccount, a sign other than '+' means a discount.
        const std::string_view what = a.sign == '+' ? "НАДБАВКА " : "ЗНИЖКА ";
        paper_.columns(std::string(kIndent) + std::string(what) + a.name,
                       (a.sign == '+' ? "+" : "-") + PaperLines::money(a.amount));
    }
    if (entry.cancelled) {
        // Negates total(), the figure the account would have added, and not the sum printed above:
        // a total of 1250 is shown as -1250.
        paper_.columns(std::string(kIndent) + "СТОРНО", PaperLines::money(-fiscal.total()));
    }
}

void CheckPrinter::sums(const CheckTotals& totals) {
    // With one side at zero the final sum already says it all. Cancelled lines are not in these
    // totals, though lines() still counts them when it looks for a mixed check.
    if (totals.sale.sum != 0 && totals.refund.sum != 0) {
        paper_.columns("ПРОДАЖ", PaperLines::money(totals.sale.sum));
        paper_.columns("ПОВЕРНЕННЯ", PaperLines::money(totals.refund.sum));
    }
    taxes(totals.sale, "");
    taxes(totals.refund, "ПОВ. ");
    const std::int64_t due = totals.amountDue();
    // A currency in the settings takes precedence over the model's.
    const std::string currency = page_.settings.currency.empty() ? std::string(page_.model.currency)
                                                                 : page_.settings.currency;
    // The label carries the sign: an amount due of -500 is printed as 500 to be paid out.
    paper_.columns(due < 0 ? "СУМА ДО ВИПЛАТИ" : "СУМА",
                   PaperLines::money(due < 0 ? -due : due) + " " + currency);
}

void CheckPrinter::taxes(const CheckTotals::Side& side, std::string_view prefix) {
    for (int rate = 1; rate <= static_cast<int>(kTaxRates); ++rate) {
        const auto at = static_cast<std::size_t>(rate - 1);
        // The base is tested, not the tax, so a rate that was used but came to no tax still gets
        // its line.
        if (side.bases[at] == 0) {
            continue;
        }
        paper_.columns(std::string(prefix) + "ПОДАТОК " + std::string(TaxTable::letter(rate)) +
                           " " + page_.taxes.percent(rate) + " " +
                           std::string(taxWord(page_.taxes.type(rate))),
                       PaperLines::money(side.taxes[at]));
    }
}

void CheckPrinter::payments(const Payment::Settlement& paid) {
    // When money goes back to the customer only the cash paid out is shown, and the table of
    // payments is skipped.
    if (paid.due < 0) {
        paper_.columns("ВИДАНО ГОТІВКОЮ", PaperLines::money(paid.cash));
        return;
    }
    for (const PaymentLine& payment : kPaymentLines) {
        if (paid.*payment.amount != 0) {
            paper_.columns(payment.label, PaperLines::money(paid.*payment.amount));
        }
    }
}

void CheckPrinter::footer(std::string_view left) {
    paper_.columns(left, PaperLines::timestamp(page_.when));
    const PrintSettings& settings = page_.settings;
    if (!settings.bottomLine.empty()) {
        paper_.centred(settings.bottomLine);
    }
    for (const BottomLine& bottom : settings.numbered) {
        // Unset lines are skipped, so they leave no gaps.
        if (!bottom.text.empty()) {
            paper_.centred(bottom.text);
        }
    }
    paper_.rule('=');
    paper_.blank();
}

bool CheckPrinter::onlyReturns() const {
    const auto& lines = page_.check.lines;
    // Without this test the loop would find no sale in an empty check and call it a return.
    // Cancelled lines count here like the others.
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

// Empty for an untaxed line, which lets line() drop the spacing before the letters as well.
std::string CheckPrinter::letters(const FiscalLine& line) const {
    std::string text;
    for (const int rate : line.rates) {
        text += TaxTable::letter(rate);
    }
    return text;
}

}  // namespace kv5sim
