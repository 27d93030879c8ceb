/*
 * Copies text one UTF-8 sequence at a time and writes each control character or byte that starts
 * no valid sequence as an escape.
 */
#include "text_escape.h"

#include <array>
#include <cstdio>

namespace kv5sim {
namespace {

struct Lead {
    unsigned char mask;
    unsigned char value;
    std::size_t length;
};

// A lead byte matches the row whose value is left under its mask: 0xD0 & 0xE0 is 0xC0, so two
// bytes. A continuation byte such as 0x90 matches no row.
constexpr std::array kLeads{
    Lead{0x80, 0x00, 1},
    Lead{0xE0, 0xC0, 2},
    Lead{0xF0, 0xE0, 3},
    Lead{0xF8, 0xF0, 4},
};

bool isControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace

std::string TextEscape::printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.front());
        const std::size_t length = sequenceLength(text);
        if (length == 0 || isControl(byte)) {
            // Four characters and the terminating zero: a line feed becomes \x0A.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
            // Only the bad byte goes, so a good character right after a broken sequence is still
            // kept.
            text.remove_prefix(1);
            continue;
        }
        out += text.substr(0, length);
        text.remove_prefix(length);
    }
    return out;
}

// The length of the UTF-8 sequence text starts with, or 0 if it does not start with one.
std::size_t TextEscape::sequenceLength(std::string_view text) {
    // Needs a non-empty text, which the loop in printable ensures.
    const auto byte = static_cast<unsigned char>(text.front());
    for (const Lead& lead : kLeads) {
        if ((byte & lead.mask) != lead.value) {
            continue;
        }
        if (text.size() < lead.length) {
            return 0;
        }
        for (std::size_t i = 1; i < lead.length; ++i) {
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                return 0;
            }
        }
        return lead.length;
    }
    return 0;
}

}  // namespace kv5sim
