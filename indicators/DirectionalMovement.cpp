#include "indicators/DirectionalMovement.h"

#include "indicators/CalculatorSupport.h"
#include "indicators/WilderAverage.h"

namespace {

double TrueRangeAt(const double* Close, const double* High, const double* Low, int i)
{
    const double high = i > 0 && Close[i - 1] > High[i] ? Close[i - 1] : High[i];
    const double low = i == 0 || Close[i - 1] >= Low[i] ? Low[i] : Close[i - 1];
    return high - low;
}

// Directional movements of bar i >= 1: the up move when it is larger than
// the down move and positive, else 0, and the mirror (a missing move counts
// 0). Written without branches: the moves of real prices leave no pattern
// to predict.
inline void MovesAt(const double* High, const double* Low, int i, double& Plus, double& Minus)
{
    double up = High[i] - High[i - 1], down = Low[i - 1] - Low[i];
    up = calc::Present(up) ? up : 0;
    down = calc::Present(down) ? down : 0;
    Plus = (up > down) * std::max(up, 0.0);
    Minus = (down > up) * std::max(down, 0.0);
}

// The same for one side; missing at bar 0.
double MoveAt(const double* High, const double* Low, int i, bool Plus)
{
    if (i == 0)
        return NaN;
    double plus, minus;
    MovesAt(High, Low, i, plus, minus);
    return Plus ? plus : minus;
}

double DirectionalIndex(double Move, double Range)
{
    return calc::Divide(Move * 100, Range);
}

// DX from the smoothed lines: |DI+ - DI-| * 100 / (DI+ + DI-), in which the
// smoothed true range cancels; missing where either DI is.
double DX(double Range, double Plus, double Minus)
{
    if (!calc::Present(Range) || Range == 0 || !calc::Present(Plus) || !calc::Present(Minus))
        return NaN;
    return Plus + Minus == 0 ? 0 : calc::Checked(std::fabs(Plus - Minus) * 100 / (Plus + Minus));
}

} // namespace

void TTrueRangeImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                               TDoubleArray& Dest, int Start, int BarCount)
{
    for (int i = calc::Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = TrueRangeAt(Close.data(), High.data(), Low.data(), i);
}

template <TDirectionalLines::TSides Sides, class Emit>
void TDirectionalLines::Run(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low, int First,
                            int BarCount, int Period, Emit emit)
{
    constexpr bool wantPlus = Sides != sdMinus, wantMinus = Sides != sdPlus;
    GrowDoubleArray(Range, BarCount);
    GrowDoubleArray(Plus, BarCount);
    GrowDoubleArray(Minus, BarCount);
    const double *c = Close.data(), *h = High.data(), *l = Low.data();
    // The state of the three averages before First is rebuilt from the
    // inputs and the stored lines.
    TWilderAverage range(Period), plus(Period), minus(Period);
    if (First > 0) {
        range.Restore([=](int k) { return TrueRangeAt(c, h, l, k); }, Range.data(), First - 1);
        if (wantPlus)
            plus.Restore([=](int k) { return MoveAt(h, l, k, true); }, Plus.data(), First - 1);
        if (wantMinus)
            minus.Restore([=](int k) { return MoveAt(h, l, k, false); }, Minus.data(), First - 1);
    }
    for (int i = First; i < BarCount; ++i) {
        const double tr = TrueRangeAt(c, h, l, i);
        double up = NaN, down = NaN;
        if (i > 0)
            MovesAt(h, l, i, up, down);
        // Past the warm-up of a run only the smoothing is left: one test
        // that is almost always true instead of a dozen.
        // A side that is not wanted is left as it is.
        if (range.Steady() && (plus.Steady() || !wantPlus) && (minus.Steady() || !wantMinus) && calc::Present(tr) &&
            i > 0) {
            Range[i] = range.Smooth(tr);
            if (wantPlus)
                Plus[i] = plus.Smooth(up);
            if (wantMinus)
                Minus[i] = minus.Smooth(down);
        } else {
            Range[i] = range.Step(i, tr);
            if (wantPlus)
                Plus[i] = plus.Step(i, up);
            if (wantMinus)
                Minus[i] = minus.Step(i, down);
        }
        emit(i, Range[i], Plus[i], Minus[i]);
    }
}

void TDirectionalIndicatorImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High,
                                          const TDoubleArray& Low, TDoubleArray& Dest, int Start, int BarCount,
                                          int Period)
{
    Start = calc::Begin(Dest, BarCount, Start);
    if (Period < 1) {
        calc::FillMissing(Dest, Start, BarCount);
        return;
    }
    if (FPlus)
        FLines.Run<TDirectionalLines::sdPlus>(Close, High, Low, Start, BarCount, Period,
                                              [&](int i, double range, double up, double) {
                                                  Dest[i] = DirectionalIndex(up, range);
                                              });
    else
        FLines.Run<TDirectionalLines::sdMinus>(Close, High, Low, Start, BarCount, Period,
                                               [&](int i, double range, double, double down) {
                                                   Dest[i] = DirectionalIndex(down, range);
                                               });
}

void TDMIImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                         TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    Start = calc::Begin(Dest, BarCount, Start);
    if (Period < 1) {
        calc::FillMissing(Dest, Start, BarCount);
        return;
    }
    FLines.Run<TDirectionalLines::sdBoth>(Close, High, Low, Start, BarCount, Period,
               [&](int i, double range, double up, double down) {
        Dest[i] = DX(range, up, down);
    });
}

void TADXImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                         TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    Start = calc::Begin(Dest, BarCount, Start);
    if (Period < 1) {
        calc::FillMissing(Dest, Start, BarCount);
        return;
    }
    // DX is not kept: it is a function of the stored lines of its bar.
    const bool truncate = FTruncate;
    const auto dxAt = [this, truncate](int k) {
        const double dx = DX(FLines.Range[k], FLines.Plus[k], FLines.Minus[k]);
        return truncate ? std::trunc(dx) : dx;
    };
    TWilderAverage average(Period);
    if (Start > 0)
        average.Restore(dxAt, Dest.data(), Start - 1);
    FLines.Run<TDirectionalLines::sdBoth>(Close, High, Low, Start, BarCount, Period,
               [&](int i, double range, double up, double down) {
        const double dx = DX(range, up, down);
        const double x = truncate ? std::trunc(dx) : dx;
        Dest[i] = average.Steady() && calc::Present(x) ? average.Smooth(x) : average.Step(i, x);
    });
}

void TADXRatingImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                               TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    FADX.Calculate(Close, High, Low, FLine, Start, BarCount, Period);
    GrowIntArray(FRuns, BarCount);
    // FRuns[i] - 1 is the number of present ADX values of the run up to bar
    // i (1 on a bar without ADX); bar i - FRuns[i-2] is the run's first.
    for (int i = calc::Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        double v = FLine[i];
        FRuns[i] = 1;
        if (i > 0 && calc::Present(v)) {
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
    FAverage.Calculate(FRange, Dest, Start, BarCount, Period);
}

void TKeltnerChanImpl::Calculate(const TDoubleArray& Mid, const TDoubleArray& Close, const TDoubleArray& High,
                                 const TDoubleArray& Low, TDoubleArray& Dest, int Start, int BarCount, int Period,
                                 double Factor)
{
    FTrueRange.Calculate(Close, High, Low, FRange, Start, BarCount);
    FMidAverage.Calculate(Mid, FMidMean, Start, BarCount, Period);
    FRangeAverage.Calculate(FRange, FRangeMean, Start, BarCount, Period);
    for (int i = calc::Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = FMidMean[i] + Factor * FRangeMean[i];
}
