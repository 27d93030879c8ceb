#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv5sim {

// The four characters an article number travels in: up to 9999 its digits; from 10000
// to 20999 a letter A to K for the thousands from 10 on, then the last three digits.
class ArticleCode {
public:
    static constexpr std::size_t kWidth = 4;
    static constexpr std::int64_t kHighest = 20999;

    // Nothing for a field that is no code.
    static std::optional<std::int64_t> parse(std::string_view field);
    // Nothing for a number the four characters cannot carry.
    static std::optional<std::string> format(std::int64_t article);

private:
    static constexpr std::string_view kThousands = "ABCDEFGHIJK";
    static constexpr std::int64_t kFirstLetteredThousand = 10;
};

}  // namespace kv5sim
