#pragma once
// Half-to-even rounding, as Round of platform/Numeric.h gives, without a
// library call: the record readers round every field of every bar.
#include <cstdint>

namespace localfeed {

// |x| must be below 2^51 (larger doubles have no fraction). Adding and taking away 1.5 x 2^52 leaves no
// fraction bits, so the addition rounds x to an integer, half to even in the
// floating-point unit's default mode (round to nearest), which this process
// never changes; the result is exact.
inline int64_t RoundFast(double x)
{
    constexpr double shift = 6755399441055744.0; // 1.5 x 2^52
    return static_cast<int64_t>((x + shift) - shift);
}

} // namespace localfeed
