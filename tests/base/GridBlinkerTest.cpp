/*
 * Feeds values into cells addressed by two numbers and checks the direction reported against the
 * cell's previous value, and that cells stay separate as the store grows.
 */
#include "base/GridBlinker.h"

#include <gtest/gtest.h>

TEST(GridBlinker, DirectionOfEachChangePerCell)
{
    TGridBlinker blinker;
    EXPECT_EQ(blinker.GetInfo(7, 1), nullptr);
    const uint64_t before = GridTickCount();
    EXPECT_EQ(blinker.Update(7, 1, 10).Direction, gbUp); // a new cell compares with 0
    EXPECT_EQ(blinker.Update(7, 1, 11).Direction, gbUp);
    EXPECT_EQ(blinker.Update(7, 1, 11).Direction, gbUnchanged);
    EXPECT_EQ(blinker.Update(7, 1, 9).Direction, gbDown);
    // The first value is negative, and against the assumed 0 it counts as a fall.
    EXPECT_EQ(blinker.Update(7, 2, -1).Direction, gbDown);
    // "71+2" and "7+12" are different cells.
    EXPECT_EQ(blinker.Update(71, 2, 5).Value, 5);
    EXPECT_EQ(blinker.Update(7, 12, 6).Value, 6);
    const TGridInfo* info = blinker.GetInfo(7, 1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Value, 9);
    EXPECT_GE(info->TickCount, before);
    EXPECT_EQ(blinker.GetInfo(-7, 1), nullptr);
    for (int row = 0; row < 5000; ++row) // growth keeps every cell
        blinker.Update(row, 3, row);
    // Row 7 of column 3 was written too, so the 9 still found at (7, 1) shows the columns kept
    // apart.
    EXPECT_EQ(blinker.GetInfo(4999, 3)->Value, 4999);
    EXPECT_EQ(blinker.GetInfo(7, 1)->Value, 9);
}
