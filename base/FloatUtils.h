#pragma once
// Sign helpers and the classification of a floating-point value. The NaN
// test is IsNan of platform/Numeric.h.

enum TFloatClass {
    fcZero,
    fcNormal,
    fcDenormal,
    fcInfinity,
    fcNaN,
    fcUnsupported,
    fcEmpty,
};

// -1, 0 or 1 (0 for NaN).
int Sign(double x);
// b with the sign of a: a non-negative a gives a non-negative result.
double TransferSign(double a, double b);
TFloatClass FloatClass(double x);
TFloatClass FloatClass(long double x);
