#pragma once
// Array helpers: element-wise sum and difference, running total, moving sum
// and moving lowest and highest.
#include "indicators/IndicatorCalculator.h"
#include "indicators/WindowExtreme.h"

class TAddArrayImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& A, const TDoubleArray& B, TDoubleArray& Dest, int Start, int BarCount);
};

class TSubArrayImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& A, const TDoubleArray& B, TDoubleArray& Dest, int Start, int BarCount);
};

// Running total; a missing value repeats the previous total.
class TAccumImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount);
};

// Moving sum over Period values. The running sum and the count of
// consecutive present values are kept per bar, so a later call continues
// exactly where a full calculation would be.
class TSumImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period);
    // The same window, divided by Period when Average is set.
    void Run(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period, bool Average);

private:
    TDoubleArray FSums;
    TIntArray FCounts;
};

// Lowest (highest) of the Period values ending Shift bars before each bar;
// missing unless all of them are present. A monotonic queue keeps the cost
// per bar constant whatever the period.
class TLowestImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period, int Shift);

private:
    TWindowLowest FQueue;
};

class THighestImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period, int Shift);

private:
    TWindowHighest FQueue;
};
