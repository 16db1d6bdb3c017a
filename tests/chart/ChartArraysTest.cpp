/*
 * Checks how the array helpers grow to a requested length, and the sign conventions of the
 * comparison functions. Growing works in place on the caller's array; the integer and double
 * versions go through the same length cases.
 */
#include "chart/ChartArrays.h"
#include "chart/Compare.h"

#include <gtest/gtest.h>

TEST(ChartArrays, GrowsInStepsOf1024AndNeverShrinks)
{
    struct Case { const char* why; size_t before; int count; size_t after; };
    // When the array is too short, the new length is the count rounded up to a multiple of 1024:
    // 10 elements asked to hold 20 become 1024, not 1034.
    const Case cases[] = {
        {"empty to one bar takes one step", 0, 1, 1024},
        {"one past a step takes two", 0, 1025, 2048},
        {"exact step", 0, 1024, 1024},
        {"smaller request leaves a large array", 2048, 10, 2048},
        {"zero or negative count does nothing", 0, 0, 0},
        {"odd length grows to the next step", 10, 20, 1024},
    };
    for (const Case& c : cases) {
        TDoubleArray d(c.before, 7.0);
        GrowDoubleArray(d, c.count);
        EXPECT_EQ(d.size(), c.after) << c.why;
        TIntArray n(c.before, 7);
        GrowIntArray(n, c.count);
        EXPECT_EQ(n.size(), c.after) << c.why;
    }
}

TEST(ChartArrays, GrowthKeepsValuesAndZeroFillsNewOnes)
{
    TDoubleArray d{1.5, 2.5};
    GrowDoubleArray(d, 3);
    ASSERT_EQ(d.size(), 1024u);
    EXPECT_EQ(d[0], 1.5);
    EXPECT_EQ(d[1], 2.5);
    EXPECT_EQ(d[2], 0.0);
    EXPECT_EQ(d[1023], 0.0);
}

TEST(Compare, SignConventions)
{
    EXPECT_EQ(CompareInt(5, 3), 1);
    EXPECT_EQ(CompareInt(3, 5), -1);
    EXPECT_EQ(CompareInt(4, 4), 0);
    // The searched value comes first: the result is the sign of B - A.
    EXPECT_EQ(CompareDouble(5, 3), -1);
    EXPECT_EQ(CompareDouble(3, 5), 1);
    EXPECT_EQ(CompareDouble(2.5, 2.5), 0);
}
