#pragma once

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "member_docs.h"

namespace kv5 {

// The documentation text every generated client carries (C++ comments, Python doc strings,
// JSDoc), laid out the same way: paragraphs wrapped at a width, values listed alike.
class DocWrap {
public:
    // `text` word by word after `head`, a new line beginning with `pad` whenever the next
    // word would pass `width`; a word longer than a line stands alone. Nothing for no text.
    static void Paragraph(std::ostream& out, std::string_view text, const std::string& head,
                          const std::string& pad, std::size_t width);
    // "0 discount; 1 markup": each value with its meaning.
    static std::string Values(std::span<const ValueMeaning> values);
};

}  // namespace kv5
