/*
 * Checks volume studies, price transforms, regression, turning points and option calculations
 * against small inputs whose results can be worked out by hand or come from a textbook. Most
 * calculators fill a destination array from bar 0, and one array is often reused from call to
 * call, so each check must follow its own call. The way to say "no result" differs: many
 * calculators write the missing value, pivots give -1, and a regression value or an implied
 * volatility gives 0.
 */
#include "TestSeries.h"
#include "indicators/Options.h"
#include "indicators/PriceTransforms.h"
#include "indicators/Regression.h"
#include "indicators/TurningPoints.h"
#include "indicators/VolumeCalculators.h"

TEST(VolumeCalculators, RunningTotals)
{
    TDoubleArray dest;
    // The arrays are open, close, low, high and volume. Bar 0 adds (12 - 10) / (13 - 9) * 100 =
    // 50, and bar 2 adds 1 / 2 * 100.
    TAccumDistImpl().Calculate({10, 10, 10}, {12, M, 11}, {9, 9, 10}, {13, 13, 12}, {100, 100, 100}, dest, 0, 3);
    ExpectSeries(dest, {50, 50, 100}, "a bar without close repeats the total");
    TNVIImpl().Calculate({10, 11, 12, 11}, {100, 90, 90, 95}, dest, 0, 4);
    ExpectSeries(dest, {0, 10, 10, 10}, "flat while the volume does not fall");
    // Bar 2 would divide by the zero close before it. The total survives that bar: bar 3 is -1 +
    // (6 - 5) / 5 = -0.8.
    TPriceVolumeTrendImpl().Calculate({10, 0, 5, 6}, {1, 1, 1, 1}, dest, 0, 4);
    ExpectSeries(dest, {M, -1, M, -0.8}, "a zero close: missing next bar, then unchanged");
    TOnBalanceVolumeImpl().Calculate({10, 11, 11, 9, M, 10}, {5, 6, 7, 8, 9, 10}, dest, 0, 6);
    ExpectSeries(dest, {0, 6, 6, -2, -2, -2}, "a missing close leaves no previous close");
    // A rising close adds its distance from the lower of the low and the previous close, 12 - 9 =
    // 3. A falling one adds its distance from the higher of the high and the previous close, 11 -
    // 13 = -2. An equal close adds nothing.
    TWilliamsADImpl().Calculate({10, 12, 11, 11}, {11, 13, 13, 12}, {9, 9, 10, 10}, dest, 0, 4);
    ExpectSeries(dest, {0, 3, 1, 1}, "Williams' A/D");
}

TEST(VolumeCalculators, MoneyFlowIndex)
{
    struct Case { const char* why; TDoubleArray price, volume; double expected; };
    const Case cases[] = {
        {"only rising prices: positive flow alone is 100", {1, 2, 3}, {1, 1, 1}, 100},
        {"only falling prices", {3, 2, 1}, {1, 1, 1}, 0},
        {"no flow at all is missing", {1, 2, 3}, {0, 0, 0}, M},
        {"mixed: ratio 3 / 2", {1, 3, 2}, {1, 1, 1}, 60},
    };
    for (const Case& c : cases) {
        TDoubleArray dest;
        // Even with period 1, bar 2 takes in the changes of both bars 1 and 2. In the mixed case 3
        // flows in and 2 flows out, which gives 100 * 3 / 5 = 60.
        TMoneyFlowImpl().Calculate(c.price, c.price, c.price, c.price, c.volume, dest, 0, 3, 1);
        ExpectSeries(dest, {M, M, c.expected}, c.why);
    }
}

TEST(VolumeCalculators, RatiosAndTransforms)
{
    TDoubleArray dest;
    TEaseOfMovementImpl().Calculate({8, 9, 9, 9}, {10, 12, 9, 10}, {1000, 2000, 5, 0}, dest, 0, 4);
    ExpectSeries(dest, {M, 1.5 * 3 * 1e6 / 2000, 0, M}, "midpoint move * range * 10^6 / volume");
    TMFIImpl().Calculate({8, 8}, {10, 10}, {4, 0}, dest, 0, 2);
    ExpectSeries(dest, {50, M}, "market facilitation");
    // Bar 1: the midpoint rises by 2 and open interest by 10 on 100, so 2 * 1000 * (1 + 2 * 10 /
    // 100) / 100000 = 0.024, taken without smoothing. Bar 2 has a raw value of -0.01, and factor
    // 0.5 moves the result halfway there, to 0.007.
    THPIImpl().Calculate({100, 110, 110}, {10, 12, 12}, {8, 10, 8}, {1000, 1000, 1000}, dest, 0, 3, 1, 0.5);
    ExpectSeries(dest, {M, 0.024, 0.007}, "Herrick payoff index");
    THPIImpl().Calculate({}, {10, 12}, {8, 10}, {1, 1}, dest, 0, 2, 1, 0.5);
    ExpectSeries(dest, {M, M}, "no open interest");
    TArmsIndexImpl().Calculate({10, 10}, {5, 0}, {2, 2}, {4, 4}, dest, 0, 2);
    ExpectSeries(dest, {4, M}, "Arms index");
    // An open of 0 counts as no open: bar 0 is (3 + 6 + 9) / 3, while bar 1 divides the sum of
    // four prices by 4.
    TAvgPriceImpl().Calculate({0, 4}, {3, 3}, {6, 6}, {9, 3}, dest, 0, 2);
    ExpectSeries(dest, {6, 4}, "average price without and with an open");
    TWeightedCloseImpl().Calculate({12, M}, {8, 8}, {11, 9}, dest, 0, 2);
    ExpectSeries(dest, {10.5, M}, "weighted close");
}

TEST(Regression, StraightLine)
{
    TDoubleArray line;
    for (int t = 0; t < 10; ++t)
        line.push_back(10 + 2 * t);
    TDoubleArray dest;
    TLinearRegValueImpl().Calculate(line, dest, 0, 10, 0, 5);
    ExpectSeries(dest, {M, M, M, M, M, 22, 24, 26, 28, 30}, "one bar after the newest bar");
    // BarsPlus counts back from the bar after the newest one, so 0 is a forecast and 1 the fitted
    // value at the newest bar.
    TLinearRegValueImpl().Calculate(line, dest, 0, 10, 1, 5);
    EXPECT_DOUBLE_EQ(dest[9], 28) << "BarsPlus 1: the newest bar";
    RegressionSlope(line, dest, 0, 10, 4);
    ExpectSeries(dest, {M, M, M, M, 2, 2}, "slope per bar");
    EXPECT_DOUBLE_EQ(RegressionValueAt(line, 8, 5), 26);
    TDoubleArray holed = line;
    holed[5] = M;
    EXPECT_DOUBLE_EQ(RegressionValueAt(holed, 8, 5), 26) << "missing values are skipped";
    EXPECT_EQ(RegressionValueAt(line, 3, 5), 0) << "too little history";
    TDoubleArray upper, lower;
    // The lower line comes before the upper one in the arguments. Each earlier price is carried
    // along the slope to the current bar: at bar 4, the 12 of bar 1 becomes 12 + 3 * 2 = 18, like
    // the others, so both lines meet.
    TGetPLPUImpl().Calculate(line, line, lower, upper, 0, 10, 4);
    ExpectSeries(upper, {M, M, M, M, 18, 20}, "projected highs");
    ExpectSeries(lower, {M, M, M, M, 18, 20}, "projected lows");
    TProjBandsImpl().Calculate(line, line, dest, 0, 10, 4);
    ExpectSeries(dest, {M, M, M, M, 0}, "no bandwidth");
}

TEST(TurningPoints, PivotsAndSwings)
{
    const TDoubleArray s{1, 5, 2, 3, 2, 1, 4, 1, 1, 1, 1, 1};
    TIntArray pivots;
    TPivotHighImpl().Calculate(s, pivots, 0, 12, 1, 1, 1, 8);
    EXPECT_EQ(pivots[11], 5) << "the 4 five bars back";
    EXPECT_EQ(pivots[9], -1) << "too little history";
    TPivotHighImpl().Calculate(s, pivots, 0, 12, 2, 1, 1, 8);
    EXPECT_EQ(pivots[11], -1) << "fewer pivots than Occurrence";
    // The result is bar 5, between 2 and 4. Bar 7 is newer and just as low, but it equals its
    // right neighbour and so is no pivot.
    TPivotLowImpl().Calculate(s, pivots, 0, 12, 1, 1, 1, 8);
    EXPECT_EQ(pivots[11], 6);
    TDoubleArray dest;
    TSwingHighImpl().Calculate(s, dest, 0, 12, 1, 8, 1);
    EXPECT_EQ(dest[11], 4);
    // Occurrence is the last argument here but the first setting of the pivots. The longer
    // lookback of 12 is needed to reach the 3 at bar 3.
    TSwingHighImpl().Calculate(s, dest, 0, 12, 1, 12, 2);
    EXPECT_EQ(dest[11], 3) << "second newest swing high";
    TSwingLowImpl().Calculate(s, dest, 0, 12, 1, 8, 1);
    EXPECT_EQ(dest[11], 1);
}

TEST(Options, ExpirationDates)
{
    TIntArray dest;
    const TDateTime nov10 = EncodeDate(2026, 11, 10);
    TNext3dFridayImpl().Calculate({nov10, nov10 + 0.5, EncodeDate(2026, 11, 25)}, dest, 0, 3, 3);
    EXPECT_EQ(dest[0], 66) << "November plus 2 months is January 15, 2027";
    EXPECT_EQ(dest[1], 65) << "whole days, truncated";
    // The last argument counts the current month as 1. A passed date gives a negative number here,
    // while DaysToExpiration stops at 0.
    TNext3dFridayImpl().Calculate({nov10, EncodeDate(2026, 11, 25)}, dest, 0, 2, 1);
    EXPECT_EQ(dest[0], 10) << "November 1, 2026 is a Sunday: the 20th";
    EXPECT_EQ(dest[1], -5) << "passed";
    EXPECT_EQ(ThirdFriday(2027, 1), EncodeDate(2027, 1, 15)) << "the month starts on a Friday";
    EXPECT_EQ(ThirdFriday(2026, 8), EncodeDate(2026, 8, 21)) << "the month starts on a Saturday";
    EXPECT_EQ(DaysToExpiration(11, 2026, nov10), 11) << "both days counted";
    EXPECT_EQ(DaysToExpiration(11, 2026, EncodeDate(2026, 11, 20) + 0.9), 1);
    EXPECT_EQ(DaysToExpiration(11, 2026, EncodeDate(2026, 11, 25)), 0) << "passed";
    EXPECT_EQ(DaysToExpiration(13, 2026, nov10), 0) << "no such month";
}

TEST(Options, CumulativeNormal)
{
    struct Case { double x, expected; };
    for (const Case c : {Case{0, 0.5}, Case{1, 0.8413447}, Case{-1, 0.1586553}, Case{1.96, 0.9750021},
                         Case{-3, 0.0013499}})
        EXPECT_NEAR(CumulativeNormal(c.x), c.expected, 1e-7) << c.x;
}

TEST(Options, TextbookPrices)
{
    // Black-Scholes: S 42, K 40, r 10%, sigma 20%, half a year: call 4.76, put 0.81.
    const double halfYear = 0.5 / 0.002739;
    EXPECT_NEAR(OptionPriceBlackScholes(halfYear, true, 40, 42, 10, 20), 4.76, 0.005);
    EXPECT_NEAR(OptionPriceBlackScholes(halfYear, false, 40, 42, 10, 20), 0.81, 0.005);
    // Black: a futures put, F 20, K 20, r 9%, sigma 25%, four months: 1.12.
    EXPECT_NEAR(OptionPriceBlack(4.0 / 12 / 0.002739, false, 20, 20, 9, 25), 1.12, 0.005);
    struct Invalid { const char* why; double days, rate, vol, call, put; };
    for (const Invalid& c : {Invalid{"no days", 0, 5, 20, 2, 0}, Invalid{"no rate", 30, 0, 20, 2, 0},
                             Invalid{"no volatility", 30, 5, 0, 2, 0}}) {
        // Without days, rate or volatility the price falls back to the intrinsic value: 42 - 40 =
        // 2 for the call, 0 for the put.
        EXPECT_EQ(OptionPriceBlackScholes(c.days, true, 40, 42, c.rate, c.vol), c.call) << c.why;
        EXPECT_EQ(OptionPriceBlack(c.days, false, 40, 42, c.rate, c.vol), c.put) << c.why;
    }
    // The discounted strike less 10 would be about 29.84, so this holds only because the result is
    // kept from falling below 40 - 10.
    EXPECT_GE(OptionPriceBlackScholes(30, false, 40, 10, 5, 20), 30) << "a put is worth its intrinsic value";
    EXPECT_LE(OptionPriceBlackScholes(30, false, 40, 10, 5, 20), 40) << "and never more than the strike";
}

TEST(Options, ImpliedVolatility)
{
    // A call worth 1.875 on S 21, K 20, r 10%, a quarter of a year: 23.5%.
    // The expiration (March 19, 2027) is 91 days away, both days counted.
    const TDateTime date = EncodeDate(2026, 12, 19);
    // The expected volatilities below hold only for 91 days, and the round trip at the end prices
    // its option with the same number.
    ASSERT_EQ(DaysToExpiration(3, 2027, date), 91);
    TDoubleArray dest;
    TImpliedVolImpl().Calculate({1.875, 20.79, 1.875, M}, {21, 21, 21, 21}, {date, date, date, date}, dest, 0, 4, 3,
                                2027, true, 2, 20, 10);
    EXPECT_NEAR(dest[0], 23.5, 0.15);
    EXPECT_EQ(dest[1], 0) << "still below the market price after 100 steps";
    EXPECT_EQ(dest[3], 0) << "no option price";
    TImpliedVolImpl().Calculate({1.875}, {21}, {date}, dest, 0, 1, 3, 2027, true, 2, 20, 0);
    EXPECT_EQ(dest[0], 0) << "no rate";
    // The search finds the volatility a model price was made with.
    const double price = OptionPriceBlack(91, false, 100, 95, 4, 31);
    TImpliedVolImpl().Calculate({price}, {95}, {date}, dest, 0, 1, 3, 2027, false, 1, 100, 4);
    EXPECT_NEAR(dest[0], 31, 1e-6);
}
