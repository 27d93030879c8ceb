/*
 * Turns text into a form free of control characters and back. Both directions search the same
 * table of named escapes before turning to the hex form, so a pair added there works both ways.
 * unescape gives nothing at the first malformed escape and drops what it had decoded.
 */
#include "field_escape.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kv5sim {
namespace {

struct Named {
    char raw;
    char name;
};

// The backslash has to be listed, or a literal one would read back as the start of an escape. A
// name of 'x' would hide \xNN from unescape.
constexpr std::array kNamed{
    Named{'\\', '\\'},
    Named{'\t', 't'},
    Named{'\n', 'n'},
    Named{'\r', 'r'},
};

constexpr std::size_t kHexDigits = 2;

bool isControl(char c) {
    // Where char is signed, UTF-8 bytes from 0x80 up would otherwise compare as below 0x20 and be
    // escaped.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace

std::string FieldEscape::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto named =
            std::find_if(kNamed.begin(), kNamed.end(), [c](const Named& n) { return n.raw == c; });
        if (named != kNamed.end()) {
            out += '\\';
            out += named->name;
        } else if (isControl(c)) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> FieldEscape::unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) {
            return std::nullopt;
        }
        const auto named = std::find_if(kNamed.begin(), kNamed.end(),
                                        [&](const Named& n) { return n.name == text[i]; });
        if (named != kNamed.end()) {
            out += named->raw;
            continue;
        }
        // With nothing after the x, i + 1 equals the size, which substr allows; hexByte then
        // refuses the short piece.
        const auto byte = text[i] == 'x' ? hexByte(text.substr(i + 1, kHexDigits)) : std::nullopt;
        if (!byte) {
            return std::nullopt;
        }
        out += *byte;
        // i stands on the x; this puts it on the last digit and the loop steps past it.
        i += kHexDigits;
    }
    return out;
}

std::optional<char> FieldEscape::hexByte(std::string_view digits) {
    unsigned value = 0;
    if (digits.size() != kHexDigits) {
        return std::nullopt;
    }
    for (const char c : digits) {
        // Uppercase only, as escape writes them: "1B" gives 1, then 1 × 16 + 11 = 27.
        const auto at = std::string_view("0123456789ABCDEF").find(c);
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<unsigned>(at);
    }
    return static_cast<char>(value);
}

}  // namespace kv5sim
