/*
 * Fills and prints a non-fiscal document kept in the shared device state. The table sends DBEG to
 * begin and PRTX to text, which passes a PRTX without arguments on to print. Whether
 * state.document is set decides what is in sequence: begin sets it, text needs it and print resets
 * it.
 */
#include "text_document_desk.h"

#include <array>

#include "document_page.h"
#include "fixed_field.h"
#include "model_traits.h"
#include "text_widths.h"

namespace kv5sim {
namespace {

constexpr std::string_view kJournal = "1";
constexpr std::string_view kNoJournal = "0";

}  // namespace

std::span<const TextDocumentDesk::Command> TextDocumentDesk::commands() {
    using T = TextDocumentDesk;
    using M = ModelTraits;
    static constexpr std::array kCommands{
        Command{"DBEG", &T::begin, &M::every},
        Command{"PRTX", &T::text, &M::every},
    };
    return kCommands;
}

// A command that leaves a document being filled is part of it until it is printed.
CommandSet::Replies TextDocumentDesk::answer(std::string_view message) {
    Replies replies = TableDesk::answer(message);
    DeviceState& state = context_.state;
    // Tested after the handler has run, so the DBEG that made the document is kept, while the PRTX
    // that printed it is not, as print has already reset the document.
    if (!replies.empty() && replies.back() == kReadyReply && state.document) {
        state.journal.emplace_back(message);
    }
    return replies;
}

// DBEG, then 1 for a copy in the journal or 0 for none.
CommandSet::Replies TextDocumentDesk::begin(std::string_view args) {
    // The argument must be exactly one of the two, so DBEG alone or DBEG10 is refused.
    if (args != kJournal && args != kNoJournal) {
        return refusalReply(kBadParameters);
    }
    DeviceState& state = context_.state;
    if (state.busy()) {
        return refusalReply(kOutOfSequence);
    }
    state.document = TextDocument{.journal = args == kJournal};
    return readyReply();
}

CommandSet::Replies TextDocumentDesk::text(std::string_view args) {
    DeviceState& state = context_.state;
    if (!state.document) {
        return refusalReply(kOutOfSequence);
    }
    if (args.empty()) {
        return print();
    }
    // A line of exactly the limit passes: for family 1 that is 43 characters on class 7 but 36 on
    // class 8.
    if (FixedField::length(args) > TextWidths::freeText(context_.model)) {
        return refusalReply(kBadParameters);
    }
    state.document->lines.emplace_back(args);
    return readyReply();
}

CommandSet::Replies TextDocumentDesk::print() {
    DeviceState& state = context_.state;
    // Comes before lastDocument is read below for the number on the page.
    state.registers.recordServiceDocument();
    DocumentPage page(context_.model, state.print, context_.now(), "НЕФІСКАЛЬНИЙ ДОКУМЕНТ");
    for (const PrintedText& text : state.extras.texts) {
        page.paper().add(text.barcode ? "ШТРИХ-КОД " + text.text : text.text);
    }
    for (const std::string& line : state.document->lines) {
        page.paper().add(line);
    }
    context_.print(page.finish(DocumentPage::documentNumber(state.registers.lastDocument)));
    // Cleared only after the page has been built from them. Extras left here would be printed
    // again on the next document.
    state.document.reset();
    state.extras = {};
    state.journal.clear();
    return readyReply();
}

}  // namespace kv5sim
