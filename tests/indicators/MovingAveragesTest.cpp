/*
 * Checks the moving averages and the window, comparison and cross helpers, mostly against values
 * worked out by hand, with M marking a bar that must have no result. A calculator gets the source,
 * a destination, the first bar, the number of bars and a period, and ExpectSeries compares what it
 * filled bar by bar. Two tests compare calculators with each other instead: the triangular average
 * with two simple ones in a row, and a reused object with a new one.
 */
#include "TestSeries.h"
#include "indicators/IndicatorHelpers.h"
#include "indicators/MovingAverages.h"

#include <memory>

TEST(MovingAverages, WorkedValues)
{
    struct Case
    {
        const char* why;
        std::shared_ptr<TMovingAverageImpl> average;
        int period;
        TDoubleArray source;
        std::vector<double> expected;
    };
    // The exponential rows use alpha = 2 / (period + 1): with period 3 the average runs 1, 1.5,
    // 2.25, 3.125, and the first two stay missing because the period is not yet filled. In the
    // first modified row 2.5 is the mean of bars 1 and 2, without bar 0, and 3.25 is (2.5 + 4) /
    // 2.
    const Case cases[] = {
        {"exponential: seed 1, alpha 0.5", std::make_shared<TMovingAverageExpImpl>(), 3, {1, 2, 3, 4}, {M, M, 2.25, 3.125}},
        {"exponential restarts after a gap", std::make_shared<TMovingAverageExpImpl>(), 2, {1, 2, M, 4, 6}, {M, 1.5 + 1.0 / 6, M, M, 5 + 1.0 / 3}},
        {"simple: mean of the window", std::make_shared<TMovingAverageSimpleImpl>(), 3, {1, 2, 3, 4}, {M, M, 2, 3}},
        {"simple: a gap at bar 4 clears bars 4 to 6", std::make_shared<TMovingAverageSimpleImpl>(), 3, {1, 2, 3, 4, M, 6, 7, 8}, {M, M, 2, 3, M, M, M, 7}},
        {"modified: first output one bar later", std::make_shared<TModifiedMovingAverageImpl>(), 2, {1, 2, 3, 4}, {M, M, 2.5, 3.25}},
        {"modified after a gap: the run's first value counts", std::make_shared<TModifiedMovingAverageImpl>(), 2, {1, 2, 3, M, 5, 7, 9}, {M, M, 2.5, M, M, 6, 7.5}},
        {"weighted: newest weighs most", std::make_shared<TMovingAverageWeightedImpl>(), 3, {1, 2, 3}, {M, M, 14.0 / 6}},
        {"weighted: a missing value in the window", std::make_shared<TMovingAverageWeightedImpl>(), 2, {1, M, 3, 5}, {M, M, M, 13.0 / 3}},
        {"volume-adjusted without volume is the simple mean", std::make_shared<TMovingAverageVolumeAdjustedImpl>(), 2, {1, 2, 4}, {M, 1.5, 3}},
        {"period 0 gives missing values", std::make_shared<TMovingAverageSimpleImpl>(), 0, {1, 2}, {M, M}},
    };
    for (const Case& c : cases) {
        TDoubleArray dest;
        c.average->Calculate(c.source, dest, 0, Bars(c.source), c.period);
        ExpectSeries(dest, c.expected, c.why);
    }
}

TEST(MovingAverages, VolumeAdjustedWeighsByVolume)
{
    const TDoubleArray price{10, 20, 30}, volume{1, 3, 0};
    TDoubleArray dest;
    // Bar 1 is (10 * 1 + 20 * 3) / 4 = 17.5. Bar 2 is 60 / 3 = 20, as the price 30 has no volume
    // behind it.
    TMovingAverageVolumeAdjustedImpl().Calculate(price, dest, 0, 3, 2, volume);
    ExpectSeries(dest, {M, 17.5, 20}, "sum(p * v) / sum(v)");
    TMovingAverageVolumeAdjustedImpl().Calculate(price, dest, 0, 3, 1, volume);
    ExpectSeries(dest, {10, 20, M}, "no volume in the window");
}

TEST(MovingAverages, TriangularIsSimpleOfSimple)
{
    const TDoubleArray source{3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8};
    for (int period : {4, 5}) {
        TDoubleArray triangular, first, second;
        TMovingAverageTriangularImpl().Calculate(source, triangular, 0, Bars(source), period);
        // Period 4 splits into windows of 2 and 3, period 5 into 3 and 3. Both pairs together
        // reach back exactly one period, since the second window overlaps the first by one bar.
        TMovingAverageSimpleImpl().Calculate(source, first, 0, Bars(source), period % 2 ? period / 2 + 1 : period / 2);
        TMovingAverageSimpleImpl().Calculate(first, second, 0, Bars(source), period / 2 + 1);
        ExpectSeries(triangular, std::vector<double>(second.begin(), second.begin() + Bars(source)),
                     "period " + std::to_string(period));
    }
}

TEST(MovingAverages, ModifiedAverageSurvivesAPeriodChangeAndFullRerun)
{
    // A study that changes its period recalculates from 0 with the same object.
    const TDoubleArray source{1, 2, 3, 4, 5, 6, 7, 8};
    TModifiedMovingAverageImpl average;
    TDoubleArray dest;
    average.Calculate(source, dest, 0, 8, 2);
    average.Calculate(source, dest, 0, 8, 3);
    TDoubleArray fresh;
    TModifiedMovingAverageImpl().Calculate(source, fresh, 0, 8, 3);
    ExpectSeries(dest, std::vector<double>(fresh.begin(), fresh.begin() + 8), "period 3 after period 2");
}

TEST(IndicatorHelpers, WindowFunctions)
{
    // The gap at bar 2 lies between valid values, so stopping at it and skipping it differ: over
    // bars 1 to 4 LowestBack answers 4, not the 3 beyond the gap.
    const TDoubleArray v{5, 3, M, 4, 8, 2};
    EXPECT_TRUE(IsNanValue(LowestBack(v, 1, 3))) << "too little history";
    EXPECT_TRUE(IsNanValue(SumBack(v, 2, 3))) << "SumBack wants Index >= Count";
    EXPECT_TRUE(IsNanValue(SumBack(v, 3, 3))) << "a missing value in the window";
    EXPECT_EQ(SumBack(v, 5, 3), 14);
    EXPECT_EQ(LowestBack(v, 5, 3), 2);
    EXPECT_EQ(HighestBack(v, 4, 4), 8) << "stops before the missing value";
    EXPECT_EQ(LowestBack(v, 4, 4), 4);
    EXPECT_TRUE(IsNanValue(HighestBack(v, 2, 2))) << "the newest value is missing";
    EXPECT_EQ(AverageBack(v, 5, 2), 5);
    EXPECT_EQ(AverageBack(v, 4, 3), 4) << "stops at the gap, divides by Count";
    EXPECT_EQ(AverageBack(v, 0, 2), 0) << "too little history";
    EXPECT_TRUE(AllValuesValid({}));
    EXPECT_TRUE(AllValuesValid({1, 2}));
    EXPECT_FALSE(AllValuesValid({1, M}));
}

TEST(IndicatorHelpers, CountComparisonsAndCrosses)
{
    const TDoubleArray a{1, 3, 5, 2, 6}, b{2, 2, 2, 2, 2};
    EXPECT_EQ(CountComparisons(a, b, 4, cmpGreater, 0, 3), 2);
    EXPECT_EQ(CountComparisons(a, b, 4, cmpLessEqual, 0, 4), 1);
    EXPECT_EQ(CountComparisons(a, a, 4, cmpGreater, 1, 3), 2) << "against the bar before";
    // Bars 0 to 2 would hold two hits, yet the count is 0: as with SumBack, Index must be at least
    // Count.
    EXPECT_EQ(CountComparisons(a, b, 2, cmpGreater, 0, 3), 0) << "window longer than the history";

    EXPECT_FALSE(CrossAbove(a, b, 5, 0)) << "bar 0 has no bar before it";
    // At bar 1 a goes from 1 to 3 through the level 2. At bar 2 it is already above, so a cross
    // counts only on the bar where it happens.
    EXPECT_TRUE(CrossAbove(a, b, 5, 1));
    EXPECT_FALSE(CrossAbove(a, b, 5, 2));
    EXPECT_TRUE(CrossBelow(b, a, 5, 1));
    EXPECT_TRUE(CrossAbove(a, 4, 5, 4)) << "integer level";
    EXPECT_TRUE(CrossAbove(a, 2.5, 5, 1)) << "double level";
    EXPECT_FALSE(CrossAbove(a, M, 5, 1)) << "missing level";
    EXPECT_TRUE(CrossBelow(a, 4.0, 5, 3));
    EXPECT_FALSE(CrossAbove(a, b, 4, 4)) << "Index beyond Count - 1";
    const TDoubleArray gap{1, M, 5};
    EXPECT_FALSE(CrossAbove(gap, 2, 3, 2)) << "missing previous value";
}
