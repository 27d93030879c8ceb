#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kv5sim {

// An article as the register learned it from the first fiscal line that used its number,
// and what has been sold of it since the day's Z report.
struct ArticleRecord {
    std::string name{};
    bool divisible = false;
    std::vector<int> rates{};   // tax rates 1-8 charged
    std::int64_t quantity = 0;  // pieces, or thousandths for divisible goods; returns count back
    std::int64_t sum = 0;

    bool operator==(const ArticleRecord&) const = default;
};

// By article number.
using ArticleTable = std::map<std::int64_t, ArticleRecord>;

}  // namespace kv5sim
