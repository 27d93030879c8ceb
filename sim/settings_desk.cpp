/*
 * Answers the setting commands by finding them in one table and running the handler named there.
 * The lookup takes the first entry whose prefix starts the message and whose optional commands the
 * model has. The answer then depends on whether a check is open and on the handler's result, with
 * the text after the prefix as its argument. Handlers for what later checks print store it in
 * state_.print, while the others only test the argument's form.
 */
#include "settings_desk.h"

#include <array>
#include <optional>

#include "decimal_field.h"
#include "device_replies.h"
#include "field_reader.h"
#include "fixed_field.h"
#include "tax_table.h"
#include "text_widths.h"

namespace kv5sim {
namespace {

// The prefixes in settings() all have this length, and answer cuts the argument here. A prefix of
// another length would hand its handler the wrong text.
constexpr std::size_t kMnemonic = 4;

constexpr std::array<std::string_view, 2> kOffOn{"", "1"};
constexpr std::array<std::string_view, 2> kZeroOne{"0", "1"};
constexpr std::array<std::string_view, 4> kZeroToThree{"0", "1", "2", "3"};
constexpr std::array<std::string_view, 1> kBare{""};
// Doubled taxes take only the first six rates.
constexpr int kDoubledTaxRates = 6;

// Measured by FixedField::length rather than size(), as in totalsNames; a text of exactly the
// given width fits.
bool fits(std::string_view text, std::size_t width) {
    return FixedField::length(text) <= width;
}

// An absent field equals no choice, so a field the reader could not take is refused without a
// separate test.
bool oneOf(std::optional<std::string_view> field, std::span<const std::string_view> choices) {
    for (const std::string_view choice : choices) {
        if (field == choice) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Prefixes are compared with case, so BOTM and BOTm are two settings with different arguments. The
// array is static, which keeps the returned span and the pointers from find valid.
std::span<const SettingsDesk::Setting> SettingsDesk::settings() {
    using O = OptionalCommands;
    using S = SettingsDesk;
    static constexpr std::array kSettings{
        Setting{"DEPT", &S::departmentAlias, nullptr, {}, false},
        Setting{"HEAD", &S::headLine, nullptr, {}, false},
        Setting{"BOTM", &S::bottomLine, nullptr, {}, false},
        Setting{"SENC", &S::currency, nullptr, {}, false},
        Setting{"PPOD", &S::choice, nullptr, kOffOn, false},
        Setting{"DSTR", &S::choice, nullptr, kZeroOne, false},
        // The kind of checks cannot change in the middle of one.
        Setting{"TMOD", &S::choice, nullptr, kZeroToThree, true},
        // Nor the way its taxes are charged.
        Setting{"PPMD", &S::taxMode, nullptr, kOffOn, true},
        Setting{"TABL", &S::choice, &O::tabl, kOffOn, false},
        Setting{"BOTm", &S::numberedBottomLine, &O::extendedCheck, {}, false},
        Setting{"STFL", &S::choice, &O::extendedCheck, kBare, false},
        Setting{"NPDI", &S::integer, &O::extendedCheck, {}, false},
        Setting{"NCDC", &S::integer, &O::extendedCheck, {}, false},
        Setting{"GRBG", &S::goodsGroup, &O::extendedCheck, {}, false},
        Setting{"GREN", &S::totalsNames, &O::extendedCheck, {}, false},
        Setting{"ZDNM", &S::totalsNames, &O::extendedCheck, {}, false},
        Setting{"NLPR", &S::taxPair, &O::extendedCheck, {}, false},
    };
    return kSettings;
}

const SettingsDesk::Setting* SettingsDesk::find(std::string_view message) const {
    for (const Setting& setting : settings()) {
        // A setting the model lacks is passed over as if its prefix were unknown: with
        // commands.tabl false, knows gives 0 for TABL1, and with it true 4.
        if (message.starts_with(setting.prefix) &&
            (setting.needs == nullptr || model_.commands.*setting.needs)) {
            return &setting;
        }
    }
    return nullptr;
}

// Looks at the prefix alone. A message with a bad argument is still known here, and answer is what
// refuses it.
std::size_t SettingsDesk::knows(std::string_view message) const {
    const Setting* setting = find(message);
    return setting == nullptr ? 0 : setting->prefix.size();
}

CommandSet::Replies SettingsDesk::answer(std::string_view message) {
    const Setting* setting = find(message);
    if (setting == nullptr) {
        return {std::string(kUnknownToModel)};
    }
    // Tested before the handler runs, so TMOD or PPMD during a check changes nothing, and even a
    // malformed argument is reported as out of sequence.
    if (setting->outsideCheck && state_.check) {
        return {std::string(kOutOfSequence)};
    }
    // Handlers must finish their checks before they write to state_, so that a command answered
    // with bad parameters leaves the settings as they were.
    if (!(this->*setting->handler)(*setting, message.substr(kMnemonic))) {
        return {std::string(kBadParameters)};
    }
    return {std::string(kReadyReply)};
}

// The whole argument must equal one of the choices, so DSTR takes 0 or 1 but not 01. Nothing is
// stored here; taxMode uses this as its check and then stores the mode itself.
bool SettingsDesk::choice(const Setting& setting, std::string_view args) {
    return oneOf(args, setting.choices);
}

bool SettingsDesk::departmentAlias(const Setting& /*setting*/, std::string_view args) {
    if (!fits(args, TextWidths::kDepartmentAlias)) {
        return false;
    }
    state_.print.departmentAlias = args;
    return true;
}

bool SettingsDesk::headLine(const Setting& /*setting*/, std::string_view args) {
    if (!fits(args, TextWidths::headLine(model_))) {
        return false;
    }
    state_.print.headLine = args;
    return true;
}

bool SettingsDesk::bottomLine(const Setting& /*setting*/, std::string_view args) {
    // Shares the head line's width, which depends on the model, unlike the fixed width of the
    // numbered lines.
    if (!fits(args, TextWidths::headLine(model_))) {
        return false;
    }
    state_.print.bottomLine = args;
    return true;
}

// Nothing clears every numbered line; a digit alone clears that line; a digit, the
// journal flag, the print mode and a text set it.
bool SettingsDesk::numberedBottomLine(const Setting& /*setting*/, std::string_view args) {
    auto& lines = state_.print.numbered;
    if (args.empty()) {
        lines = {};
        return true;
    }
    FieldReader in(args);
    const auto index = DecimalField::parse(in.take(1).value_or(""));
    if (!index) {
        return false;
    }
    // The digit is the index itself, so BOTm0 is the first line and BOTm9 the tenth; the array
    // needs an element for each digit.
    BottomLine& line = lines[static_cast<std::size_t>(*index)];
    if (in.atEnd()) {
        line = {};
        return true;
    }
    const auto journal = in.take(1);
    const auto mode = in.take(1);
    if (!oneOf(journal, kZeroOne) || !oneOf(mode, kZeroToThree) || in.atEnd() ||
        !fits(in.rest(), TextWidths::kNumberedBottomLine)) {
        return false;
    }
    // Reading *mode is allowed because oneOf has already refused an absent field. The whole line
    // is replaced at once, so nothing of an earlier text or mode remains.
    line = {.journal = journal == "1",
            .mode = static_cast<int>(DecimalField::parse(*mode).value_or(0)),
            .text = std::string(in.rest())};
    return true;
}

// PPMD alone charges taxes per line; PPMD1 on the check's total.
bool SettingsDesk::taxMode(const Setting& setting, std::string_view args) {
    if (!choice(setting, args)) {
        return false;
    }
    state_.print.taxesPerLine = args.empty();
    return true;
}

// Empty goes back to the currency the register was programmed with.
bool SettingsDesk::currency(const Setting& /*setting*/, std::string_view args) {
    if (!fits(args, TextWidths::kCurrency)) {
        return false;
    }
    state_.print.currency = args;
    return true;
}

// A decimal number of any width, with a minus sign when negative.
bool SettingsDesk::integer(const Setting& /*setting*/, std::string_view args) {
    // The sign can be dropped because the value is not kept: NPDI-5 is judged by its 5.
    if (args.starts_with('-')) {
        args.remove_prefix(1);
    }
    return DecimalField::parse(args).has_value();
}

bool SettingsDesk::goodsGroup(const Setting& /*setting*/, std::string_view args) {
    return fits(args, TextWidths::kGoodsGroup);
}

// Two names, each blank-padded to its full width.
bool SettingsDesk::totalsNames(const Setting& /*setting*/, std::string_view args) {
    // The length must match exactly: the names have no separator, so only the width tells where
    // the second begins.
    return FixedField::length(args) == 2 * TextWidths::kTotalsName;
}

// The letters of two different rates among the first six.
bool SettingsDesk::taxPair(const Setting& /*setting*/, std::string_view args) {
    FieldReader in(args);
    const auto first = TaxTable::rateOf(in.take(1).value_or(""));
    const auto second = TaxTable::rateOf(in.take(1).value_or(""));
    // Both rates are tested for presence before they are compared, and atEnd refuses anything
    // after the second letter.
    return first && second && *first != *second && *first <= kDoubledTaxRates &&
           *second <= kDoubledTaxRates && in.atEnd();
}

}  // namespace kv5sim
