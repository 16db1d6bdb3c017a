/*
 * Builds multi-line study results by chaining simpler calculators: an inner calculator fills a
 * column, and a later step subtracts, averages, selects or hides values from it. The order of the
 * calls therefore matters, since later steps read what earlier ones wrote for the same bars.
 * Intermediate columns held as members keep their bars before Start between calls, so the same
 * object should serve one series throughout. The signal rules are stateless tests on finished
 * columns at a bar K.
 */
#include "indicators/ExtendedStudyCalcs.h"

#include "indicators/IndicatorHelpers.h"
#include "indicators/PriceTransforms.h"

void TDMILinesImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                              TDoubleArray& Plus, TDoubleArray& Minus, TDoubleArray& ADX, TDoubleArray& Diff, int Start,
                              int BarCount, int Period)
{
    // The three calculators hold separate smoothed lines, so their order among themselves is free;
    // only the subtraction has to wait for Plus and Minus.
    FPlus.Calculate(Close, High, Low, Plus, Start, BarCount, Period);
    FMinus.Calculate(Close, High, Low, Minus, Start, BarCount, Period);
    FADX.Calculate(Close, High, Low, ADX, Start, BarCount, Period);
    TSubArrayImpl().Calculate(Plus, Minus, Diff, Start, BarCount);
}

bool DMISignalGuard(const TDoubleArray& Diff, int K, int Distance)
{
    // This must hold before either DMI rule is called, because they index Diff[K - Distance]
    // unchecked. The first two tests keep that index between 0 and K, and also make K non-negative
    // before the cast to size_t.
    return Distance >= 0 && Distance <= K && static_cast<size_t>(K) < Diff.size() && calc::Present(Diff[K - Distance]);
}

bool DMIBuyRule(const TDoubleArray& Diff, int K, int Distance, double MinDifference)
{
    // With Distance 2 and MinDifference 5, Diff values 0, 3, 6 pass: the start is not below zero,
    // the end reaches 5 and both steps rise. 0, 7, 6 fails because only one step rises.
    return Diff[K - Distance] >= 0 && Diff[K] >= MinDifference &&
           CountComparisons(Diff, Diff, K, cmpGreater, 1, Distance) == Distance;
}

bool DMISellRule(const TDoubleArray& Diff, int K, int Distance, double MinDifference)
{
    // A start of exactly zero is accepted here and in the buy rule; the direction of the steps
    // then tells them apart.
    return Diff[K - Distance] <= 0 && Diff[K] <= -MinDifference &&
           CountComparisons(Diff, Diff, K, cmpLess, 1, Distance) == Distance;
}

void TMACDLinesImpl::Calculate(const TDoubleArray& Close, TDoubleArray& MACD, TDoubleArray& Signal,
                               TDoubleArray& Difference, int Start, int BarCount, int FastPeriod, int SlowPeriod,
                               int SignalPeriod)
{
    FMACD.Calculate(Close, MACD, Start, BarCount, FastPeriod, SlowPeriod);
    // The signal line averages the MACD column just written, so it cannot run first.
    FSignal.Calculate(MACD, Signal, Start, BarCount, SignalPeriod);
    TSubArrayImpl().Calculate(MACD, Signal, Difference, Start, BarCount);
}

bool MACDBuyRule(const TDoubleArray& MACD, const TDoubleArray& Signal, int Count, int K)
{
    // The level is the signal of bar K - 1, so the signal's own move on bar K plays no part. K >=
    // 1 is tested first, which keeps K - 1 in range and the cast from wrapping.
    return K >= 1 && static_cast<size_t>(K) < Signal.size() && CrossAbove(MACD, Signal[K - 1], Count, K);
}

bool MACDSellRule(const TDoubleArray& MACD, const TDoubleArray& Signal, int Count, int K)
{
    return K >= 1 && static_cast<size_t>(K) < Signal.size() && CrossBelow(MACD, Signal[K - 1], Count, K);
}

TMethodAverages::TMethodAverages()
{
    // The slots for amTimeSeries and amVariable stay null, and Calculate turns that into a false
    // result.
    FAverages[amExponential] = std::make_unique<TMovingAverageExpImpl>();
    FAverages[amModified] = std::make_unique<TModifiedMovingAverageImpl>();
    FAverages[amSimple] = std::make_unique<TMovingAverageSimpleImpl>();
    FAverages[amTriangular] = std::make_unique<TMovingAverageTriangularImpl>();
    FAverages[amVolumeAdjusted] = std::make_unique<TMovingAverageVolumeAdjustedImpl>();
    FAverages[amWeighted] = std::make_unique<TMovingAverageWeightedImpl>();
}

TMethodAverages::~TMethodAverages() = default;

bool TMethodAverages::Calculate(int Method, const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount,
                                int Period, const TDoubleArray& Volume)
{
    // The range tests come before the array access; the null test then catches listed methods that
    // have no calculator.
    if (Method < 0 || Method >= AverageMethodCount || !FAverages[static_cast<size_t>(Method)])
        return false;
    FAverages[static_cast<size_t>(Method)]->Calculate(Source, Dest, Start, BarCount, Period, Volume);
    return true;
}

void TAdaptiveLineImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                                  const TDoubleArray& Prices, TDoubleArray& Value, TIntArray& Fast, TIntArray& Width,
                                  int Start, int BarCount, int VolatilityLength, int LengthFactor, int RangeLength,
                                  int Periodicity)
{
    FMAA.Calculate(Close, High, Low, Prices, FFast, FSlow, FWidth, Start, BarCount, VolatilityLength, LengthFactor,
                   RangeLength, Periodicity);
    GrowIntArray(Fast, BarCount);
    GrowIntArray(Width, BarCount);
    for (int i = calc::Begin(Value, BarCount, Start); i < BarCount; ++i) {
        // A missing width becomes 0, since an integer column cannot hold NaN.
        Width[i] = calc::Present(FWidth[i]) ? static_cast<int>(Round(FWidth[i])) : 0;
        // Both averages must be present, or the bar gets no value even if one exists. A tie counts
        // as fast: 10 against 10 gives Fast 1 and Value 10.
        if (calc::Present(FFast[i]) && calc::Present(FSlow[i])) {
            const bool fast = FFast[i] >= FSlow[i];
            Fast[i] = fast ? 1 : 0;
            Value[i] = fast ? FFast[i] : FSlow[i];
        } else {
            Fast[i] = -1;
            Value[i] = NaN;
        }
    }
}

void TWeightedCloseLinesImpl::Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
                                        TDoubleArray& WeightedClose, TDoubleArray& Average, int Start, int BarCount,
                                        int Period)
{
    // The average runs over a private copy, so that hiding the first bars of
    // the line never changes what a later incremental run reads.
    TWeightedCloseImpl().Calculate(High, Low, Close, FWeighted, Start, BarCount);
    FAverage.Calculate(FWeighted, FAverageValues, Start, BarCount, Period);
    GrowDoubleArray(Average, BarCount);
    for (int i = calc::Begin(WeightedClose, BarCount, Start); i < BarCount; ++i) {
        // The test uses the bar's index in the series, not its distance from Start, so an
        // incremental run hides the same bars as a full one. Period 3 hides bars 0 to 2.
        const bool hidden = i < Period;
        WeightedClose[i] = hidden ? NaN : FWeighted[i];
        Average[i] = hidden ? NaN : FAverageValues[i];
    }
}

void TVolumeBarsImpl::Calculate(const TDoubleArray& Volume, const TDoubleArray& Close, TDoubleArray& Average,
                                TDoubleArray& Bars, TIntArray& Direction, int Start, int BarCount, int Length)
{
    FAverage.Calculate(Volume, Average, Start, BarCount, Length);
    GrowIntArray(Direction, BarCount);
    for (int i = calc::Begin(Bars, BarCount, Start); i < BarCount; ++i) {
        // Both outputs are reset first, so a recalculated bar keeps nothing from an earlier run.
        // Leaving at bar 0 also protects the read of Close[i - 1].
        Bars[i] = NaN;
        Direction[i] = 0;
        if (i == 0)
            continue;
        if (calc::Present(Average[i]) && calc::Present(Volume[i]))
            Bars[i] = Volume[i];
        // An unchanged close counts as up: closes 10, 10, 9 give 0, 1, -1.
        if (calc::Present(Close[i]) && calc::Present(Close[i - 1]))
            Direction[i] = Close[i] >= Close[i - 1] ? 1 : -1;
    }
}

void TVolumeOscillatorImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount,
                                      int FastPeriod, int SlowPeriod)
{
    FFastAverage.Calculate(Source, FFast, Start, BarCount, FastPeriod);
    FSlowAverage.Calculate(Source, FSlow, Start, BarCount, SlowPeriod);
    // Testing the slow average one bar back delays the line by a bar: if FSlow starts at bar 9,
    // Dest starts at bar 10. The i < 1 test comes first so that FSlow[-1] is never read.
    for (int i = calc::Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = i < 1 || !calc::Present(FFast[i]) || !calc::Present(FSlow[i - 1])
                      ? NaN
                      : calc::Checked(FFast[i] - FSlow[i]);
}

void TMcClellanImpl::Calculate(const TDoubleArray& Advancing, const TDoubleArray& Declining, TDoubleArray& Dest,
                               int Start, int BarCount, int FastPeriod, int SlowPeriod)
{
    // The net column is filled first because both averages read it.
    TSubArrayImpl().Calculate(Advancing, Declining, FNet, Start, BarCount);
    FAverage.Calculate(FNet, FFast, Start, BarCount, FastPeriod);
    FAverage.Calculate(FNet, FSlow, Start, BarCount, SlowPeriod);
    TSubArrayImpl().Calculate(FFast, FSlow, Dest, Start, BarCount);
}
