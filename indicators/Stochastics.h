#pragma once
// The stochastic family and Williams' %R.
#include "indicators/MovingAverages.h"

// Smoothed %K of the classic stochastic: the simple averages over
// SmoothingPeriod of Close - LL and of HH - LL, in percent; missing where
// every HH - LL of the smoothing window is 0.
class TStochasticImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Close, const TDoubleArray& Low, const TDoubleArray& High, TDoubleArray& Dest,
                   int Start, int BarCount, int LookbackPeriod, int SmoothingPeriod);

private:
    TLowestImpl FLowest;
    THighestImpl FHighest;
    TSubArrayImpl FSub;
    TMovingAverageSimpleImpl FRangeAverage, FNumeratorAverage;
    TDoubleArray FLow, FHigh, FRange, FNumerator, FRangeMean, FNumeratorMean;
};

// %K: simple average of Smoothing of the raw %K over KPeriod; %D: simple
// average of Smoothing of the 3-bar average of the raw %K over DPeriod.
class TStdStochOscImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close, TDoubleArray& KLine,
                   TDoubleArray& DLine, int Start, int BarCount, int Smoothing, int KPeriod, int DPeriod);

private:
    TWindowHighest FHighs, FHighsD;
    TWindowLowest FLows, FLowsD;
    TMovingAverageSimpleImpl FKAverage, FDAverage, FDSmoothing;
    TDoubleArray FRawK, FRawD, FD3;
};

// Raw %K and its halving smoothing; a run's first value is taken as it is.
class TFastStochOscImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close, TDoubleArray& FastK,
                   TDoubleArray& FastD, int Start, int BarCount, int Period);

private:
    TWindowHighest FHighs;
    TWindowLowest FLows;
};

// SlowK: the halving smoothing of the raw %K; SlowD: (2 * SlowD[i-1] +
// SlowK[i]) / 3.
class TSlowStochOscImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close, TDoubleArray& SlowK,
                   TDoubleArray& SlowD, int Start, int BarCount, int Period);

private:
    TWindowHighest FHighs;
    TWindowLowest FLows;
};

// 100 - (HH - Close) / (HH - LL) * 100.
class TPercentRImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close, TDoubleArray& Dest,
                   int Start, int BarCount, int Period);

private:
    THighestImpl FHighest;
    TLowestImpl FLowest;
    TDoubleArray FHigh, FLow;
};

// (HH - Close) * -100 / (HH - LL), from -100 to 0.
class TWilliamsRImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low, TDoubleArray& Dest,
                   int Start, int BarCount, int Period);

private:
    TWindowHighest FHighs;
    TWindowLowest FLows;
};
