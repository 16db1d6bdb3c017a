#pragma once
// Keltner channel over a trailing window, floor-trader pivot levels and the
// bar-by-bar comparison of two series.
#include "indicators/IndicatorCalculator.h"

// Mid = the mean of Price over the bars max(0, i - Length + 1) .. i (fewer
// at the start of the data), the bands Mid +- Factor * the mean true range
// over the same bars. A missing value in a window, or a missing high or low
// of the bar, gives missing lines. The window sums are kept per bar and
// taken afresh from the window at fixed bars, so that an incremental run
// gives exactly the values of a full one.
class TKeltnerBandImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Price, const TDoubleArray& High, const TDoubleArray& Low,
                   const TDoubleArray& Close, TDoubleArray& Mid, TDoubleArray& Upper, TDoubleArray& Lower, int Start,
                   int BarCount, int Length, double Factor);

private:
    TDoubleArray FTrueRange, FPriceSum, FRangeSum;
    TIntArray FPriceMissing, FRangeMissing;
};

// Floor-trader pivot levels of one bar.
struct TPivotLevels {
    double Pivot, R1, S1, R2, S2;
};
TPivotLevels PivotLevels(double High, double Low, double Close);

// How two series are combined bar by bar.
enum TCompareOperation { coSubtract = 0, coDivide = 1, coAdd = 2, coMultiply = 3 };

// Dest[i] := A[i] op B[i]; missing where an operand is missing, for a
// division by zero and for an operation outside the list.
void CompareSeries(const TDoubleArray& A, const TDoubleArray& B, TDoubleArray& Dest, int Start, int BarCount,
                   int Operation);
