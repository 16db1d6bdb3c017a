#include "indicators/DirectionalMovement.h"

#include "indicators/CalculatorSupport.h"

using namespace calc;

void TTrueRangeImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                               TDoubleArray& Dest, int Start, int BarCount)
{
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        const double high = i > 0 && Close[i - 1] > High[i] ? Close[i - 1] : High[i];
        const double low = i == 0 || Close[i - 1] >= Low[i] ? Low[i] : Close[i - 1];
        Dest[i] = high - low;
    }
}

void TDirectionalIndicatorImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High,
                                          const TDoubleArray& Low, TDoubleArray& Dest, int Start, int BarCount,
                                          int Period)
{
    FTrueRange.Calculate(Close, High, Low, FRange, Start, BarCount);
    FRangeAverage.Calculate(FRange, FSmoothedRange, BarCount, Period, Start);
    const int first = Begin(FMove, BarCount, Start);
    for (int i = first; i < BarCount; ++i) {
        if (i == 0) {
            FMove[i] = NaN;
            continue;
        }
        double up = High[i] - High[i - 1], down = Low[i - 1] - Low[i];
        if (!Present(up))
            up = 0;
        if (!Present(down))
            down = 0;
        FMove[i] = FPlus ? (up > std::max(down, 0.0) ? up : 0) : (down > std::max(up, 0.0) ? down : 0);
    }
    FMoveAverage.Calculate(FMove, FSmoothedMove, BarCount, Period, Start);
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = Divide(FSmoothedMove[i] * 100, FSmoothedRange[i]);
}

void TDMIImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                         TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    FPlus.Calculate(Close, High, Low, FPlusLine, Start, BarCount, Period);
    FMinus.Calculate(Close, High, Low, FMinusLine, Start, BarCount, Period);
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        const double p = FPlusLine[i], m = FMinusLine[i];
        Dest[i] = !Present(p) || !Present(m) ? NaN : (p + m == 0 ? 0 : Checked(std::fabs(p - m) * 100 / (p + m)));
    }
}

void TADXImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                         TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    FDMI.Calculate(Close, High, Low, FDX, Start, BarCount, Period);
    if (FTruncate)
        for (int i = std::clamp(Start, 0, BarCount); i < BarCount; ++i)
            FDX[i] = std::trunc(FDX[i]);
    FAverage.Calculate(FDX, Dest, BarCount, Period, Start);
}

void TADXRatingImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                               TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    FADX.Calculate(Close, High, Low, FLine, Start, BarCount, Period);
    GrowIntArray(FRuns, BarCount);
    // FRuns[i] - 1 is the number of present ADX values of the run up to bar
    // i (1 on a bar without ADX); bar i - FRuns[i-2] is the run's first.
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        double v = FLine[i];
        FRuns[i] = 1;
        if (i > 0 && Present(v)) {
            const int d = FRuns[i - 1];
            if (d >= Period && d > 1)
                v = (FLine[i] + FLine[i - Period + 1]) / 2;
            else if (d > 1)
                v = (FLine[i] + FLine[i - (i >= 2 ? FRuns[i - 2] : 1)]) / 2;
            FRuns[i] = std::min(d + 1, std::max(Period, 1) + 1);
        }
        Dest[i] = v;
    }
}

void TATRImpl::Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
                         TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    FTrueRange.Calculate(Close, High, Low, FRange, Start, BarCount);
    FAverage.Calculate(FRange, Dest, BarCount, Period, Start);
}

void TKeltnerChanImpl::Calculate(const TDoubleArray& Mid, const TDoubleArray& Close, const TDoubleArray& High,
                                 const TDoubleArray& Low, TDoubleArray& Dest, int Start, int BarCount, int Period,
                                 double Factor)
{
    FTrueRange.Calculate(Close, High, Low, FRange, Start, BarCount);
    FMidAverage.Calculate(Mid, FMidMean, BarCount, Period, Start);
    FRangeAverage.Calculate(FRange, FRangeMean, BarCount, Period, Start);
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = FMidMean[i] + Factor * FRangeMean[i];
}
