// The show-me studies and paint bars on a chart: their registration, the
// bars each one marks or paints on small series, the pivot dot that a later
// tick takes away, weekly data, incremental runs against a full one, and a
// picture of a chart with both kinds.
#include "SampleBars.h"
#include "StudyFixture.h"

#include "chart/SymbolDataList.h"
#include "indicators/studies/AdditionalStudy.h"
#include "indicators/studies/ClassicStudies.h"
#include "indicators/studies/ExtendedStudies.h"
#include "indicators/studies/IndicatorRegistry.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <random>

namespace {

// The order matters: entry k is compared with class k of the registered block, and entry 0 is what
// AdditionalClasses looks for as the start of that block.
const char* const ShowMeNames[] = {"Big Volume Bar",
                                   "Breakout of x Bar Low",
                                   "Breakout of x Bar High",
                                   "Consecutive x bar Up",
                                   "Consecutive x bar Down",
                                   "Gap up",
                                   "Gap down",
                                   "Inside bar",
                                   "Outside bar",
                                   "Island Reversal up",
                                   "Island Reversal down",
                                   "Key Reversal up",
                                   "Key Reversal down",
                                   "Volume breakout",
                                   "New highs",
                                   "New lows",
                                   "Pivot high",
                                   "Pivot low"};
// These follow the 18 names above, so entry k belongs to class 18 + k. The last one, at index 14,
// marks the end of the block at offset 32.
const char* const PaintBarNames[] = {"%R < x",
                                     "%R > x",
                                     "Close Avg < Open Avg",
                                     "Close Avg > Open Avg",
                                     "Day of week",
                                     "First bar of the period",
                                     "Momentum increasing",
                                     "Momentum decreasing",
                                     "Moving average crossover",
                                     "Percent increase",
                                     "Percent decrease",
                                     "Price > Avg",
                                     "Price < Avg",
                                     "Stochastic %K Zones",
                                     "Expiration"};

// The 33 classes in their registration order.
std::vector<const TChartIndicatorClass*> AdditionalClasses()
{
    // The class list has to be filled before it is searched.
    RegisterAllStudies();
    const TIndicatorClassList& list = GetIndicatorClassList();
    // Slides a window of 33 over the list and accepts it when both its first and its last name
    // fit. Writing k + 33 <= size rather than k <= size - 33 keeps the unsigned arithmetic from
    // wrapping on a shorter list.
    for (size_t k = 0; k + 33 <= list.size(); ++k)
        if (list[k]->DisplayName({}) == ShowMeNames[0] && list[k + 32]->DisplayName({}) == PaintBarNames[14])
            return {list.begin() + static_cast<long>(k), list.begin() + static_cast<long>(k) + 33};
    // An empty result fails the size check of the registration test and makes ClassNamed return
    // null.
    return {};
}

// Searches the block of 33 alone, so a class elsewhere in the list with the same display name is
// not picked up. Callers use the result unchecked: Name has to match one of the two tables
// exactly.
const TChartIndicatorClass* ClassNamed(const char* Name)
{
    for (const TChartIndicatorClass* c : AdditionalClasses())
        if (c->DisplayName({}) == Name)
            return c;
    return nullptr;
}

// A price series with studies on it whose bars can be replaced at will. The base is built as
// intraday in every case, and the periodicity wanted is then set on the chart.
struct Chart : SeriesChart {
    explicit Chart(TChartPeriodicity Periodicity = cpDaily) : SeriesChart(cpIntraday)
    {
        chart->SetPeriodicity(Periodicity);
    }
    // Takes the whole series each time, not just the new bars. FromBar is the first bar that
    // differs from the previous feed; 0 asks for a full run.
    void Feed(const std::vector<TFakeBar>& bars, int FromBar = 0)
    {
        source->bars = bars;
        // The source takes in the new bars before the series announces the change, so that the
        // studies recalculate from the new data.
        source->DoDataLoaded(-1);
        series->NotifyDataChanged(FromBar);
    }
    // The study is created with the chart as its parent, so callers keep a plain pointer and do
    // not delete it. MaxBarsBack stays 0 by default because most cases below have just three to
    // five bars.
    TChartIndicator* Add(const TChartIndicatorClass* cls, int MaxBarsBack = 0)
    {
        TChartIndicator* s = cls->CreateNamed(chart.get(), {});
        s->SetSource(0, series);
        s->SetWindow(series->Window());
        s->SetMaxBarsBack(MaxBarsBack);
        return s;
    }
};

TEquiParamsIndicatorLine* LineOf(TChartIndicator* s)
{
    return qobject_cast<TEquiParamsIndicatorLine*>(s->GetLine(0));
}

// A bar without a mark holds NaN in the line, so the indexes of the other values are the marked
// bars, in ascending order.
std::vector<int> Marked(TChartIndicator* s)
{
    std::vector<int> bars;
    TEquiParamsIndicatorLine* line = LineOf(s);
    for (int i = 0; i < line->Count(); ++i)
        if (!IsNan(line->GetValue(i)))
            bars.push_back(i);
    return bars;
}

// Bars from (high, low, close) triples, the open at the close, one a day.
std::vector<TFakeBar> HLC(std::initializer_list<std::array<double, 3>> Rows, TDateTime First = EncodeDate(2025, 3, 3))
{
    // The rows are reordered here: a TFakeBar takes date, open, close, high, low, volume. Dates
    // run on day by day through weekends, since the size before each insertion is the offset from
    // First.
    std::vector<TFakeBar> bars;
    for (const auto& r : Rows)
        bars.push_back({First + static_cast<double>(bars.size()), r[2], r[2], r[0], r[1], 1000});
    return bars;
}

// Bars at these dates, high 10 + the step given, low 9.
std::vector<TFakeBar> Dated(std::initializer_list<std::pair<TDateTime, double>> Rows)
{
    // The second number of each pair is the high itself: {day, 11.5} gives a bar from 9 to 11.5.
    // It must not be below the fixed open and close of 9.5.
    std::vector<TFakeBar> bars;
    for (const auto& [date, high] : Rows)
        bars.push_back({date, 9.5, 9.5, high, 9, 1000});
    return bars;
}

// Prices are the same on every bar, so that volume alone decides what is marked.
std::vector<TFakeBar> Volumes(std::initializer_list<double> V)
{
    std::vector<TFakeBar> bars;
    for (double v : V)
        bars.push_back({EncodeDate(2025, 3, 3) + static_cast<double>(bars.size()), 10, 10, 11, 9, v});
    return bars;
}

// High and low lie one above and one below the close, which makes the middle of each bar equal to
// its close.
std::vector<TFakeBar> Closes(std::initializer_list<double> C)
{
    std::vector<TFakeBar> bars;
    for (double c : C)
        bars.push_back({EncodeDate(2025, 3, 3) + static_cast<double>(bars.size()), c, c, c + 1, c - 1, 1000});
    return bars;
}

// Highs flat at 10 with a peak at bar 20 and the changes given.
std::vector<TFakeBar> Peak(std::initializer_list<std::pair<int, double>> Changes, bool Low = false)
{
    // Bar 20 has two bars after it, 21 and 22, which is just what a pivot needs to be complete.
    std::vector<TFakeBar> bars;
    for (int i = 0; i < 23; ++i) {
        // For a pivot high the highs are 10 with 12 at bar 20 and the lows stay at 9; for a pivot
        // low the lows are 9 with 7 at bar 20 and the highs stay at 11.
        const double high = Low ? 11 : i == 20 ? 12 : 10, low = Low ? i == 20 ? 7 : 9 : 9;
        bars.push_back({EncodeDate(2025, 3, 3) + i, 9.5, 9.5, high, low, 1000});
    }
    // Changes are written last and so override the peak too. They replace highs, or lows when Low
    // is set, and their bar numbers must lie in 0 to 22.
    for (const auto& [bar, value] : Changes)
        (Low ? bars[size_t(bar)].low : bars[size_t(bar)].high) = value;
    return bars;
}

TDateTime Day(int Y, int M, int D)
{
    return EncodeDate(Y, M, D);
}

// One row of the tables below: parameters set by name, the bars fed, and the bars expected in
// ascending order, as Marked returns them. The periodicity stands last so that rows for a daily
// chart can leave it out.
struct TCase {
    const char* why;
    const char* study;
    std::vector<std::pair<const char*, double>> params;
    std::vector<TFakeBar> bars;
    std::vector<int> marked;
    TChartPeriodicity periodicity = cpDaily;
};

} // namespace

TEST(AdditionalStudies, RegisteredAfterTheOtherStudiesWithTheirKinds)
{
    const auto classes = AdditionalClasses();
    // Has to stop the test on a mismatch, as the loop below indexes 33 classes.
    ASSERT_EQ(classes.size(), 33u);
    for (size_t k = 0; k < 33; ++k) {
        const bool showMe = k < 18;
        EXPECT_EQ(classes[k]->DisplayName({}), showMe ? ShowMeNames[k] : PaintBarNames[k - 18]);
        // Show-me studies are in category 2 and paint bars in category 1.
        EXPECT_EQ(classes[k]->Category({}), showMe ? 2 : 1);
        EXPECT_EQ(classes[k]->Visibility({}), TVisibilities(pvIndicator));
    }
    const TIndicatorClassList& list = GetIndicatorClassList();
    // A distance of exactly 33 to the end means that no class is registered after the block.
    EXPECT_EQ(list.end() - std::find(list.begin(), list.end(), classes[0]), 33) << "the last ones of the list";
    const auto rules = ListIndicatorClasses(pvStrategy);
    for (const TChartIndicatorClass* c : classes)
        EXPECT_EQ(std::find(rules.begin(), rules.end(), c), rules.end()) << "never a strategy rule";
}

// Each row runs on a chart of its own and compares the full list of marked bars, so a mark too
// many fails as well as one missing.
TEST(AdditionalStudies, EachShowMeStudyMarksTheBarsOfItsPattern)
{
    // Most rows put a near miss beside a hit. In the island row, bar 1 closes at 8.2 in a range of
    // 7 to 8.5, which is 80 percent of the way up, while bar 3 closes at 8.0, or 67 percent, and
    // misses the top 30. In the monthly row, February 5 is marked with 11.2 although the day
    // before reached 11.5: it is above 11, the high of the month's first bar.
    const TCase cases[] = {
        {"gap up: a low at the previous high is no gap",
         "Gap up",
         {},
         HLC({{10, 9, 9}, {12, 10, 11}, {13, 12.5, 13}}),
         {2}},
        {"gap down", "Gap down", {}, HLC({{10, 9, 9}, {9, 8, 8}, {7.5, 7, 7}}), {2}},
        {"inside bar: an equal high is not inside",
         "Inside bar",
         {},
         HLC({{10, 8, 9}, {10, 8.5, 9}, {9.5, 8.6, 9}}),
         {2}},
        {"outside bar", "Outside bar", {}, HLC({{10, 9, 9}, {11, 8, 9}, {11, 7, 9}}), {1}},
        {"island reversal up: close in the top 30 percent",
         "Island Reversal up",
         {},
         HLC({{10, 9, 9}, {8.5, 7, 8.2}, {10, 9, 9}, {8.5, 7, 8.0}}),
         {1}},
        {"island reversal down", "Island Reversal down", {}, HLC({{10, 9, 9}, {12, 10.5, 10.7}, {10, 9, 9}}), {1}},
        {"key reversal up", "Key Reversal up", {}, HLC({{10, 9, 9.5}, {10, 8.5, 9.8}, {10, 8, 9}}), {1}},
        {"key reversal down", "Key Reversal down", {}, HLC({{10, 9, 9.5}, {10.5, 9, 9.2}, {11, 9, 9.5}}), {1}},
        {"big volume: 3000 is not above three times 1000",
         "Big Volume Bar",
         {{"Periods", 2}},
         Volumes({1000, 1000, 3000}),
         {}},
        {"big volume: 3001 is", "Big Volume Bar", {{"Periods", 2}}, Volumes({1000, 1000, 3001}), {2}},
        {"volume breakout: 1500 reaches one and a half times",
         "Volume breakout",
         {{"Periods", 2}},
         Volumes({1000, 1000, 1500}),
         {2}},
        {"volume breakout: 1499 does not", "Volume breakout", {{"Periods", 2}}, Volumes({1000, 1000, 1499}), {}},
        {"breakout of the high of the bars before, not of an equal one",
         "Breakout of x Bar High",
         {{"Periods", 2}},
         HLC({{10, 9, 9}, {11, 9, 9}, {11, 9, 9}, {12, 9, 9}}),
         {3}},
        {"breakout of the low",
         "Breakout of x Bar Low",
         {{"Periods", 2}},
         HLC({{10, 9, 9}, {10, 8, 9}, {10, 8, 9}, {10, 7, 9}}),
         {3}},
        {"three closes up: an equal close does not break the run",
         "Consecutive x bar Up",
         {{"Bars up", 3}},
         Closes({10, 11, 11, 12}),
         {3}},
        {"three closes up: a lower close breaks it",
         "Consecutive x bar Up",
         {{"Bars up", 3}},
         Closes({10, 11, 10.5, 12}),
         {}},
        {"three closes down", "Consecutive x bar Down", {{"Bars down", 3}}, Closes({12, 11, 11, 10, 10.5}), {3}},
        {"pivot high with a strict peak at bar 20", "Pivot high", {}, Peak({}), {20}},
        {"pivot high: a tie with the bar after is none", "Pivot high", {}, Peak({{21, 12}}), {}},
        {"pivot high: a tie with a bar before still is one (and that bar one of its own)", "Pivot high", {},
         Peak({{17, 12}}), {17, 20}},
        {"pivot low", "Pivot low", {}, Peak({}, true), {20}},
        {"new highs, monthly: the first day of a month is never marked",
         "New highs",
         {{"Period", spMonthly}},
         Dated({{Day(2025, 1, 30), 10},
                {Day(2025, 1, 31), 12},
                {Day(2025, 2, 3), 11},
                {Day(2025, 2, 4), 11.5},
                {Day(2025, 2, 5), 11.2}}),
         {1, 3, 4}},
        {"new highs, weekly on daily bars: a one-bar week starts a week of its own",
         "New highs",
         {{"Period", spWeekly}},
         Dated({{Day(2025, 3, 6), 10},
                {Day(2025, 3, 7), 11},
                {Day(2025, 3, 14), 10.5},
                {Day(2025, 3, 21), 10.8},
                {Day(2025, 3, 24), 10},
                {Day(2025, 3, 25), 10.2}}),
         {1, 5}},
        {"new highs, weekly on a weekly chart: every bar is a week",
         "New highs",
         {{"Period", spWeekly}},
         Dated({{Day(2025, 3, 7), 10}, {Day(2025, 3, 14), 11}, {Day(2025, 3, 21), 12}}),
         {},
         cpWeekly},
        {"new highs, daily on a daily chart: every bar starts a day",
         "New highs",
         {},
         Dated({{Day(2025, 3, 6), 10}, {Day(2025, 3, 7), 11}}),
         {}},
        {"new lows, yearly",
         "New lows",
         {{"Period", spYearly}},
         HLC({{10, 9, 9}, {10, 8, 9}, {10, 8.5, 9}}, Day(2024, 12, 30)),
         {1}},
    };
    // A new chart for each row keeps marks and parameters of one row out of the next.
    for (const TCase& c : cases) {
        Chart chart(c.periodicity);
        TChartIndicator* s = chart.Add(ClassNamed(c.study));
        for (const auto& [name, value] : c.params)
            s->ParamByName(name)->SetNumber(value);
        chart.Feed(c.bars);
        EXPECT_EQ(Marked(s), c.marked) << c.why;
        // The dot sits at the bar's high or low.
        const TSymbolDataList& d = chart.series->Data();
        // The value must be the bar's own price, hence the exact comparison. Either end is
        // accepted here, as the studies differ in which one they mark.
        for (int bar : Marked(s)) {
            const double v = LineOf(s)->GetValue(bar);
            EXPECT_TRUE(v == d.High[size_t(bar)] || v == d.Low[size_t(bar)]) << c.why;
        }
    }
}

TEST(AdditionalStudies, EachPaintBarPaintsTheBarsOfItsCondition)
{
    // Bars where the stochastic %K runs up to the top of the range, then
    // down to its bottom.
    std::vector<TFakeBar> swing;
    // Fifteen bars rise from 10 to 24 and close at their highs, then fifteen fall from 24 to 10
    // and close at their lows. That puts %K at its extremes at bars 14 and 29.
    for (int i = 0; i < 30; ++i) {
        const double c = i < 15 ? 10 + i : 24 - (i - 15);
        swing.push_back({EncodeDate(2025, 3, 3) + i, c, c, c + (i < 15 ? 0 : 1), c - (i < 15 ? 1 : 0), 1000});
    }
    // Closes are the squares 0, 1, 4, 9 and so on, so the one-bar change 1, 3, 5 grows at every
    // step. Adding 0. turns the int into a double, which the braces would otherwise reject as a
    // narrowing conversion.
    std::vector<TFakeBar> square;
    for (int i = 0; i < 16; ++i)
        square.push_back({EncodeDate(2025, 3, 3) + i, i * i + 0., i * i + 0., i * i + 1., i * i - 1., 1000});
    // Some limits are worth working out. In the %R rows bar 1 closes at 9.1 in a two-bar range of
    // 9 to 10, which counts as 10, and bar 2 at the top counts as 100; bar 3 has no range and is
    // marked by neither study. For the percent decrease, 100 is 20.005 percent above 83.33 but
    // 19.05 percent above 84, so the change is measured from the lower, later close.
    const TCase cases[] = {
        {"%R below 20, nothing where the range is flat",
         "%R < x",
         {{"Period", 2}},
         HLC({{10, 9, 9.5}, {10, 9, 9.1}, {10, 10, 10}, {10, 10, 10}}),
         {1}},
        {"%R above 20", "%R > x", {{"Period", 2}}, HLC({{10, 9, 9.5}, {10, 9, 9.1}, {10, 10, 10}, {10, 10, 10}}), {2}},
        {"average close above average open",
         "Close Avg > Open Avg",
         {{"Value", 2}},
         {{Day(2025, 3, 3), 9, 10, 10, 9, 1},
          {Day(2025, 3, 4), 10, 11, 11, 10, 1},
          {Day(2025, 3, 5), 12, 10, 12, 10, 1}},
         {1}},
        {"average open above average close",
         "Close Avg < Open Avg",
         {{"Value", 2}},
         {{Day(2025, 3, 3), 9, 10, 10, 9, 1},
          {Day(2025, 3, 4), 10, 11, 11, 10, 1},
          {Day(2025, 3, 5), 13, 10, 13, 10, 1}},
         {2}},
        {"Mondays of a daily chart",
         "Day of week",
         {},
         Dated({{Day(2025, 3, 2), 10}, {Day(2025, 3, 3), 10}, {Day(2025, 3, 4), 10}, {Day(2025, 3, 10), 10}}),
         {1, 3}},
        {"every intraday bar of a Monday",
         "Day of week",
         {},
         Dated({{Day(2025, 3, 3) + 0.4, 10}, {Day(2025, 3, 3) + 0.5, 10}, {Day(2025, 3, 4) + 0.4, 10}}),
         {0, 1},
         cpIntraday},
        {"first bar of the month",
         "First bar of the period",
         {{"Period", spMonthly}},
         Dated({{Day(2025, 1, 30), 10}, {Day(2025, 1, 31), 10}, {Day(2025, 2, 3), 10}, {Day(2025, 2, 4), 10}}),
         {2}},
        {"first bar of each day of an intraday chart",
         "First bar of the period",
         {},
         Dated({{Day(2025, 3, 3) + 0.4, 10}, {Day(2025, 3, 3) + 0.5, 10}, {Day(2025, 3, 4) + 0.4, 10}}),
         {2},
         cpIntraday},
        {"first bar of the week on a weekly chart",
         "First bar of the period",
         {{"Period", spWeekly}},
         Dated({{Day(2025, 3, 7), 10}, {Day(2025, 3, 14), 10}, {Day(2025, 3, 21), 10}}),
         {1, 2},
         cpWeekly},
        {"momentum of squares keeps rising once its average exists",
         "Momentum increasing",
         {{"Period", 1}},
         square,
         {11, 12, 13, 14, 15}},
        {"nor does it fall", "Momentum decreasing", {{"Period", 1}}, square, {}},
        {"crossover: every bar where both averages exist",
         "Moving average crossover",
         {{"Fast length", 1}, {"Slow length", 2}},
         Closes({10, 11, 10, 10}),
         {1, 2, 3}},
        {"percent increase: 120 is twenty percent up",
         "Percent increase",
         {{"Period", 1}},
         Closes({100, 120, 143.99}),
         {1}},
        {"percent decrease: 83.33 is down by a sixth, 84 is not",
         "Percent decrease",
         {{"Period", 1}},
         Closes({100, 83.33, 100, 84}),
         {1}},
        {"price above its average", "Price > Avg", {{"Period", 2}}, Closes({10, 12, 11, 11}), {1}},
        {"price below its average", "Price < Avg", {{"Period", 2}}, Closes({10, 12, 11, 11}), {2}},
        {"expiration: the third Friday after a trading Thursday",
         "Expiration",
         {},
         Dated({{Day(2026, 1, 14), 10}, {Day(2026, 1, 15), 10}, {Day(2026, 1, 16), 10}, {Day(2026, 1, 19), 10}}),
         {2}},
        {"expiration: nothing without the Thursday",
         "Expiration",
         {},
         Dated({{Day(2026, 1, 14), 10}, {Day(2026, 1, 16), 10}, {Day(2026, 1, 19), 10}}),
         {}},
    };
    for (const TCase& c : cases) {
        Chart chart(c.periodicity);
        TChartIndicator* s = chart.Add(ClassNamed(c.study));
        for (const auto& [name, value] : c.params)
            s->ParamByName(name)->SetNumber(value);
        chart.Feed(c.bars);
        EXPECT_EQ(Marked(s), c.marked) << c.why;
        const TSymbolDataList& d = chart.series->Data();
        // A painted bar carries the middle of its range as its value, unlike the dots, which sit
        // at one end. Both sides use the same formula on the same doubles, so they can be compared
        // exactly.
        for (int bar : Marked(s))
            EXPECT_EQ(LineOf(s)->GetValue(bar), (d.High[size_t(bar)] + d.Low[size_t(bar)]) / 2) << c.why;
    }

    // The two that colour bar by bar.
    {
        // With lengths 1 and 2 the fast average is the close itself. The slow one is 10.5, 10.5
        // and 10 at bars 1 to 3, against closes of 11, 10 and 10: above, below and equal.
        Chart chart;
        TChartIndicator* s = chart.Add(ClassNamed("Moving average crossover"));
        s->ParamByName("Fast length")->SetNumber(1);
        s->ParamByName("Slow length")->SetNumber(2);
        chart.Feed(Closes({10, 11, 10, 10}));
        auto* line = qobject_cast<TVariableParamsIndicatorLine*>(s->GetLine(0));
        // Colours and weights for single bars exist on this line type alone, so the cast is
        // checked before its first use.
        ASSERT_TRUE(line);
        EXPECT_EQ(line->LineName(), "MALine");
        EXPECT_EQ(line->GetBarColor(1), clBlue) << "fast above slow";
        EXPECT_EQ(line->GetBarColor(2), clRed) << "fast below slow";
        EXPECT_EQ(line->GetBarColor(3), clRed) << "equal averages are bearish";
        EXPECT_EQ(line->GetBarWeight(3), 3);
    }
    {
        Chart chart;
        TChartIndicator* s = chart.Add(ClassNamed("Stochastic %K Zones"));
        // Over three bars, bar 14 closes at 24 in a range of 21 to 24, so %K is 100; bar 29 closes
        // at 10 in a range of 10 to 13, so it is 0.
        s->ParamByName("Period")->SetNumber(3);
        chart.Feed(swing);
        auto* line = qobject_cast<TVariableParamsIndicatorLine*>(s->GetLine(0));
        // A colour says something only about a bar that is painted, so the value is checked first.
        ASSERT_FALSE(IsNan(line->GetValue(14)));
        EXPECT_EQ(line->GetBarColor(14), clBlue) << "%K above the upper level";
        ASSERT_FALSE(IsNan(line->GetValue(29)));
        EXPECT_EQ(line->GetBarColor(29), clRed) << "%K below the lower level";
    }
}

// The mark belongs to bar 20 but is decided by bar 22, so a recalculation from bar 22 has to go
// back two bars, both to set the dot and to clear it.
TEST(AdditionalStudies, ALaterTickThatBreaksAPivotTakesItsDotAway)
{
    Chart chart;
    TChartIndicator* s = chart.Add(ClassNamed("Pivot high"));
    std::vector<TFakeBar> bars = Peak({});
    // Leaves bars 0 to 21, one short of what the pivot at bar 20 needs.
    bars.pop_back();
    chart.Feed(bars);
    EXPECT_EQ(Marked(s), std::vector<int>{}) << "bar 22 has not come";
    bars = Peak({});
    chart.Feed(bars, 22);
    EXPECT_EQ(Marked(s), std::vector<int>{20}) << "bar 22 completes the pivot";
    // 12.5 exceeds the peak of 12, so bar 20 is no longer the highest and its old dot must be
    // cleared, not just left unwritten.
    bars[22].high = 12.5;
    chart.Feed(bars, 22);
    EXPECT_EQ(Marked(s), std::vector<int>{}) << "a tick of bar 22 above the peak";
    // 11 is above the flat 10 of the other bars yet still under 12, so the pivot holds again.
    bars[22].high = 11;
    chart.Feed(bars, 22);
    EXPECT_EQ(Marked(s), std::vector<int>{20}) << "and back under it";
}

TEST(AdditionalStudies, NothingBelowMaxBarsBackNorOnOneBarNorAsASource)
{
    Chart chart;
    // With 50 bars back, bar 10 is too early to be marked, although it fits the condition of both
    // studies.
    TChartIndicator* gaps = chart.Add(ClassNamed("Gap up"), 50);
    TChartIndicator* paint = chart.Add(ClassNamed("Price > Avg"), 50);
    std::vector<TFakeBar> bars = WalkBars(60);
    bars[10] = {bars[10].date, 100, 100, 101, 99.5, 1}; // a gap up at bar 10, a bar far above its average
    chart.Feed(bars);
    EXPECT_TRUE(IsNan(LineOf(gaps)->GetValue(10)));
    EXPECT_TRUE(IsNan(LineOf(paint)->GetValue(10)));

    Chart one;
    // All 33 studies share one chart of a single bar, where any access to a previous bar would run
    // off the start of the series.
    for (const TChartIndicatorClass* cls : AdditionalClasses())
        one.Add(cls, 50);
    one.Feed(WalkBars(1));
    // The pointers from Add were not kept, so the studies are found again as children of the
    // chart; the cast passes over its other children.
    for (QObject* child : one.chart->children())
        if (auto* s = qobject_cast<TAdditionalStudy*>(child)) {
            EXPECT_EQ(Marked(s), std::vector<int>{}) << s->GetName().toStdString() << " on a single bar";
        }

    // Deleting a QObject takes it out of its parent's children, so the delete below does not lead
    // to a second one when the chart goes.
    TChartIndicator* average = new TMovingAverage(chart.chart.get());
    EXPECT_FALSE(average->CanUseSource(gaps)) << "a show-me study offers no value line";
    EXPECT_FALSE(average->CanUseSource(paint));
    delete average;
}

// Two charts get the same study and the same bars, one in a single load and one in random chunks
// with passing ticks. Their lines must agree at every bar, which fails if a study keeps a stale
// value or starts its recalculation too late.
TEST(AdditionalStudies, IncrementalRunsEqualTheFullRunForEveryStudy)
{
    std::vector<TFakeBar> bars = WalkBars(400, 5, EncodeDate(2024, 12, 2));
    // Calendar gaps of weekends, so that week and month tests see real dates.
    // Now and then a bar far up or down, so that gaps and islands occur.
    for (size_t i = 0; i < bars.size(); ++i) {
        // Five bars are followed by a gap of two days. Integer division does it: bar 4 falls on
        // day 4, a Friday, and bar 5 on day 7, the next Monday.
        bars[i].date = EncodeDate(2024, 12, 2) + static_cast<double>(i / 5 * 7 + i % 5);
        // Bars 0, 13, 26 are raised by 6 percent and bars 7, 20, 33 lowered by 6. All four prices
        // take the same factor, so high and low still enclose open and close.
        const double jump = i % 13 == 0 ? 1.06 : i % 13 == 7 ? 0.94 : 1;
        for (double* v : {&bars[i].open, &bars[i].high, &bars[i].low, &bars[i].close})
            *v *= jump;
    }
    for (const TChartIndicatorClass* cls : AdditionalClasses()) {
        const std::string name = cls->DisplayName({}).toStdString();
        Chart full, steps;
        TChartIndicator* a = full.Add(cls, 5);
        TChartIndicator* b = steps.Add(cls, 5);
        for (TChartIndicator* s : {a, b}) {
            // Short periods, so that the conditions hold now and then.
            for (const char* p : {"Periods", "Period", "Value", "Fast length", "Slow length"})
                if (auto* param = qobject_cast<TIntIndicatorParam*>(s->FindParam(p)))
                    param->SetValue(std::min(param->Value(), 4));
            for (const char* p : {"Percent raise", "Percent down"})
                if (auto* param = qobject_cast<TDoubleIndicatorParam*>(s->FindParam(p)))
                    param->SetValue(0.02);
            // The daily setting marks no new highs on a daily chart, as a row above shows, so it
            // would leave nothing to compare. Weeks begin at every fifth bar here.
            if (auto* period = qobject_cast<TListIndicatorParam*>(s->FindParam("Period")))
                period->SetItemIndex(period->GetCount() == 4 ? spWeekly : 2);
        }
        full.Feed(bars);
        // Seeding with the name gives each study its own sequence of chunks, which repeats as long
        // as std::hash returns the same value.
        std::mt19937 random(static_cast<uint32_t>(std::hash<std::string>()(name)));
        std::uniform_int_distribution<int> chunk(1, 9), coin(0, 2);
        int done = 30;
        steps.Feed({bars.begin(), bars.begin() + done});
        while (done < static_cast<int>(bars.size())) {
            // One time in three a single bar is added, otherwise 1 to 9, cut off at the end of the
            // series: from 396 a chunk of 9 stops at 400.
            const int n = std::min(static_cast<int>(bars.size()), done + (coin(random) == 0 ? 1 : chunk(random)));
            std::vector<TFakeBar> part(bars.begin(), bars.begin() + n);
            if (coin(random) == 0) {
                // The last bar arrives as a tick far off and settles.
                std::vector<TFakeBar> tick = part;
                // The false close can lie above the bar's high, so the high is raised with it.
                // Price and volume are both pushed far off to trigger marks that the true bar may
                // not deserve.
                tick.back().close *= 1.05;
                tick.back().high = std::max(tick.back().high, tick.back().close);
                tick.back().volume *= 4;
                steps.Feed(tick, done);
                // Only the last bar differs from the feed before, so the change starts at n - 1,
                // and whatever the tick marked has to be undone from there.
                steps.Feed(part, n - 1);
            } else {
                steps.Feed(part, done);
            }
            done = n;
        }
        TEquiParamsIndicatorLine *la = LineOf(a), *lb = LineOf(b);
        ASSERT_EQ(la->Count(), lb->Count()) << name;
        // Null for studies that paint in one colour; the colour check is then skipped. Both lines
        // come from the same class, so testing one of them is enough.
        auto* va = qobject_cast<TVariableParamsIndicatorLine*>(la);
        auto* vb = qobject_cast<TVariableParamsIndicatorLine*>(lb);
        int shown = 0;
        for (int i = 0; i < la->Count(); ++i) {
            const double x = la->GetValue(i), y = lb->GetValue(i);
            // NaN is not equal to itself, so two unmarked bars need a test of their own. Marked
            // values must match to the last bit.
            ASSERT_TRUE((IsNan(x) && IsNan(y)) || x == y) << name << " bar " << i << ": " << x << " / " << y;
            if (va && !IsNan(x)) {
                ASSERT_EQ(va->GetBarColor(i), vb->GetBarColor(i)) << name << " bar " << i;
            }
            shown += !IsNan(x);
        }
        // Two lines full of NaN would agree as well, so each study has to mark at least one bar.
        EXPECT_GT(shown, 0) << name << " marks some of the bars";
    }
}

TEST(AdditionalStudies, ChartPictureWithShowMeDotsAndPaintedBars)
{
    StudyChart c;
    c.chart->resize(1000, 600);
    c.chart->SetColor(clBlack);
    c.chart->SetFontColor(clSilver);
    c.chart->SetCaptionFields(CaptionBit(cfIndicator) | CaptionBit(cfParameters));
    const std::vector<TFakeBar> all = SampleDailyBars("ORVA");
    // Takes the last 120 bars, so the sample must hold at least that many; the displayed dates
    // below run from bar 0 to bar 119.
    c.Feed(std::vector<TFakeBar>(all.end() - 120, all.end()));
    // Does the work of Chart::Add for this other fixture, with 10 bars back. The study again
    // belongs to the chart.
    auto add = [&](const char* name) {
        TChartIndicator* s = ClassNamed(name)->CreateNamed(c.chart.get(), {});
        s->SetSource(0, c.series);
        s->SetWindow(c.series->Window());
        s->SetMaxBarsBack(10);
        return s;
    };
    TChartIndicator* cross = add("Moving average crossover");
    TChartIndicator* pivots = add("Pivot high");
    TChartIndicator* lows = add("Pivot low");
    // Gives the low dots a colour of their own, so that they can be counted apart from the other
    // study's dots.
    lows->GetLine(0)->SetColor(clLime);
    c.chart->AlignControls(); // a widget that is never shown is laid out here
    c.chart->SetDisplayedDates(c.series->GetDate(0), c.series->GetDate(119));
    c.chart->UpdateVisibleRange();

    QImage image(c.chart->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        c.chart->PaintChart(painter, c.chart->rect(), pmScreen);
    }
    // The picture goes one folder above the executable, and the test ends here if it cannot be
    // written.
    ASSERT_TRUE(image.save(QDir(QCoreApplication::applicationDirPath()).filePath("../additional_studies.png")));
    int blue = 0, red = 0, lime = 0;
    // The zone at the right edge is left out, so the counts come from the plot side of the
    // picture. A pixel counts only if its colour matches exactly; blended edge pixels do not.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width() - c.chart->RightZoneWidth(); ++x) {
            const QRgb p = image.pixel(x, y);
            blue += p == ColorToQColor(clBlue).rgb();
            red += p == ColorToQColor(clRed).rgb();
            lime += p == ColorToQColor(clLime).rgb();
        }
    // Blue and red are added up because their shares depend on how the sample moves.
    EXPECT_GT(blue + red, 500) << "painted bars";
    EXPECT_GT(lime, 20) << "pivot-low dots";
    EXPECT_FALSE(Marked(cross).empty());
    // The pivot highs have no pixel count of their own, so their marks are checked in the line
    // instead.
    EXPECT_FALSE(Marked(pivots).empty());
}
