/*
 * Builds a channel around a moving mean of price, derives pivot levels from one bar's prices and
 * combines two series element by element. Only the channel keeps state: each bar's window sums and
 * missing counts continue from those of the bar before, so a call with Start above 0 relies on an
 * earlier run with the same Length. The other two functions depend on their arguments alone.
 */
#include "indicators/PriceStructure.h"

#include "indicators/CalculatorSupport.h"

namespace {

// Sum of present values and count of missing ones over the window of bar i,
// either continued from bar i - 1 or taken afresh at the anchor bars.
void Window(const TDoubleArray& X, TDoubleArray& Sum, TIntArray& Missing, int i, int Length)
{
    const int from = std::max(0, i - Length + 1);
    if (i == 0 || i % calc::AnchorInterval == 0) {
        double s = 0;
        int m = 0;
        for (int k = from; k <= i; ++k) {
            if (calc::Present(X[k]))
                s += X[k];
            else
                ++m;
        }
        Sum[i] = s;
        Missing[i] = m;
        return;
    }
    double s = Sum[i - 1];
    int m = Missing[i - 1];
    // A missing value is counted, not added, because one NaN would stay in the running sum after
    // its bar had left the window.
    if (calc::Present(X[i]))
        s += X[i];
    else
        ++m;
    // With Length 3, bar 5 drops bar 2 and keeps bars 3 to 5.
    if (i - Length >= 0) {
        if (calc::Present(X[i - Length]))
            s -= X[i - Length];
        else
            --m;
    }
    Sum[i] = s;
    Missing[i] = m;
}

} // namespace

void TKeltnerBandImpl::Calculate(const TDoubleArray& Price, const TDoubleArray& High, const TDoubleArray& Low,
                                 const TDoubleArray& Close, TDoubleArray& Mid, TDoubleArray& Upper, TDoubleArray& Lower,
                                 int Start, int BarCount, int Length, double Factor)
{
    const int first = calc::Begin(Mid, BarCount, Start);
    GrowDoubleArray(Upper, BarCount);
    GrowDoubleArray(Lower, BarCount);
    if (Length < 1) {
        calc::FillMissing(Mid, first, BarCount);
        calc::FillMissing(Upper, first, BarCount);
        calc::FillMissing(Lower, first, BarCount);
        return;
    }
    for (TDoubleArray* a : {&FTrueRange, &FPriceSum, &FRangeSum})
        GrowDoubleArray(*a, BarCount);
    GrowIntArray(FPriceMissing, BarCount);
    GrowIntArray(FRangeMissing, BarCount);
    for (int i = first; i < BarCount; ++i) {
        const bool bar = calc::Present(High[i]) && calc::Present(Low[i]);
        // Bar 0 has no close before it, so its range is plain high minus low.
        FTrueRange[i] = !bar     ? NaN
                        : i == 0 ? High[0] - Low[0]
                                 : calc::Max(High[i], Close[i - 1]) - calc::Min(Low[i], Close[i - 1]);
        // Both windows advance before the missing test below, since the next bar continues from
        // their sums even when this one has no lines. The true range must be stored first, as the
        // second window reads it.
        Window(Price, FPriceSum, FPriceMissing, i, Length);
        Window(FTrueRange, FRangeSum, FRangeMissing, i, Length);
        const double n = std::min(i + 1, Length);
        if (!bar || FPriceMissing[i] > 0 || FRangeMissing[i] > 0) {
            Mid[i] = Upper[i] = Lower[i] = NaN;
            continue;
        }
        // Sums of 30 and 6 over 3 bars with Factor 2 give mid 10 and bands 14 and 6.
        const double mid = FPriceSum[i] / n, band = Factor * (FRangeSum[i] / n);
        Mid[i] = mid;
        Upper[i] = calc::Checked(mid + band);
        Lower[i] = calc::Checked(mid - band);
    }
}

// High 12, low 9 and close 12 give pivot 11, R1 13, S1 10, R2 14 and S2 8; the list follows the
// field order of TPivotLevels.
TPivotLevels PivotLevels(double High, double Low, double Close)
{
    const double p = (High + Low + Close) / 3;
    return {p, 2 * p - Low, 2 * p - High, p + (High - Low), p - (High - Low)};
}

void CompareSeries(const TDoubleArray& A, const TDoubleArray& B, TDoubleArray& Dest, int Start, int BarCount,
                   int Operation)
{
    for (int i = calc::Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        const double a = A[i], b = B[i];
        switch (Operation) {
        case coSubtract: Dest[i] = calc::Checked(a - b); break;
        case coDivide: Dest[i] = calc::Divide(a, b); break;
        case coAdd: Dest[i] = calc::Checked(a + b); break;
        case coMultiply: Dest[i] = calc::Checked(a * b); break;
        default: Dest[i] = NaN;
        }
    }
}
