#pragma once
// Number conventions of the system: NaN is the missing value, Round rounds
// half to even, Trunc truncates towards zero.
#include <cmath>
#include <cstdint>
#include <limits>

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

inline bool IsNan(double x)
{
    return std::isnan(x);
}

// Half to even, independent of the floating-point rounding mode.
inline int64_t Round(double x)
{
    const double f = std::floor(x);
    const double diff = x - f;
    int64_t r = static_cast<int64_t>(f);
    if (diff > 0.5 || (diff == 0.5 && (r & 1) != 0))
        ++r;
    return r;
}

inline int64_t Trunc(double x)
{
    return static_cast<int64_t>(std::trunc(x));
}
inline double Frac(double x)
{
    return x - std::trunc(x);
}
