#pragma once
// Price transforms: average price and weighted close.
#include "indicators/IndicatorCalculator.h"

// (Open + P1 + P2 + P3) / 4, or (P1 + P2 + P3) / 3 when Open is 0 or missing.
inline double AveragePrice(double Open, double P1, double P2, double P3)
{
    return Open == 0 || Open != Open ? (P1 + P2 + P3) / 3 : (Open + P1 + P2 + P3) / 4;
}

class TAvgPriceImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Open, const TDoubleArray& P1, const TDoubleArray& P2, const TDoubleArray& P3,
                   TDoubleArray& Dest, int Start, int BarCount);
};

// (2 * Close + High + Low) / 4.
class TWeightedCloseImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close, TDoubleArray& Dest,
                   int Start, int BarCount);
};
