/*
 * Checks that SimLog::hex writes bytes as spaced pairs, and cuts long input short but still gives
 * its full length.
 */
#include "sim_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kv5sim {
namespace {

TEST(SimLogFormat, HexIsBoundedButCountsEveryByte) {
    EXPECT_EQ(SimLog::hex(std::vector<std::uint8_t>{0xFD, 0x0A, 0x00}), "FD 0A 00");
    const std::string long_ = SimLog::hex(std::vector<std::uint8_t>(5000, 0x55));
    // Three characters for each byte shown, with 32 more for the closing count.
    EXPECT_LT(long_.size(), 3 * SimLog::kMaxHexBytes + 32);
    EXPECT_TRUE(long_.ends_with("... (5000 bytes)")) << long_;
}

}  // namespace
}  // namespace kv5sim
