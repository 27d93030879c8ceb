#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kv5sim::test {

// A command written field by field, so each field's width can be seen: fields({"PREP",
// "01"}) is "PREP01".
inline std::string fields(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) {
        text += part;
    }
    return text;
}

}  // namespace kv5sim::test
