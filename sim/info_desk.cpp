/*
 * Maps four mnemonics to handlers that read the shared context. Each handler checks its arguments
 * before it formats anything, then hands the formatter's result to record(), which turns an absent
 * text into an overflow refusal. No query here depends on the model, because every row of the
 * table uses the predicate that accepts them all.
 */
#include "info_desk.h"

#include <array>

#include "article_code.h"
#include "model_traits.h"
#include "record_formatter.h"

namespace kv5sim {

std::span<const InfoDesk::Command> InfoDesk::commands() {
    using I = InfoDesk;
    using M = ModelTraits;
    // Static because the returned span only points at the table, which must outlive the call.
    static constexpr std::array kCommands{
        Command{"GETD", &I::clock, &M::every},
        Command{"CCAS", &I::cashRegisters, &M::every},
        Command{"CFIS", &I::fiscalRegisters, &M::every},
        Command{"ARTD", &I::article, &M::every},
    };
    return kCommands;
}

CommandSet::Replies InfoDesk::clock(std::string_view args) {
    if (!args.empty()) {
        return refusalReply(kBadParameters);
    }
    return record(RecordFormatter::clock(context_.now()));
}

CommandSet::Replies InfoDesk::cashRegisters(std::string_view args) {
    if (!args.empty()) {
        return refusalReply(kBadParameters);
    }
    return record(RecordFormatter::cashRegisters(context_.state.registers));
}

CommandSet::Replies InfoDesk::fiscalRegisters(std::string_view args) {
    if (!args.empty()) {
        return refusalReply(kBadParameters);
    }
    return record(RecordFormatter::fiscalRegisters(context_.state.registers.day));
}

// The article's four-character code; only an article a fiscal line has used is known.
CommandSet::Replies InfoDesk::article(std::string_view args) {
    const auto number = ArticleCode::parse(args);
    // The parse result is tested before it is dereferenced. A malformed code also yields end(), so
    // it is refused as an unknown article, not as bad parameters.
    const auto known =
        number ? context_.state.articles.find(*number) : context_.state.articles.end();
    if (known == context_.state.articles.end()) {
        return refusalReply(kUnknownArticle);
    }
    return record(RecordFormatter::article(known->first, known->second));
}

// A number too wide for its field cannot be reported.
CommandSet::Replies InfoDesk::record(std::optional<std::string> text) {
    if (!text) {
        return refusalReply(kOverflow);
    }
    return dataThenReady(std::move(*text));
}

}  // namespace kv5sim
