/*
 * Computes a trailing stop that follows price from below in a rising trend and from above in a
 * falling one, and changes sides when price reaches it. Each bar builds on the trend, extremes,
 * factor and SAR of the bar before, so bars run in order and a call with Start above 0 needs the
 * entries an earlier call left at Start - 1.
 */
#include "indicators/ParabolicSar.h"

#include "indicators/CalculatorSupport.h"

void TParabolicImpl::Calculate(const TDoubleArray& Low, const TDoubleArray& High, const TDoubleArray&,
                               TDoubleArray& Dest, int Start, int BarCount, double Step, double Maximum)
{
    Start = calc::Begin(Dest, BarCount, Start);
    GrowIntArray(FTrend, BarCount);
    GrowDoubleArray(FHighest, BarCount);
    GrowDoubleArray(FLowest, BarCount);
    GrowDoubleArray(FFactor, BarCount);
    // The state of the bar before, kept in locals from bar to bar and read
    // from the per-bar arrays only for the first bar of the call.
    int lastTrend = Start > 0 ? FTrend[Start - 1] : 0;
    double lastSar = Start > 0 ? Dest[Start - 1] : 0, lastHigh = Start > 0 ? FHighest[Start - 1] : 0,
           lastLow = Start > 0 ? FLowest[Start - 1] : 0, lastFactor = Start > 0 ? FFactor[Start - 1] : 0;
    for (int i = Start; i < BarCount; ++i) {
        if (!calc::Present(High[i]) || !calc::Present(Low[i])) {
            Dest[i] = FHighest[i] = FLowest[i] = FFactor[i] = NaN;
            // Trend 0 makes the next bar fresh, so the old SAR and extremes still in the locals
            // are not read.
            FTrend[i] = lastTrend = 0;
            continue;
        }
        // A fresh bar keeps trend 1 and prevTrend -1, which sends it through the turn-long branch:
        // its SAR starts at its own low with factor Step.
        const bool fresh = i == 0 || lastTrend == 0;
        int trend = 1, prevTrend = -1;
        double prevSar = 0, prevHigh = 0, prevLow = 0, factor = Step;
        double xh = High[i], xl = Low[i];
        if (!fresh) {
            prevTrend = trend = lastTrend;
            prevSar = lastSar;
            prevHigh = lastHigh;
            prevLow = lastLow;
            factor = lastFactor;
            xh = std::max(High[i], prevHigh);
            xl = std::min(Low[i], prevLow);
            if (prevTrend > 0 && Low[i] <= prevSar)
                trend = -1;
            else if (prevTrend < 0 && High[i] >= prevSar)
                trend = 1;
        }
        double sar;
        if (trend > 0) {
            if (prevTrend < 0) {
                // The trend turns long: the SAR jumps to the lowest low of the
                // short run and the extremes restart.
                sar = xl;
                factor = Step;
                xl = Low[i];
                xh = High[i];
            } else {
                // xh already includes this bar, but a raised factor counts only from the next: SAR
                // 10, factor 0.02 and a new high of 13 give 10.06.
                sar = prevSar + factor * (xh - prevSar);
                if (xh > prevHigh && factor < Maximum)
                    factor += std::min(Maximum - factor, Step);
            }
            sar = std::min(sar, Low[i]);
            if (!fresh)
                sar = std::min(sar, Low[i - 1]);
        } else {
            if (prevTrend > 0) {
                sar = xh;
                factor = Step;
                xl = Low[i];
                xh = High[i];
            } else {
                sar = prevSar + factor * (xl - prevSar);
                // The last step is cut to land on Maximum: 0.19 with Step 0.02 and Maximum 0.2
                // gains 0.01.
                if (xl < prevLow && factor < Maximum)
                    factor += std::min(Maximum - factor, Step);
            }
            sar = std::max(sar, High[i]);
            if (!fresh)
                sar = std::max(sar, High[i - 1]);
        }
        FTrend[i] = lastTrend = trend;
        FHighest[i] = lastHigh = xh;
        FLowest[i] = lastLow = xl;
        FFactor[i] = lastFactor = factor;
        Dest[i] = lastSar = sar;
    }
}
