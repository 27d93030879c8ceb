/*
 * Carries out the commands for the devices beside the printer. The table from commands() ties each
 * mnemonic to a handler and to a test of the model. A handler checks its whole argument before it
 * changes or prints anything, so a refused command leaves no trace on the tape or in the display
 * state. What the displays show lives in the shared device state, and each accepted display
 * command prints the resulting content.
 */
#include "peripheral_desk.h"

#include <array>

#include "decimal_field.h"
#include "field_reader.h"
#include "fixed_field.h"
#include "model_traits.h"
#include "numeric_display.h"

namespace kv5sim {
namespace {

constexpr std::string_view kOn = "1";
constexpr std::string_view kOff = "0";
constexpr std::int64_t kMaxFeed = 255;
constexpr std::size_t kMaxFeedDigits = 3;
constexpr std::size_t kDisplayLine = 16;
constexpr std::string_view kFirstLine = "1";
constexpr std::string_view kSecondLine = "2";
// ESC @ ahead of the text clears the external display first.
constexpr std::string_view kClearExternal = "\x1b@";
constexpr std::size_t kExternalWidth = 200;

// A missing field equals neither "1" nor "0", so it yields nothing just as a wrong character does,
// and callers need one check for both.
std::optional<bool> flag(std::optional<std::string_view> field) {
    if (field == kOn || field == kOff) {
        return *field == kOn;
    }
    return std::nullopt;
}

// The last `count` characters of the text.
std::string lastCharacters(std::string_view text, std::size_t count) {
    // For 205 characters and a count of 200 the first 5 are skipped; shorter text is returned
    // whole.
    const std::size_t length = FixedField::length(text);
    FieldReader in(text);
    if (length > count) {
        in.take(length - count);
    }
    return std::string(in.rest());
}

}  // namespace

std::span<const PeripheralDesk::Command> PeripheralDesk::commands() {
    using P = PeripheralDesk;
    using M = ModelTraits;
    // The three display mnemonics differ only in letter case, so they must be compared exactly.
    static constexpr std::array kCommands{
        Command{"KASS", &P::openDrawer, &M::every},
        Command{"CUTR", &P::cut, &M::familyOne},
        Command{"FEED", &P::feed, &M::every},
        Command{"DISP", &P::textDisplay, &M::textDisplay},
        Command{"DISp", &P::numericDisplay, &M::numericDisplay},
        Command{"DIsp", &P::externalDisplay, &M::every},
    };
    return kCommands;
}

CommandSet::Replies PeripheralDesk::openDrawer(std::string_view args) {
    if (!args.empty()) {
        return refusalReply(kBadParameters);
    }
    note("[ГРОШОВА СКРИНЬКА ВІДКРИТА]");
    return readyReply();
}

// CUTR, then 1 or 0 for the cut and for the beep; on classes 8 and 9 also 1 or 0 for a
// partial cut.
CommandSet::Replies PeripheralDesk::cut(std::string_view args) {
    FieldReader in(args);
    const auto cutter = flag(in.take(1));
    const auto beep = flag(in.take(1));
    // On other models partial holds false, which passes the check below, and a third digit is left
    // unread: "110" is then refused by atEnd().
    const auto partial = ModelTraits::latest(context_.model) ? flag(in.take(1)) : false;
    if (!cutter || !beep || !partial || !in.atEnd()) {
        return refusalReply(kBadParameters);
    }
    // Cut and beep are independent: "01" notes only the beep, and "00" is accepted without a note.
    if (*cutter) {
        note(*partial ? "[ЧАСТКОВИЙ ВІДРІЗ]" : "[ВІДРІЗ]");
    }
    if (*beep) {
        note("[СИГНАЛ]");
    }
    return readyReply();
}

// FEED and the number of lines, 0 to 255, in decimal.
CommandSet::Replies PeripheralDesk::feed(std::string_view args) {
    // The length is checked first, so "0255" is refused although its value is in range.
    const auto lines = args.size() <= kMaxFeedDigits ? DecimalField::parse(args) : std::nullopt;
    if (!lines || *lines > kMaxFeed) {
        return refusalReply(kBadParameters);
    }
    context_.print(std::string(static_cast<std::size_t>(*lines), '\n'));
    return readyReply();
}

// DISP alone clears both lines; DISP1 or DISP2 and at most 16 characters sets one.
CommandSet::Replies PeripheralDesk::textDisplay(std::string_view args) {
    DisplayState& display = context_.state.display;
    if (args.empty()) {
        display.line1.clear();
        display.line2.clear();
        return showCustomer();
    }
    FieldReader in(args);
    const auto line = in.take(1);
    // The line digit with no text after it passes and empties that line, leaving the other as it
    // was.
    if ((line != kFirstLine && line != kSecondLine) ||
        FixedField::length(in.rest()) > kDisplayLine) {
        return refusalReply(kBadParameters);
    }
    (line == kFirstLine ? display.line1 : display.line2) = in.rest();
    return showCustomer();
}

// DISp alone clears the display.
CommandSet::Replies PeripheralDesk::numericDisplay(std::string_view args) {
    // No argument becomes an empty text, not a missing one, so clearing takes the same path as
    // showing a number and only a failed read is refused.
    const auto shown = args.empty() ? std::optional<std::string>("") : NumericDisplay::read(args);
    if (!shown) {
        return refusalReply(kBadParameters);
    }
    context_.state.display.line1 = *shown;
    context_.state.display.line2.clear();
    return showCustomer();
}

// The text goes on after what the display shows, unless ESC @ clears it first; the
// display keeps its last 200 characters.
CommandSet::Replies PeripheralDesk::externalDisplay(std::string_view args) {
    const bool clear = args.starts_with(kClearExternal);
    const std::string_view text = clear ? args.substr(kClearExternal.size()) : args;
    // ESC @ counts towards the 200 characters: 198 may follow it, or 200 may come without it.
    const std::size_t room = kExternalWidth - (clear ? kClearExternal.size() : 0);
    if (FixedField::length(text) > room) {
        return refusalReply(kBadParameters);
    }
    std::string& shown = context_.state.display.external;
    // With 150 characters shown and 100 more sent, the oldest 50 drop out.
    shown = lastCharacters((clear ? std::string() : shown) + std::string(text), kExternalWidth);
    note("[ЗОВН. ДИСПЛЕЙ] " + shown);
    return readyReply();
}

// Shared end of both customer display commands; call it after the state is updated, since it
// prints what the state then holds.
CommandSet::Replies PeripheralDesk::showCustomer() {
    note("[ДИСПЛЕЙ] " + context_.state.display.customer());
    return readyReply();
}

void PeripheralDesk::note(std::string_view text) const {
    context_.print(std::string(text) + "\n");
}

}  // namespace kv5sim
