/*
 * Reads the sign of doubles by comparison and sorts floating-point values into classes by mapping
 * the fpclassify result.
 */
#include "base/FloatUtils.h"

#include <cmath>

namespace {

TFloatClass FromCategory(int category)
{
    switch (category) {
    case FP_ZERO: return fcZero;
    case FP_NORMAL: return fcNormal;
    case FP_SUBNORMAL: return fcDenormal;
    case FP_INFINITE: return fcInfinity;
    case FP_NAN: return fcNaN;
    default: return fcUnsupported;
    }
}

} // namespace

int Sign(double x)
{
    return x < 0 ? -1 : x > 0 ? 1 : 0;
}

double TransferSign(double a, double b)
{
    // -0.0 compares as non-negative, while a NaN in a fails the test and takes the negative
    // branch.
    return a >= 0 ? std::fabs(b) : -std::fabs(b);
}

TFloatClass FloatClass(double x)
{
    return FromCategory(std::fpclassify(x));
}

TFloatClass FloatClass(long double x)
{
    return FromCategory(std::fpclassify(x));
}
