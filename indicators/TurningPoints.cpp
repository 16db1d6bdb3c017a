/*
 * Two templates search back from each bar for turning points, newest first, and stop at the
 * requested occurrence; the Calculate methods supply only the comparisons that make them highs or
 * lows. Each bar is worked out from Source alone, so a calculation can restart at any bar without
 * earlier results.
 */
#include "indicators/TurningPoints.h"

#include "indicators/CalculatorSupport.h"

using namespace calc;

namespace {

// Before(v, x): v against an older neighbour x; After(v, x): against a newer one.
template <class Before, class After> void Swings(const TDoubleArray& Source, TDoubleArray& Dest, int Strength,
                                                 int Length, int Occurrence, int BarCount, int Start, int64_t MinBar,
                                                 Before before, After after)
{
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        Dest[i] = NaN;
        if (i <= MinBar || Strength < 0)
            continue;
        int found = 0;
        // Starting at Strength keeps bar + s at or before bar i, so no later bar is read. An
        // Occurrence below 1 never enters the loop and leaves the value missing.
        for (int r = Strength; r < Length && r <= i && found < Occurrence; ++r) {
            const int bar = i - r;
            const double v = Source[bar];
            bool swing = Present(v);
            // Neighbours before bar 0 count as passed, while a missing neighbour fails the
            // comparison and rules the bar out.
            for (int s = 1; s <= Strength && swing; ++s)
                swing = (bar - s < 0 || before(v, Source[bar - s])) && after(v, Source[bar + s]);
            if (swing && ++found == Occurrence)
                Dest[i] = v;
        }
    }
}

template <class Older, class Newer>
void Pivots(const TDoubleArray& Source, TIntArray& Dest, int Start, int BarCount, int Occurrence, int LeftStrength,
            int RightStrength, int Length, Older older, Newer newer)
{
    GrowIntArray(Dest, BarCount);
    // The inner max keeps the upper bound of clamp from falling below 0 when BarCount is negative.
    for (int r = std::clamp(Start, 0, std::max(BarCount, 0)); r < BarCount; ++r) {
        Dest[r] = -1;
        // Past this check no neighbour can lie before bar 0: with Length 10 and LeftStrength 3 the
        // first bar searched is 14, and its oldest read is 14 - 9 - 3 = 2. The 64-bit sum cannot
        // overflow.
        if (r <= int64_t(Length) + LeftStrength || Occurrence < 1 || Occurrence > 50 || LeftStrength < 0 ||
            RightStrength < 0)
            continue;
        // The newest pivot has the smallest offset.
        int found = 0;
        for (int t = RightStrength; t < Length; ++t) {
            const int bar = r - t;
            const double v = Source[bar];
            bool pivot = Present(v);
            for (int s = 1; s <= RightStrength && pivot; ++s)
                pivot = newer(v, Source[bar + s]);
            for (int s = 1; s <= LeftStrength && pivot; ++s)
                pivot = Present(Source[bar - s]) && older(v, Source[bar - s]);
            if (pivot && ++found == Occurrence) {
                Dest[r] = t;
                break;
            }
        }
    }
}

} // namespace

void TSwingHighImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Strength,
                               int Length, int Occurrence)
{
    // Of equal neighbouring highs only the newest can count: in 3, 5, 5, 2 with Strength 1, the
    // second 5 is the swing.
    Swings(Source, Dest, Strength, Length, Occurrence, BarCount, Start, Strength,
           [](double v, double x) { return v >= x; }, [](double v, double x) { return v > x; });
}

void TSwingLowImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Strength,
                              int Length, int Occurrence)
{
    // Lows start later than highs: with Strength 2 the first bar that can hold a value is 5,
    // against 3 for highs. Doubling in 64 bits avoids overflow.
    Swings(
        Source, Dest, Strength, Length, Occurrence, BarCount, Start, 2 * int64_t(Strength),
        [](double v, double x) { return v <= x; }, [](double v, double x) { return v < x; });
}

void TPivotHighImpl::Calculate(const TDoubleArray& Source, TIntArray& Dest, int Start, int BarCount, int Occurrence,
                               int LeftStrength, int RightStrength, int Length)
{
    Pivots(Source, Dest, Start, BarCount, Occurrence, LeftStrength, RightStrength, Length,
           [](double v, double x) { return v >= x; }, [](double v, double x) { return v > x; });
}

void TPivotLowImpl::Calculate(const TDoubleArray& Source, TIntArray& Dest, int Start, int BarCount, int Occurrence,
                              int LeftStrength, int RightStrength, int Length)
{
    Pivots(Source, Dest, Start, BarCount, Occurrence, LeftStrength, RightStrength, Length,
           [](double v, double x) { return v <= x; }, [](double v, double x) { return v < x; });
}
