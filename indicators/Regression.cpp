#include "indicators/Regression.h"

#include "indicators/CalculatorSupport.h"
#include "indicators/IndicatorHelpers.h"

using namespace calc;

namespace {

// Slope per bar forward in time of the window of n values ending at i, and
// the sum of its values; the slope is missing when its divisor is 0.
struct TFit
{
    double Slope, SumY;
};

TFit FitWindow(const TDoubleArray& Values, int i, int n)
{
    const double sk = n * (n - 1.0) / 2, skk = n * (n - 1.0) * (2 * n - 1.0) / 6;
    double sy = 0, sky = 0;
    for (int k = 0; k < n; ++k) {
        sy += Values[i - k];
        sky += k * Values[i - k];
    }
    return {Divide(n * sky - sk * sy, sk * sk - n * skk), sy};
}

} // namespace

void TLinearRegValueImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount,
                                    double BarsPlus, int Period)
{
    const double sk = Period * (Period - 1.0) / 2;
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        if (Period < 1 || i < Period) {
            Dest[i] = NaN;
            continue;
        }
        TFit fit = FitWindow(Source, i, Period);
        if (!Present(fit.Slope) && Present(fit.SumY))
            fit.Slope = 0;
        const double a = (fit.SumY - fit.Slope * sk) / Period;
        Dest[i] = Checked(a + fit.Slope * (Period - BarsPlus));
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
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        Dest[i] = NaN;
        if (Period > 0 && i >= Period && Present(Values[i]) && Present(SumBack(Values, i, Period)))
            Dest[i] = FitWindow(Values, i, Period).Slope;
    }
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
        Trigger[i] = i == Period || !Present(prev) ? osc : prev + 2.0 / (TriggerPeriod + 1) * (osc - prev);
    }
}
