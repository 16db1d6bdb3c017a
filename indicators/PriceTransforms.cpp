/*
 * Reduces the prices of each bar to a single value. No bar depends on another, so a run may begin
 * at any Start without earlier results.
 */
#include "indicators/PriceTransforms.h"

#include "indicators/CalculatorSupport.h"

void TAvgPriceImpl::Calculate(const TDoubleArray& Open, const TDoubleArray& P1, const TDoubleArray& P2,
                              const TDoubleArray& P3, TDoubleArray& Dest, int Start, int BarCount)
{
    for (int i = calc::Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = AveragePrice(Open[i], P1[i], P2[i], P3[i]);
}

// Close counts twice: high 12, low 8 and close 11 give 42 * 0.25 = 10.5.
void TWeightedCloseImpl::Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
                                   TDoubleArray& Dest, int Start, int BarCount)
{
    for (int i = calc::Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = (2 * Close[i] + High[i] + Low[i]) * 0.25;
}
