#include "cash_desk.h"

#include <array>

#include "decimal_field.h"
#include "document_page.h"
#include "field_reader.h"
#include "model_traits.h"

namespace kv5sim {
namespace {

constexpr std::string_view kIn = "I";
constexpr std::string_view kOut = "O";
constexpr std::size_t kAmountWidth = 10;

}  // namespace

std::span<const CashDesk::Command> CashDesk::commands() {
    using C = CashDesk;
    using M = ModelTraits;
    static constexpr std::array kCommands{
        Command{"CAIO", &C::moveCash, &M::every},
        Command{"NULL", &C::nullCheck, &M::every},
        Command{"COPY", &C::copy, &M::every},
    };
    return kCommands;
}

// CAIO, then I to put cash in or O to take it out, then the amount in ten digits. The
// drawer cannot give more than it holds.
CommandSet::Replies CashDesk::moveCash(std::string_view args) {
    FieldReader in(args);
    const auto direction = in.take(1);
    const std::int64_t amount = CashDesk::amount(in.rest());
    if ((direction != kIn && direction != kOut) || amount == 0) {
        return refusalReply(kBadParameters);
    }
    DeviceState& state = context_.state;
    FiscalRegisters& registers = state.registers;
    const bool out = direction == kOut;
    if (state.busy()) {
        return refusalReply(kOutOfSequence);
    }
    if (out && amount > registers.cash) {
        return refusalReply(kNotEnoughCash);
    }
    registers.openDay(context_.now());
    registers.recordCashMove(out ? -amount : amount);
    registers.recordServiceDocument();
    DocumentPage page(context_.model, state.print, context_.now(),
                      out ? "СЛУЖБОВА ВИДАЧА" : "СЛУЖБОВЕ ВНЕСЕННЯ");
    page.paper().columns("СУМА", PaperLines::money(amount) + " " + page.currency());
    page.paper().columns("ГОТІВКА В КАСІ", PaperLines::money(registers.cash));
    context_.print(page.finish(DocumentPage::documentNumber(registers.lastDocument)));
    return readyReply();
}

// Ten digits; 0 for anything else, which moves no cash either.
std::int64_t CashDesk::amount(std::string_view field) {
    return field.size() == kAmountWidth ? DecimalField::parse(field).value_or(0) : 0;
}

// A check with nothing on it: it takes a check number like any other.
CommandSet::Replies CashDesk::nullCheck(std::string_view args) {
    if (!args.empty()) {
        return refusalReply(kBadParameters);
    }
    DeviceState& state = context_.state;
    if (state.busy()) {
        return refusalReply(kOutOfSequence);
    }
    state.registers.openDay(context_.now());
    state.registers.recordCheck(CheckTotals{}, Payment::Settlement{});
    DocumentPage page(context_.model, state.print, context_.now(), "НУЛЬОВИЙ ЧЕК");
    page.paper().columns("СУМА", PaperLines::money(0) + " " + page.currency());
    state.lastCheck = page.finish("ЧЕК № " + std::to_string(state.registers.lastCheck));
    context_.print(state.lastCheck);
    return readyReply();
}

// The last check as it was printed, framed as a copy; there must have been one.
CommandSet::Replies CashDesk::copy(std::string_view args) {
    if (!args.empty()) {
        return refusalReply(kBadParameters);
    }
    DeviceState& state = context_.state;
    if (state.busy() || state.lastCheck.empty()) {
        return refusalReply(kOutOfSequence);
    }
    state.registers.recordServiceDocument();
    DocumentPage page(context_.model, state.print, context_.now(), "КОПІЯ ЧЕКА");
    std::string_view original = state.lastCheck;
    while (!original.empty()) {
        const auto end = original.find('\n');
        page.paper().add(original.substr(0, end));
        original.remove_prefix(end == std::string_view::npos ? original.size() : end + 1);
    }
    page.paper().centred("КОПІЯ");
    context_.print(page.finish(DocumentPage::documentNumber(state.registers.lastDocument)));
    return readyReply();
}

}  // namespace kv5sim
