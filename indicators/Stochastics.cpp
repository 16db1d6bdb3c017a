#include "indicators/Stochastics.h"

#include "indicators/CalculatorSupport.h"
#include "indicators/IndicatorHelpers.h"

using namespace calc;

namespace {

// One step of a smoothing of runs: a run's first value as it is, later ones
// next(prev, x); missing where the source is missing or before bar Period.
// prev is the smoothed value of the bar before, kept in a register and read
// from the stored output only at the first bar of a call, so that a re-run
// of any bar sees the state a full calculation had there.
template <class Next> double SmoothStep(double& prev, int i, int Period, double x, Next next)
{
    prev = !Present(x) || i < Period ? NaN : !Present(prev) ? x : next(prev, x);
    return prev;
}

double Before(const TDoubleArray& Line, int First) { return First > 0 ? Line[First - 1] : NaN; }

double Halving(double prev, double x) { return prev + (x - prev) / 2; }

double Third(double prev, double x) { return (2 * prev + x) / 3; }

} // namespace

void TStochasticImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& Low, const TDoubleArray& High,
                                TDoubleArray& Dest, int Start, int BarCount, int LookbackPeriod, int SmoothingPeriod)
{
    FLowest.Calculate(Low, FLow, Start, BarCount, LookbackPeriod, 0);
    FHighest.Calculate(High, FHigh, Start, BarCount, LookbackPeriod, 0);
    FSub.Calculate(FHigh, FLow, FRange, Start, BarCount);
    FSub.Calculate(Close, FLow, FNumerator, Start, BarCount);
    FRangeAverage.Calculate(FRange, FRangeMean, Start, BarCount, SmoothingPeriod);
    FNumeratorAverage.Calculate(FNumerator, FNumeratorMean, Start, BarCount, SmoothingPeriod);
    // zeros: ranges of 0 in a row up to the bar, capped at SmoothingPeriod.
    // Over a window of flat ranges the average range is exactly 0 and the
    // value missing, whatever rounding the running sums carry.
    const int first = Begin(Dest, BarCount, Start);
    int zeros = 0;
    for (int k = std::max(0, first - std::max(SmoothingPeriod, 0)); k < first; ++k)
        zeros = FRange[k] == 0 ? zeros + 1 : 0;
    for (int i = first; i < BarCount; ++i) {
        zeros = FRange[i] == 0 ? std::min(zeros + 1, std::max(SmoothingPeriod, 1)) : 0;
        Dest[i] = i < int64_t(LookbackPeriod) + SmoothingPeriod || zeros >= SmoothingPeriod
                      ? NaN
                      : Divide(FNumeratorMean[i], FRangeMean[i]) * 100;
    }
}

void TStdStochOscImpl::Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
                                 TDoubleArray& KLine, TDoubleArray& DLine, int Start, int BarCount, int Smoothing,
                                 int KPeriod, int DPeriod)
{
    // The raw %K of two different periods are kept apart: the averages read
    // their source back before Start. One period gives one raw %K.
    const TDoubleArray* rawD = &FRawK;
    if (DPeriod == KPeriod || KPeriod < 1 || DPeriod < 1) {
        StochasticK(High, Low, Close, FRawK, Start, BarCount, KPeriod, FHighs, FLows);
        if (DPeriod != KPeriod) {
            StochasticK(High, Low, Close, FRawD, Start, BarCount, DPeriod, FHighs, FLows);
            rawD = &FRawD;
        }
    } else {
        // Both raw %K in one pass over the bars.
        const int first = Begin(FRawK, BarCount, Start);
        GrowDoubleArray(FRawD, BarCount);
        FHighs.Reset(High.data(), BarCount, KPeriod);
        FLows.Reset(Low.data(), BarCount, KPeriod);
        FHighsD.Reset(High.data(), BarCount, DPeriod);
        FLowsD.Reset(Low.data(), BarCount, DPeriod);
        for (int i = std::max(0, first - std::max(KPeriod, DPeriod) + 1); i < BarCount; ++i) {
            FHighs.Push(i);
            FLows.Push(i);
            FHighsD.Push(i);
            FLowsD.Push(i);
            if (i < first)
                continue;
            FRawK[i] = i < KPeriod ? NaN : RawStochastic(Close[i], FHighs.Extreme(), FLows.Extreme());
            FRawD[i] = i < DPeriod ? NaN : RawStochastic(Close[i], FHighsD.Extreme(), FLowsD.Extreme());
        }
        rawD = &FRawD;
    }
    FKAverage.Calculate(FRawK, KLine, Start, BarCount, Smoothing);
    FDAverage.Calculate(*rawD, FD3, Start, BarCount, 3);
    FDSmoothing.Calculate(FD3, DLine, Start, BarCount, Smoothing);
    GrowDoubleArray(KLine, BarCount);
    GrowDoubleArray(DLine, BarCount);
    for (int i = 0; i < std::min(Smoothing, BarCount); ++i) {
        if (!Present(KLine[i]) && !Present(DLine[i]))
            break;
        KLine[i] = DLine[i] = NaN;
    }
}

void TFastStochOscImpl::Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
                                  TDoubleArray& FastK, TDoubleArray& FastD, int Start, int BarCount, int Period)
{
    const int first = BeginTwo(FastK, FastD, BarCount, Start, Period);
    double d = Before(FastD, first);
    ForEachHighLow(FHighs, FLows, High.data(), Low.data(), first, BarCount, Period, [&](int i, double hh, double ll) {
        FastK[i] = i < Period ? NaN : RawStochastic(Close[i], hh, ll);
        FastD[i] = SmoothStep(d, i, Period, FastK[i], Halving);
    });
}

void TSlowStochOscImpl::Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
                                  TDoubleArray& SlowK, TDoubleArray& SlowD, int Start, int BarCount, int Period)
{
    const int first = BeginTwo(SlowK, SlowD, BarCount, Start, Period);
    // The raw %K, %K and %D in one pass; the raw %K is read only at its bar.
    double k = Before(SlowK, first), d = Before(SlowD, first);
    ForEachHighLow(FHighs, FLows, High.data(), Low.data(), first, BarCount, Period, [&](int i, double hh, double ll) {
        const double raw = i < Period ? NaN : RawStochastic(Close[i], hh, ll);
        SlowK[i] = SmoothStep(k, i, Period, raw, Halving);
        SlowD[i] = SmoothStep(d, i, Period, SlowK[i], Third);
    });
}

void TPercentRImpl::Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
                              TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    FHighest.Calculate(High, FHigh, Start, BarCount, Period, 0);
    FLowest.Calculate(Low, FLow, Start, BarCount, Period, 0);
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        const double hh = FHigh[i], ll = FLow[i];
        Dest[i] = hh != ll ? Checked(100 - (hh - Close[i]) / (hh - ll) * 100) : NaN;
    }
}

void TWilliamsRImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                               TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    const int first = Begin(Dest, BarCount, Start);
    if (Period < 1) {
        FillMissing(Dest, first, BarCount);
        return;
    }
    ForEachHighLow(FHighs, FLows, High.data(), Low.data(), first, BarCount, Period, [&](int i, double hh, double ll) {
        Dest[i] = i < Period ? NaN : Divide((hh - Close[i]) * -100, hh - ll);
    });
}
