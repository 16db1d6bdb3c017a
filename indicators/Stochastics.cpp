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
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = i < LookbackPeriod + SmoothingPeriod ? NaN : Divide(FNumeratorMean[i], FRangeMean[i]) * 100;
}

void TStdStochOscImpl::Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
                                 TDoubleArray& KLine, TDoubleArray& DLine, int Start, int BarCount, int Smoothing,
                                 int KPeriod, int DPeriod)
{
    // The raw %K of the two periods are kept apart: the averages read their
    // source back before Start.
    StochasticK(High, Low, Close, FRawK, Start, BarCount, KPeriod);
    FKAverage.Calculate(FRawK, KLine, BarCount, Smoothing, Start);
    StochasticK(High, Low, Close, FRawD, Start, BarCount, DPeriod);
    FDAverage.Calculate(FRawD, FD3, BarCount, 3, Start);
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
    StochasticK(High, Low, Close, FastK, Start, BarCount, Period);
    SmoothRuns(FastK, FastD, Start, BarCount, Period, Halving);
}

void TSlowStochOscImpl::Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
                                  TDoubleArray& SlowK, TDoubleArray& SlowD, int Start, int BarCount, int Period)
{
    StochasticK(High, Low, Close, FRawK, Start, BarCount, Period);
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
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        Dest[i] = NaN;
        if (Period < 1 || i < Period)
            continue;
        const double hh = HighestBack(High, i, Period), ll = LowestBack(Low, i, Period);
        Dest[i] = Divide((hh - Close[i]) * -100, hh - ll);
    }
}
