/*
 * Handles the commands that set the article mode and the clock. Both check the argument first,
 * then whether the register is busy, and only then change the shared state, so a refusal leaves
 * everything as it was and malformed input is reported as such even while the register is busy.
 */
#include "programming_desk.h"

#include <array>

#include "decimal_field.h"
#include "field_reader.h"
#include "model_traits.h"

namespace kv5sim {
namespace {

// 0 and 1 take four-character article codes, 2 long article numbers.
constexpr std::string_view kArticleModes = "012";
constexpr std::size_t kTimeField = 2;
constexpr std::int64_t kHours = 24;
constexpr std::int64_t kMinutes = 60;

}  // namespace

std::span<const ProgrammingDesk::Command> ProgrammingDesk::commands() {
    using P = ProgrammingDesk;
    using M = ModelTraits;
    // Static because the returned span points into the table after the function has returned.
    static constexpr std::array kCommands{
        Command{"ARMO", &P::articleMode, &M::every},
        Command{"CTIM", &P::time, &M::every},
    };
    return kCommands;
}

// ARMO and the mode digit, only in a day with nothing registered yet.
CommandSet::Replies ProgrammingDesk::articleMode(std::string_view args) {
    // The size test must come first: front() on an empty argument is undefined.
    if (args.size() != 1 || kArticleModes.find(args.front()) == std::string_view::npos) {
        return refusalReply(kBadParameters);
    }
    DeviceState& state = context_.state;
    if (state.busy()) {
        return refusalReply(kOutOfSequence);
    }
    if (!state.registers.dayEmpty()) {
        return refusalReply(kZReportNeeded);
    }
    // Setting the mode already in force keeps the articles; only a real change clears them.
    if (state.articleMode != args.front()) {
        state.articleMode = args.front();
        state.articles.clear();
    }
    return readyReply();
}

// CTIM and HHMMSS: the clock keeps its date and takes the time of day.
CommandSet::Replies ProgrammingDesk::time(std::string_view args) {
    FieldReader in(args);
    const auto hours = DecimalField::parse(in.take(kTimeField).value_or(""));
    const auto minutes = DecimalField::parse(in.take(kTimeField).value_or(""));
    const auto seconds = DecimalField::parse(in.take(kTimeField).value_or(""));
    // The limits are exclusive, so 235959 is the latest time accepted; atEnd() refuses anything
    // after the six characters.
    if (!hours || !minutes || !seconds || !in.atEnd() || *hours >= kHours || *minutes >= kMinutes ||
        *seconds >= kMinutes) {
        return refusalReply(kBadParameters);
    }
    if (context_.state.busy()) {
        return refusalReply(kOutOfSequence);
    }
    const auto when =
        DeviceClock::atTimeOfDay(context_.now(), static_cast<int>(*hours),
                                 static_cast<int>(*minutes), static_cast<int>(*seconds));
    // Digits within range can still give no time on the clock's current date; the host gets the
    // same refusal as for bad digits.
    if (!when) {
        return refusalReply(kBadParameters);
    }
    context_.clock.set(*when);
    return readyReply();
}

}  // namespace kv5sim
