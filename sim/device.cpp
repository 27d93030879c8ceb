#include "device.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "record_formatter.h"
#include "wire_format.h"

namespace kv5sim {
namespace {

// "CONF" reports the key as its bit; "CONf", the later form, as the bit's digit.
constexpr std::string_view kConfigurationWithKeyBits = "CONF";
constexpr char kFirstDigit = '0';

}  // namespace

Device::Device(const DeviceModel& model, Clock clock)
    : model_(model), clock_(std::move(clock)), keyPosition_(model.keyPosition) {}

std::span<const Device::Builtin> Device::builtins() {
    static constexpr std::array kBuiltins{
        Builtin{"UPAS", &Device::login, nullptr},
        Builtin{"CONF", &Device::configuration, nullptr},
        Builtin{"CONf", &Device::configuration, nullptr},
        Builtin{"CNAL", &Device::taxRates, nullptr},
        Builtin{"GLCN", &Device::documents, nullptr},
        Builtin{"dset", &Device::displaySettings, &OptionalCommands::dset},
        Builtin{"PPMD", &Device::ready, &OptionalCommands::ppmd},
        Builtin{"TABL", &Device::ready, &OptionalCommands::tabl},
        Builtin{"SVSL", &Device::ready, &OptionalCommands::svsl},
    };
    return kBuiltins;
}

const Device::Builtin* Device::findBuiltin(std::string_view message) const {
    const Builtin* best = nullptr;
    for (const Builtin& builtin : builtins()) {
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
    return answerOwn(message);
}

Device::Replies Device::answerOwn(std::string_view message) {
    const auto rule = rules_.match(message);
    const Builtin* builtin = findBuiltin(message);
    if (rule && (builtin == nullptr || rule->prefixLength >= builtin->prefix.size())) {
        return *rule->replies;
    }
    if (builtin != nullptr) {
        return (this->*builtin->handler)(message);
    }
    return {std::string(kUnknownCommand)};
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
    if (wire->size() > kMaxMessageSize) {
        throw std::invalid_argument(std::string(what) + " longer than " +
                                    std::to_string(kMaxMessageSize) + " characters");
    }
}

Device::Replies Device::ready(std::string_view /*message*/) {
    return {std::string(kReady)};
}

Device::Replies Device::login(std::string_view message) {
    loggedIn_ = password_.admits(message);
    if (!loggedIn_) {
        return {std::string(kWrongPassword)};
    }
    if (afterLogin_ == AfterLogin::Armed) {
        afterLogin_ = AfterLogin::Tripped;
    }
    return {std::string(kReady)};
}

Device::Replies Device::configuration(std::string_view message) {
    const std::string_view mnemonic = message.substr(0, 4);
    const char key = mnemonic == kConfigurationWithKeyBits
                         ? static_cast<char>(keyPosition_)
                         : static_cast<char>(kFirstDigit + keyPosition_);
    return dataThenReady(RecordFormatter::configuration(model_, mnemonic, clock_(), key));
}

Device::Replies Device::taxRates(std::string_view /*message*/) {
    return dataThenReady(RecordFormatter::taxRates(model_.taxRates));
}

Device::Replies Device::documents(std::string_view /*message*/) {
    return dataThenReady(RecordFormatter::documents(model_.documents));
}

Device::Replies Device::displaySettings(std::string_view /*message*/) {
    return dataThenReady(RecordFormatter::displaySettings(model_.displaySettings));
}

Device::Replies Device::dataThenReady(std::string data) {
    return {std::move(data), std::string(kReady)};
}

}  // namespace kv5sim
