// The chart's viewport on its own: no application, no chart, no pane.
#include "chart/ChartViewport.h"
#include "platform/Numeric.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr TDateTime Day0 = 45352; // 1 March 2024

// Count daily slots from Day0 on; the first Shown of them displayed.
TChartViewport Daily(int Count, int Shown = -1)
{
    TChartViewport v;
    for (int i = 0; i < Count; ++i)
        v.AddDate(Day0 + i);
    // Without Shown no dates are set here, and the update below then shows the whole axis.
    // Daily(30, 20) displays Day0 to Day0 + 19, which are slots 0 to 19.
    if (Shown >= 0)
        v.SetDisplayedDates(Day0, Day0 + Shown - 1);
    v.UpdateVisibleRange(true, 0, 0);
    return v;
}

} // namespace

TEST(ChartViewport, SlotLookups)
{
    const TChartViewport v = Daily(5);
    struct Case {
        const char* why;
        TDateTime date;
        int up, down, exact, lower;
    };
    // Rounding up can give 5 for five slots, an index no slot has, while rounding down stays
    // within 0 to 4. Day0 + 2.5 lies between slots 2 and 3, so it gives 3 up, 2 down and -1 in the
    // exact search.
    const Case cases[] = {
        {"a slot's own date", Day0 + 2, 2, 2, 2, 2},
        {"between slots: the next or the previous", Day0 + 2.5, 3, 2, -1, 3},
        {"before the first slot: never below 0", Day0 - 10, 0, 0, -1, 0},
        {"after the last slot: the count", Day0 + 10, 5, 4, -1, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(v.DateToIndex(true, c.date), c.up) << c.why;
        EXPECT_EQ(v.DateToIndex(false, c.date), c.down) << c.why;
        EXPECT_EQ(v.FindDate(c.date), c.exact) << c.why;
        EXPECT_EQ(v.LowerIndex(c.date), c.lower) << c.why;
    }
    EXPECT_EQ(v.GetDate(-1), 0) << "outside the slots: 0";
    EXPECT_EQ(v.GetDate(5), 0);
    const TChartViewport empty;
    EXPECT_EQ(empty.GetFirstDate(), 0);
    EXPECT_EQ(empty.GetLastDate(), 0);
    EXPECT_EQ(empty.DateToIndex(true, Day0), 0);
    EXPECT_EQ(empty.FindDate(Day0), -1);
}

TEST(ChartViewport, VisibleRangeEdges)
{
    struct Case {
        const char* why;
        int count;
        bool mainSeries;
        int margin, plotWidth;
        TDateTime first, last;
        int firstIndex, lastIndex;
        bool moved;
    };
    // A first index of 0 with a last of -1 is the empty range: a loop from first to last runs zero
    // times. The last column tells whether the update had to change the displayed dates to fit the
    // slots.
    const Case cases[] = {
        {"no slots", 0, true, 10, 0, 0, 0, 0, -1, false},
        {"no main series: the first Margin slots", 30, false, 10, 0, Day0 + 5, Day0 + 20, 0, 9, false},
        {"no more slots than the margin", 8, true, 10, 0, Day0 + 1, Day0 + 5, 0, 7, false},
        {"0 and 0: the whole axis", 30, true, 10, 0, 0, 0, 0, 29, true},
        {"dates on slots", 30, true, 10, 0, Day0 + 3, Day0 + 12, 3, 12, false},
        {"a last date between slots: the slot before", 30, true, 10, 0, Day0 + 3, Day0 + 12.5, 3, 12, true},
        {"a first date between slots: the slot after", 30, true, 10, 0, Day0 + 2.5, Day0 + 12, 3, 12, true},
        {"a first date before the axis: the first slot", 30, true, 10, 0, Day0 - 5, Day0 + 12, 0, 12, true},
        {"a first date after the axis: the first slot", 30, true, 10, 0, Day0 + 40, Day0 + 12, 0, 12, true},
        {"a last date after the axis: the last slot", 30, true, 10, 0, Day0 + 3, Day0 + 40, 3, 29, true},
        {"never more slots than pixels", 300, true, 10, 50, Day0, Day0 + 299, 249, 299, true},
        {"a first date after the last: one slot", 30, true, 10, 0, Day0 + 20, Day0 + 10, 10, 10, true},
    };
    for (const Case& c : cases) {
        TChartViewport v = Daily(c.count);
        // Daily has already shown the whole axis, but new dates bring their own slot count: Day0 +
        // 3 to Day0 + 12 shows 10 slots, not the 30 from before.
        v.SetDisplayedDates(c.first, c.last);
        EXPECT_EQ(v.UpdateVisibleRange(c.mainSeries, c.margin, c.plotWidth), c.moved) << c.why;
        EXPECT_EQ(v.FirstIndex(), c.firstIndex) << c.why;
        EXPECT_EQ(v.LastIndex(), c.lastIndex) << c.why;
        // In the other rows the range does not follow the dates, so the two may differ: with 8
        // slots and a margin of 10, slots 0 to 7 are shown for the dates Day0 + 1 to Day0 + 5.
        if (c.mainSeries && c.count > c.margin) {
            EXPECT_EQ(v.DisplayedFirst(), v.GetDate(c.firstIndex)) << c.why << ": the dates are the shown slots'";
            EXPECT_EQ(v.DisplayedLast(), v.GetDate(c.lastIndex)) << c.why;
        }
    }
}

TEST(ChartViewport, VisibleSlotCountKeptWhenSlotsMoveInFront)
{
    // Slots 3 .. 10 of 1 .. 10 displayed; then the oldest slot leaves and a
    // new one appears inside the view: the view keeps its 8 slots.
    TChartViewport v;
    for (int d = 1; d <= 10; ++d)
        v.AddDate(Day0 + d);
    v.SetDisplayedDates(Day0 + 3, Day0 + 10);
    v.UpdateVisibleRange(true, 0, 0);
    ASSERT_EQ(v.FirstIndex(), 2);
    ASSERT_EQ(v.LastIndex(), 9);
    // The displayed dates Day0 + 3 to Day0 + 10 now cover slots 1 to 9, which is nine slots. The
    // update holds the last date and the count of 8, so the first index stays 2, and that slot is
    // now Day0 + 3.5. The displayed first date changes with it, hence the true result.
    v.Dates() = {Day0 + 2, Day0 + 3, Day0 + 3.5, Day0 + 4, Day0 + 5, Day0 + 6, Day0 + 7, Day0 + 8, Day0 + 9, Day0 + 10};
    EXPECT_TRUE(v.UpdateVisibleRange(true, 0, 0));
    EXPECT_EQ(v.LastIndex(), 9);
    EXPECT_EQ(v.LastIndex() - v.FirstIndex(), 7);
    EXPECT_EQ(v.DisplayedFirst(), Day0 + 3.5);
}

TEST(ChartViewport, DisplayedDatesKeptWithinSlots)
{
    TChartViewport v = Daily(10);
    EXPECT_TRUE(v.MoveDisplayedFirst(Day0 - 3));
    EXPECT_EQ(v.DisplayedFirst(), Day0) << "before the axis: its first date";
    EXPECT_FALSE(v.MoveDisplayedFirst(Day0)) << "the displayed date already";
    EXPECT_TRUE(v.MoveDisplayedLast(Day0 + 30));
    EXPECT_EQ(v.DisplayedLast(), Day0 + 9) << "after the axis: its last date";
    // True although the view already spans Day0 to Day0 + 9: the result reflects the dates asked
    // for, not what is left of them once they are kept within the slots.
    EXPECT_TRUE(v.MoveDisplayedDates(Day0 - 1, Day0 + 99));
    EXPECT_EQ(v.DisplayedFirst(), Day0);
    EXPECT_EQ(v.DisplayedLast(), Day0 + 9);
    EXPECT_FALSE(v.MoveDisplayedDates(Day0, Day0 + 9)) << "the displayed dates already";

    TChartViewport empty;
    EXPECT_TRUE(empty.MoveDisplayedFirst(Day0 - 3));
    EXPECT_EQ(empty.DisplayedFirst(), Day0 - 3) << "no slots to keep it within";
    EXPECT_FALSE(empty.MoveDisplayedDates(Day0, Day0 + 1)) << "both dates need slots";

    v.ShowAllSlots();
    EXPECT_EQ(v.FirstIndex(), 0);
    EXPECT_EQ(v.LastIndex(), 9);
    EXPECT_EQ(v.DisplayedLast(), Day0 + 9);
}

TEST(ChartViewport, ColumnsAndDates)
{
    TChartViewport v = Daily(30, 20);
    ASSERT_EQ(v.FirstIndex(), 0);
    ASSERT_EQ(v.LastIndex(), 19);
    EXPECT_EQ(v.IndexToX(3), 0) << "no columns before they are computed";
    // 400 pixels over 20 slots make 20 each, so slot 0 has its middle at 10 + 10 = 20, slot 3 at
    // 80 and slot 4 at 100.
    v.ComputeColumns(10, 410, false, nullptr, false, true);
    EXPECT_DOUBLE_EQ(v.UnitWidth(), 20);
    EXPECT_DOUBLE_EQ(v.BarWidth(), 20) << "daily: the unit width";
    ASSERT_EQ(v.Columns().size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(v.IndexToX(i), 10 + 20 * i + 10) << "the middle of slot " << i;
        EXPECT_EQ(v.XToDate(v.DateToX(false, Day0 + i), false), Day0 + i);
    }
    const int x3 = v.IndexToX(3), x4 = v.IndexToX(4);
    struct Case {
        const char* why;
        int x;
        TDateTime date;
    };
    // The border between slots 3 and 4 is at 90, ten pixels from either middle: 90 still belongs
    // to slot 3 and 91 to slot 4.
    const Case cases[] = {
        {"a tie goes left", x3 + 10, Day0 + 3},
        {"past the middle goes right", x3 + 11, Day0 + 4},
        {"left of the first slot: the first", v.PlotLeft() - 50, Day0},
        {"right of the last slot: the last", v.PlotRight() + 50, Day0 + 19},
    };
    for (const Case& c : cases)
        EXPECT_EQ(v.XToDate(c.x, false), c.date) << c.why;
    // X is 99 here. The nearest column would be slot 4's at 100, but with volume widths a column
    // is a left edge, so 99 still lies in slot 3.
    EXPECT_EQ(v.XToDate(x4 - 1, true), Day0 + 3) << "volume width: the slot whose edge is at or before X";
    const int last = v.IndexToX(19);
    // Slot 22 exists on the axis but is not displayed, so it has no column. Its X goes on from
    // slot 19 at 400 in steps of the unit width: 400 + 3 * 20 = 460.
    EXPECT_EQ(v.DateToX(false, Day0 + 22), last + 60) << "three slots after the range, extrapolated";
    EXPECT_EQ(v.IndexToX(22), last + 60);
    EXPECT_EQ(v.IndexToX(-2), v.IndexToX(0) - 40) << "before the range, extrapolated";
    EXPECT_EQ(v.DateToX(true, Day0 + 22), v.PlotRight()) << "clamped";
    EXPECT_EQ(v.DateToX(true, Day0 - 100), v.IndexToX(0)) << "before the axis: its first slot";
    EXPECT_EQ(v.DateToX(false, Day0 + 3.5), v.IndexToX(4)) << "a date between slots: the next slot";
}

TEST(ChartViewport, SlotWidths)
{
    struct Case {
        const char* why;
        std::vector<double> weights;
        bool volumeWidth;
        double unit;
        std::vector<int> columns;
    };
    // The unit is the width divided by the sum of the weights. Weights 1, 2, 1 on 400 pixels give
    // a unit of 100 and slots starting at 0, 100 and 300. Half a unit further are the columns 50,
    // 150 and 350, so the double slot's column is not at its middle. The zero sum must not become
    // a divisor.
    const Case cases[] = {
        {"equal slots, columns at their middles", {1, 1, 1, 1}, false, 100, {50, 150, 250, 350}},
        {"weighted slots share the width by weight; columns half a unit in", {1, 2, 1}, false, 100, {50, 150, 350}},
        {"volume widths: columns at the left edges", {1, 2, 1}, true, 100, {0, 100, 300}},
        {"a zero sum counts as one unit", {0, 0}, false, 400, {200, 200}},
    };
    for (const Case& c : cases) {
        TChartViewport v = Daily(static_cast<int>(c.weights.size()));
        v.ComputeColumns(
            0, 400, false, [&c](int i) { return c.weights[static_cast<size_t>(i)]; }, c.volumeWidth, true);
        EXPECT_DOUBLE_EQ(v.UnitWidth(), c.unit) << c.why;
        EXPECT_EQ(v.Columns(), c.columns) << c.why;
    }
    // Intraday, the bar width is the pixels per day of the displayed dates.
    TChartViewport v;
    for (int i = 0; i < 40; ++i)
        v.AddDate(Day0 + i / 4.0);
    v.UpdateVisibleRange(true, 0, 0);
    v.ComputeColumns(0, 400, false, nullptr, false, false);
    EXPECT_DOUBLE_EQ(v.UnitWidth(), 10);
    // The 40 quarter-day slots span 9.75 days from first to last, and one day is added for the
    // last one: 400 / 10.75 is about 37.2 pixels, while a slot gets only 10.
    EXPECT_DOUBLE_EQ(v.BarWidth(), 400 / (9.75 + 1));
}

TEST(ChartViewport, ColumnsCachedUntilThePlotOrRangeChanges)
{
    TChartViewport v = Daily(10);
    double weight = 1;
    // The weight is captured by reference, so it can change without the viewport noticing. Whoever
    // changes weights has to call InvalidateColumns, or the old columns stay.
    const TChartViewport::TSlotWeight w = [&weight](int) { return weight; };
    v.ComputeColumns(0, 100, true, w, false, true);
    weight = 2;
    v.ComputeColumns(0, 100, true, w, false, true);
    EXPECT_DOUBLE_EQ(v.UnitWidth(), 10) << "the same plot and range: the cached columns";
    v.InvalidateColumns();
    v.ComputeColumns(0, 100, true, w, false, true);
    EXPECT_DOUBLE_EQ(v.UnitWidth(), 5) << "invalidated: recomputed";
    weight = 1;
    v.ComputeColumns(0, 200, true, w, false, true);
    EXPECT_DOUBLE_EQ(v.UnitWidth(), 20) << "a wider plot";
    v.SetDisplayedDates(Day0 + 5, Day0 + 9);
    v.UpdateVisibleRange(true, 0, 0);
    v.ComputeColumns(0, 200, true, w, false, true);
    EXPECT_DOUBLE_EQ(v.UnitWidth(), 40) << "fewer slots displayed";
    // Slot 7 is only the third displayed column, as the range starts at slot 5. Callers pass axis
    // indexes and never subtract the first index themselves.
    EXPECT_EQ(v.XToDate(v.IndexToX(7), false), Day0 + 7) << "indexes count from the axis' first slot";
}

// A tick chart of a million slots is built one date at a time: the slots
// are moved to a bigger block only a few times, not once per thousand.
TEST(ChartViewport, ManySlotsAddedOneByOneAreMovedOnlyAFewTimes)
{
    TChartViewport v;
    const TDateTime* block = nullptr;
    int moves = 0;
    for (int i = 0; i < 200000; ++i) {
        v.AddDate(Day0 + i / 86400.0);
        if (v.Dates().data() != block) {
            block = v.Dates().data();
            ++moves;
        }
    }
    EXPECT_EQ(v.GetDateCount(), 200000);
    // Doubling the block takes about 19 moves for 200000 dates and growing it by half about 31, so
    // either passes. Growing by a fixed thousand would take 200.
    EXPECT_LE(moves, 40);
}
