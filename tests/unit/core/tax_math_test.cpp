/*
 * Pins the rounding of three tax calculations on integers, with rates in hundredths of a percent:
 * IncludedTax rounds up, AddedTax down and RoundedTax to the nearest.
 */
#include <gtest/gtest.h>

#include "tax_math.h"

namespace kv5 {
namespace {

TEST(TaxMathTest, ExactWhereFloatingPointMissesByAKopeck) {
    EXPECT_EQ(TaxMath::IncludedTax(11, 1000), 1);  // floating point: ceil(1.0000000000000004) = 2
    EXPECT_EQ(TaxMath::IncludedTax(1200, 2000), 200);
    EXPECT_EQ(TaxMath::IncludedTax(1201, 2000), 201);
    // -1201 * 2000 / 12000 is about -200.17, and up means towards zero here.
    EXPECT_EQ(TaxMath::IncludedTax(-1201, 2000), -200);
    EXPECT_EQ(TaxMath::AddedTax(3150, 2000), 630);
    EXPECT_EQ(TaxMath::AddedTax(3149, 2000), 629);
    // -629.8 goes down to -630, away from zero.
    EXPECT_EQ(TaxMath::AddedTax(-3149, 2000), -630);
    EXPECT_EQ(TaxMath::RoundedTax(3149, 2000), 630);  // 629.8 rounds up
    EXPECT_EQ(TaxMath::RoundedTax(3147, 2000), 629);  // 629.4 rounds down
}

}  // namespace
}  // namespace kv5
