/*
 * Cuts UTF-8 text into fields of whole characters, moving the start of what remains only once a
 * field is complete.
 */
#include "field_reader.h"

namespace kv5sim {
namespace {

bool continuesCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

}  // namespace

std::optional<std::string_view> FieldReader::take(std::size_t width) {
    std::size_t end = 0;
    for (std::size_t chars = 0; chars < width; ++chars) {
        if (end == rest_.size()) {
            return std::nullopt;
        }
        ++end;
        // Keeps a multi-byte character whole, so a two-byte Cyrillic letter counts once.
        while (end < rest_.size() && continuesCharacter(rest_[end])) {
            ++end;
        }
    }
    const std::string_view field = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return field;
}

}  // namespace kv5sim
