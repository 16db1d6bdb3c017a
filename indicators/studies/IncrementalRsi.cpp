/*
 * Computes a smoothed relative strength index bar by bar, carrying a small state that later calls
 * can resume from. Resuming assumes that source values before Start have not changed since the
 * last call.
 */
#include "indicators/studies/IncrementalRsi.h"

#include "indicators/CalculatorSupport.h"

#include <algorithm>

void TIncrementalRSI::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    GrowDoubleArray(Dest, BarCount);
    if (Period < 1) {
        std::fill(Dest.begin(), Dest.begin() + BarCount, NaN);
        return;
    }
    // Resume from the kept state after bar Start - 1, else from the first bar.
    TState s;
    // After 100 bars the states are those of bars 98 and 99: a tick with Start 99 resumes from
    // FBefore, a new bar with Start 100 from FLast.
    if (Period == FPeriod && Start > Period && FLast.Bar == Start - 1)
        s = FLast;
    else if (Period == FPeriod && Start > Period && FBefore.Bar == Start - 1)
        s = FBefore;
    else
        std::fill(Dest.begin(), Dest.begin() + std::min(Period, BarCount), NaN);
    FPeriod = Period;
    if (s.Bar == BarCount - 2)
        FBefore = s;
    for (int j = std::max(s.Bar + 1, Period); j < BarCount; ++j) {
        const double x = Source[static_cast<size_t>(j)];
        double value = NaN;
        // A gap restarts the warm-up, so no change is measured across it.
        if (!calc::Present(x)) {
            s.SumUp = s.SumDown = 0;
            s.C = 1;
        } else {
            double u = 0, d = 0;
            if (s.C > 1) {
                const double change = x - s.Prev;
                if (change >= 0)
                    u = change;
                else
                    d = -change;
            }
            if (s.C == 1) {
                s.SumUp = u;
                s.SumDown = d;
            } else if (s.C <= Period) {
                s.SumUp += u;
                s.SumDown += d;
            }
            s.Prev = x;
            if (s.C <= Period + 1)
                ++s.C;
            // With Period 3 and no gaps, bars 3, 4 and 5 raise C to 4, and bar 5 gives the first
            // value.
            if (s.C > Period) {
                if (s.C == Period + 1) {
                    s.AverageUp = s.SumUp / Period;
                    s.AverageDown = s.SumDown / Period;
                } else {
                    s.AverageUp = ((Period - 1) * s.AverageUp + u) / Period;
                    s.AverageDown = ((Period - 1) * s.AverageDown + d) / Period;
                }
                const double total = s.AverageUp + s.AverageDown;
                value = total == 0 ? 0 : calc::Checked(s.AverageUp * 100 / total);
            }
        }
        Dest[static_cast<size_t>(j)] = value;
        s.Bar = j;
        if (j == BarCount - 2)
            FBefore = s;
    }
    FLast = s;
    // States that do not match the last two bars are marked unusable.
    if (FLast.Bar != BarCount - 1)
        FLast.Bar = -1;
    if (FBefore.Bar != BarCount - 2)
        FBefore.Bar = -1;
}
