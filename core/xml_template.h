#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kv5 {

// Fills the XML document templates of the string table. Values come from the device and
// from client programs, so they never act as a format: each placeholder (%s, %d, %ld or %c)
// is replaced by the next value, and nothing else in the template is interpreted. A
// placeholder left without a value becomes empty; values beyond the placeholders are
// dropped. Texts are Windows-1251, whose bytes above 127 never stand for a markup
// character, so the work is byte by byte.
class XmlTemplate {
public:
    // &, <, > and " as entities: the value can neither end its attribute nor open markup.
    // Tab, line feed and carriage return as character references (&#9; &#10; &#13;), so
    // that they reach the client as data; every other control character below 0x20 is
    // dropped, since XML 1.0 allows it nowhere and a device's stray byte must not make
    // the whole document unreadable.
    static std::string Escape(std::string_view value);
    // Each value escaped as an attribute value.
    static std::string FillAttributes(std::string_view form, std::span<const std::string> values);
    // Each value inserted as it is: for elements already built by FillAttributes.
    static std::string FillMarkup(std::string_view form, std::span<const std::string> markup);
};

}  // namespace kv5
