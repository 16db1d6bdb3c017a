#include "indicators/ParabolicSar.h"

#include "indicators/CalculatorSupport.h"

using namespace calc;

void TParabolicImpl::Calculate(const TDoubleArray& Low, const TDoubleArray& High, const TDoubleArray&,
                               TDoubleArray& Dest, int Start, int BarCount, double Step, double Maximum)
{
    Start = Begin(Dest, BarCount, Start);
    GrowIntArray(FTrend, BarCount);
    GrowDoubleArray(FHighest, BarCount);
    GrowDoubleArray(FLowest, BarCount);
    GrowDoubleArray(FFactor, BarCount);
    for (int i = Start; i < BarCount; ++i) {
        if (!Present(High[i]) || !Present(Low[i])) {
            Dest[i] = FHighest[i] = FLowest[i] = FFactor[i] = NaN;
            FTrend[i] = 0;
            continue;
        }
        const bool fresh = i == 0 || FTrend[i - 1] == 0;
        int trend = 1, prevTrend = -1;
        double prevSar = 0, prevHigh = 0, prevLow = 0, factor = Step;
        double xh = High[i], xl = Low[i];
        if (!fresh) {
            prevTrend = trend = FTrend[i - 1];
            prevSar = Dest[i - 1];
            prevHigh = FHighest[i - 1];
            prevLow = FLowest[i - 1];
            factor = FFactor[i - 1];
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
                if (xl < prevLow && factor < Maximum)
                    factor += std::min(Maximum - factor, Step);
            }
            sar = std::max(sar, High[i]);
            if (!fresh)
                sar = std::max(sar, High[i - 1]);
        }
        FTrend[i] = trend;
        FHighest[i] = xh;
        FLowest[i] = xl;
        FFactor[i] = factor;
        Dest[i] = sar;
    }
}
