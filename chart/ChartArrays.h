#pragma once
// Growable arrays of bar values: index 0 is the oldest bar. They grow in
// steps of 1024 elements so that a new bar rarely reallocates, and never
// shrink; elements created by growth are 0.
#include <vector>

using TDoubleArray = std::vector<double>;
using TIntArray = std::vector<int>;

constexpr int ArrayGrowStep = 1024;

// Ensures that A holds at least Count values; when it has to grow, its new
// length is Count rounded up to the next multiple of 1024. Existing values
// are kept.
void GrowDoubleArray(TDoubleArray& A, int Count);
void GrowIntArray(TIntArray& A, int Count);
