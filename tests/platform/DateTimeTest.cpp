/*
 * Checks date, time and rounding helpers against fixed values. A date is a double whose whole part
 * counts days from 30 December 1899 and whose fraction is the time of day. The tests share no
 * state, so their order doesn't matter.
 */
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numeric.h"

#include <QDateTime>
#include <gtest/gtest.h>

TEST(DateTime, EncodeDecodeKnownDays)
{
    struct Case {
        int y, m, d;
        double serial;
    } cases[] = {
        {1899, 12, 30, 0},     {1899, 12, 31, 1},       {1900, 3, 1, 61},   {2000, 2, 29, 36585},
        {1600, 1, 1, -109571}, {9999, 12, 31, 2958465}, {1, 1, 1, -693593},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(c.serial, y, m, d);
        // Packing the parts as yyyymmdd lets one comparison cover all three: 2000-02-29 becomes
        // 20000229.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    }
}

TEST(DateTime, InvalidDatesRaise)
{
    EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2000, 13, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(DateTime, TimeRoundsToMillisecondAcrossMidnight)
{
    int h, mi, s, ms, y, mo, d;
    // The fraction is about 0.0009 ms short of midnight, so rounding to milliseconds must carry
    // into the next day.
    DecodeDateTime(EncodeDate(2020, 1, 1) + 0.99999999999, y, mo, d, h, mi, s, ms);
    EXPECT_EQ(y * 10000 + mo * 100 + d, 20200102);
    EXPECT_EQ(h + mi + s + ms, 0);
    // Negative values keep the time as the absolute fraction.
    DecodeTime(-1.25, h, mi, s, ms);
    EXPECT_EQ(h, 6);
}

TEST(DateTime, DayOfWeekAndConversions)
{
    EXPECT_EQ(DayOfWeek(0), 7);                        // Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 14)), 2); // Monday
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(1700000000)), 1700000000);
    const TDateTime t = EncodeDateTime(2024, 7, 4, 13, 14, 15, 16);
    // The tolerance of 1e-9 day is about 0.09 ms, so losing the 16 ms would fail.
    EXPECT_NEAR(QDateTimeToDateTime(DateTimeToQDateTime(t)), t, 1e-9);
    EXPECT_NEAR(TimePointToDateTime(DateTimeToTimePoint(t)), t, 1e-9);
}

TEST(Numeric, RoundHalfToEvenAndTrunc)
{
    struct Case {
        double x;
        int64_t round, trunc;
    } cases[] = {
        {0.5, 0, 0}, {1.5, 2, 1}, {2.5, 2, 2}, {-0.5, 0, 0}, {-1.5, -2, -1}, {-2.6, -3, -2}, {2.4999, 2, 2},
    };
    // Ties go to the even neighbour, so 1.5 and 2.5 both round to 2.
    for (const auto& c : cases) {
        EXPECT_EQ(Round(c.x), c.round) << c.x;
        EXPECT_EQ(Trunc(c.x), c.trunc) << c.x;
    }
    // NaN compares unequal even to itself, so EXPECT_EQ can't be used.
    EXPECT_TRUE(IsNan(NaN));
}
