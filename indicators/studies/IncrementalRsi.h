#pragma once
// The relative strength index of TRSIImpl, resumable: the running state
// after the last two bars of a call is kept, so a call that starts at the
// last bar of the previous one (a tick) or just after it (a new bar) costs
// constant time; any other start runs from the first bar. The values are
// those of TRSIImpl.
#include "chart/ChartArrays.h"

class TIncrementalRSI {
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period);

private:
    struct TState {
        int Bar = -1; // the state after this bar; -1 none
        int C = 1;
        double Prev = 0, SumUp = 0, SumDown = 0, AverageUp = 0, AverageDown = 0;
    };
    TState FBefore, FLast; // after bars BarCount - 2 and BarCount - 1 of the last call
    int FPeriod = 0;
};
