/*
 * Matches two ascending date columns in one forward walk and writes, per bar, the index of the
 * equal date or -1; TakePaired then reads a column of the second series through those indices.
 */
#include "indicators/DatePairing.h"

#include "indicators/CalculatorSupport.h"

#include <algorithm>

void TDatePairing::Calculate(const TDoubleArray& Dates, const TDoubleArray& OtherDates, TIntArray& Dest, int Start,
                             int BarCount, int OtherCount)
{
    GrowIntArray(Dest, BarCount);
    const int first = std::clamp(Start, 0, std::max(BarCount, 0));
    const auto begin = OtherDates.begin();
    const auto end = begin + std::clamp(OtherCount, 0, static_cast<int>(OtherDates.size()));
    // One merge walk: both columns ascend, so the cursor only moves forward.
    auto j = begin;
    bool placed = false;
    for (int i = first; i < BarCount; ++i) {
        const double d = Dates[i];
        if (!calc::Present(d)) {
            Dest[i] = -1;
            continue;
        }
        // The binary search runs once, at the first present date, so a late Start skips the
        // earlier dates.
        if (!placed) {
            j = std::lower_bound(begin, end, d);
            placed = true;
        }
        while (j != end && *j < d)
            ++j;
        // *j is now the first date not below d: against 3, 5, 8, d = 5 gives 1 and d = 6 gives -1.
        Dest[i] = j != end && *j == d ? static_cast<int>(j - begin) : -1;
    }
}

void TakePaired(const TIntArray& Pairs, const TDoubleArray& Other, TDoubleArray& Dest, int Start, int BarCount)
{
    for (int i = calc::Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = Pairs[i] >= 0 ? Other[Pairs[i]] : NaN;
}
