#pragma once
// Zig-zag: straight lines between turning points confirmed by a move of at
// least Threshold (points, or percent when Percent is set).
#include "indicators/IndicatorCalculator.h"

// The state (current extreme and its bar, direction, last confirmed pivot)
// is kept per bar, so a re-run of the last bar after a tick starts from the
// state the bar before left. Bars without a value change nothing; the line
// is anchored at the first bar that has one.
class TZigZagImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, double Threshold,
                   bool Percent);

private:
    struct TState
    {
        double Extreme;
        int ExtremeBar;
        int Direction; // 0 none yet, +1 rising, -1 falling
        int LastPivot;
    };
    std::vector<TState> FStates;
};
