/*
 * Cuts, pads and measures UTF-8 text by counting the bytes that start a character.
 */
#include "fixed_field.h"

#include <algorithm>

namespace kv5sim {

std::string FixedField::fit(std::string_view text, std::size_t width) {
    std::size_t chars = 0;
    std::size_t end = 0;
    for (; end < text.size(); ++end) {
        if (startsCharacter(text[end])) {
            // Stops at the start of the first character that does not fit, keeping the last one's
            // continuation bytes.
            if (chars == width) {
                break;
            }
            ++chars;
        }
    }
    std::string field(text.substr(0, end));
    // chars cannot exceed width, so the subtraction does not wrap.
    field.append(width - chars, ' ');
    return field;
}

std::size_t FixedField::length(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), startsCharacter));
}

bool FixedField::startsCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0u) != 0x80u;
}

}  // namespace kv5sim
