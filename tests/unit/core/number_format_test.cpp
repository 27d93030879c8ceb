/*
 * Compares the strings NumberFormat returns for padding, article codes and money with the text
 * written beside each call, the smallest 64-bit number included.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "number_format.h"

namespace kv5 {
namespace {

TEST(NumberFormatTest, PadNumberAndArticleCodes) {
    // At width 4 a code above 9999 trades its first two digits for a letter counted from A at 10:
    // 12345 has 12 thousands, so it becomes C345. K stands for 20, and 21000 is expected to give
    // 0000.
    const std::pair<std::string, std::string> cases[] = {
        {NumberFormat::PadNumber(1234, 9), "000001234"},
        {NumberFormat::PadNumber(1234567890, 9), "1234567890"},
        {NumberFormat::PadNumber(-5, 3), "-05"},
        {NumberFormat::PadNumber(7, 1), "7"},
        {NumberFormat::PadNumber(INT64_MIN, 1), "-9223372036854775808"},
        {NumberFormat::FormatArticleCode(9999, 4), "9999"},
        {NumberFormat::FormatArticleCode(10000, 4), "A000"},
        {NumberFormat::FormatArticleCode(12345, 4), "C345"},
        {NumberFormat::FormatArticleCode(19999, 4), "J999"},
        {NumberFormat::FormatArticleCode(20688, 4), "K688"},
        {NumberFormat::FormatArticleCode(21000, 4), "0000"},
        {NumberFormat::FormatArticleCode(5, 4), "0005"},
        {NumberFormat::Money(21225), "212.25"},
        {NumberFormat::Money(5), "0.05"},
        {NumberFormat::Money(0), "0.00"},
        {NumberFormat::Money(-50), "-0.50"},
        {NumberFormat::Money(-12345), "-123.45"},
        {NumberFormat::Money(INT64_MIN), "-92233720368547758.08"},
    };
    for (const auto& [got, want] : cases) {
        EXPECT_EQ(got, want);
    }
}

}  // namespace
}  // namespace kv5
