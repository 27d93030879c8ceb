#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace kv5sim::test {

// A table case's input as a short label that ctest can show in the test's name: letters,
// digits and a few marks are kept, anything else becomes '_'.
inline std::string caseLabel(std::string_view text) {
    constexpr std::size_t kMaxLabel = 40;
    constexpr std::string_view kKept = "=|-.'";
    std::string label;
    for (const char c : text.substr(0, kMaxLabel)) {
        const bool kept = std::isalnum(static_cast<unsigned char>(c)) != 0 ||
                          kKept.find(c) != std::string_view::npos;
        label += kept ? c : '_';
    }
    return label.empty() ? "empty" : label;
}

}  // namespace kv5sim::test
