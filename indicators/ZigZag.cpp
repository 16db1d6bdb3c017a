/*
 * Draws the zig-zag in one pass that carries a small state from bar to bar, then joins the pivots
 * with straight lines. A confirmed reversal writes the pivot's price and draws the leg up to it;
 * the leg still open is drawn after the loop. The state after each bar is stored, so a call with a
 * later start goes on from the bar before it and needs an earlier call to have reached that bar.
 */
#include "indicators/ZigZag.h"

#include "indicators/CalculatorSupport.h"

namespace {

// Dest[a+1 .. b] on the straight line from Dest[a] to Dest[b].
void FillLine(TDoubleArray& Dest, int a, int b)
{
    // Equal bars, as when the anchor is still the extreme, would divide by zero below.
    if (a >= b)
        return;
    const double step = (Dest[b] - Dest[a]) / (b - a);
    for (int k = a + 1; k <= b; ++k)
        Dest[k] = Dest[k - 1] + step;
}

} // namespace

void TZigZagImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, double Threshold,
                            bool Percent)
{
    Start = calc::Begin(Dest, BarCount, Start);
    if (BarCount <= 0)
        return;
    if (FStates.size() < static_cast<size_t>(BarCount))
        FStates.resize(Dest.size());
    TState s = Start > 0 ? FStates[Start - 1] : TState{Source[0], 0, 0, 0};
    const double threshold = std::fabs(Threshold);
    for (int i = Start; i < BarCount; ++i) {
        Dest[i] = NaN;
        const double c = Source[i];
        if (calc::Present(c)) {
            if (!calc::Present(s.Extreme)) {
                s = TState{c, i, 0, i};
            } else {
                const double d = Percent ? calc::Divide(c - s.Extreme, s.Extreme) * 100 : c - s.Extreme;
                // Negated so that a NaN on either side counts as small and confirms nothing.
                const bool small = !(std::fabs(d) >= threshold);
                if (!calc::Present(d)) {
                    // No move can be measured from a zero extreme.
                } else if (s.Direction == 0) {
                    if (!small) {
                        Dest[s.LastPivot] = s.Extreme;
                        s.Direction = d > 0 ? 1 : -1;
                        s.Extreme = c;
                        s.ExtremeBar = i;
                    }
                } else if ((s.Direction > 0 && d > 0) || (s.Direction < 0 && d <= 0)) {
                    s.Extreme = c;
                    s.ExtremeBar = i;
                } else if (!small) {
                    // At 5 percent and a rising extreme of 100, a value of 94 gives d = -6 and
                    // makes 100 a pivot; 96 gives -4 and changes nothing.
                    Dest[s.ExtremeBar] = s.Extreme;
                    s.Direction = -s.Direction;
                    FillLine(Dest, s.LastPivot, s.ExtremeBar);
                    s.LastPivot = s.ExtremeBar;
                    s.Extreme = c;
                    s.ExtremeBar = i;
                }
            }
        }
        FStates[i] = s;
    }
    if (!calc::Present(s.Extreme))
        return;
    // The open leg: last pivot to the current extreme, then on to the last bar.
    Dest[s.ExtremeBar] = s.Extreme;
    FillLine(Dest, s.LastPivot, s.ExtremeBar);
    const int last = BarCount - 1;
    if (s.ExtremeBar == last)
        return;
    if (calc::Present(Source[last])) {
        Dest[last] = Source[last];
        FillLine(Dest, s.ExtremeBar, last);
    } else {
        calc::FillMissing(Dest, s.ExtremeBar + 1, BarCount);
    }
}
