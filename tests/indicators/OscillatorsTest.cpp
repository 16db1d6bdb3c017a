#include "TestSeries.h"
#include "indicators/Oscillators.h"
#include "indicators/Stochastics.h"

#include <functional>

TEST(Oscillators, MomentumAndRatesOfChange)
{
    TDoubleArray dest;
    TMomentumImpl().Calculate({10, 11, 13}, dest, 0, 3, 1);
    ExpectSeries(dest, {M, 1, 2}, "momentum");
    TRateOfChangeImpl().Calculate({10, 0, 5}, dest, 0, 3, 1);
    ExpectSeries(dest, {M, -100, M}, "rate of change over a zero");
    TPriceROCImpl().Calculate({10, 0, 5}, dest, 0, 3, 1);
    ExpectSeries(dest, {M, -100, M}, "price rate of change over a zero");
    TPerfomanceImpl().Calculate({50, 55, M, 40}, dest, 0, 4);
    ExpectSeries(dest, {0, 10, M, -20}, "performance since the first bar");
}

TEST(Oscillators, RelativeStrength)
{
    struct Case { const char* why; TDoubleArray source; int period; std::vector<double> expected; };
    const Case cases[] = {
        {"a rising series is 100 from its first value", {1, 2, 3, 4, 5, 6, 7}, 3, {M, M, M, M, M, 100, 100}},
        {"a constant series is 0", {5, 5, 5, 5, 5, 5}, 2, {M, M, M, 0, 0, 0}},
        // Bars before Period are not read: the run starts at bar 3 with
        // changes +2, -1 (seed AU 2/3, AD 1/3), then +2 smoothed.
        {"first output holds Period - 1 changes over Period", {9, 9, 9, 1, 3, 2, 4}, 3, {M, M, M, M, M, 200.0 / 3, 250.0 / 3}},
        {"a gap restarts the sums", {9, 9, 1, 2, M, 3, 1, 2}, 2, {M, M, M, 100, M, M, 0, 50}},
    };
    for (const Case& c : cases) {
        TDoubleArray dest;
        TRSIImpl().Calculate(c.source, dest, 0, Bars(c.source), c.period);
        ExpectSeries(dest, c.expected, c.why);
    }
}

TEST(Oscillators, RelativeStrengthIgnoresAnEarlierPeriod)
{
    // The sums start from zero in every run, so a period change cannot seed
    // the new period with the old period's sums.
    const TDoubleArray source{4, 6, 5, 7, 9, 8, 10, 12, 11, 13, 12, 15};
    TRSIImpl rsi;
    TDoubleArray dest, fresh;
    rsi.Calculate(source, dest, 0, Bars(source), 3);
    rsi.Calculate(source, dest, Bars(source) - 1, Bars(source), 5);
    TRSIImpl().Calculate(source, fresh, 0, Bars(source), 5);
    ExpectSeries(dest, std::vector<double>(fresh.begin(), fresh.begin() + Bars(source)), "period 5 after 3");
}

TEST(Oscillators, StochasticExtremes)
{
    const TDoubleArray high{10, 12, 11, 13}, low{8, 9, 7, 9};
    TDoubleArray dest;
    TWilliamsRImpl().Calculate({9, 10, 7, 13}, high, low, dest, 0, 4, 2);
    ExpectSeries(dest, {M, M, -100, 0}, "Williams' %R at the lowest low and the highest high");
    TPercentRImpl().Calculate(high, low, {9, 10, 7, 13}, dest, 0, 4, 2);
    ExpectSeries(dest, {M, 50, 0, 100}, "%R of the high-low range");
    TDoubleArray k, d;
    TFastStochOscImpl().Calculate(high, low, {9, 11, 8, 13}, k, d, 0, 4, 2);
    ExpectSeries(k, {M, M, 20, 100}, "raw %K needs Period bars before it");
    ExpectSeries(d, {M, M, 20, 60}, "fast %D halves the distance");
    TSlowStochOscImpl().Calculate(high, low, {9, 11, 8, 13}, k, d, 0, 4, 2);
    ExpectSeries(k, {M, M, 20, 60}, "slow %K");
    ExpectSeries(d, {M, M, 20, 100.0 / 3}, "slow %D: (2 * previous + %K) / 3");
}

TEST(Oscillators, UltimateAndUlcer)
{
    // Every close equals its high and no high lies below the previous close.
    const TDoubleArray close{10, 11, 12, 12, 13, 15, 16}, low{9, 10, 10, 11, 12, 13, 14};
    TDoubleArray dest;
    TUltimateOsctilatorImpl().Calculate(close, close, low, dest, 0, 7, 1, 2, 3);
    ExpectSeries(dest, {M, M, M, 1, 1, 1, 1}, "ultimate oscillator at full buying pressure");
    TUlcerIndexImpl().Calculate(close, dest, 0, 7, 3);
    ExpectSeries(dest, {M, M, M, 0, 0, 0, 0}, "ulcer index of a series that never falls");
    TUlcerIndexImpl().Calculate({7, 10, 8}, dest, 0, 3, 2);
    ExpectSeries(dest, {M, M, std::sqrt(400.0 / 2)}, "one 20 percent drawdown in a 2-bar window");
}

TEST(Oscillators, UltimateOscillatorOfAFlatStretchIsZero)
{
    // Bars without trades repeat the last close: once the longest window
    // holds only those, every range is 0 and so is the oscillator, however
    // the running sums of the ranges and pressures before them round.
    const TDoubleArray close{0.55, 0.92, 1.25, 0.9, 1.48, 0.75, 0.75, 0.75, 0.75, 0.75};
    const TDoubleArray high{0.84, 1.19, 1.45, 1.17, 1.61, 1.0, 0.75, 0.75, 0.75, 0.75};
    const TDoubleArray low{0.31, 0.76, 1.11, 0.69, 1.36, 0.72, 0.75, 0.75, 0.75, 0.75};
    TDoubleArray dest;
    TUltimateOsctilatorImpl().Calculate(close, high, low, dest, 0, 10, 1, 2, 3);
    ExpectSeries(dest,
                 {M, M, M, 0.43097674982386236, 0.7334174777448592, 0.1988239423329612, 0.07055905068794435,
                  0.005639097744360928, 0, 0},
                 "ultimate oscillator into a flat stretch", 1e-12);
    EXPECT_EQ(dest[9], 0);
}

TEST(Oscillators, CommodityChannelIndexOfBothUnits)
{
    const TDoubleArray h{11, 12, 13, 12, 14}, l{9, 10, 11, 10, 12}, c{10, 11, 12, 11, 13};
    // Sums 30, 33, 36, 33, 39; at bar 3 over 3 bars: mean 34, deviation 4/3.
    const std::vector<double> expected{M, M, M, (33 - 34) / (0.015 * 4 / 3), (39 - 36) / (0.015 * 2)};
    TDoubleArray a, b;
    IndMath::TCCIImpl().Calculate(h, l, c, a, 0, 5, 3);
    New_IndMath::TCCIImpl().Calculate(h, l, c, b, 0, 5, 3);
    ExpectSeries(a, expected, "summed array");
    ExpectSeries(b, expected, "summed bar by bar");
    IndMath::TCCIImpl().Calculate({5, 5, 5, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}, a, 0, 4, 2);
    ExpectSeries(a, {M, M, M, M}, "no deviation");
}

TEST(Oscillators, FlatWindowsGiveTheMissingValue)
{
    // Five bars of real moves then twenty flat bars, or flat from bar 0: at
    // bar 24 every window is flat, so there is no deviation and no range.
    // A running mean after the moves is a hair off 10.1 * 3, which once
    // showed the channel index as +-66.67 there.
    const TDoubleArray moves[3] = {{10.3, 10.6, 10.2, 10.9, 10.4}, {9.7, 10.0, 9.8, 10.1, 9.9},
                                   {10.1, 10.4, 9.9, 10.7, 10.1}};
    // Each case gives every line of its calculator over the bars High, Low, Close.
    using TP = const TDoubleArray&;
    using TLines = std::vector<TDoubleArray>;
    struct Case { const char* why; std::function<TLines(TP, TP, TP)> lines; };
    const Case cases[] = {
        {"channel index, summed array", [](TP h, TP l, TP c) {
             TLines r(1); IndMath::TCCIImpl().Calculate(h, l, c, r[0], 0, 25, 20); return r; }},
        {"channel index, summed by bar", [](TP h, TP l, TP c) {
             TLines r(1); New_IndMath::TCCIImpl().Calculate(h, l, c, r[0], 0, 25, 20); return r; }},
        {"smoothed stochastic", [](TP h, TP l, TP c) {
             TLines r(1); TStochasticImpl().Calculate(c, l, h, r[0], 0, 25, 5, 3); return r; }},
        {"standard stochastic %K and %D", [](TP h, TP l, TP c) {
             TLines r(2); TStdStochOscImpl().Calculate(h, l, c, r[0], r[1], 0, 25, 3, 5, 4); return r; }},
        {"fast stochastic %K and %D", [](TP h, TP l, TP c) {
             TLines r(2); TFastStochOscImpl().Calculate(h, l, c, r[0], r[1], 0, 25, 5); return r; }},
        {"slow stochastic %K and %D", [](TP h, TP l, TP c) {
             TLines r(2); TSlowStochOscImpl().Calculate(h, l, c, r[0], r[1], 0, 25, 5); return r; }},
        {"Williams' %R", [](TP h, TP l, TP c) {
             TLines r(1); TWilliamsRImpl().Calculate(c, h, l, r[0], 0, 25, 5); return r; }},
        {"%R", [](TP h, TP l, TP c) { TLines r(1); TPercentRImpl().Calculate(h, l, c, r[0], 0, 25, 5); return r; }},
    };
    for (const bool afterMoves : {true, false}) {
        TDoubleArray prices[3];
        for (int p = 0; p < 3; ++p) {
            prices[p] = afterMoves ? moves[p] : TDoubleArray(5, 10.1);
            prices[p].resize(25, 10.1);
        }
        for (const Case& c : cases)
            for (const TDoubleArray& line : c.lines(prices[0], prices[1], prices[2]))
                EXPECT_TRUE(std::isnan(line[24])) << c.why << (afterMoves ? " after real moves" : " from bar 0")
                                                  << ": " << line[24];
    }
}
