#include "device.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "wire_format.h"

namespace kv5sim {
namespace {

struct Field {
    std::string_view text;
    std::size_t width;
};

bool startsCodePoint(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0u) != 0x80u;
}

// Fits UTF-8 text into a fixed-width field of the reply, counting characters, not bytes,
// since each becomes one byte on the line.
void appendField(std::string& out, const Field& field) {
    std::size_t chars = 0;
    std::size_t end = 0;
    for (; end < field.text.size(); ++end) {
        if (startsCodePoint(field.text[end])) {
            if (chars == field.width) {
                break;
            }
            ++chars;
        }
    }
    out.append(field.text.substr(0, end));
    out.append(field.width - chars, ' ');
}

std::string formatTime(std::time_t when, const char* format) {
    std::tm parts{};
    localtime_r(&when, &parts);
    char text[16];
    return std::string(text, std::strftime(text, sizeof text, format, &parts));
}

}  // namespace

Device::Device(const DeviceModel& model, Clock clock) : model_(model), clock_(std::move(clock)) {}

std::span<const Device::Builtin> Device::builtins() {
    static constexpr std::array kBuiltins{
        Builtin{"UPAS", &Device::ready},
        Builtin{"CONF", &Device::configuration},
    };
    return kBuiltins;
}

const Device::Builtin* Device::findBuiltin(std::string_view message) {
    const Builtin* best = nullptr;
    for (const Builtin& builtin : builtins()) {
        if (message.starts_with(builtin.prefix) &&
            (best == nullptr || builtin.prefix.size() > best->prefix.size())) {
            best = &builtin;
        }
    }
    return best;
}

std::vector<std::string> Device::answer(std::string_view message) {
    if (silent_) {
        return {};
    }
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

std::vector<std::string> Device::answerProbe() const {
    if (silent_) {
        return {};
    }
    return {std::string(kReady)};
}

void Device::setRule(const ReplyRule& rule) {
    checkSendable(rule.prefix, "prefix");
    for (const std::string& reply : rule.replies) {
        checkSendable(reply, "reply");
    }
    rules_.set(rule);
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

std::vector<std::string> Device::ready(std::string_view /*message*/) const {
    return {std::string(kReady)};
}

// Character positions are what hosts parse, so the layout is kept as a table of widths.
std::vector<std::string> Device::configuration(std::string_view /*message*/) const {
    const std::time_t now = clock_();
    const std::string date = formatTime(now, "%Y%m%d");
    const std::string time = formatTime(now, "%H%M%S");
    const std::string key(1, keyPosition_);
    const std::string decimals(1, model_.decimals);
    const std::array fields{
        Field{"CONF", 4},
        Field{model_.serialNumber, 10},
        Field{model_.fiscalNumber, 10},
        Field{model_.owner, 36},
        Field{date, 8},
        Field{time, 6},
        Field{key, 1},
        Field{"", 35},
        Field{model_.softwareCode, 4},
        Field{model_.softwareDate, 8},
        Field{"", 18},
        Field{model_.currencyDate, 8},
        Field{decimals, 1},
        Field{model_.currency, 3},
        Field{model_.softwareCode, 4},
        Field{model_.softwareDate, 8},
    };
    std::string reply;
    for (const Field& field : fields) {
        appendField(reply, field);
    }
    return {reply, std::string(kReady)};
}

}  // namespace kv5sim
