/*
 * Keeps reply rules by prefix and finds the longest one a message starts with by going through
 * them all.
 */
#include "reply_table.h"

namespace kv5sim {

void ReplyTable::set(const ReplyRule& rule) {
    rules_.insert_or_assign(rule.prefix, rule.replies);
}

bool ReplyTable::erase(std::string_view prefix) {
    const auto it = rules_.find(prefix);
    if (it == rules_.end()) {
        return false;
    }
    rules_.erase(it);
    return true;
}

std::optional<ReplyTable::Match> ReplyTable::match(std::string_view message) const {
    std::optional<Match> best;
    for (const auto& [prefix, replies] : rules_) {
        // Two matching prefixes of one length would be the same key, so there are no ties. An
        // empty prefix matches every message but yields to longer ones.
        if (message.starts_with(prefix) && (!best || prefix.size() > best->prefixLength)) {
            // Points into the map, so the match must be used before its rule is replaced or
            // erased.
            best = Match{.prefixLength = prefix.size(), .replies = &replies};
        }
    }
    return best;
}

}  // namespace kv5sim
