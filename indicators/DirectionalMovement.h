#pragma once
// True range, Wilder's directional movement family (DM+, DM-, DX, ADX, ADX
// classic, ADXR), average true range and the Keltner channel.
#include "indicators/MovingAverages.h"

// True high (the previous close when above the high) minus true low (the
// previous close when below the low).
class TTrueRangeImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low, TDoubleArray& Dest,
                   int Start, int BarCount);
};

// Wilder's averages of the true range and of the upward and downward
// directional movement, kept per bar. The directional calculators share
// this one pass instead of computing the true range and its average for
// each line.
class TDirectionalLines
{
public:
    enum TSides { sdPlus, sdMinus, sdBoth };
    // Computes bars First .. BarCount-1 of the true range and the wanted
    // sides and calls emit(i, range, plus, minus) for each of them. The
    // sides are a template argument, so a one-sided line pays no test for
    // the other side.
    template <TSides Sides, class Emit>
    void Run(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low, int First, int BarCount,
             int Period, Emit emit);

    TDoubleArray Range, Plus, Minus;
};

// Directional indicator: Wilder's average of the directional movement over
// Wilder's average of the true range, in percent.
class TDirectionalIndicatorImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low, TDoubleArray& Dest,
                   int Start, int BarCount, int Period);

protected:
    explicit TDirectionalIndicatorImpl(bool Plus) : FPlus(Plus) {}

private:
    bool FPlus;
    TDirectionalLines FLines;
};

class TDMIPlusImpl : public TDirectionalIndicatorImpl
{
public:
    TDMIPlusImpl() : TDirectionalIndicatorImpl(true) {}
};

class TDMIMinImpl : public TDirectionalIndicatorImpl
{
public:
    TDMIMinImpl() : TDirectionalIndicatorImpl(false) {}
};

// DX: |DI+ - DI-| * 100 / (DI+ + DI-).
class TDMIImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low, TDoubleArray& Dest,
                   int Start, int BarCount, int Period);

private:
    TDirectionalLines FLines;
};

// Wilder's average of DX; the classic kind truncates every DX to a whole number.
class TADXImpl : public TIndicatorCalculator
{
public:
    TADXImpl() = default;
    void Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low, TDoubleArray& Dest,
                   int Start, int BarCount, int Period);

protected:
    explicit TADXImpl(bool Truncate) : FTruncate(Truncate) {}

private:
    bool FTruncate = false;
    TDirectionalLines FLines;
};

class TADXClassImpl : public TADXImpl
{
public:
    TADXClassImpl() : TADXImpl(true) {}
};

// ADXR: the mean of ADX and the ADX Period - 1 bars back, or of the first ADX
// of the run while the run is shorter.
class TADXRatingImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low, TDoubleArray& Dest,
                   int Start, int BarCount, int Period);

private:
    TADXImpl FADX;
    TDoubleArray FLine;
    TIntArray FRuns;
};

// Simple average of the true range.
class TATRImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close, TDoubleArray& Dest,
                   int Start, int BarCount, int Period);

private:
    TTrueRangeImpl FTrueRange;
    TMovingAverageSimpleImpl FAverage;
    TDoubleArray FRange;
};

// SMA(Mid) + Factor * SMA(true range); a negative Factor gives the lower band.
class TKeltnerChanImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Mid, const TDoubleArray& Close, const TDoubleArray& High,
                   const TDoubleArray& Low, TDoubleArray& Dest, int Start, int BarCount, int Period, double Factor);

private:
    TTrueRangeImpl FTrueRange;
    TMovingAverageSimpleImpl FMidAverage, FRangeAverage;
    TDoubleArray FRange, FMidMean, FRangeMean;
};
