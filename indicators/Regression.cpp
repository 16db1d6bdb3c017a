#include "indicators/Regression.h"

#include "indicators/CalculatorSupport.h"
#include "indicators/IndicatorHelpers.h"

using namespace calc;

namespace {

// The sums of a least-squares fit over the window of n values ending at bar
// i: of the values (SumY) and of each value times its age k (SumKY, k = 0
// for bar i). Kept running from bar to bar over one call and taken afresh
// from the window when it fills, at the first bar of a call and at every
// AnchorInterval-th bar, so that rounding never piles up.
class TRunningFit {
public:
    // Ready for bars First, First + 1, ... of Values (n >= 1).
    TRunningFit(const double* Values, int n, int First) : FX(Values), FN(n)
    {
        for (int k = std::max(0, First - n + 1); k < First; ++k)
            FRun = Present(Values[k]) ? std::min(FRun + 1, n) : 0;
    }

    // Takes bar i; false while a missing value lies in its window.
    bool Step(int i)
    {
        if (!Present(FX[i])) {
            FRun = 0;
            FFresh = true;
            return false;
        }
        if (FRun < FN)
            ++FRun;
        if (FRun < FN) {
            FFresh = true;
            return false;
        }
        if (FFresh || i % AnchorInterval == 0) {
            FSumY = FSumKY = 0;
            for (int k = 0; k < FN; ++k) {
                FSumY += FX[i - k];
                FSumKY += k * FX[i - k];
            }
            FFresh = false;
        } else {
            // Every value ages by one bar; the oldest (age n) leaves.
            const double leaving = FX[i - FN];
            FSumKY += FSumY - FN * leaving;
            FSumY += FX[i] - leaving;
        }
        return true;
    }

    double SumY() const { return FSumY; }
    double SumKY() const { return FSumKY; }

private:
    const double* FX;
    const int FN;
    int FRun = 0;
    bool FFresh = true;
    double FSumY = 0, FSumKY = 0;
};

} // namespace

void TLinearRegValueImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount,
                                    double BarsPlus, int Period)
{
    const int first = Begin(Dest, BarCount, Start);
    if (Period < 1) {
        FillMissing(Dest, first, BarCount);
        return;
    }
    const double n = Period, sk = n * (n - 1) / 2, skk = n * (n - 1) * (2 * n - 1) / 6, divisor = sk * sk - n * skk;
    TRunningFit fit(Source.data(), Period, first);
    for (int i = first; i < BarCount; ++i) {
        // A window with a missing value gives a missing value.
        if (!fit.Step(i) || i < Period) {
            Dest[i] = NaN;
            continue;
        }
        double slope = Divide(n * fit.SumKY() - sk * fit.SumY(), divisor);
        if (!Present(slope))
            slope = 0;
        const double a = (fit.SumY() - slope * sk) / Period;
        Dest[i] = Checked(a + slope * (Period - BarsPlus));
    }
}

double RegressionValueAt(const TDoubleArray& Values, int End, int Count)
{
    if (Count < 1 || End < Count || Values.size() < static_cast<size_t>(End))
        return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int f = 0;
    for (int x = End - Count; x < End; ++x) {
        const double y = Values[x];
        if (!Present(y))
            continue;
        sx += x;
        sy += y;
        sxx += double(x) * x;
        sxy += x * y;
        ++f;
    }
    if (f == 0)
        return 0;
    const double divisor = sxx - sx * sx / f;
    const double g = divisor == 0 ? 0 : (sxy - sy * sx / f) / divisor;
    const double c = (sy - sx * g) / f;
    return c == 0 && g == 0 ? 0 : Checked(c + g * End);
}

void RegressionSlope(const TDoubleArray& Values, TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    const int first = Begin(Dest, BarCount, Start);
    if (Period < 1) {
        FillMissing(Dest, first, BarCount);
        return;
    }
    const double n = Period, sk = n * (n - 1) / 2, skk = n * (n - 1) * (2 * n - 1) / 6, divisor = sk * sk - n * skk;
    TRunningFit fit(Values.data(), Period, first);
    for (int i = first; i < BarCount; ++i)
        Dest[i] = fit.Step(i) && i >= Period ? Divide(n * fit.SumKY() - sk * fit.SumY(), divisor) : NaN;
}

void TGetPLPUImpl::Calculate(const TDoubleArray& High, const TDoubleArray& Low, TDoubleArray& Lower,
                             TDoubleArray& Upper, int Start, int BarCount, int Period)
{
    RegressionSlope(High, FHighSlope, Start, BarCount, Period);
    RegressionSlope(Low, FLowSlope, Start, BarCount, Period);
    GrowDoubleArray(Lower, BarCount);
    for (int i = Begin(Upper, BarCount, Start); i < BarCount; ++i) {
        double upper = NaN, lower = NaN;
        const double bh = FHighSlope[i], bl = FLowSlope[i];
        if (i >= Period && Present(bh) && Present(bl)) {
            for (int k = 0; k < Period; ++k) {
                const double h = High[i - k], l = Low[i - k];
                if (!Present(h) || !Present(l))
                    continue;
                const double ph = h + k * bh, pl = l + k * bl;
                if (!Present(upper) || ph > upper)
                    upper = ph;
                if (!Present(lower) || pl < lower)
                    lower = pl;
            }
        }
        Upper[i] = upper;
        Lower[i] = lower;
    }
}

void TProjBandsImpl::Calculate(const TDoubleArray& High, const TDoubleArray& Low, TDoubleArray& Dest, int Start,
                               int BarCount, int Period)
{
    FBands.Calculate(High, Low, FLower, FUpper, Start, BarCount, Period);
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = Divide((FUpper[i] - FLower[i]) * 200, FUpper[i] + FLower[i]);
}

void TProjOscImpl::Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
                             TDoubleArray& Oscillator, TDoubleArray& Trigger, int Start, int BarCount, int Period,
                             int TriggerPeriod)
{
    FBands.Calculate(High, Low, FLower, FUpper, Start, BarCount, Period);
    GrowDoubleArray(Trigger, BarCount);
    for (int i = Begin(Oscillator, BarCount, Start); i < BarCount; ++i) {
        Oscillator[i] = Trigger[i] = NaN;
        const double upper = FUpper[i], lower = FLower[i];
        if (TriggerPeriod == -1 || i == 0 || i < Period || !Present(upper) || !Present(lower) || upper == lower)
            continue;
        const double osc = Checked((Close[i] - lower) * 100 / (upper - lower));
        Oscillator[i] = osc;
        // The trigger starts afresh at Period and after a bar without one.
        const double prev = Trigger[i - 1];
        Trigger[i] = i == Period || !Present(prev) ? osc : prev + 2.0 / (TriggerPeriod + 1.0) * (osc - prev);
    }
}
