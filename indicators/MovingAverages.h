#pragma once
// Moving averages: exponential, simple, triangular, weighted, volume-adjusted
// and Wilder's modified average, all behind one abstract calculator.
#include "indicators/ArrayCalculators.h"

class TMovingAverageImpl : public TIndicatorCalculator
{
public:
    // Extra is the volume series of the volume-adjusted kind; the other
    // kinds ignore it. An empty array means none.
    virtual void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period,
                           const TDoubleArray& Extra = TDoubleArray()) = 0;
};

// alpha = 2 / (Period + 1); the first present value of a run is the seed and
// the first output is at the Period-th present value. Continues from the
// stored output of bar Start-1.
class TMovingAverageExpImpl : public TMovingAverageImpl
{
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period,
                   const TDoubleArray& Extra = TDoubleArray()) override;
};

// Mean of the last Period present values of a run (a running sum).
class TMovingAverageSimpleImpl : public TMovingAverageImpl
{
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period,
                   const TDoubleArray& Extra = TDoubleArray()) override;

private:
    TSumImpl FSum;
};

// A simple average of a simple average: periods (P div 2 + 1, P div 2 + 1)
// for an odd P, (P div 2, P div 2 + 1) for an even one.
class TMovingAverageTriangularImpl : public TMovingAverageImpl
{
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period,
                   const TDoubleArray& Extra = TDoubleArray()) override;

private:
    TDoubleArray FFirst;
    TMovingAverageSimpleImpl FFirstAverage, FSecondAverage;
};

// Linear weights: the newest bar weighs Period, the oldest 1. Missing when
// the window holds a missing value.
class TMovingAverageWeightedImpl : public TMovingAverageImpl
{
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period,
                   const TDoubleArray& Extra = TDoubleArray()) override;
};

// Volume-weighted mean of the last Period values: sum(price * volume) /
// sum(volume); without a volume series every bar weighs 1 (the simple mean).
// Missing when the window holds a missing value or its volume sums to 0.
class TMovingAverageVolumeAdjustedImpl : public TMovingAverageImpl
{
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period,
                   const TDoubleArray& Extra = TDoubleArray()) override;
};

// Wilder's smoothing. Its state before Start is rebuilt from the source
// and the output of bar Start - 1.
class TModifiedMovingAverageImpl : public TMovingAverageImpl
{
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period,
                   const TDoubleArray& Extra = TDoubleArray()) override;
};
