// Worked values of the calculations that the extended studies add to the
// calculators: two sources paired by date, the Keltner channel, pivot
// levels, relative strength, the volume and breadth oscillators, weighted
// close and MACD lines, and the signal rules. The reference values come from
// tests/indicators/data/extended_reference.py.
#include "TestSeries.h"

#include "indicators/DatePairing.h"
#include "indicators/ExtendedStudyCalcs.h"
#include "indicators/IndicatorHelpers.h"
#include "indicators/PriceStructure.h"
#include "indicators/VolumeCalculators.h"
#include "indicators/ZigZag.h"

#include <gtest/gtest.h>

namespace {

// The bars of extended_reference.py: a first source of twelve days and a
// second that starts two days earlier, lacks days 5 and 9, and ends on the
// same day.
struct TTwoSources {
    // The suffix tells the source: 0 or none for the first, 1 for the second. Both have twelve
    // rows, so pairing by index would run without an error and still be wrong: row 0 is day 1 in
    // one and day -1 in the other.
    TDoubleArray Dates0, O, H, L, C, V, Dates1, C1, V1;
    TTwoSources()
    {
        for (int d = 1; d <= 12; ++d)
            Dates0.push_back(45000 + d);
        O = {10.0, 10.4, 10.9, 10.6, 11.2, 11.8, 11.5, 12.1, 12.6, 12.2, 11.9, 12.4};
        H = {10.6, 11.0, 11.2, 11.3, 11.9, 12.0, 12.2, 12.8, 12.9, 12.5, 12.6, 12.9};
        L = {9.8, 10.2, 10.5, 10.4, 11.0, 11.3, 11.2, 11.9, 12.0, 11.7, 11.6, 12.1};
        C = {10.4, 10.9, 10.6, 11.2, 11.8, 11.5, 12.1, 12.6, 12.2, 11.9, 12.4, 12.7};
        V = {1000, 1200, 900, 1500, 1600, 800, 1100, 1300, 1250, 700, 950, 1400};
        for (int d : {-1, 0, 1, 2, 3, 4, 6, 7, 8, 10, 11, 12})
            Dates1.push_back(45000 + d);
        // The 0.0 belongs to day 6. It is a real value, not a gap, and exists to test division by
        // a zero close.
        C1 = {5.0, 5.5, 6.0, 6.5, 6.2, 5.8, 0.0, 6.1, 6.4, 6.6, 6.3, 6.9};
        // The 0 belongs to day 7, so the zero volume and the zero close fall on different bars and
        // their effects can be told apart.
        V1 = {300, 350, 400, 420, 380, 500, 450, 0, 410, 390, 370, 360};
    }
    int Count() const { return Bars(C); }
    // The second source's column on the first source's bars.
    TDoubleArray Paired(const TDoubleArray& Column) const
    {
        // Pairing yields one row index of the second source for each bar, or -1 without a partner;
        // TakePaired turns these into values, with -1 becoming missing. Day 1 takes row 2, day 5
        // takes nothing.
        TIntArray pairs;
        TDatePairing().Calculate(Dates0, Dates1, pairs, 0, Count(), Bars(Dates1));
        TDoubleArray out;
        TakePaired(pairs, Column, out, 0, Count());
        return out;
    }
};

} // namespace

TEST(DatePairing, HistoriesOfDifferentLengthEndingOnTheSameDayPairByDate)
{
    const TTwoSources s;
    ExpectSeries(s.Paired(s.C1), {6.0, 6.5, 6.2, 5.8, M, 0.0, 6.1, 6.4, M, 6.6, 6.3, 6.9}, "paired close");

    // A shorter second source: the bars after its end have no partner, and
    // pairing in steps gives the same partners as in one call.
    TIntArray whole, steps;
    TDatePairing pairing;
    pairing.Calculate(s.Dates0, s.Dates1, whole, 0, s.Count(), 7);
    // The calls cover bars 0-2, 2-5, 5-8 and 8-11, so each redoes one bar of the call before. The
    // pairing object has already run to the end, so the first step also checks that it can go back
    // to bar 0.
    for (int n = 1; n <= s.Count(); n += 3)
        pairing.Calculate(s.Dates0, s.Dates1, steps, std::max(0, n - 2), std::min(n + 2, s.Count()), 7);
    const TIntArray expected = {2, 3, 4, 5, -1, 6, -1, -1, -1, -1, -1, -1};
    for (int i = 0; i < s.Count(); ++i) {
        EXPECT_EQ(whole[i], expected[i]) << "bar " << i;
        EXPECT_EQ(steps[i], expected[i]) << "bar " << i;
    }

    // A missing date pairs with nothing.
    TDoubleArray dates = s.Dates0;
    dates[3] = NaN;
    pairing.Calculate(dates, s.Dates1, whole, 0, s.Count(), Bars(s.Dates1));
    EXPECT_EQ(whole[3], -1);
    // The bar of day 6 lies after the missing date and still finds row 6, so a gap in the dates
    // must not end the search for later bars.
    EXPECT_EQ(whole[5], 6);
}

TEST(ExtendedStudyCalcs, TwoSourceStudiesMatchTheReference)
{
    const TTwoSources s;
    const int n = s.Count();
    const TDoubleArray c1 = s.Paired(s.C1), v1 = s.Paired(s.V1);

    TDoubleArray crs;
    CompareSeries(s.C, c1, crs, 0, n, coSubtract);
    ExpectSeries(crs, {4.4, 4.4, 4.4, 5.4, M, 11.5, 6.0, 6.2, M, 5.3, 6.1, 5.8}, "relative strength, difference");
    // Division by the zero close of day 6 is missing, not infinite.
    CompareSeries(s.C, c1, crs, 0, n, coDivide);
    ExpectSeries(crs,
                 {1.733333333333, 1.676923076923, 1.709677419355, 1.931034482759, M, M, 1.983606557377, 1.96875, M,
                  1.80303030303, 1.968253968254, 1.840579710145},
                 "relative strength, ratio", 1e-11);
    CompareSeries(s.C, c1, crs, 0, n, coAdd);
    EXPECT_DOUBLE_EQ(crs[0], 16.4);
    CompareSeries(s.C, c1, crs, 0, n, coMultiply);
    EXPECT_DOUBLE_EQ(crs[1], 10.9 * 6.5);
    // crs[0] still holds a product from the call before, so a missing value here shows that the
    // unknown operation clears the output rather than leaving it.
    CompareSeries(s.C, c1, crs, 0, n, 4);
    EXPECT_TRUE(std::isnan(crs[0])) << "an operation outside the list";

    TDoubleArray arms, average;
    TArmsIndexImpl().Calculate(s.C, s.V, c1, v1, arms, 0, n);
    TMovingAverageSimpleImpl().Calculate(arms, average, 0, n, 2);
    // Each value is the close ratio divided by the volume ratio: bar 0 is (10.4 / 6) / (1000 /
    // 400) = 0.6933. Bars 4 and 8 have no partner, bar 5 has a zero close and bar 6 a zero volume.
    ExpectSeries(arms,
                 {0.693333333333, 0.586923076923, 0.721863799283, 0.64367816092, M, M, M, 0.620913461538, M,
                  1.004545454545, 0.766583124478, 0.473291925466},
                 "Arms index", 1e-11);
    // A window of two needs both values, so bars 7 and 9, each standing alone between gaps, get no
    // average. Bar 10 is the first with two again.
    ExpectSeries(average,
                 {M, 0.640128205128, 0.654393438103, 0.682770980101, M, M, M, M, M, M, 0.885564289512, 0.619937524972},
                 "Arms average", 1e-11);

    TDoubleArray mcclellan;
    TMcClellanImpl().Calculate(s.C, c1, mcclellan, 0, n, 2, 3);
    // Fast minus slow exponential average of the difference of the closes, both started again from
    // the first value after a gap and shown once three bars are in. For 11.5, 6.0, 6.2 the fast
    // one ends at 6.7444 and the slow one at 7.475, which gives -0.7306 at bar 7.
    ExpectSeries(mcclellan, {M, M, 0.0, 0.166666666667, M, M, M, -0.730555555556, M, M, M, 0.061111111111},
                 "McClellan oscillator", 1e-11);
}

TEST(ExtendedStudyCalcs, SingleSourceStudiesMatchTheReference)
{
    const TTwoSources s;
    const int n = s.Count();

    TDoubleArray mid, upper, lower;
    TKeltnerBandImpl().Calculate(s.C, s.H, s.L, s.C, mid, upper, lower, 0, n, 3, 1.5);
    ExpectSeries(mid,
                 {10.4, 10.65, 10.633333333333, 10.9, 11.2, 11.5, 11.8, 12.066666666667, 12.3, 12.233333333333,
                  12.166666666667, 12.333333333333},
                 "Keltner mid line (fewer bars at the start)", 1e-11);
    // The band lies 1.5 average ranges from the mid line. At bar 2 the ranges 0.8, 0.8 and 0.7
    // average 0.7667, so the distance is 1.15.
    ExpectSeries(upper,
                 {11.6, 11.85, 11.783333333333, 12.1, 12.45, 12.75, 13.1, 13.366666666667, 13.7, 13.533333333333,
                  13.516666666667, 13.633333333333},
                 "Keltner upper band", 1e-11);
    ExpectSeries(lower,
                 {9.2, 9.45, 9.483333333333, 9.7, 9.95, 10.25, 10.5, 10.766666666667, 10.9, 10.933333333333,
                  10.816666666667, 11.033333333333},
                 "Keltner lower band", 1e-11);
    // A missing close is not skipped: every window that holds it is missing.
    TDoubleArray gap = s.C;
    gap[5] = NaN;
    TKeltnerBandImpl().Calculate(gap, s.H, s.L, gap, mid, upper, lower, 0, n, 3, 1.5);
    // Bar 8 is missing although closes 6 to 8 are present. That fits a true range at bar 6 that
    // needs the close of bar 5, which keeps the range average missing until bar 9.
    ExpectSeries(mid, {10.4, 10.65, 10.633333333333, 10.9, 11.2, M, M, M, M, 12.233333333333}, "Keltner with a gap",
                 1e-11);

    // The pivot is (12.6 + 11.6 + 12.4) / 3 = 12.2. R1 and S1 are twice the pivot less the low and
    // the high; R2 and S2 lie one full range of 1.0 above and below the pivot.
    const TPivotLevels p = PivotLevels(s.H[10], s.L[10], s.C[10]);
    ExpectSeries({p.Pivot, p.R1, p.S1, p.R2, p.S2}, {12.2, 12.8, 11.8, 13.2, 11.2}, "pivot levels", 1e-12);
    const TPivotLevels q = PivotLevels(110, 100, 105);
    ExpectSeries({q.Pivot, q.R1, q.S1, q.R2, q.S2}, {105, 110, 100, 115, 95}, "pivot levels of the worked example");

    TDoubleArray oscillator;
    TVolumeOscillatorImpl().Calculate(s.V, oscillator, 0, n, 2, 3);
    // Bar 2 could already give 1050 - 1033.33, but it stays hidden. Bar 3 is 1200 - 1200 = 0, a
    // true zero and not a missing value.
    ExpectSeries(oscillator,
                 {M, M, M, 0.0, 216.666666666667, -100.0, -216.666666666667, 133.333333333333, 58.333333333333,
                  -108.333333333333, -141.666666666667, 158.333333333333},
                 "volume oscillator: first value a bar after the slow average's", 1e-9);

    TDoubleArray wc, wcAverage;
    TWeightedCloseLinesImpl().Calculate(s.H, s.L, s.C, wc, wcAverage, 0, n, 3);
    ExpectSeries(wc, {M, M, M, 11.025, 11.625, 11.575, 11.9, 12.475, 12.325, 12.0, 12.25, 12.6},
                 "weighted close hidden on the first Period bars", 1e-11);
    // The hidden bars still feed the average: bar 3 is the mean of 10.75, 10.725 and 11.025, the
    // first two of which the other line does not show.
    ExpectSeries(wcAverage,
                 {M, M, M, 10.833333333333, 11.125, 11.408333333333, 11.7, 11.983333333333, 12.233333333333,
                  12.266666666667, 12.191666666667, 12.283333333333},
                 "weighted close average", 1e-11);

    TDoubleArray macd, signal, difference;
    TMACDLinesImpl().Calculate(s.C, macd, signal, difference, 0, n, 3, 5, 2);
    ExpectSeries(macd,
                 {M, M, M, M, 0.232793209877, 0.179153806584, 0.231415037723, 0.293599608482, 0.198727863988,
                  0.083982638492, 0.115070456911, 0.156254653566},
                 "MACD", 1e-11);
    // The signal starts from the MACD of bar 4 but is shown a bar later: 0.2328 moved two thirds
    // of the way to 0.1792 gives 0.1970.
    ExpectSeries(signal,
                 {M, M, M, M, M, 0.197033607682, 0.219954561043, 0.269051259335, 0.22216899577, 0.130044757585,
                  0.120061890469, 0.1441903992},
                 "MACD signal", 1e-11);
    ExpectSeries(difference,
                 {M, M, M, M, M, -0.017879801097, 0.01146047668, 0.024548349146, -0.023441131783, -0.046062119093,
                  -0.004991433558, 0.012064254366},
                 "MACD difference", 1e-11);

    // Volume bars: never at bar 0 nor before the average; a close equal to
    // the one before counts as up.
    TDoubleArray volAverage, volBars;
    TIntArray direction;
    TDoubleArray closes = s.C;
    closes[3] = closes[2];
    TVolumeBarsImpl().Calculate(s.V, closes, volAverage, volBars, direction, 0, n, 3);
    ExpectSeries(volBars, {M, M, 900, 1500, 1600}, "volume bars");
    // Direction is set before the bars are: bar 1 is already up while its volume bar is missing.
    // Bar 0 has no earlier close and gets 0.
    const TIntArray up = {0, 1, -1, 1, 1, -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(direction[i], up[i]) << "direction of bar " << i;
}

TEST(ExtendedStudyCalcs, ZigZagOfTheWorkedExamples)
{
    TDoubleArray line;
    // Both turns happen at exactly 5 points: 106 to 101, then 99 to 104. The low moves on to 99
    // before the second turn, so bar 3 lies on the line from 106 to 99 at 102.5.
    TZigZagImpl().Calculate({100, 103, 106, 101, 99, 104, 110}, line, 0, 7, 5, false);
    ExpectSeries(line, {100, 103, 106, 102.5, 99, 104.5, 110}, "points, reversal 5");

    // In percent, a rise of 4.9 percent from the low does not reverse the
    // falling swing; 5 percent does.
    TZigZagImpl().Calculate({120, 100, 104.9, 104}, line, 0, 4, 5, true);
    // No pivot forms at bar 2, so the line runs straight from 100 to the last bar at 104 and
    // passes 102 instead of 104.9.
    ExpectSeries(line, {120, 100, 102, 104}, "4.9 percent: the low of bar 1 stays the swing's extreme");
    TZigZagImpl().Calculate({120, 100, 105, 104}, line, 0, 4, 5, true);
    ExpectSeries(line, {120, 100, 105, 104}, "5 percent: bar 1 is a pivot, bar 2 the new extreme");
}

TEST(ExtendedStudyCalcs, MethodAveragesComputeOnlyTheMethodsThatHaveACalculator)
{
    const TDoubleArray close = {5, 4, 3, 4, 6}, volume = {1, 1, 1, 1, 1};
    TMethodAverages averages;
    for (int method = 0; method < AverageMethodCount; ++method) {
        // The sevens are a marker: they show whether a method that returns false has left the
        // output alone.
        TDoubleArray line = {7, 7, 7, 7, 7};
        const bool computed = averages.Calculate(method, close, line, 0, 5, 2, volume);
        const bool none = method == amTimeSeries || method == amVariable;
        EXPECT_EQ(computed, !none) << "method " << method;
        if (none)
            ExpectSeries(line, {7, 7, 7, 7, 7}, "a method without a calculator leaves the line");
        else
            EXPECT_FALSE(std::isnan(line[4])) << "method " << method;
    }
    TDoubleArray unused;
    EXPECT_FALSE(averages.Calculate(-1, close, unused, 0, 5, 2, volume) ||
                 averages.Calculate(AverageMethodCount, close, unused, 0, 5, 2, volume));
}

namespace {

// Diff values at bars 4..7, the rest missing.
TDoubleArray DiffOf(std::initializer_list<double> Last4)
{
    // Filling with NaN makes a read before bar 4 show up as missing. The list may hold at most
    // four values, since the copy does not check for room.
    TDoubleArray d(8, NaN);
    std::copy(Last4.begin(), Last4.end(), d.begin() + 4);
    return d;
}

} // namespace

TEST(ExtendedStudyCalcs, SignalRulesOfTheWorkedCases)
{
    struct TCase {
        const char* Why;
        TDoubleArray Diff;
        int Distance;
        double MinDifference;
        bool Buy, Sell;
    };
    // Two bars decide these cases: the one Distance back and the last. The start may be exactly 0
    // but not on the wrong side of it, and reaching the minimum exactly is enough: -5 sells with a
    // minimum of 5, -4 does not.
    const TCase cases[] = {
        {"rising from 0 by distance 3: buy", DiffOf({0, 1, 2, 3}), 3, 0, true, false},
        {"rising from below 0: nothing", DiffOf({-1, 0, 1, 2}), 3, 0, false, false},
        {"falling to -5 with min difference 5: sell", DiffOf({-2, -3, -4, -5}), 3, 5, false, true},
        {"falling short of -5: nothing", DiffOf({-1, -2, -3, -4}), 3, 5, false, false},
        {"falling from above 0: nothing", DiffOf({1, -1, -3, -5}), 3, 5, false, false},
        {"distance 0 needs only the last value: buy", DiffOf({5, 4, 3, 2}), 0, 1, true, false},
        {"distance 0, last value below -min: sell", DiffOf({5, 4, 3, -2}), 0, 1, false, true},
    };
    for (const TCase& c : cases) {
        const int k = 7;
        // The guard comes first because the rules look Distance bars back, which is meaningful
        // only where that bar exists and has a value.
        ASSERT_TRUE(DMISignalGuard(c.Diff, k, c.Distance)) << c.Why;
        EXPECT_EQ(DMIBuyRule(c.Diff, k, c.Distance, c.MinDifference), c.Buy) << c.Why;
        EXPECT_EQ(DMISellRule(c.Diff, k, c.Distance, c.MinDifference), c.Sell) << c.Why;
    }
    // Here 7 - 4 = 3 is the last unfilled bar. In the next check 2 - 3 is -1, so the index has to
    // be tested before the array is read.
    EXPECT_FALSE(DMISignalGuard(DiffOf({0, 1, 2, 3}), 7, 4)) << "Diff[k - D] missing";
    EXPECT_FALSE(DMISignalGuard(DiffOf({0, 1, 2, 3}), 2, 3)) << "D > k";

    // MACD: both bars compared with the signal of the bar before.
    const TDoubleArray macd = {M, -0.2, 0.3}, signal = {M, 0.1, 5.0};
    EXPECT_TRUE(MACDBuyRule(macd, signal, 3, 2));
    EXPECT_FALSE(MACDSellRule(macd, signal, 3, 2));
    const TDoubleArray falling = {M, 0.3, -0.2};
    EXPECT_TRUE(MACDSellRule(falling, signal, 3, 2));
    // Bar 0 has no bar before it to compare with, so the rule must answer false.
    EXPECT_FALSE(MACDBuyRule(macd, signal, 3, 0));

    // Two simple averages (2 and 3) over closes 5, 4, 3, 4, 6: the fast one
    // crosses above the slow one at bar 4.
    TMethodAverages fast, slow;
    const TDoubleArray close = {5, 4, 3, 4, 6};
    TDoubleArray line1, line2;
    fast.Calculate(amSimple, close, line1, 0, 5, 2, {});
    slow.Calculate(amSimple, close, line2, 0, 5, 3, {});
    // At bar 3 the averages are 3.5 and 3.667, at bar 4 they are 5 and 4.333. The fast one is thus
    // still below at bar 3, and the crossing belongs to bar 4 alone.
    EXPECT_TRUE(CrossAbove(line1, line2, 5, 4));
    EXPECT_FALSE(CrossAbove(line1, line2, 5, 3));
    EXPECT_FALSE(CrossBelow(line1, line2, 5, 4));
}

TEST(ExtendedStudyCalcs, AdaptiveLineTakesTheFastAverageWhereItLeads)
{
    // Daily bars: a quiet stretch, then a volatile one, so that the
    // volatility moves through its range.
    const int n = 160;
    TDoubleArray close(n), high(n), low(n);
    for (int i = 0; i < n; ++i) {
        // High and low lie one swing from the close, so the bar range jumps from 0.4 to 6 at bar
        // 90 while the slow upward drift stays the same.
        const double swing = i < 90 ? 0.2 : 3.0;
        close[i] = 100 + swing * std::sin(i * 0.7) + i * 0.05;
        high[i] = close[i] + swing;
        low[i] = close[i] - swing;
    }
    TDoubleArray value;
    TIntArray fast, width;
    TAdaptiveLineImpl().Calculate(close, high, low, close, value, fast, width, 0, n, 21, 9, 50, 5);
    int shown = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(width[i], 0);
        EXPECT_LE(width[i], 5);
        if (i < 50) {
            EXPECT_TRUE(std::isnan(value[i])) << "no value before the range period, bar " << i;
            EXPECT_EQ(fast[i], -1);
        }
        // Checked in one direction: a drawn value needs a known choice of average, while a bar
        // past the range period may still be without a value.
        if (!std::isnan(value[i])) {
            ++shown;
            EXPECT_NE(fast[i], -1);
        }
    }
    // Without this the loop would also pass if no bar had a value. Up to 110 bars, 50 to 159, can
    // have one.
    EXPECT_GT(shown, 50);
    // On a quarterly chart the volatility has no values: nothing is drawn.
    TAdaptiveLineImpl().Calculate(close, high, low, close, value, fast, width, 0, n, 21, 9, 50, 1);
    // The arrays are those of the run before, which held more than 50 values, so this also shows
    // that old values are cleared.
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(std::isnan(value[i])) << "bar " << i;
}
