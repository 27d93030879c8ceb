/*
 * Checks that AuthToken::Generate gives distinct tokens of 64 lowercase hex digits, and that
 * AuthToken::Matches accepts only a presented token equal to a non-empty expected one.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "auth_token.h"

namespace kv5 {
namespace {

TEST(AuthTokenTest, TokensAre32RandomBytesInHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        const std::string token = AuthToken::Generate();
        ASSERT_EQ(token.size(), 64u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
        seen.insert(token);
    }
    // A set drops duplicates, so 8 entries after 8 rounds mean that no token came twice.
    EXPECT_EQ(seen.size(), 8u);
}

TEST(AuthTokenTest, OnlyTheWholeTokenMatches) {
    const std::string token = AuthToken::Generate();
    struct Case {
        const char* name;
        std::string expected;
        std::string presented;
        bool matches;
    };
    // The replaced last character has to differ from the real one: an 'a' becomes 'b' and anything
    // else becomes 'a'.
    const Case cases[] = {
        {"itself", token, token, true},
        {"last character changed", token, token.substr(0, 63) + (token[63] == 'a' ? "b" : "a"),
         false},
        {"a prefix", token, token.substr(0, 32), false},
        {"longer", token, token + "0", false},
        {"upper case", "abc", "ABC", false},
        {"nothing presented", token, "", false},
        {"no token set matches nothing, not even nothing", "", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AuthToken::Matches(c.expected, c.presented), c.matches) << c.name;
    }
}

}  // namespace
}  // namespace kv5
