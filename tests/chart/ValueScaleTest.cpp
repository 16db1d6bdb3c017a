// The value scale on its own: no application, no chart, no pane.
#include "chart/ValueScale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Keeps the values of the major ticks, in the order Ticks gives them, and drops the minor ones.
// The scale must have been fitted to the same Rect before, as the ticks come from that fit.
std::vector<double> MajorValues(const TValueScale& Scale, const QRect& Rect)
{
    std::vector<double> values;
    for (const TScaleTick& t : Scale.Ticks(Rect))
        if (t.Major)
            values.push_back(t.Value);
    return values;
}

} // namespace

// The top row is 13 for the text plus 10, so 23, and the bottom row 300 - 10 = 290. The 267 rows
// between them hold 3 units, which gives 89 pixels a unit, and 100 lies 1.5 * 89 = 133.5 rows
// above the bottom.
TEST(ValueScale, WorkedExample)
{
    TValueScale scale;
    const QRect rect(0, 0, 60, 300);
    EXPECT_TRUE(scale.Fit(rect, 13, 98.5, 101.5, 0, false));
    EXPECT_EQ(scale.Bottom() - scale.Top(), 267) << "300 less the margins";
    EXPECT_DOUBLE_EQ(scale.PixelsPerUnit(), 89);
    EXPECT_DOUBLE_EQ(scale.MajorStep(), 0.5) << "1 (89 pixels) halved to 0.5, near the target 39";
    EXPECT_EQ(MajorValues(scale, rect), (std::vector<double>{99, 99.5, 100, 100.5, 101, 101.5}));
    // A tick's row is a whole number, so reading it back may miss the value by up to one pixel's
    // worth, 1/89.
    for (const TScaleTick& t : scale.Ticks(rect))
        EXPECT_NEAR(scale.YToValue(t.Row), t.Value, 1 / 89.0) << "the tick rows are the mapping's rows";
    EXPECT_EQ(scale.ValueToY(100), scale.Bottom() - 134) << "133.5 rounds to even";
    EXPECT_EQ(scale.ValueToY(101.5), scale.Top()) << "the maximum at the top";
    EXPECT_EQ(scale.ValueToY(98.5), scale.Bottom()) << "the minimum at the bottom";
    // Below the minimum the rows round half to even as well.
    EXPECT_EQ(scale.ValueToY(98), scale.Bottom() + 44) << "-44.5 rounds to even";
    // Together with the row for 98 this pins the rounding: -44.5 going to -44 rules out rounding
    // halves away from zero, and -133.5 going to -134 rules out rounding them upwards.
    EXPECT_EQ(scale.ValueToY(97), scale.Bottom() + 134) << "-133.5 rounds to even";
    EXPECT_EQ(scale.ValueToY(97.5), scale.Bottom() + 89);
    EXPECT_EQ(scale.ValueToY(98.5 - 0.6 / 89), scale.Bottom() + 1);
    // Fit tells whether the scale changed. The same arguments again give false; a zone one pixel
    // lower gives true although the range is the same, because every value now has another row.
    EXPECT_FALSE(scale.Fit(rect, 13, 98.5, 101.5, 0, false)) << "nothing changed";
    EXPECT_TRUE(scale.Fit(rect.translated(0, 1), 13, 98.5, 101.5, 0, false)) << "the rows moved";
}

// The extra space counts at both ends: in the second case the top is 50 + 10 + 10 + 5 = 75 and the
// bottom 50 + 300 - 10 - 5 = 335. A low above the high stands for no values and becomes 0 .. 0.
TEST(ValueScale, MarginsAndFits)
{
    struct Case {
        const char* why;
        QRect rect;
        int textHeight, extra;
        double low, high;
        int top, bottom;
        double min, max;
    };
    const Case cases[] = {
        {"text height and 10 pixels above, 10 below", {0, 0, 60, 300}, 13, 0, 1, 2, 23, 290, 1, 2},
        {"the extra space of the users at both ends", {0, 50, 60, 300}, 10, 5, 1, 2, 75, 335, 1, 2},
        {"no values: 0 .. 0", {0, 0, 60, 300}, 13, 0, 1, -1, 23, 290, 0, 0},
        {"a negative range", {0, 0, 60, 200}, 13, 0, -30, -10, 23, 190, -30, -10},
    };
    for (const Case& c : cases) {
        TValueScale scale;
        scale.Fit(c.rect, c.textHeight, c.low, c.high, c.extra, false);
        EXPECT_EQ(scale.Top(), c.top) << c.why;
        EXPECT_EQ(scale.Bottom(), c.bottom) << c.why;
        EXPECT_EQ(scale.Min(), c.min) << c.why;
        EXPECT_EQ(scale.Max(), c.max) << c.why;
        // A range of 0 .. 0 has no height to spread over the rows, so only its margins and limits
        // are checked.
        if (c.max > c.min) {
            EXPECT_EQ(scale.ValueToY(c.max), c.top) << c.why;
            EXPECT_EQ(scale.ValueToY(c.min), c.bottom) << c.why;
            EXPECT_NEAR(scale.YToValue(scale.ValueToY((c.min + c.max) / 2)), (c.min + c.max) / 2,
                        (c.max - c.min) / (c.bottom - c.top))
                << c.why;
        }
    }
}

TEST(ValueScale, TicksStandWhereTheMappingDrawsTheirValuesWhateverTheExtraSpace)
{
    struct Case {
        const char* why;
        int extra;
        bool semiLog;
    };
    const Case cases[] = {
        {"no extra space", 0, false},
        {"a strategy's margin", 27, false},
        {"a small margin", 5, false},
        {"a margin on a semi-logarithmic scale", 27, true},
    };
    // The zone starts at row 20 and not at 0, so ticks that left out the zone's own offset would
    // show up as well.
    const QRect rect(0, 20, 60, 400);
    for (const Case& c : cases) {
        TValueScale scale;
        scale.Fit(rect, 13, 60, 90, c.extra, c.semiLog);
        const std::vector<TScaleTick> ticks = scale.Ticks(rect);
        ASSERT_GT(ticks.size(), 2u) << c.why;
        // The rows must be equal, not merely near: a label and a line drawn at its value have to
        // share one row. With a margin of 27 both must count from the bottom 20 + 400 - 10 - 27 =
        // 383.
        for (const TScaleTick& t : ticks)
            EXPECT_EQ(t.Row, scale.ValueToY(t.Value)) << c.why << ": " << t.Value;
    }
}

TEST(ValueScale, SemiLogMappingRoundTrips)
{
    TValueScale scale;
    scale.Fit(QRect(0, 0, 60, 400), 13, 10, 1000, 0, true);
    ASSERT_TRUE(scale.SemiLog());
    const int top = scale.Top(), bottom = scale.Bottom();
    for (int y = top; y <= bottom; y += 7)
        EXPECT_EQ(scale.ValueToY(scale.YToValue(y)), y) << "row " << y;
    for (double v : {10.5, 20.0, 99.0, 500.0, 999.0}) {
        const double back = scale.YToValue(scale.ValueToY(v));
        // On this scale a pixel is worth more the higher it lies, so the tolerance is measured on
        // the spot, as the step to the row above.
        const double onePixel = scale.YToValue(scale.ValueToY(v) - 1) - back;
        EXPECT_NEAR(back, v, std::fabs(onePixel)) << v;
    }
    EXPECT_EQ(scale.ValueToY(1000), top) << "the maximum at the top";
    EXPECT_EQ(scale.ValueToY(10), bottom + 1) << "at or below the minimum: one row below the bottom";
    EXPECT_EQ(scale.ValueToY(1), bottom + 1);
    // The scale has 390 - 23 = 367 rows, so 100 must stand more than 91 above the bottom. A linear
    // scale would put it only 90 / 990 * 367, about 33 rows, up and fail here.
    EXPECT_GT(bottom - scale.ValueToY(100), (bottom - top) / 4) << "the lowest tenth of the range takes a quarter";
    // Ticks run up the rows: each one higher than the one before.
    const std::vector<TScaleTick> ticks = scale.Ticks(QRect(0, 0, 60, 400));
    ASSERT_GT(ticks.size(), 2u);
    // Equal rows pass, since two close ticks may round to the same one.
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_LE(ticks[i].Row, ticks[i - 1].Row) << ticks[i].Value;
    // Zone and range are as before, so the true comes from the change of mode alone. The minimum
    // then lies on the bottom row, no longer one below it.
    EXPECT_TRUE(scale.Fit(QRect(0, 0, 60, 400), 13, 10, 1000, 0, false)) << "switching to linear refits";
    EXPECT_EQ(scale.ValueToY(10), scale.Bottom());
}

TEST(ValueScale, NarrowFlatAndEmptyRanges)
{
    const QRect rect(0, 0, 80, 300);
    // Wider than nothing but narrower than any step: widened so that it paints and ends.
    TValueScale narrow;
    // Doubles near 100 are about 1.4e-14 apart, so this high is just the next number after the
    // low. Adding a fine step to such a value could leave it where it is, and a loop over the
    // ticks would not end.
    narrow.Fit(rect, 13, 100, 100 + 1e-14, 0, false);
    EXPECT_LT(narrow.Min(), narrow.Max());
    EXPECT_GT(narrow.Max() - narrow.Min(), 1e-6) << "widened like a flat range";
    const std::vector<double> labels = MajorValues(narrow, rect);
    EXPECT_GT(labels.size(), 1u);
    EXPECT_LT(labels.size(), 50u);
    // A flat range is the users' to widen: the scale keeps it and maps nothing back.
    TValueScale flat;
    flat.Fit(rect, 13, 100, 100, 0, false);
    EXPECT_EQ(flat.Min(), 100);
    EXPECT_EQ(flat.Max(), 100);
    EXPECT_EQ(flat.YToValue(100), 0);
    TValueScale empty;
    // Limits as a search for the lowest and highest value leaves them when it met none. Their
    // difference is too large for a double, yet the scale must still come out as 0 .. 0.
    empty.Fit(rect, 13, 1.7e308, -1.7e308, 0, false);
    EXPECT_EQ(empty.Min(), 0);
    EXPECT_EQ(empty.Max(), 0);
    EXPECT_EQ(empty.YToValue(100), 0);
}

// The power is the number of whole digits in the maximum less the characters of the zone, and not
// below 0: 8 digits in 3 characters give 5, 7 in 7 give 0, and 99.999 counts as 2 digits.
TEST(ValueScale, LabelPower)
{
    struct Case {
        const char* why;
        double max;
        int zoneChars, power;
    };
    const Case cases[] = {
        {"8 digits in a 7-character zone", 12345678, 7, 1},
        {"7 digits fit", 1234567, 7, 0},
        {"a narrow zone", 12345678, 3, 5},
        {"fractions count their whole part only", 99.999, 1, 1},
    };
    for (const Case& c : cases) {
        TValueScale scale;
        scale.Fit(QRect(0, 0, 80, 300), 13, c.max / 2, c.max, 0, false);
        EXPECT_EQ(scale.LabelPower(c.zoneChars), c.power) << c.why;
    }
}

// A row read as a reader takes it: every label's row reads the label's
// value exactly, and any row reads a value drawn on that row, linear or
// semi-logarithmic, on a narrow or a wide range.
TEST(ValueScale, ARowReadsTheRoundestValueDrawnOnIt)
{
    struct TCase {
        const char* why;
        double low, high;
        bool semiLog;
    } cases[] = {
        {"an oscillator's 0..100 on a short pane", 12.3456, 87.6543, false},
        {"prices of two decimals", 37.21, 93.17, false},
        {"an index in the thousands", 1432.5, 2711.25, false},
        {"a narrow range of ticks", 184.301, 184.9876, false},
        {"semi-logarithmic", 3.5, 250.75, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.why);
        for (int height : {120, 333}) {
            TValueScale scale;
            const QRect rect(0, 0, 60, height);
            scale.Fit(rect, 13, c.low, c.high, 0, c.semiLog);
            for (const TScaleTick& t : scale.Ticks(rect))
                if (t.Major) {
                    // Far stricter than a pixel: on the index case at height 333 a row is worth
                    // 1278.75 / 300, about 4.26, while a label of 2000 may be off by 0.000002
                    // only. A plain reading of the row would not do.
                    EXPECT_NEAR(scale.RoundValueAt(t.Row), t.Value, 1e-9 * std::fabs(t.Value))
                        << "the label's row, " << height;
                }
            // Both end rows are included. In the semi-logarithmic case the bottom row must read a
            // value above the minimum, as the minimum itself is drawn one row lower.
            for (int row = scale.Top(); row <= scale.Bottom(); ++row)
                ASSERT_EQ(scale.ValueToY(scale.RoundValueAt(row)), row) << height;
        }
    }
}
