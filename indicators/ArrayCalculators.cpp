#include "indicators/ArrayCalculators.h"

#include "indicators/CalculatorSupport.h"

using namespace calc;

void TAddArrayImpl::Calculate(const TDoubleArray& A, const TDoubleArray& B, TDoubleArray& Dest, int Start, int BarCount)
{
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = A[i] + B[i];
}

void TSubArrayImpl::Calculate(const TDoubleArray& A, const TDoubleArray& B, TDoubleArray& Dest, int Start, int BarCount)
{
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = A[i] - B[i];
}

void TAccumImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount)
{
    const int first = Begin(Dest, BarCount, Start);
    double t = first > 0 ? Dest[first - 1] : 0;
    for (int i = first; i < BarCount; ++i) {
        if (Present(Source[i]))
            t += Source[i];
        Dest[i] = t;
    }
}

void TSumImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    Run(Source, Dest, Start, BarCount, Period, false);
}

void TSumImpl::Run(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period, bool Average)
{
    const int first = Begin(Dest, BarCount, Start);
    if (Period < 1) {
        FillMissing(Dest, first, BarCount);
        return;
    }
    // The state is kept only before every SumCheckpoint-th bar (once the bar
    // before it is done): a call steps on from the last one at or before its
    // first bar, so that a full run writes little besides its output and a
    // tick re-runs a few dozen bars.
    constexpr int SumCheckpoint = 64;
    GrowDoubleArray(FSums, BarCount / SumCheckpoint + 1);
    GrowIntArray(FCounts, BarCount / SumCheckpoint + 1);
    // State before bar i: s holds the sum of the newest Period-1 values of
    // the run once the window is full, c the run length (capped at Period + 1).
    const int from = first / SumCheckpoint * SumCheckpoint;
    double s = from > 0 ? FSums[from / SumCheckpoint] : 0;
    int c = from > 0 ? FCounts[from / SumCheckpoint] : 1;
    const double* x = Source.data();
    // Takes bar i into the window: the window's sum, or NaN while it is not
    // full of present values.
    const auto step = [&](int i) {
        const double prev = s;
        s = x[i];
        if (!Present(s)) {
            c = 1;
        } else {
            if (c > 1)
                s = prev + x[i];
            if (c <= Period)
                ++c;
        }
        if (c <= Period)
            return NaN;
        // Re-anchored from the window at fixed bars, so that rounding
        // cannot pile up over a long series; fixed bars keep a later call
        // from a Start in between on the same values.
        if (i % AnchorInterval == 0) {
            s = 0;
            for (int k = i - Period + 1; k <= i; ++k)
                s += x[k];
        }
        const double sum = s;
        s -= x[i - Period + 1];
        return sum;
    };
    // Bars before the first one, within the checkpoint's stretch: no
    // checkpoint falls among them.
    for (int i = from; i < first; ++i)
        step(i);
    double* out = Dest.data();
    const double period = Period;
    for (int i = first; i < BarCount;) {
        // The first bar of each stretch between checkpoints (where the
        // anchors fall) and any bar whose window is not full take the
        // whole step; the others, the same sums in a tight loop.
        const int end = std::min(BarCount, (i / SumCheckpoint + 1) * SumCheckpoint);
        const double value = step(i);
        out[i] = Average ? value / period : value;
        ++i;
        if (c > Period) {
            for (; i < end; ++i) {
                const double v = x[i];
                if (!Present(v))
                    break;
                const double sum = s + v;
                out[i] = Average ? sum / period : sum;
                s = sum - x[i - Period + 1];
            }
        }
        // Kept when the stretch is done, also at the last bar of the call.
        if (i % SumCheckpoint == 0) {
            FSums[i / SumCheckpoint] = s;
            FCounts[i / SumCheckpoint] = c;
        }
    }
}

namespace {

template <bool Highest> void MovingExtreme(TWindowExtreme<Highest>& Queue, const TDoubleArray& Source,
                                           TDoubleArray& Dest, int BarCount, int Period, int Shift, int Start)
{
    // A negative Shift looks ahead: bars before Start whose window reaches
    // the changed bars are recomputed too.
    const int first = Begin(Dest, BarCount, ShiftedStart(Start, Shift));
    if (Period < 1) {
        FillMissing(Dest, first, BarCount);
        return;
    }
    Queue.Reset(Source.data(), BarCount, Period);
    const int64_t j0 = int64_t(first) - Shift;
    for (int64_t k = std::max<int64_t>(0, j0 - Period + 1); k < std::min<int64_t>(j0, BarCount); ++k)
        Queue.Push(int(k));
    for (int i = first; i < BarCount; ++i) {
        const int64_t j = int64_t(i) - Shift;
        if (j < 0 || j >= BarCount) {
            Dest[i] = NaN;
            continue;
        }
        Queue.Push(int(j));
        Dest[i] = Queue.Run() >= Period ? Queue.Extreme() : NaN;
    }
}

} // namespace

void TLowestImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period,
                            int Shift)
{
    MovingExtreme(FQueue, Source, Dest, BarCount, Period, Shift, Start);
}

void THighestImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period,
                             int Shift)
{
    MovingExtreme(FQueue, Source, Dest, BarCount, Period, Shift, Start);
}
