#include "state_codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

#include "decimal_field.h"
#include "field_escape.h"

namespace kv5sim {
namespace {

constexpr std::int64_t kMoneyLimit = std::numeric_limits<std::int64_t>::max() / 2;
constexpr std::int64_t kCounterLimit = std::numeric_limits<std::uint32_t>::max();
constexpr std::array<std::uint8_t, 4> kKeyBits{kKeyRegistration, kKeyXReport, kKeyZReport,
                                               kKeyProgramming};

std::string text(std::int64_t value) {
    return std::to_string(value);
}

}  // namespace

std::span<const StateCodec::Entry> StateCodec::entries() {
    static constexpr std::array kEntries{
        Entry{"model", 1, &readModel},
        Entry{"key", 1, &readKey},
        Entry{"checks", 1, &readChecks},
        Entry{"last_check", 1, &readLastCheck},
        Entry{"last_document", 1, &readLastDocument},
        Entry{"cash", 1, &readCash},
        Entry{"sales", 4, &readSales},
        Entry{"returns", 4, &readReturns},
        Entry{"rate", 5, &readRate},
        Entry{"head", 1, &readHead},
        Entry{"bottom", 1, &readBottom},
        Entry{"bottom_line", 4, &readBottomLine},
        Entry{"alias", 1, &readAlias},
        Entry{"currency", 1, &readCurrency},
        Entry{"command", 1, &readCommand},
    };
    return kEntries;
}

std::string StateCodec::encode(const DeviceState& state, const DeviceModel& model) {
    std::string out(kHeader);
    out += '\n';
    write(out, "model", {std::string(model.name)});
    write(out, "key", {text(state.keyPosition)});
    writeRegisters(out, state.registers);
    writeSettings(out, state.print);
    for (const std::string& command : state.journal) {
        write(out, "command", {command});
    }
    return out;
}

void StateCodec::writeRegisters(std::string& out, const FiscalRegisters& registers) {
    write(out, "checks", {text(registers.checks)});
    write(out, "last_check", {text(registers.lastCheck)});
    write(out, "last_document", {text(registers.lastDocument)});
    write(out, "cash", {text(registers.cash)});
    const CheckTotals& day = registers.day;
    for (const auto& [name, side] : {std::pair{"sales", &day.sale}, {"returns", &day.refund}}) {
        write(out, name,
              {text(side->sum), text(side->onSale), text(side->included), text(side->profit)});
    }
    for (std::size_t i = 0; i < kTaxRates; ++i) {
        write(out, "rate",
              {text(static_cast<std::int64_t>(i + 1)), text(day.sale.bases[i]),
               text(day.sale.taxes[i]), text(day.refund.bases[i]), text(day.refund.taxes[i])});
    }
}

void StateCodec::writeSettings(std::string& out, const PrintSettings& print) {
    write(out, "head", {print.headLine});
    write(out, "bottom", {print.bottomLine});
    for (std::size_t i = 0; i < print.numbered.size(); ++i) {
        const BottomLine& line = print.numbered[i];
        if (!line.text.empty()) {
            write(out, "bottom_line",
                  {text(static_cast<std::int64_t>(i)), line.journal ? "1" : "0", text(line.mode),
                   line.text});
        }
    }
    write(out, "alias", {print.departmentAlias});
    write(out, "currency", {print.currency});
}

void StateCodec::write(std::string& out, std::string_view name,
                       std::initializer_list<std::string> values) {
    out += name;
    for (const std::string& value : values) {
        out += '\t';
        out += FieldEscape::escape(value);
    }
    out += '\n';
}

DeviceState StateCodec::decode(std::string_view text, const DeviceModel& model) {
    Reading reading{.state = DeviceState::fresh(model), .model = model};
    std::size_t number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        try {
            if (++number > 1) {
                readLine(reading, line);
            } else if (line != kHeader) {
                throw std::invalid_argument("not a korvel-sim state file");
            }
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error("line " + std::to_string(number) + ": " + e.what());
        }
    }
    if (number == 0) {
        throw std::runtime_error("the file is empty");
    }
    if (!reading.modelSeen) {
        throw std::runtime_error("it does not say which model it belongs to");
    }
    return std::move(reading.state);
}

void StateCodec::readLine(Reading& reading, std::string_view line) {
    const std::vector<std::string> fields = split(line);
    for (const Entry& entry : entries()) {
        if (fields.front() != entry.name) {
            continue;
        }
        if (fields.size() != entry.values + 1) {
            throw std::invalid_argument(std::string(entry.name) + " takes " +
                                        std::to_string(entry.values) + " values");
        }
        entry.read(reading, Fields(fields).subspan(1));
        return;
    }
    throw std::invalid_argument("unknown entry '" + FieldEscape::escape(fields.front()) + "'");
}

std::vector<std::string> StateCodec::split(std::string_view line) {
    std::vector<std::string> fields;
    for (;;) {
        const auto tab = line.find('\t');
        const auto field = FieldEscape::unescape(line.substr(0, tab));
        if (!field) {
            throw std::invalid_argument("a backslash that starts no escape");
        }
        fields.push_back(*field);
        if (tab == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(tab + 1);
    }
}

std::int64_t StateCodec::number(std::string_view text, std::int64_t low, std::int64_t high) {
    const bool negative = text.starts_with('-');
    const auto magnitude = DecimalField::parse(negative ? text.substr(1) : text);
    const std::int64_t value = negative ? -magnitude.value_or(0) : magnitude.value_or(0);
    if (!magnitude || value < low || value > high) {
        throw std::invalid_argument("'" + FieldEscape::escape(text) + "' is not a number from " +
                                    std::to_string(low) + " to " + std::to_string(high));
    }
    return value;
}

std::uint32_t StateCodec::counter(std::string_view text) {
    return static_cast<std::uint32_t>(number(text, 0, kCounterLimit));
}

void StateCodec::readModel(Reading& reading, Fields values) {
    if (values[0] != reading.model.name) {
        throw std::invalid_argument("written for model " + FieldEscape::escape(values[0]) +
                                    ", not " + std::string(reading.model.name));
    }
    reading.modelSeen = true;
}

void StateCodec::readKey(Reading& reading, Fields values) {
    const auto key = static_cast<std::uint8_t>(number(values[0], 1, kKeyProgramming));
    if (std::find(kKeyBits.begin(), kKeyBits.end(), key) == kKeyBits.end()) {
        throw std::invalid_argument("the key position is 1, 2, 4 or 8");
    }
    reading.state.keyPosition = key;
}

void StateCodec::readChecks(Reading& reading, Fields values) {
    reading.state.registers.checks = counter(values[0]);
}

void StateCodec::readLastCheck(Reading& reading, Fields values) {
    reading.state.registers.lastCheck = counter(values[0]);
}

void StateCodec::readLastDocument(Reading& reading, Fields values) {
    reading.state.registers.lastDocument = counter(values[0]);
}

void StateCodec::readCash(Reading& reading, Fields values) {
    reading.state.registers.cash = number(values[0], -kMoneyLimit, kMoneyLimit);
}

void StateCodec::readSales(Reading& reading, Fields values) {
    readSide(reading.state.registers.day.sale, values);
}

void StateCodec::readReturns(Reading& reading, Fields values) {
    readSide(reading.state.registers.day.refund, values);
}

void StateCodec::readSide(CheckTotals::Side& side, Fields values) {
    side.sum = number(values[0], 0, kMoneyLimit);
    side.onSale = number(values[1], 0, kMoneyLimit);
    side.included = number(values[2], 0, kMoneyLimit);
    side.profit = number(values[3], 0, kMoneyLimit);
}

void StateCodec::readRate(Reading& reading, Fields values) {
    const auto at = static_cast<std::size_t>(number(values[0], 1, kTaxRates) - 1);
    CheckTotals& day = reading.state.registers.day;
    day.sale.bases[at] = number(values[1], 0, kMoneyLimit);
    day.sale.taxes[at] = number(values[2], 0, kMoneyLimit);
    day.refund.bases[at] = number(values[3], 0, kMoneyLimit);
    day.refund.taxes[at] = number(values[4], 0, kMoneyLimit);
}

void StateCodec::readHead(Reading& reading, Fields values) {
    reading.state.print.headLine = values[0];
}

void StateCodec::readBottom(Reading& reading, Fields values) {
    reading.state.print.bottomLine = values[0];
}

void StateCodec::readBottomLine(Reading& reading, Fields values) {
    const auto at =
        static_cast<std::size_t>(number(values[0], 0, PrintSettings::kNumberedLines - 1));
    reading.state.print.numbered[at] = {.journal = number(values[1], 0, 1) == 1,
                                        .mode = static_cast<int>(number(values[2], 0, 3)),
                                        .text = values[3]};
}

void StateCodec::readAlias(Reading& reading, Fields values) {
    reading.state.print.departmentAlias = values[0];
}

void StateCodec::readCurrency(Reading& reading, Fields values) {
    reading.state.print.currency = values[0];
}

void StateCodec::readCommand(Reading& reading, Fields values) {
    reading.state.journal.push_back(values[0]);
}

}  // namespace kv5sim
