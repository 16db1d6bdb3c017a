/*
 * Lengthens both kinds of bar array through one template; a zero or negative Count changes
 * nothing.
 */
#include "chart/ChartArrays.h"

#include <cstddef>

namespace {

template <class TArray> void Grow(TArray& A, int Count)
{
    if (Count <= 0 || A.size() >= static_cast<size_t>(Count))
        return;
    // Rounds up: a Count of 1025 gives 2 steps, 2048 elements.
    const size_t steps = (static_cast<size_t>(Count) + ArrayGrowStep - 1) / ArrayGrowStep;
    A.resize(steps * ArrayGrowStep, 0);
}

} // namespace

void GrowDoubleArray(TDoubleArray& A, int Count) { Grow(A, Count); }
void GrowIntArray(TIntArray& A, int Count) { Grow(A, Count); }
