/*
 * Checks price formatting over decimal and fractional scales, zero-padded numbers, and the
 * rounding of times and integers to periods. Price cases sit in a table whose first column
 * explains a failure; the helpers are independent of one another and are checked directly.
 */
#include "base/VdfUtils.h"

#include "platform/Numeric.h"

#include <gtest/gtest.h>

TEST(VdfUtils, FormatPriceAcrossScales)
{
    // Fractional scales print the whole part, a separator and a padded numerator: 101.5 in 32nds
    // is 0.5 * 32 = 16, so "101^16". A subdivision adds a further digit: 99.515625 is 16.5
    // thirty-seconds, 16 and one half, so "99^161". The numerator is rounded before it is split
    // off: 99.999 gives 32 of 32, which carries to "100^00". The exponent form depends on the
    // scaled value: 3e17 fits 64 bits, but times 32 it is 9.6e18, above the signed limit of about
    // 9.22e18.
    struct Case {
        const char* why;
        TPriceScale scale;
        bool keepZeros;
        double value;
        const char* text;
        // Cases that leave this out use a point; fractional scales show '^' all the same.
        char separator = '.';
    } cases[] = {
        {"as is rounds to the integer", psAsIs, false, 101.6, "102"},
        {"as is of zero", psAsIs, false, 0.2, "0"},
        {"hundreds round to hundreds", ps100, false, 12345.67, "12300"},
        {"hundreds pad small values", ps100, false, 5, "00"},
        {"tens of a negative value", ps10, false, -125, "-120"},
        {"hundredths", ps100th, false, 12.25, "12.25"},
        {"hundredths drop a trailing zero", ps100th, false, 12.5, "12.5"},
        {"hundredths keep it when asked", ps100th, true, 12.5, "12.50"},
        {"a whole price drops the separator", ps100th, false, 12, "12"},
        {"zero drops to one digit", ps100th, false, 0, "0"},
        {"tenths round half to even", ps10th, false, 0.25, "0.2"},
        {"ten-thousandths pad the numerator", ps10000th, true, 1.0005, "1.0005"},
        {"millionths", ps1000000th, false, 0.000123, "0.000123"},
        {"hundred-millionths drop zeros", ps100000000th, false, 2.5, "2.5"},
        {"halves", ps2nd, false, 101.5, "101^1"},
        {"eighths", ps8th, false, 7.375, "7^3"},
        {"thirty-seconds", ps32nd, false, 101.5, "101^16"},
        {"thirty-seconds keep the zero of 10/32", ps32nd, false, 101 + 10 / 32.0, "101^10"},
        {"thirty-seconds pad the numerator", ps32nd, false, 101 + 1 / 32.0, "101^01"},
        {"thirty-seconds of a whole price", ps32nd, false, 100, "100^00"},
        {"thirty-seconds round to the nearest", ps32nd, false, 99.51, "99^16"},
        {"halves of thirty-seconds", ps32ndAnd2nd, false, 99.515625, "99^161"},
        {"quarters of thirty-seconds", ps32ndAnd4th, false, 99 + 16.75 / 32, "99^163"},
        {"tenths of thirty-seconds", ps32ndAnd10th, false, 99 + 3.7 / 32, "99^037"},
        {"tenths of sixty-fourths", ps64thAnd10th, false, 1 + 63.9 / 64, "1^639"},
        {"quarters of tenths count quarters", ps10thAnd4th, false, 5.325, "5.31"},
        {"the numerator carries into the whole part", ps32nd, false, 99.999, "100^00"},
        {"negative keeps its sign first", ps32nd, false, -101.5, "-101^16"},
        {"negative hundredths", ps100th, false, -0.05, "-0.05"},
        {"negative rounding to zero has no sign", ps100th, false, -0.001, "0"},
        {"comma separator", ps100th, true, 3.1, "3,10", ','},
        {"comma separator drops zeros too", ps100th, false, 3.0, "3", ','},
        {"no value", ps100th, false, NaN, ""},
        {"the largest double in exponent form", ps100th, false, 1.7e308, "1.7E+308"},
        {"a negative one beyond 64 bits", ps10000th, true, -2.5e19, "-2.5E+19"},
        {"beyond 64 bits in a whole scale", psAsIs, false, 1e300, "1E+300"},
        {"beyond 64 bits in thirty-seconds", ps32nd, false, 3e17, "3E+17"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatPrice(c.scale, c.keepZeros, c.value, c.separator), c.text) << c.why;
    }
}

TEST(VdfUtils, FormatZeroPadded)
{
    // The fraction is cut off, not rounded: 42.9 gives 42.
    EXPECT_EQ(FormatZeroPadded(4, 42.9), "0042");
    EXPECT_EQ(FormatZeroPadded(0, 0), "0");
    // The width counts digits only, so the sign comes on top of the two.
    EXPECT_EQ(FormatZeroPadded(2, -7.5), "-07");
    const std::string largest = FormatZeroPadded(0, -1.7976931348623157e308);
    EXPECT_EQ(largest.size(), 310u) << "the sign and 309 digits, read from within the text written";
    EXPECT_EQ(largest.substr(0, 17), "-1797693134862315");
}

TEST(VdfUtils, PeriodHelpers)
{
    const TDateTime day = EncodeDate(2026, 3, 2);
    const auto at = [&](int h, int m, int s, int ms = 0) { return day + EncodeTime(h, m, s, ms); };
    // A time already on the boundary stays; one second past it moves a full step on.
    EXPECT_EQ(RoundUpToMinutes(15, at(10, 0, 0)), at(10, 0, 0));
    EXPECT_EQ(RoundUpToMinutes(15, at(10, 0, 1)), at(10, 15, 0));
    // Milliseconds are dropped before rounding, otherwise this would become 10:15.
    EXPECT_EQ(RoundUpToMinutes(15, at(10, 0, 0, 900)), at(10, 0, 0)); // whole seconds
    // The last hour of a day ends at midnight, which belongs to the next date.
    EXPECT_EQ(RoundUpToMinutes(60, at(23, 30, 0)), day + 1);
    // A step of 0 returns the value unchanged instead of dividing by it, as does RoundUpToMultiple
    // below.
    EXPECT_EQ(RoundUpToMinutes(0, at(9, 1, 2)), at(9, 1, 2));
    EXPECT_EQ(RoundUpToMultiple(10, 20), 20);
    EXPECT_EQ(RoundUpToMultiple(10, 21), 30);
    // Up means towards positive infinity, so -21 goes to -20 and not to -30.
    EXPECT_EQ(RoundUpToMultiple(10, -21), -20);
    EXPECT_EQ(RoundUpToMultiple(0, 7), 7);
    EXPECT_EQ(LastSecondOfDay(at(8, 0, 0)), at(23, 59, 59));
    EXPECT_EQ(TruncToSecond(at(8, 1, 2, 999)), at(8, 1, 2));
    EXPECT_EQ(TruncToMinute(at(8, 1, 59, 999)), at(8, 1, 0));
}
