/*
 * Checks that a device reply is mapped to the right message number, that no row of the table hides
 * a later one, and that each row's message has text.
 */
#include <gtest/gtest.h>

#include <string>

#include "device_error_table.h"
#include "string_table.h"

namespace kv5 {
namespace {

TEST(DeviceErrorTableTest, EveryRowIsReachableAndTheFirstMatchWins) {
    for (const DeviceErrorTable::Row& row : DeviceErrorTable::Rows()) {
        // Find must return this very row: an earlier text contained in a later one would match
        // first, and comparing addresses shows it.
        EXPECT_EQ(DeviceErrorTable::Find(row.text), &row) << row.text << " is shadowed";
        EXPECT_FALSE(StringTable::Text(row.message).empty()) << row.message;
    }
    struct Case {
        std::string reply;
        unsigned message;
    };
    const Case cases[] = {
        {"SOFTSLZREP", 2014},          {"SOFTZREPOR", 2005},  {"SOFTNREP", 2001},
        {"SOFTSLNREP", 2015},          {"SOFTBADDISC", 2036}, {"xxHARDPAPER17", 2020},
        {"SOFTPAPER", 2044},           {"SHUTDOWN", 2040},    {"SOFTDISCPOS", 2037},
        {"SOFTCOMMAN and more", 2003},
    };
    for (const Case& c : cases) {
        const DeviceErrorTable::Row* row = DeviceErrorTable::Find(c.reply);
        ASSERT_NE(row, nullptr) << c.reply;
        EXPECT_EQ(row->message, c.message) << c.reply;
    }
    EXPECT_EQ(DeviceErrorTable::Find("SOFTXYZ"), nullptr);
    // HARD counts even in the middle of a reply.
    EXPECT_TRUE(DeviceErrorTable::IsErrorReply("GETD12HARD34"));
    EXPECT_FALSE(DeviceErrorTable::IsErrorReply("READY"));
}

}  // namespace
}  // namespace kv5
