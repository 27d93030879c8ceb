/*
 * Checks that a reply table answers a message with the rule whose prefix is the longest match, and
 * that setting and erasing rules go by the exact prefix.
 */
#include "reply_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv5sim {
namespace {

class SimReplyTable : public ::testing::Test {
protected:
    SimReplyTable() {
        // Entered out of length order, so neither the first nor the last match in order of entry
        // would do for PPMD1.
        table.set({.prefix = "P", .replies = {"short"}});
        table.set({.prefix = "PPMD1", .replies = {"longest"}});
        table.set({.prefix = "PPMD", .replies = {"middle"}});
        table.set({.prefix = "Q", .replies = {}});
    }

    std::vector<std::string> repliesTo(const std::string& message) const {
        const auto match = table.match(message);
        // The marker text tells no rule at all from a rule with no replies, such as Q.
        return match ? *match->replies : std::vector<std::string>{"<no rule>"};
    }

    ReplyTable table;
};

TEST_F(SimReplyTable, LongestMatchingPrefixWins) {
    EXPECT_EQ(repliesTo("PPMD1 extra"), std::vector<std::string>{"longest"});
    EXPECT_EQ(repliesTo("PPMD2"), std::vector<std::string>{"middle"});
    EXPECT_EQ(repliesTo("PPM"), std::vector<std::string>{"short"});
    EXPECT_EQ(repliesTo("Q1"), std::vector<std::string>{});
    EXPECT_EQ(repliesTo("CONF"), std::vector<std::string>{"<no rule>"});
    EXPECT_EQ(repliesTo(""), std::vector<std::string>{"<no rule>"});
    EXPECT_EQ(table.match("PPMD1")->prefixLength, 5u);
}

TEST_F(SimReplyTable, SetReplacesAndEraseRemovesOnlyTheExactPrefix) {
    table.set({.prefix = "PPMD", .replies = {"new"}});
    EXPECT_EQ(repliesTo("PPMD2"), std::vector<std::string>{"new"});
    EXPECT_FALSE(table.erase("PPM"));
    EXPECT_TRUE(table.erase("PPMD"));
    EXPECT_FALSE(table.erase("PPMD"));
    // With PPMD gone the message falls back to the shorter P.
    EXPECT_EQ(repliesTo("PPMD2"), std::vector<std::string>{"short"});
    EXPECT_EQ(repliesTo("PPMD1"), std::vector<std::string>{"longest"});
}

}  // namespace
}  // namespace kv5sim
