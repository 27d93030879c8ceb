#pragma once

#include <string_view>
#include <vector>

#include "reply_rule.h"

namespace kv5sim {

// Reads reply rules written as
//
//   PREFIX = REPLY1 | REPLY2 ...
//
// Blanks around the prefix and each reply are dropped. A reply wholly in double quotes
// is taken as it is, so it may keep blanks at its ends or be empty; '|' between quotes
// does not split, so a name like ТОВ "А|Б" stays whole. Nothing after '=' means stay
// silent.
class RuleParser {
public:
    // Throws std::invalid_argument saying what is wrong with the line.
    static ReplyRule parseRule(std::string_view line);

    // One rule a line; lines starting with '#' (after blanks) and blank lines are skipped.
    // Throws ReplyFileError with the line number of the first bad line.
    static std::vector<ReplyRule> parseFile(std::string_view text);

    // The part after '=' alone: "R1 | R2 ...", or blanks for no reply at all.
    static std::vector<std::string> parseReplies(std::string_view text);

private:
    static std::string parseReply(std::string_view item);
};

}  // namespace kv5sim
