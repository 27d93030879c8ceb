/*
 * Turns the text of a reply file into rules and stops at the first bad line by throwing. The file
 * parser cuts the text into lines and hands each rule line on to be split at '='; the right side
 * is then cut into items, and each item is checked and unquoted. The inner steps throw
 * std::invalid_argument without knowing where they are, and parseFile adds the line number.
 */
#include "rule_parser.h"

#include <map>
#include <stdexcept>
#include <string>

#include "reply_file_error.h"

namespace kv5sim {
namespace {

// The '\r' is here for files with CRLF line ends: parseFile cuts at '\n' and leaves the '\r' on
// the line.
constexpr std::string_view kBlanks = " \t\r";

// The result is a view into text and must not outlive it. For "  ab " first is 2 and the last
// non-blank is 3, which gives a length of 2.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool skipped(std::string_view line) {
    const std::string_view text = trim(line);
    return text.empty() || text.front() == '#';
}

// Splits at '|' outside double quotes.
std::vector<std::string_view> splitItems(std::string_view text) {
    std::vector<std::string_view> items;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            quoted = !quoted;
        } else if (text[i] == '|' && !quoted) {
            items.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (quoted) {
        throw std::invalid_argument("unterminated quote");
    }
    // The piece after the last '|' is kept even when empty, so "A |" gives two items and
    // parseReply refuses the second.
    items.push_back(text.substr(start));
    return items;
}

}  // namespace

ReplyRule RuleParser::parseRule(std::string_view line) {
    // The first '=' divides, so a reply may contain '=' but a prefix cannot: "A = B=C" gives the
    // prefix A and the reply B=C.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
        throw std::invalid_argument("expected 'PREFIX = REPLY | ...', found no '='");
    }
    const std::string_view prefix = trim(line.substr(0, equals));
    if (prefix.empty()) {
        throw std::invalid_argument("no prefix before '='");
    }
    return ReplyRule{.prefix = std::string(prefix),
                     .replies = parseReplies(line.substr(equals + 1))};
}

std::vector<ReplyRule> RuleParser::parseFile(std::string_view text) {
    std::vector<ReplyRule> rules;
    std::map<std::string, int, std::less<>> seen;
    int number = 0;
    // With no '\n' left, end becomes text.size() and start moves one past it, which ends the loop.
    // Text that ends in '\n' gives one last empty line, which is skipped.
    for (std::size_t start = 0; start <= text.size();) {
        const auto end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (skipped(line)) {
            continue;
        }
        try {
            rules.push_back(parseRule(line));
        } catch (const std::invalid_argument& e) {
            throw ReplyFileError(number, e.what());
        }
        // parseRule does not know the line; Simulator::loadReplies needs it when the device
        // refuses a rule.
        rules.back().line = number;
        const auto [it, fresh] = seen.emplace(rules.back().prefix, number);
        if (!fresh) {
            throw ReplyFileError(number, "second rule for '" + it->first + "' (first on line " +
                                             std::to_string(it->second) + ")");
        }
    }
    return rules;
}

std::vector<std::string> RuleParser::parseReplies(std::string_view text) {
    // Without this test splitItems would return one blank item, and parseReply would throw instead
    // of giving silence.
    if (trim(text).empty()) {
        return {};
    }
    std::vector<std::string> replies;
    for (const std::string_view item : splitItems(text)) {
        replies.push_back(parseReply(item));
    }
    return replies;
}

std::string RuleParser::parseReply(std::string_view item) {
    const std::string_view text = trim(item);
    if (text.empty()) {
        throw std::invalid_argument("empty reply between '|' (write \"\" for an empty message)");
    }
    if (text.front() != '"') {
        return std::string(text);
    }
    // The first and last characters must be two different quotes with none between them, so "a"
    // "b" is refused although it starts and ends with one.
    if (text.size() < 2 || text.back() != '"' ||
        text.substr(1, text.size() - 2).find('"') != std::string_view::npos) {
        throw std::invalid_argument("text after a quoted reply");
    }
    return std::string(text.substr(1, text.size() - 2));
}

}  // namespace kv5sim
