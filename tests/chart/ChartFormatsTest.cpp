/*
 * Runs ConvertBars on short price histories and compares the items and per-bar flags it returns
 * with values worked out by hand. Closes or literal prices go through Bars into a symbol data
 * list, and a small builder sets the parameters of one format. Further tests cover where a kagi
 * line changes thickness, box sizes that yield no items, and the bound on box counts.
 */
#include "chart/ChartFormats.h"
#include "chart/SymbolDataList.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

struct TPrice {
    double high, low, close;
};

TSymbolDataList Bars(const std::vector<TPrice>& prices)
{
    TSymbolDataList data(TSymbolDataList::colAll);
    // Dates rise by one day per bar from 45000, and the close fills two price arguments because
    // TPrice holds just three prices.
    for (size_t i = 0; i < prices.size(); ++i)
        data.Add(45000 + static_cast<double>(i), prices[i].close, prices[i].close, prices[i].high, prices[i].low, 100,
                 0);
    return data;
}

std::vector<TPrice> Closes(std::initializer_list<double> closes)
{
    std::vector<TPrice> prices;
    // High and low equal the close, so a format that reads a bar's extremes sees the same number
    // as one that reads closes.
    for (double c : closes)
        prices.push_back({c, c, c});
    return prices;
}

struct TItem {
    double start, end;
    int count;
};

struct TConversionCase {
    const char* why;
    TChartFormat format;
    TChartFormatParams params;
    std::vector<TPrice> prices;
    std::vector<TItem> items;
    // One flag per bar, set in these histories on the bars where an item begins. The renko jump
    // from 100 to 105 adds two bricks, yet they form one item and set one flag.
    std::vector<bool> stays;
};

TChartFormatParams Kagi(TKagiMethod method, double amount)
{
    TChartFormatParams p;
    // The method decides the unit of the amount: with kmPercent a fall from 102 to 99 measures 3 /
    // 102 = 2.94, with kmPoints it measures 3.
    p.KagiMethod = method;
    p.KagiReversalAmount = amount;
    return p;
}

TChartFormatParams PointAndFigure(double box, int reversal)
{
    TChartFormatParams p;
    p.PointAndFigureBox = box;
    // Counted in boxes. With box 1 and reversal 3, a column that ended at 100 is followed by one
    // from 99 down to 96, starting one box in from the old end.
    p.PointAndFigureReversalAmount = reversal;
    return p;
}

TChartFormatParams Renko(double box)
{
    TChartFormatParams p;
    p.RenkoBox = box;
    return p;
}

TChartFormatParams LineBreak(int lines)
{
    TChartFormatParams p;
    // How many earlier lines a close must break through to turn. After 10, 11, 12, 13 the low
    // looked back to is 11, as the first line is left out, so 11.5 adds nothing and 10.5 draws a
    // line from 12.
    p.ThreeLineBreakLines = lines;
    return p;
}

} // namespace

TEST(ChartFormats, ConversionsOfHandWorkedHistories)
{
    const std::vector<TConversionCase> cases = {
        {"kagi: a fall of 2.94 % is under a 3 % reversal",
         lfKagi,
         Kagi(kmPercent, 3),
         Closes({100, 102, 99, 103}),
         {{100, 103, 0}},
         {true, false, false, false}},
        {"kagi: a fall of 3.04 % reverses; the last line closes without a bar",
         lfKagi,
         Kagi(kmPercent, 3),
         Closes({100, 102, 98.9}),
         {{100, 102, 0}, {102, 98.9, 0}},
         {true, false, true}},
        {"kagi in points: a fall of exactly the amount reverses",
         lfKagi,
         Kagi(kmPoints, 2),
         Closes({100, 104, 102, 101}),
         {{100, 104, 0}, {104, 101, 0}},
         {true, false, true, false}},
        {"p&f: a low of exactly 97 counts as 96 and reverses a column ending at "
         "100",
         lfPointAndFigure,
         PointAndFigure(1, 3),
         {{98, 95, 97}, {100, 97.5, 99}, {99.5, 97, 98}},
         {{94, 100, 6}, {99, 96, 3}},
         {true, false, true}},
        {"p&f: a low of 97.2 counts as 97: three boxes do not reverse",
         lfPointAndFigure,
         PointAndFigure(1, 3),
         {{98, 95, 97}, {100, 97.5, 99}, {99.5, 97.2, 98}},
         {{94, 100, 6}},
         {true, false, false}},
        {"renko: a rise of one box adds nothing", lfRenko, Renko(2), Closes({100, 102}), {}, {false, false}},
        {"renko: 102.5 adds one brick from 100 to 102; a reversal starts a box "
         "below the high",
         lfRenko,
         Renko(2),
         Closes({100, 102.5, 96.9}),
         {{100, 102, 1}, {100, 98, 1}},
         {false, true, true}},
        {"renko: a jump of two and a half boxes adds two bricks",
         lfRenko,
         Renko(2),
         Closes({100, 105}),
         {{100, 104, 2}},
         {false, true}},
        {"three-line break: a fall must pass the low of the last three lines",
         lfTreeLineBrak,
         LineBreak(3),
         Closes({10, 11, 12, 13, 11.5, 10.5}),
         {{10, 11, 0}, {11, 12, 0}, {12, 13, 0}, {12, 10.5, 0}},
         {false, true, true, true, false, true}},
        {"three-line break: the first line never takes part in the look-back",
         lfTreeLineBrak,
         LineBreak(3),
         Closes({10, 11, 12, 10.9}),
         {{10, 11, 0}, {11, 12, 0}, {11, 10.9, 0}},
         {false, true, true, true}},
        {"normal: no items", lfNormal, {}, Closes({1, 2}), {}, {false, false}},
    };
    for (const TConversionCase& c : cases) {
        SCOPED_TRACE(c.why);
        const TSymbolDataList data = Bars(c.prices);
        TChartFormatItems items;
        std::vector<bool> stays;
        ConvertBars(data, c.format, c.params, items, stays);
        // Stops the test on a size mismatch, since the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(items.size(), c.items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_DOUBLE_EQ(items[i].Start, c.items[i].start) << "item " << i;
            EXPECT_DOUBLE_EQ(items[i].End, c.items[i].end) << "item " << i;
            EXPECT_EQ(items[i].Count, c.items[i].count) << "item " << i;
            EXPECT_EQ(items[i].BarCount, 1);
        }
        EXPECT_EQ(stays, c.stays);
    }
}

TEST(ChartFormats, KagiThicknessSwitchesWhereALinePassesThePriorExtreme)
{
    // 100-110, 110-104, 104-112 stay thick (no prior extreme passed); 112-98
    // falls below the prior low 104 while thick and turns thin there; 98-115
    // rises above the prior high 112 while thin and turns thick there.
    const TSymbolDataList data = Bars(Closes({100, 110, 104, 112, 98, 115}));
    TChartFormatItems items;
    std::vector<bool> stays;
    ConvertBars(data, lfKagi, Kagi(kmPoints, 3), items, stays);
    ASSERT_EQ(items.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(items[i].Thick) << i;
        // A switch price equal to the end means the thickness holds along the whole line. Thick is
        // the state at the line's start, which is why item 3 is thick although it turns thin at
        // 104.
        EXPECT_DOUBLE_EQ(items[i].SwitchPrice, items[i].End) << i;
    }
    EXPECT_TRUE(items[3].Thick);
    EXPECT_DOUBLE_EQ(items[3].SwitchPrice, 104);
    EXPECT_FALSE(items[4].Thick);
    EXPECT_DOUBLE_EQ(items[4].SwitchPrice, 112);
}

TEST(ChartFormats, BadBoxSizesGiveNoItems)
{
    const TSymbolDataList data = Bars(Closes({100, 110, 90}));
    TChartFormatItems items;
    std::vector<bool> stays;
    ConvertBars(data, lfRenko, Renko(0), items, stays);
    EXPECT_TRUE(items.empty());
    ConvertBars(data, lfPointAndFigure, PointAndFigure(-1, 3), items, stays);
    EXPECT_TRUE(items.empty());
}

TEST(ChartFormats, ATinyBoxCountsAtMostTheBoundAndEveryCountStaysPositive)
{
    const TSymbolDataList data = Bars(Closes({100, 200, 50}));
    TChartFormatItems items;
    std::vector<bool> stays;
    // The rise of 100 divided by 1e-300 is 1e302 bricks, which no int can hold, so the count must
    // be bounded before it becomes an int.
    ConvertBars(data, lfRenko, Renko(1e-300), items, stays);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Count, MaxBoxCount) << "a rise of far more bricks than an int holds";
    EXPECT_EQ(items[1].Count, MaxBoxCount);
    ConvertBars(data, lfPointAndFigure, PointAndFigure(1e-300, 3), items, stays);
    ASSERT_FALSE(items.empty());
    for (const TChartFormatItem& item : items)
        EXPECT_EQ(item.Count, MaxBoxCount);

    struct TCase {
        double Box;
        bool Valid;
    } cases[] = {{0, true},   {MinBox, true},        {2, true},        {1e-300, false},
                 {-1, false}, {std::nan(""), false}, {HUGE_VAL, false}};
    // Zero passes ValidBox although Renko(0) gives no items above, and 1e-300 fails it although
    // the conversions still return bounded counts. Accepting a setting and guarding a conversion
    // are separate rules.
    for (const TCase& c : cases)
        EXPECT_EQ(ValidBox(c.Box), c.Valid) << c.Box;
}
