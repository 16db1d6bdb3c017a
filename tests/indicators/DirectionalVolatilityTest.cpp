/*
 * Runs the directional movement, volatility, band, SAR, zigzag and swing index calculators over
 * short series, most of them simple enough to work out by hand. Each test fills plain arrays,
 * passes them to a temporary calculator with a start bar and a bar count, and checks the array the
 * calculator wrote. Output arrays are often reused between calls, so a later call has to overwrite
 * what an earlier one left. M in an expected list stands for a bar without a value.
 */
#include "CalculatorCatalog.h"
#include "TestSeries.h"

TEST(DirectionalMovement, TrueRangeUsesThePreviousClose)
{
    TDoubleArray dest;
    // The arguments are close, high and low. Bar 0 has no previous close and gives 15 - 13 = 2;
    // bar 1 gives 14 - 11 = 3, more than its own range of 2.
    TTrueRangeImpl().Calculate({14, 12}, {15, 13}, {13, 11}, dest, 0, 2);
    ExpectSeries(dest, {2, 3}, "previous close above the high: from the low to that close");
    TTrueRangeImpl().Calculate({8, 12}, {15, 13}, {13, 11}, dest, 0, 2);
    ExpectSeries(dest, {2, 5}, "previous close below the low: from that close to the high");
}

TEST(DirectionalMovement, RisingHighsOverFlatLows)
{
    TDoubleArray high, low, close;
    for (int i = 0; i < 6; ++i) {
        high.push_back(10 + i);
        low.push_back(5);
        close.push_back(8);
    }
    TDoubleArray plus, minus, dx;
    TDMIPlusImpl().Calculate(close, high, low, plus, 0, 6, 3);
    TDMIMinImpl().Calculate(close, high, low, minus, 0, 6, 3);
    TDMIImpl().Calculate(close, high, low, dx, 0, 6, 3);
    // True ranges 5, 6, 7, 8, 9, 10; the first smoothed range at bar Period
    // is the mean of bars 1 to 3, like that of the moves.
    ExpectSeries(plus, {M, M, M, 100.0 / 7, 100 / (7 + 2.0 / 3), 100 / (7 + 2.0 / 3 + (10 - 7 - 2.0 / 3) / 3)}, "DI+");
    ExpectSeries(minus, {M, M, M, 0, 0, 0}, "DI- stays 0");
    // With DI- at 0 the difference and the sum of the two lines are equal, so DX is 100 whatever
    // the height of DI+.
    ExpectSeries(dx, {M, M, M, 100, 100, 100}, "DX");
}

TEST(DirectionalMovement, ADXRatingAveragesWithTheRunsFirstOrAPeriodBack)
{
    const catalog::TBars b = catalog::MakeBars(120, 5, false);
    const int period = 5;
    TDoubleArray adx, rating;
    TADXImpl().Calculate(b.Close, b.High, b.Low, adx, 0, 120, period);
    TADXRatingImpl().Calculate(b.Close, b.High, b.Low, rating, 0, 120, period);
    int first = 0;
    while (std::isnan(adx[first]))
        ++first;
    EXPECT_EQ(rating[first], adx[first]) << "the first ADX value";
    // With period 5 the look-back is four bars. The three bars after the first value cannot reach
    // that far, so they average with the first value instead.
    for (int i = first + 1; i < first + period - 1; ++i)
        EXPECT_DOUBLE_EQ(rating[i], (adx[i] + adx[first]) / 2) << "bar " << i;
    for (int i = first + period - 1; i < 120; ++i)
        EXPECT_DOUBLE_EQ(rating[i], (adx[i] + adx[i - period + 1]) / 2) << "bar " << i;
    EXPECT_TRUE(std::isnan(rating[first - 1]));
}

TEST(Volatility, BandsAndEnvelopes)
{
    TDoubleArray source;
    for (int i = 1; i <= 10; ++i)
        source.push_back(i);
    TDoubleArray dest;
    TPopStdDevImpl().Calculate(source, dest, 0, 10, 3);
    ExpectSeries(dest, {M, M, std::sqrt(2.0 / 3), std::sqrt(2.0 / 3)}, "population deviation");
    // The average of 1, 2, 3 is ready at bar 2 and is drawn at bar 4, hence 2 plus two deviations
    // there.
    TBollingerBandImpl().Calculate(source, dest, 0, 10, 2, 3, 2);
    ExpectSeries(dest, {M, M, M, M, 2 + 2 * std::sqrt(2.0 / 3), 3 + 2 * std::sqrt(2.0 / 3)},
                 "Shift 2: two more bars missing after the average starts");
    TDoubleArray upper, lower;
    // Bars 7 to 9 would need averages past the last bar. Bar 0 is missing too, although bar 3 has
    // an average.
    TMAPEImpl().Calculate(source, source, upper, lower, 0, 10, 2, 3, 10, 10);
    // The average of bar i is i + 0.5; the envelope of bar k uses that of bar k + 3.
    ExpectSeries(upper, {M, 4.5 * 1.1, 5.5 * 1.1, 6.5 * 1.1, 7.5 * 1.1, 8.5 * 1.1, 9.5 * 1.1, M, M, M}, "upper envelope");
    ExpectSeries(lower, {M, 4.5 * 0.9, 5.5 * 0.9, 6.5 * 0.9, 7.5 * 0.9, 8.5 * 0.9, 9.5 * 0.9, M, M, M}, "lower envelope");
}

TEST(Volatility, WildersVolatilityRestartsAfterAGap)
{
    TDoubleArray dest;
    // Bar 1 keeps a value because its true range needs the close of bar 0, not its own. Bar 2
    // lacks a previous close. Bar 3 is 14 - 11 = 3; smoothing on from the old 2 would give 2.5.
    TVolatilityImpl().Calculate({9, M, 11, 13}, {10, 11, 12, 14}, {8, 9, 10, 11}, dest, 0, 4, 2);
    ExpectSeries(dest, {2, 2, M, 3}, "seeded again with the true range after the gap");
}

TEST(Volatility, ExtremeValueVolatilityPeriodicitiesAndCap)
{
    TDoubleArray close, high, low;
    for (int i = 0; i < 8; ++i) {
        close.push_back(i % 2 ? 100 : 1);
        high.push_back(i % 2 ? 110 : 2);
        low.push_back(i % 2 ? 90 : 1);
    }
    TDoubleArray dest;
    for (int periodicity : {0, 1, 2}) {
        TVolatilityExValImpl().Calculate(close, high, low, dest, 0, 8, 2, periodicity);
        ExpectSeries(dest, std::vector<double>(8, M), "tick, yearly and quarterly charts");
    }
    TVolatilityExValImpl().Calculate(close, high, low, dest, 0, 8, 2, 5);
    ExpectSeries(dest, {M, M, 2.99, 2.99}, "capped at 2.99");
    const TDoubleArray flat(8, 50.0);
    TVolatilityExValImpl().Calculate(flat, flat, flat, dest, 0, 8, 2, 6);
    ExpectSeries(dest, {M, M, 0, 0}, "no range is 0");
}

TEST(ParabolicSar, RisingSeriesAcceleratesUpToTheMaximum)
{
    TDoubleArray high, low;
    for (int i = 0; i < 20; ++i) {
        high.push_back(10 * i + 11);
        low.push_back(10 * i + 10);
    }
    TDoubleArray sar;
    TParabolicImpl().Calculate(low, high, low, sar, 0, 20, 0.02, 0.2);
    EXPECT_EQ(sar[0], low[0]);
    for (int i = 1; i < 20; ++i) {
        EXPECT_LT(sar[i], low[i]) << "bar " << i;
        if (i >= 2) {
            // Solves the SAR step for its factor. Highs rise on each bar, so high[i] is also the
            // highest so far; the factor reaches 0.2 at bar 10 and stays there.
            EXPECT_NEAR((sar[i] - sar[i - 1]) / (high[i] - sar[i - 1]), std::min(0.02 * i, 0.2), 1e-12)
                << "acceleration factor at bar " << i;
        }
    }
    // A bar whose low touches the SAR turns the trend at the highest high.
    high.resize(10);
    low.resize(10);
    high.push_back(high[9] + 5);
    // The right side still comes from the 20-bar run, which is valid because bars 0 to 9 are
    // unchanged.
    low.push_back(sar[9] - 1);
    TParabolicImpl().Calculate(low, high, low, sar, 0, 11, 0.02, 0.2);
    EXPECT_EQ(sar[10], high[10]);
}

TEST(ZigZag, FivePercentThreshold)
{
    TDoubleArray dest;
    TZigZagImpl().Calculate({100, 104, 110, 103, 98}, dest, 0, 5, 5, true);
    ExpectSeries(dest, {100, 105, 110, 104, 98}, "pivot at 110, line on to the last bar");
    TZigZagImpl().Calculate({M, 100, 101, 120}, dest, 0, 4, 5, false);
    ExpectSeries(dest, {M, 100, 110, 120}, "anchored at the first bar with a value");
}

TEST(SwingIndex, WorkedValues)
{
    TDoubleArray dest;
    // The arguments are open, close, low and high. The close gains 1 on the previous close, plus
    // half its gain of 1 on the open, giving 1.5; R is 12 - 9 = 3, and the 2 is 12 - 10.
    TSwingIndexImpl().Calculate({10, 10}, {10, 11}, {10, 9}, {10, 12}, dest, 0, 2);
    ExpectSeries(dest, {M, 50 * 1.5 / 3 * 2 / 10000}, "R = high - low");
    TSwingIndexImpl().Calculate({10, 10}, {10, 10}, {10, 10}, {10, 10}, dest, 0, 2);
    ExpectSeries(dest, {M, M}, "R = 0");
}
