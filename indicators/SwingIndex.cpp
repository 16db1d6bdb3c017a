/*
 * Scores each bar's move against the previous bar's open and close, and keeps a running total of
 * those scores. The total reads the swing line, so that line must be filled for the same Start and
 * BarCount first.
 */
#include "indicators/SwingIndex.h"

#include "indicators/CalculatorSupport.h"

void TSwingIndexImpl::Calculate(const TDoubleArray& Open, const TDoubleArray& Close, const TDoubleArray& Low,
                                const TDoubleArray& High, TDoubleArray& Dest, int Start, int BarCount)
{
    for (int i = calc::Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        if (i == 0) {
            Dest[i] = NaN;
            continue;
        }
        const double c1 = Close[i - 1], o1 = Open[i - 1];
        const double a = std::fabs(High[i] - c1), b = std::fabs(Low[i] - c1), hl = High[i] - Low[i];
        const double q = 0.25 * std::fabs(c1 - o1), k = calc::Max(a, b);
        // The divisor follows the largest of a, b and hl; hl + q stays when hl exceeds both. With
        // a = 2, b = 0, hl = 2 and q = 0.25, the tie goes to a and r = 2.25.
        double r = hl + q;
        if (a >= b && a >= hl)
            r = a - 0.5 * b + q;
        else if (b > a && b >= hl)
            r = b - 0.5 * a + q;
        const double move = Close[i] - c1 + 0.5 * (Close[i] - Open[i]) + 0.25 * (c1 - o1);
        Dest[i] = calc::Checked(calc::Divide(50 * move, r) * k / 10000);
    }
}

void TAccumSwingIndexImpl::Calculate(const TDoubleArray& Open, const TDoubleArray& Close, const TDoubleArray& Low,
                                     const TDoubleArray& High, TDoubleArray& Dest, int Start, int BarCount)
{
    FSwing.Calculate(Open, Close, Low, High, FLine, Start, BarCount);
    FAccum.Calculate(FLine, Dest, Start, BarCount);
}
