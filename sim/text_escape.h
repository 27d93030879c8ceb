#pragma once

#include <string>
#include <string_view>

namespace kv5sim {

// Makes text from anywhere, a host or a control client, safe to put on one line of the
// log or of a control answer.
class TextEscape {
public:
    // Control characters and bytes that are not UTF-8 become \xNN; the rest is kept.
    static std::string printable(std::string_view text);

private:
    static std::size_t sequenceLength(std::string_view text);
};

}  // namespace kv5sim
