#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace kv5 {

// Member names, host names and mnemonics compare without regard to the case of their ASCII
// letters, as the automation names of the platform this system comes from did; bytes
// beyond ASCII compare as they are.
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

}  // namespace kv5
