#pragma once

#include <initializer_list>
#include <string_view>

namespace kv5 {

// Replies are recognised by searching their text for a word, not by its prefix.
class ReplyText {
public:
    static bool Contains(std::string_view text, std::string_view word) {
        return text.find(word) != std::string_view::npos;
    }
    static bool ContainsAny(std::string_view text, std::initializer_list<std::string_view> words) {
        for (std::string_view w : words) {
            if (Contains(text, w)) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace kv5
