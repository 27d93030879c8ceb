/*
 * Each lookup is a linear scan of one constant table that pairs termios speed codes with baud
 * numbers, so a new row reaches the decoding of codes, the parsing of text and the list in the
 * error message together.
 */
#include "baud_rate.h"

#include <array>
#include <charconv>
#include <stdexcept>

namespace kv5sim {

std::span<const BaudRate::Entry> BaudRate::table() {
    // Static storage keeps the returned span valid after the call.
    static constexpr std::array kRates{
        Entry{B1200, 1200},   Entry{B2400, 2400},     Entry{B4800, 4800},
        Entry{B9600, 9600},   Entry{B19200, 19200},   Entry{B38400, 38400},
        Entry{B57600, 57600}, Entry{B115200, 115200}, Entry{B230400, 230400},
    };
    return kRates;
}

std::optional<unsigned> BaudRate::fromCode(speed_t code) {
    for (const Entry& entry : table()) {
        if (entry.code == code) {
            return entry.baud;
        }
    }
    return std::nullopt;
}

unsigned BaudRate::parse(std::string_view text) {
    unsigned baud = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), baud);
    // The digits must fill the whole text: "9600x" stops before the x and an empty text gives an
    // error, so both end in the throw.
    if (error == std::errc{} && end == text.data() + text.size()) {
        for (const Entry& entry : table()) {
            if (entry.baud == baud) {
                return baud;
            }
        }
    }
    throw std::invalid_argument("'" + std::string(text) + "' is not a line speed (one of " +
                                known() + ")");
}

std::string BaudRate::known() {
    std::string text;
    for (const Entry& entry : table()) {
        text += text.empty() ? "" : ", ";
        text += std::to_string(entry.baud);
    }
    return text;
}

}  // namespace kv5sim
