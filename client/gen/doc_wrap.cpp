/*
 * Fills lines greedily: words gather in one pending line, which is written out once the next word
 * no longer fits.
 */
#include "doc_wrap.h"

namespace kv5 {

void DocWrap::Paragraph(std::ostream& out, std::string_view text, const std::string& head,
                        const std::string& pad, std::size_t width) {
    if (text.empty()) {
        return;
    }
    std::string line = head;
    bool fresh = true;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t space = text.find(' ', start);
        const std::size_t end = space == std::string_view::npos ? text.size() : space;
        const std::string_view word = text.substr(start, end - start);
        // The 1 is the joining space: at width 10, a line of 6 takes a 3-character word (6 + 1 + 3
        // = 10) but not one of 4. The first word stays beside the head, whatever its length.
        if (!fresh && line.size() + 1 + word.size() > width) {
            out << line << "\n";
            line = pad;
        } else if (!fresh) {
            line += ' ';
        }
        line += word;
        fresh = false;
        start = end + 1;
    }
    out << line << "\n";
}

std::string DocWrap::Values(std::span<const ValueMeaning> values) {
    std::string text;
    for (const ValueMeaning& v : values) {
        text += (text.empty() ? "" : "; ") + std::to_string(v.value) + " " + std::string(v.meaning);
    }
    return text;
}

}  // namespace kv5
