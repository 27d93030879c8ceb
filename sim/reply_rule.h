#pragma once

#include <string>
#include <vector>

namespace kv5sim {

// "When a message starts with prefix, answer with each reply as its own frame." No
// replies means stay silent. All text is UTF-8.
struct ReplyRule {
    std::string prefix;
    std::vector<std::string> replies;
    // Where the rule came from in a reply file, for error messages; 0 otherwise.
    int line = 0;
};

}  // namespace kv5sim
