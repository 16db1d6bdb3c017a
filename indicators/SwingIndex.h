#pragma once
// Wilder's swing index and its running total.
#include "indicators/ArrayCalculators.h"

// The limit move is the constant 10000.
class TSwingIndexImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Open, const TDoubleArray& Close, const TDoubleArray& Low,
                   const TDoubleArray& High, TDoubleArray& Dest, int Start, int BarCount);
};

class TAccumSwingIndexImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Open, const TDoubleArray& Close, const TDoubleArray& Low,
                   const TDoubleArray& High, TDoubleArray& Dest, int Start, int BarCount);

private:
    TSwingIndexImpl FSwing;
    TAccumImpl FAccum;
    TDoubleArray FLine;
};
