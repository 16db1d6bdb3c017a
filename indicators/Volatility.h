#pragma once
// Range and volatility calculators: Wilder's and Chaikin's volatility, the
// population standard deviation, Bollinger bands, the moving-average
// envelope, the mass index, the extreme-value volatility and the adaptive
// average built on it.
#include "indicators/MovingAverages.h"
#include "indicators/Oscillators.h"

// Wilder's volatility: ((Period - 1) * previous + true range) / Period,
// seeded with the first bar's range (again after a missing value).
class TVolatilityImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low, TDoubleArray& Dest,
                   int Start, int BarCount, int Period);
};

// Rate of change over ChangePeriod of the exponential average of High - Low.
class TVolatilityChaikinsImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& High, const TDoubleArray& Low, TDoubleArray& Dest, int Start, int BarCount,
                   int AveragePeriod, int ChangePeriod);

private:
    TSubArrayImpl FSub;
    TMovingAverageExpImpl FAverage;
    TRateOfChangeImpl FChange;
    TDoubleArray FRange, FMean;
};

// Population standard deviation of the Period values around their mean.
class TPopStdDevImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period);
    // The simple average of the window, which the deviation keeps anyway,
    // for callers that need it too.
    const TDoubleArray& Mean() const { return FMean; }

private:
    TDoubleArray FMean;
};

// One band: mean + Factor * standard deviation, taken Shift bars back. The
// mean is the one the deviation computed.
class TBollingerBandImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, double Factor, int Period,
                   int Shift);

private:
    TPopStdDevImpl FDeviation;
    TDoubleArray FSpread;
};

// Envelope of two simple averages, drawn |Shift| bars earlier than them.
// The count of present averages is kept per bar.
class TMAPEImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& A, const TDoubleArray& B, TDoubleArray& Upper, TDoubleArray& Lower, int Start,
                   int BarCount, int Period, int Shift, double UpperPercent, double LowerPercent);

private:
    TMovingAverageSimpleImpl FAverageA, FAverageB;
    TDoubleArray FMeanA, FMeanB;
    TIntArray FShiftCounts;
};

// Moving sum over SumPeriod of EMA(High - Low) divided by its EMA over SumPeriod.
class TMassIndexImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Low, const TDoubleArray& High, TDoubleArray& Dest, int Start, int BarCount,
                   int AveragePeriod, int SumPeriod);

private:
    TSubArrayImpl FSub;
    TMovingAverageExpImpl FAverage;
    TSumImpl FSum;
    TDoubleArray FRange, FFirst, FSumLine, FSecond;
};

// Annualised extreme-value volatility from the highest and lowest highs,
// lows and closes of the last Period bars, from 0 to 2.99; only for
// monthly, weekly, daily and intraday charts (periodicity 3 to 6).
class TVolatilityExValImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low, TDoubleArray& Dest,
                   int Start, int BarCount, int Period, int Periodicity);
};

// Short and long averages whose length follows where the volatility lies in
// its recent range.
class TMAAImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                   const TDoubleArray& Source, TDoubleArray& ShortAverage, TDoubleArray& LongAverage,
                   TDoubleArray& Ratio, int Start, int BarCount, int VolatilityPeriod, double LengthFactor,
                   int RangePeriod, int Periodicity);

private:
    TVolatilityExValImpl FVolatility;
    TDoubleArray FLine;
};
