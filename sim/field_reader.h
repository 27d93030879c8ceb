#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kv5sim {

// Walks a host's command field by field. Widths count characters, not bytes: the text
// is UTF-8 here, but each character was one byte on the line, and that is what the
// host counted when it laid the fields out.
class FieldReader {
public:
    explicit FieldReader(std::string_view text) : rest_(text) {}

    // The next `width` characters, or nothing (and nothing taken) if fewer are left.
    std::optional<std::string_view> take(std::size_t width);
    std::string_view rest() const { return rest_; }
    bool atEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

}  // namespace kv5sim
