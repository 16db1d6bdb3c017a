#include "indicators/Stochastics.h"

#include "indicators/CalculatorSupport.h"
#include "indicators/IndicatorHelpers.h"

using namespace calc;

namespace {

// The run counter of a smoothing is 1 exactly where the bar before has no
// smoothed value, so it is read from the output of bar i-1 and a re-run of
// any bar sees the state a full calculation had there.
template <class Next>
void SmoothRuns(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period, Next next)
{
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        if (!Present(Source[i]) || i < Period)
            Dest[i] = NaN;
        else if (i == 0 || !Present(Dest[i - 1]))
            Dest[i] = Source[i];
        else
            Dest[i] = next(Dest[i - 1], Source[i]);
    }
}

double Halving(double prev, double x) { return prev + (x - prev) / 2; }

} // namespace

void TStochasticImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& Low, const TDoubleArray& High,
                                TDoubleArray& Dest, int BarCount, int LookbackPeriod, int SmoothingPeriod, int Start)
{
    FLowest.Calculate(Low, FLow, BarCount, LookbackPeriod, 0, Start);
    FHighest.Calculate(High, FHigh, BarCount, LookbackPeriod, 0, Start);
    FSub.Calculate(FHigh, FLow, FRange, BarCount, Start);
    FSub.Calculate(Close, FLow, FNumerator, BarCount, Start);
    FRangeAverage.Calculate(FRange, FRangeMean, BarCount, SmoothingPeriod, Start);
    FNumeratorAverage.Calculate(FNumerator, FNumeratorMean, BarCount, SmoothingPeriod, Start);
    // zeros: ranges of 0 in a row up to the bar, capped at SmoothingPeriod.
    // Over a window of flat ranges the average range is exactly 0 and the
    // value missing, whatever rounding the running sums carry.
    const int first = Begin(Dest, BarCount, Start);
    int zeros = 0;
    for (int k = std::max(0, first - SmoothingPeriod); k < first; ++k)
        zeros = FRange[k] == 0 ? zeros + 1 : 0;
    for (int i = first; i < BarCount; ++i) {
        zeros = FRange[i] == 0 ? std::min(zeros + 1, std::max(SmoothingPeriod, 1)) : 0;
        Dest[i] = i < LookbackPeriod + SmoothingPeriod || zeros >= SmoothingPeriod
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
    StochasticK(High, Low, Close, FRawK, Start, BarCount, KPeriod, FHighs, FLows);
    FKAverage.Calculate(FRawK, KLine, BarCount, Smoothing, Start);
    const TDoubleArray* rawD = &FRawK;
    if (DPeriod != KPeriod) {
        StochasticK(High, Low, Close, FRawD, Start, BarCount, DPeriod, FHighs, FLows);
        rawD = &FRawD;
    }
    FDAverage.Calculate(*rawD, FD3, BarCount, 3, Start);
    FDSmoothing.Calculate(FD3, DLine, BarCount, Smoothing, Start);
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
    StochasticK(High, Low, Close, FastK, Start, BarCount, Period, FHighs, FLows);
    SmoothRuns(FastK, FastD, Start, BarCount, Period, Halving);
}

void TSlowStochOscImpl::Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
                                  TDoubleArray& SlowK, TDoubleArray& SlowD, int Start, int BarCount, int Period)
{
    StochasticK(High, Low, Close, FRawK, Start, BarCount, Period, FHighs, FLows);
    SmoothRuns(FRawK, SlowK, Start, BarCount, Period, Halving);
    SmoothRuns(SlowK, SlowD, Start, BarCount, Period, [](double prev, double x) { return (2 * prev + x) / 3; });
}

void TPercentRImpl::Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
                              TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    FHighest.Calculate(High, FHigh, BarCount, Period, 0, Start);
    FLowest.Calculate(Low, FLow, BarCount, Period, 0, Start);
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        const double hh = FHigh[i], ll = FLow[i];
        Dest[i] = hh != ll ? Checked(100 - (hh - Close[i]) / (hh - ll) * 100) : NaN;
    }
}

void TWilliamsRImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                               TDoubleArray& Dest, int BarCount, int Period, int Start)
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
