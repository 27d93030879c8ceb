/*
 * Carries a check from its opening to its closing or cancelling. A message is matched to a row of
 * the command table, the row's handler runs, and a READY at the end of its replies decides whether
 * the message is journaled or given the overdue warning. Handlers share the device state: fiscal
 * lines gather in the open check, while texts, barcodes and return numbers gather in the extras,
 * with or without a check. Closing reckons the totals afresh from the lines and verifies
 * everything before it prints or records.
 */
#include "check_desk.h"

#include <array>
#include <utility>

#include "article_book.h"
#include "check_account.h"
#include "check_printer.h"
#include "decimal_field.h"
#include "device_replies.h"
#include "field_reader.h"
#include "fixed_field.h"
#include "text_widths.h"

namespace kv5sim {
namespace {

using Replies = CommandSet::Replies;

constexpr std::string_view kLineReply = "FISC";
constexpr std::string_view kClosingReply = "COMP";
constexpr std::size_t kMnemonic = 4;
constexpr std::size_t kClosingField = 10;
constexpr std::string_view kYes = "1";
constexpr std::string_view kNo = "0";
// PCOD: placement, journal copy, then the barcode type, which is always 0.
constexpr std::string_view kBarcodeType = "0";

Replies ready() {
    return {std::string(kReadyReply)};
}

Replies refuse(std::string_view refusal) {
    return {std::string(refusal)};
}

std::string_view argumentsOf(std::string_view message) {
    // Every prefix in the table is four characters long and has been matched by now, so the
    // message reaches this offset; substr would throw on a shorter one.
    return message.substr(kMnemonic);
}

// Keeps "0" apart from a bad field: "0" gives false, while a missing field or another character
// gives nothing. A missing field equals neither constant, so it is not dereferenced.
std::optional<bool> flag(std::optional<std::string_view> field) {
    if (field == kYes || field == kNo) {
        return *field == kYes;
    }
    return std::nullopt;
}

}  // namespace

CheckDesk::CheckDesk(const DeviceModel& model, const TaxTable& taxes, DeviceState& state,
                     const Printer& printer, const Clock& clock)
    : model_(model), taxes_(taxes), state_(state), printer_(printer), clock_(clock) {}

std::span<const CheckDesk::Command> CheckDesk::commands() {
    // COMP and CANC are not journaled because answer() writes the journal after the handler, which
    // by then has emptied it; they would turn up in the next document's journal.
    static constexpr std::array kCommands{
        Command{"PREP", &CheckDesk::open, Need::Every, true, true},
        Command{"FISC", &CheckDesk::line, Need::LineForm, true, true},
        Command{"BFIS", &CheckDesk::line, Need::LineForm, true, true},
        Command{"FICD", &CheckDesk::line, Need::LineForm, true, true},
        Command{"BFCD", &CheckDesk::line, Need::LineForm, true, true},
        Command{"FINF", &CheckDesk::longName, Need::Every, true, false},
        Command{"TEXT", &CheckDesk::freeText, Need::Every, true, false},
        Command{"CTXT", &CheckDesk::clearTexts, Need::Every, true, false},
        Command{"BCHN", &CheckDesk::returnNumbers, Need::Every, true, false},
        Command{"STRN", &CheckDesk::storno, Need::ExtendedCheck, true, false},
        Command{"PCOD", &CheckDesk::barcode, Need::ExtendedCheck, true, false},
        Command{"COMP", &CheckDesk::close, Need::Every, false, true},
        Command{"CANC", &CheckDesk::cancel, Need::Every, false, false},
    };
    return kCommands;
}

const CheckDesk::Command* CheckDesk::find(std::string_view message) const {
    for (const Command& command : commands()) {
        // A row the model lacks is passed over, so its command looks the same as an unknown one:
        // knows() gives 0 and answer() refuses it.
        if (message.starts_with(command.prefix) && available(command)) {
            return &command;
        }
    }
    return nullptr;
}

bool CheckDesk::available(const Command& command) const {
    switch (command.need) {
        case Need::ExtendedCheck:
            return model_.commands.extendedCheck;
        case Need::LineForm:
            // The line mnemonics accepted depend on the model and the current article mode, so
            // this is asked again for each message.
            return parser().layout().accepts(command.prefix);
        case Need::Every:
            break;
    }
    return true;
}

std::size_t CheckDesk::knows(std::string_view message) const {
    const Command* command = find(message);
    return command == nullptr ? 0 : command->prefix.size();
}

CommandSet::Replies CheckDesk::answer(std::string_view message) {
    const Command* command = find(message);
    if (command == nullptr) {
        return refuse(kUnknownToModel);
    }
    Replies replies = (this->*command->handler)(message);
    // Handlers report success only by ending their replies with READY. One that ended otherwise
    // would be neither journaled nor warned.
    if (replies.empty() || replies.back() != kReadyReply) {
        return replies;
    }
    if (command->journaled) {
        state_.journal.emplace_back(message);
    }
    // Tested after the handler, so that PREP has already opened the day when its age is judged.
    // The warning goes in front: a late fiscal line is answered with the warning, FISC and its
    // tax, then READY.
    if (command->registers && state_.registers.overdue(clock_())) {
        replies.insert(replies.begin(), std::string(kDayOverdue));
    }
    return replies;
}

Replies CheckDesk::open(std::string_view message) {
    if (state_.busy()) {
        return refuse(kOutOfSequence);
    }
    const std::string_view department = argumentsOf(message);
    if (FixedField::length(department) > TextWidths::department(model_)) {
        return refuse(kBadParameters);
    }
    // Opened only once both tests have passed, so a refused PREP does not start a day.
    state_.registers.openDay(clock_());
    state_.check = OpenCheck{.department = std::string(department)};
    return ready();
}

Replies CheckDesk::line(std::string_view message) {
    if (!state_.check) {
        return refuse(kOutOfSequence);
    }
    FiscalLineParser::Result parsed = parser().parse(message);
    if (!parsed.refusal.empty()) {
        return refuse(parsed.refusal);
    }
    ArticleBook articles(state_.articles);
    // Compared before learn() is called, so a line that differs from the known article is refused
    // without touching the book.
    if (!articles.admits(parsed.line)) {
        return refuse(kArticleDiffers);
    }
    // What is learned here is not taken back by CANC; sales are recorded only when the check
    // closes.
    articles.learn(parsed.line);
    // Must come before the push below, which moves the line away.
    const std::int64_t tax = account().lineTax(parsed.line);
    OpenCheck& check = *state_.check;
    // The waiting long name goes to this line alone. It is cleared explicitly because a moved-from
    // string may hold anything. A refused line does not get this far and leaves the name for the
    // next attempt.
    check.lines.push_back({.line = std::move(parsed.line), .longName = std::move(check.longName)});
    check.longName.clear();
    return {std::string(kLineReply) + std::to_string(tax), std::string(kReadyReply)};
}

Replies CheckDesk::longName(std::string_view message) {
    if (!state_.check) {
        return refuse(kOutOfSequence);
    }
    const std::string_view name = argumentsOf(message);
    if (FixedField::length(name) > TextWidths::longName(model_)) {
        return refuse(kBadParameters);
    }
    // A later FINF before the line replaces the name, and an empty one removes it.
    state_.check->longName = name;
    return ready();
}

// TEXT, then 1 to print below the fiscal part or 0 above it, 1 for a journal copy, 1 to
// print it double-struck, then the text.
Replies CheckDesk::freeText(std::string_view message) {
    // Each take moves the reader on, so the flags must be read in this order. "TEXT101Hello" gives
    // a text below the fiscal part, no journal copy, double-struck, reading "Hello".
    FieldReader in(argumentsOf(message));
    const auto below = flag(in.take(1));
    const auto journal = flag(in.take(1));
    const auto doubleStrike = flag(in.take(1));
    if (!below || !journal || !doubleStrike ||
        FixedField::length(in.rest()) > TextWidths::freeText(model_)) {
        return refuse(kBadParameters);
    }
    state_.extras.texts.push_back({.afterLines = *below,
                                   .journal = *journal,
                                   .doubleStrike = *doubleStrike,
                                   .text = std::string(in.rest())});
    return ready();
}

Replies CheckDesk::clearTexts(std::string_view message) {
    if (!argumentsOf(message).empty()) {
        return refuse(kBadParameters);
    }
    // Texts and barcodes share one list to keep their printing order; CTXT removes the texts and
    // leaves the barcodes.
    std::erase_if(state_.extras.texts, [](const PrintedText& text) { return !text.barcode; });
    return ready();
}

Replies CheckDesk::returnNumbers(std::string_view message) {
    const std::string_view numbers = argumentsOf(message);
    // Empty numbers are refused, so BCHN can replace earlier numbers but not clear them; they go
    // when the document ends.
    if (numbers.empty() || FixedField::length(numbers) > TextWidths::kReturnNumbers) {
        return refuse(kBadParameters);
    }
    state_.extras.returnNumbers = numbers;
    return ready();
}

// Cancels the check's last fiscal line, once.
Replies CheckDesk::storno(std::string_view message) {
    if (!argumentsOf(message).empty()) {
        return refuse(kBadParameters);
    }
    // The tests run in this order because back() needs a line to look at. Only the last line
    // counts, so a second STRN is refused until another line is added.
    if (!state_.check || state_.check->lines.empty() || state_.check->lines.back().cancelled) {
        return refuse(kOutOfSequence);
    }
    // The line stays in the check: totals() passes it over, and the printer shows it with its
    // cancellation beneath.
    state_.check->lines.back().cancelled = true;
    return ready();
}

// PCOD, then 1 to print below the fiscal part, 1 for a journal copy, the type 0 and the
// barcode.
Replies CheckDesk::barcode(std::string_view message) {
    FieldReader in(argumentsOf(message));
    const auto below = flag(in.take(1));
    const auto journal = flag(in.take(1));
    const auto type = in.take(1);
    const std::size_t length = FixedField::length(in.rest());
    // A message that ends before the type leaves it unset, which also differs from "0" and is
    // refused.
    if (!below || !journal || type != kBarcodeType || length < TextWidths::kBarcodeMin ||
        length > TextWidths::kBarcodeMax) {
        return refuse(kBadParameters);
    }
    state_.extras.texts.push_back({.barcode = true,
                                   .afterLines = *below,
                                   .journal = *journal,
                                   .text = std::string(in.rest())});
    return ready();
}

Replies CheckDesk::close(std::string_view message) {
    if (!state_.check) {
        return refuse(kOutOfSequence);
    }
    const auto payment = Payment::parse(argumentsOf(message));
    if (!payment) {
        return refuse(kBadParameters);
    }
    const CheckTotals sums = totals();
    const bool agrees = payment->sales() == sums.sale.sum && payment->returns() == sums.refund.sum;
    // The sums named in the payment must match the register's own unless exact() holds; falling
    // short of the amount due is refused in either case.
    if ((!payment->exact() && !agrees) || payment->shortOf(sums.amountDue())) {
        return refuse(kWrongSums);
    }
    // Only the number the check would get. Nothing is recorded yet, so a refusal below uses up no
    // number.
    const std::uint32_t number = state_.registers.lastCheck + 1;
    // Built before printing and recording, so a value too wide for its field leaves the check open
    // and unchanged.
    auto reply = closingReply(number, sums);
    if (!reply) {
        return refuse(kOverflow);
    }
    const Payment::Settlement paid = payment->settle(sums.amountDue());
    // Kept in the state as well as printed, because COPY reprints this text.
    state_.lastCheck = CheckPrinter(page()).closed(sums, paid, number);
    print(state_.lastCheck);
    state_.registers.recordCheck(sums, paid);
    ArticleBook(state_.articles).recordSales(state_.check->lines);
    // Has to come last: the printer and the article book still read the check, and this destroys
    // it.
    endDocument();
    return {std::move(*reply), std::string(kReadyReply)};
}

Replies CheckDesk::cancel(std::string_view message) {
    if (!argumentsOf(message).empty()) {
        return refuse(kBadParameters);
    }
    // With no check open CANC still answers READY, but prints and records nothing and leaves the
    // extras and the journal as they are.
    if (state_.check) {
        print(CheckPrinter(page()).cancelled());
        state_.registers.recordCancelled();
        endDocument();
    }
    return ready();
}

// Built anew on each call, so a changed article mode holds from the next message on.
FiscalLineParser CheckDesk::parser() const {
    return {FiscalLineLayout::forModel(model_, state_.articleMode), taxes_};
}

CheckAccount CheckDesk::account() const {
    return CheckAccount(taxes_, state_.print.taxesPerLine ? CheckAccount::Taxes::PerLine
                                                          : CheckAccount::Taxes::OnTotal);
}

// Summed from the lines each time, not kept running, so STRN needs to set only a flag. A check
// must be open.
CheckTotals CheckDesk::totals() const {
    CheckAccount sums = account();
    for (const CheckLine& entry : state_.check->lines) {
        if (!entry.cancelled) {
            sums.add(entry.line);
        }
    }
    return sums.totals();
}

// The check number, the amount due, then the taxes of the sales by kind, the returns and
// their taxes by kind.
std::optional<std::string> CheckDesk::closingReply(std::uint32_t number,
                                                   const CheckTotals& totals) {
    const std::array values{static_cast<std::int64_t>(number),
                            totals.amountDue(),
                            totals.sale.onSale,
                            totals.sale.included,
                            totals.sale.profit,
                            totals.refund.sum,
                            totals.refund.onSale,
                            totals.refund.included,
                            totals.refund.profit};
    std::string reply(kClosingReply);
    for (const std::int64_t value : values) {
        // One value that does not fit fails the whole reply; close() turns that into a refusal.
        const auto field = DecimalField::format(value, kClosingField);
        if (!field) {
            return std::nullopt;
        }
        reply += *field;
    }
    return reply;
}

// Dereferences the open check, so callers must have made sure there is one.
CheckPrinter::Page CheckDesk::page() const {
    return {.model = model_,
            .taxes = taxes_,
            .settings = state_.print,
            .check = *state_.check,
            .extras = state_.extras,
            .when = clock_()};
}

void CheckDesk::print(const std::string& text) const {
    // Calling an empty std::function would throw; without a printer the desk still does everything
    // else.
    if (printer_) {
        printer_(text);
    }
}

// The document is printed: what was gathered for it is gone.
void CheckDesk::endDocument() {
    state_.check.reset();
    state_.extras = {};
    state_.journal.clear();
}

}  // namespace kv5sim
