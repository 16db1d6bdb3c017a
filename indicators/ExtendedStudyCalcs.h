#pragma once
// The calculations of the extended studies that combine several calculators
// or add a step of their own: DMI with its difference line, MACD with its
// signal line, averages chosen by method, the adaptive average line,
// weighted close, the volume histogram and oscillator, the market-breadth
// oscillators; and the buy and sell rules of the signal studies. The studies
// hold one object each and pass their parameters; each keeps the calculator
// contract of IndicatorCalculator.h.
#include "indicators/DirectionalMovement.h"
#include "indicators/MovingAverages.h"
#include "indicators/Oscillators.h"
#include "indicators/Volatility.h"

#include <array>
#include <memory>

// DM+, DM-, ADX and Diff = DM+ - DM-.
class TDMILinesImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low, TDoubleArray& Plus,
                   TDoubleArray& Minus, TDoubleArray& ADX, TDoubleArray& Diff, int Start, int BarCount, int Period);

private:
    TDMIPlusImpl FPlus;
    TDMIMinImpl FMinus;
    TADXImpl FADX;
};

// The DMI signal at the completed bar K: Diff rose (fell) on each of the
// Distance bars ending at K from a start at or above (below) zero, and ends
// at least MinDifference above (below) zero.
bool DMISignalGuard(const TDoubleArray& Diff, int K, int Distance);
bool DMIBuyRule(const TDoubleArray& Diff, int K, int Distance, double MinDifference);
bool DMISellRule(const TDoubleArray& Diff, int K, int Distance, double MinDifference);

// MACD, its exponential signal line and their difference.
class TMACDLinesImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Close, TDoubleArray& MACD, TDoubleArray& Signal, TDoubleArray& Difference,
                   int Start, int BarCount, int FastPeriod, int SlowPeriod, int SignalPeriod);

private:
    TMACDImpl FMACD;
    TMovingAverageExpImpl FSignal;
};

// The MACD signal at the completed bar K: MACD crosses the signal value of
// bar K - 1 between bars K - 1 and K.
bool MACDBuyRule(const TDoubleArray& MACD, const TDoubleArray& Signal, int Count, int K);
bool MACDSellRule(const TDoubleArray& MACD, const TDoubleArray& Signal, int Count, int K);

// Averaging methods of the average studies, in their list order.
enum TAverageMethod {
    amExponential = 0,
    amModified,
    amSimple,
    amTimeSeries,
    amTriangular,
    amVariable,
    amVolumeAdjusted,
    amWeighted
};
constexpr int AverageMethodCount = 8;

// One calculator of every method for one line, so that switching methods
// never mixes the state of two kinds.
class TMethodAverages {
public:
    TMethodAverages();
    ~TMethodAverages();
    // False, leaving Dest as it was, for a method that computes nothing
    // (time series, variable, or outside the list).
    bool Calculate(int Method, const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period,
                   const TDoubleArray& Volume);

private:
    std::array<std::unique_ptr<TMovingAverageImpl>, AverageMethodCount> FAverages;
};

// The adaptive average as drawn: per bar the fast average where it is at or
// above the slow one, else the slow one; Fast[i] 1 or 0 says which (-1 for
// none) and Width[i] the pen width, 0 to 5.
class TAdaptiveLineImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                   const TDoubleArray& Prices, TDoubleArray& Value, TIntArray& Fast, TIntArray& Width, int Start,
                   int BarCount, int VolatilityLength, int LengthFactor, int RangeLength, int Periodicity);

private:
    TMAAImpl FMAA;
    TDoubleArray FFast, FSlow, FWidth;
};

// Weighted close and its simple average; neither is shown on the first
// Period bars.
class TWeightedCloseLinesImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
                   TDoubleArray& WeightedClose, TDoubleArray& Average, int Start, int BarCount, int Period);

private:
    TMovingAverageSimpleImpl FAverage;
    TDoubleArray FWeighted, FAverageValues;
};

// The volume histogram with its average: Bars[i] is the volume where the
// average and the volume are present (never at bar 0); Direction[i] is 1
// where the close is at or above the close before, -1 where below, 0 where
// either is missing.
class TVolumeBarsImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Volume, const TDoubleArray& Close, TDoubleArray& Average, TDoubleArray& Bars,
                   TIntArray& Direction, int Start, int BarCount, int Length);

private:
    TMovingAverageSimpleImpl FAverage;
};

// Fast simple average minus slow simple average, from the bar after the
// slow average's first value.
class TVolumeOscillatorImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int FastPeriod,
                   int SlowPeriod);

private:
    TMovingAverageSimpleImpl FFastAverage, FSlowAverage;
    TDoubleArray FFast, FSlow;
};

// The fast minus the slow exponential average of Advancing - Declining.
class TMcClellanImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Advancing, const TDoubleArray& Declining, TDoubleArray& Dest, int Start,
                   int BarCount, int FastPeriod, int SlowPeriod);

private:
    TMovingAverageExpImpl FAverage;
    TDoubleArray FNet, FFast, FSlow;
};
