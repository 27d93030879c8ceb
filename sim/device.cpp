/*
 * Takes each command through a fixed chain: the faults that silence the device, a queued one-shot
 * reply, the reply rules weighed against the longest known prefix, the key check, and last the
 * handler here or the desk that knows the command. Handlers and desks work on one shared state_,
 * which persist() compares with kept_ to tell the sink of changes. Controls that alter the state
 * directly, such as turnKey() and setClock(), end in persist() too. restore() replays a journal
 * through carryOut() alone, so rules, faults and the key play no part in it.
 */
#include "device.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "access_guard.h"
#include "decimal_field.h"
#include "model_traits.h"
#include "record_formatter.h"
#include "text_escape.h"
#include "wire_format.h"

namespace kv5sim {
namespace {

// "CONF" reports the key as its bit; "CONf", the later form, as the bit's digit.
constexpr std::string_view kConfigurationWithKeyBits = "CONF";
constexpr char kFirstDigit = '0';
constexpr std::size_t kMnemonic = 4;

}  // namespace

// Members are built in the order the header declares them, and later ones refer to earlier ones:
// clock_ keeps a reference to state_.clockOffset, and context_ keeps references to model_, taxes_,
// state_, printer_ and clock_. Moving a declaration can break this. printer_ is still empty here;
// setPrinter() fills the same object, so context_ sees it.
Device::Device(const DeviceModel& model, Clock clock)
    : model_(model),
      taxes_(model_.taxRates),
      state_(DeviceState::fresh(model_)),
      kept_(state_),
      clock_(std::move(clock), state_.clockOffset),
      now_([this] { return clock_.now(); }),
      context_{model_, taxes_, state_, printer_, clock_},
      checks_(model_, taxes_, state_, printer_, now_),
      settings_(model_, state_),
      reports_(context_),
      info_(context_),
      cash_(context_),
      documents_(context_),
      peripherals_(context_),
      programming_(context_) {}

std::span<const Device::Builtin> Device::builtins() {
    // Static, because the returned span and the pointers findBuiltin() takes from it outlive the
    // call.
    static constexpr std::array kBuiltins{
        Builtin{"UPAS", &Device::login, nullptr},
        Builtin{"CONF", &Device::configuration, nullptr},
        Builtin{"CONf", &Device::configuration, nullptr},
        Builtin{"CNAL", &Device::taxRates, nullptr},
        Builtin{"GLCN", &Device::documents, nullptr},
        Builtin{"dset", &Device::displaySettings, &OptionalCommands::dset},
        Builtin{"SVSL", &Device::modeSwitch, &OptionalCommands::svsl},
    };
    return kBuiltins;
}

const Device::Builtin* Device::findBuiltin(std::string_view message) const {
    const Builtin* best = nullptr;
    for (const Builtin& builtin : builtins()) {
        // needs selects a flag in the model's OptionalCommands; while that flag is false the entry
        // is passed over as if it were not in the table.
        const bool known = builtin.needs == nullptr || model_.commands.*builtin.needs;
        if (known && message.starts_with(builtin.prefix) &&
            (best == nullptr || builtin.prefix.size() > best->prefix.size())) {
            best = &builtin;
        }
    }
    return best;
}

// A silent device has not heard the command, so a one-shot reply stays for the next
// command it does hear.
Device::Replies Device::answer(std::string_view message) {
    if (mute()) {
        return {};
    }
    if (!next_.empty()) {
        Replies replies = std::move(next_.front());
        next_.pop_front();
        return replies;
    }
    Replies replies = answerOwn(message);
    // Comes before the READY is dropped: the host misses the reply, but the command has taken
    // effect and the sink has been told.
    persist();
    // Only the front entry is tried, so one waiting for its prefix holds back those behind it. An
    // empty prefix fits whatever comes. The entry is used up even when the answer does not end in
    // READY.
    if (!readyDrops_.empty() && message.starts_with(readyDrops_.front())) {
        readyDrops_.pop_front();
        if (!replies.empty() && replies.back() == kReady) {
            replies.pop_back();
        }
    }
    return replies;
}

// A rule answers whatever the key; a command the model lacks is refused as unknown
// wherever the key stands.
Device::Replies Device::answerOwn(std::string_view message) {
    const std::size_t known = choose(message).length;
    const auto rule = rules_.match(message);
    // With a built-in of 4 characters such as CNAL, a rule for CNAL or longer answers, while a
    // rule for CNA loses. For an unknown command known is 0, so a matching rule of any length
    // answers.
    if (rule && rule->prefixLength >= known) {
        return *rule->replies;
    }
    if (known > 0) {
        if (const std::string_view refusal = AccessGuard(model_, state_).refusal(message);
            !refusal.empty()) {
            return refusalReply(refusal);
        }
    }
    return carryOut(message);
}

// Checks neither rules nor key, which lets restore() replay commands wherever the key stands now.
Device::Replies Device::carryOut(std::string_view message) {
    const Choice choice = choose(message);
    if (choice.desk != nullptr) {
        return choice.desk->answer(message);
    }
    if (choice.builtin != nullptr) {
        return (this->*choice.builtin->handler)(message);
    }
    return {std::string(kUnknownCommand)};
}

// The longest prefix wins, whoever knows it.
Device::Choice Device::choose(std::string_view message) {
    Choice choice{.builtin = findBuiltin(message)};
    choice.length = choice.builtin == nullptr ? 0 : choice.builtin->prefix.size();
    const std::array<CommandSet*, 8> desks{&checks_, &settings_,  &reports_,     &info_,
                                           &cash_,   &documents_, &peripherals_, &programming_};
    for (CommandSet* desk : desks) {
        // Only a strictly longer prefix replaces the choice, so on a tie a built-in beats a desk
        // and an earlier desk beats a later one. A length of 0 means the desk does not know the
        // message.
        if (const std::size_t length = desk->knows(message); length > choice.length) {
            choice = {.builtin = nullptr, .desk = desk, .length = length};
        }
    }
    return choice;
}

void Device::persist() {
    // Without a sink kept_ stays behind, so the first call after one is set also reports the
    // changes made before it.
    if (sink_ && state_ != kept_) {
        kept_ = state_;
        sink_(state_);
    }
}

void Device::restore(const DeviceState& kept) {
    // Assigned in place, so the references held by clock_ and context_ stay valid. The check,
    // document and extras are then emptied for the replay to rebuild. kept must not be this
    // device's own state_, since its journal is cleared before the loop reads kept.journal.
    state_ = kept;
    state_.check.reset();
    state_.document.reset();
    state_.extras = {};
    state_.journal.clear();
    for (const std::string& command : kept.journal) {
        const Replies replies = carryOut(command);
        // Only the last reply counts, so a warning sent ahead of READY does not stop the replay.
        if (replies.empty() || replies.back() != kReady) {
            throw std::runtime_error(
                "the kept command '" + TextEscape::printable(command) +
                "' is refused: " + (replies.empty() ? "no answer" : replies.front()));
        }
    }
    if (state_.journal != kept.journal) {
        throw std::runtime_error("the kept commands include some that build no document");
    }
    // Makes the restored state the baseline, so the next persist() does not report it as a change.
    kept_ = state_;
}

Device::Replies Device::answerProbe() const {
    if (mute()) {
        return {};
    }
    return {probeReply_};
}

void Device::setRule(const ReplyRule& rule) {
    checkSendable(rule.prefix, "prefix");
    for (const std::string& reply : rule.replies) {
        checkSendable(reply, "reply");
    }
    // Stored only after every text has passed, so a throw leaves the table as it was.
    rules_.set(rule);
}

void Device::queueNext(Replies replies) {
    if (next_.size() >= kMaxNext) {
        throw std::invalid_argument(std::to_string(kMaxNext) + " one-shot replies are waiting");
    }
    for (const std::string& reply : replies) {
        checkSendable(reply, "reply");
    }
    next_.push_back(std::move(replies));
}

void Device::setPassword(std::string_view password) {
    checkSendable(password, "password");
    password_ = CashierPassword(password);
}

void Device::setModePasswords(const ModePasswords& passwords) {
    for (const std::string& password : passwords.all()) {
        checkSendable(password, "mode password");
    }
    modePasswords_ = passwords;
}

void Device::turnKey(char position) {
    if (ModelTraits::modeByCommand(model_)) {
        throw std::invalid_argument("the " + std::string(model_.name) +
                                    " has no key: SVSL sets its mode");
    }
    const auto code = AccessGuard::keyCode(position);
    // Tests whether there is a code at all, not its value: kKeyOff is 0 and is a position like the
    // others.
    if (!code) {
        throw std::invalid_argument("the key stands at R, X, Z, P or O");
    }
    state_.keyPosition = *code;
    persist();
}

void Device::setClock(std::time_t when) {
    clock_.set(when);
    // The clock's offset lives in state_, so setting the clock is a state change to be kept.
    persist();
}

void Device::advanceClock(std::int64_t seconds) {
    clock_.advance(seconds);
    persist();
}

void Device::setProbeReply(std::string_view text) {
    checkSendable(text, "probe reply");
    probeReply_ = text;
}

void Device::checkSendable(std::string_view text, std::string_view what) {
    const auto wire = codePage_.encode(text);
    if (!wire) {
        throw std::invalid_argument(std::string(what) + " '" + std::string(text) +
                                    "' is not UTF-8 text that code page 866 can hold");
    }
    // Measured after encoding, where each character is one byte: ten Cyrillic letters count as 10,
    // though they take 20 bytes in UTF-8.
    if (wire->size() > kMaxMessageSize) {
        throw std::invalid_argument(std::string(what) + " longer than " +
                                    std::to_string(kMaxMessageSize) + " characters");
    }
}

// SVSL, the mode digit, then the mode's password; the off mode takes none. The mode
// cannot change while a check or text document is being filled.
Device::Replies Device::modeSwitch(std::string_view message) {
    const std::string_view args = message.substr(kMnemonic);
    const auto mode = DecimalField::parse(args.substr(0, 1));
    // The order matters: for a bare SVSL args is empty, parse() gives nothing and the test ends
    // before args.substr(1), which would throw on an empty text. Digits 4 to 9 are refused because
    // kModeProgramming is 3.
    if (!mode || *mode > kModeProgramming ||
        !modePasswords_.admits(static_cast<std::uint8_t>(*mode), args.substr(1))) {
        return refusalReply(kBadParameters);
    }
    if (state_.busy()) {
        return refusalReply(kOutOfSequence);
    }
    state_.mode = static_cast<std::uint8_t>(*mode);
    return readyReply();
}

Device::Replies Device::login(std::string_view message) {
    // A failed login also ends an earlier good one.
    loggedIn_ = password_.admits(message);
    if (!loggedIn_) {
        return {std::string(kWrongPassword)};
    }
    // This login still gets its READY, because answer() tested mute() before coming here; the
    // silence starts with the next command.
    if (afterLogin_ == AfterLogin::Armed) {
        afterLogin_ = AfterLogin::Tripped;
    }
    return {std::string(kReady)};
}

Device::Replies Device::configuration(std::string_view message) {
    const std::string_view mnemonic = message.substr(0, kMnemonic);
    const std::uint8_t position = AccessGuard(model_, state_).reportedKey();
    // For a position of 4, CONF carries the byte of value 4 and CONf the character '4'.
    const char key = mnemonic == kConfigurationWithKeyBits
                         ? static_cast<char>(position)
                         : static_cast<char>(kFirstDigit + position);
    return dataThenReady(RecordFormatter::configuration(model_, mnemonic, clock_.now(), key));
}

Device::Replies Device::taxRates(std::string_view /*message*/) {
    return dataThenReady(RecordFormatter::taxRates(model_.taxRates));
}

// The counters move on with every check, document and Z report printed.
Device::Replies Device::documents(std::string_view /*message*/) {
    // Read from state_, since model_.documents only supplies the counts a fresh register starts
    // from.
    const FiscalRegisters& registers = state_.registers;
    const DocumentCounters counters{
        .lastCheck = registers.lastCheck,
        .lastDocument = registers.lastDocument,
        .lastServiceDocument = registers.lastServiceDocument,
        .articleMode = state_.articleMode,
        .fiscalReportMade = registers.zReportMade,
        .fiscalReportNumber = registers.lastZReport,
    };
    return dataThenReady(RecordFormatter::documents(counters));
}

Device::Replies Device::displaySettings(std::string_view /*message*/) {
    return dataThenReady(RecordFormatter::displaySettings(model_.displaySettings));
}

}  // namespace kv5sim
