#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reply_rule.h"

namespace kv5sim {

// Rules by prefix. A message is answered by the rule with the longest prefix it starts
// with, so "PPMD1 = ..." can refine a general "PPMD = ...".
class ReplyTable {
public:
    struct Match {
        std::size_t prefixLength = 0;
        const std::vector<std::string>* replies = nullptr;
    };

    // Adds the rule, replacing one with the same prefix.
    void set(const ReplyRule& rule);
    // False if no rule has that prefix.
    bool erase(std::string_view prefix);
    std::optional<Match> match(std::string_view message) const;
    std::size_t size() const { return rules_.size(); }

private:
    std::map<std::string, std::vector<std::string>, std::less<>> rules_;
};

}  // namespace kv5sim
