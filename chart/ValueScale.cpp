#include "chart/ValueScale.h"

#include "chart/PriceText.h"
#include "platform/Numeric.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A range narrower than this part of its magnitude is treated as flat.
constexpr double FlatRelativeRange = 1e-9;
// Bounds of the step searches and the tick walk: enough for any real axis.
constexpr int MaxStepRounds = 200;
constexpr int MaxTicks = 100000;

} // namespace

bool TValueScale::Fit(const QRect& Rect, int TextHeight, double Low, double High, int ExtraSpace, bool SemiLog,
                      TPriceScale LabelScale)
{
    bool changed = Rect != FPassedRect;
    FPassedRect = Rect;
    // Rows are counted as the class library does: the bottom edge is one
    // past the last row of Rect.
    const int top = Rect.top() + TextHeight + ExtraSpace + 10;
    const int bottom = Rect.top() + Rect.height() - 10 - ExtraSpace;
    changed = changed || top != FTop || bottom != FBottom;
    FTop = top;
    FBottom = bottom;
    double lo = Low, hi = High;
    if (lo > hi)
        lo = hi = 0;
    // A range too narrow to divide into ticks is widened like a flat one.
    if (hi > lo && hi - lo <= FlatRelativeRange * std::max(std::fabs(hi), std::fabs(lo))) {
        const double middle = (hi + lo) / 2;
        double d = std::fabs(middle) / 10;
        if (d == 0)
            d = 1;
        lo = middle - d * 0.1;
        hi = middle + d * 0.1;
    }
    if (FMax != hi) {
        FMax = hi;
        changed = true;
    }
    if (FMin != lo) {
        FMin = lo;
        changed = true;
    }
    changed = changed || SemiLog != FSemiLog || LabelScale != FLabelScale;
    FSemiLog = SemiLog;
    FLabelScale = LabelScale;
    if (changed)
        ComputeSteps(TextHeight);
    return changed;
}

void TValueScale::ComputeSteps(int TextHeight)
{
    const int rows = FBottom - FTop;
    if (FMax > FMin) {
        FRange = FMax - FMin;
        FTopValue = FSemiLog ? 1 : FMax;
        FBase = FSemiLog ? 0 : FMin;
        FPixelsPerUnit = rows / (FTopValue - FBase);
        if (!(FPixelsPerUnit > 0))
            FPixelsPerUnit = 1e-5;
        const int h = TextHeight;
        const double g = std::abs(rows) / FRange;
        double step = g == 0 ? 1e-5 : 3.0 * h / g;
        step = std::pow(10.0, static_cast<double>(Round(std::log10(step))));
        // Major ticks about three text heights apart, as a linear scale
        // would place them over the range.
        bool halved = false, doubled = false;
        for (int round = 0; round < MaxStepRounds; ++round) {
            const double s = step * (FSemiLog ? g : FPixelsPerUnit);
            if (std::fabs(s - 3 * h) <= (3 * h) / 4)
                break;
            if (s > 3 * h) {
                if (doubled)
                    break;
                step /= 2;
                halved = true;
            } else {
                if (halved)
                    break;
                step *= 2;
                doubled = true;
            }
        }
        // A semi-logarithmic scale squeezes the top of the range: the step
        // grows only until its last labels there stand apart, so it shows
        // about as many labels as a linear one.
        const auto topStepPixels = [&](double s) { return FPixelsPerUnit - Term(FMax - s) * FPixelsPerUnit; };
        if (FSemiLog)
            for (int round = 0; round < MaxStepRounds && step < FRange && topStepPixels(step) <= h; ++round)
                step *= 2;
        FMajorStep = LabelStep(FLabelScale, step);
    }
    if (FMax != FMin) {
        double minor = FMajorStep;
        for (int round = 0; round < MaxStepRounds && minor * rows / (FMax - FMin) > TextHeight; ++round)
            minor /= 2;
        FMinorStep = minor * 2;
    }
}

double TValueScale::Term(double Value) const
{
    if (FSemiLog) {
        const double r = FRange == 0 ? 1 : FRange;
        return std::log10((Value - FMin) / r * 9 + 1);
    }
    return Value - FBase;
}

namespace {

// Round (half to even) with the floor taken by a conversion, which the
// compiler does inline where the library's floor is a call: the same result
// wherever the conversion is exact.
int64_t RoundToPixel(double x)
{
    if (!(std::fabs(x) < 0x1p52))
        return Round(x);
    // Without branches: which way a point rounds is as good as random.
    int64_t r = static_cast<int64_t>(x);
    r -= static_cast<double>(r) > x;
    const double diff = x - static_cast<double>(r);
    return r + ((diff > 0.5) | ((diff == 0.5) & (r & 1)));
}

} // namespace

int TValueScale::ValueToY(double Value) const
{
    if (FSemiLog && Value <= FMin)
        return FBottom + 1;
    return FBottom - static_cast<int>(RoundToPixel(Term(Value) * FPixelsPerUnit));
}

double TValueScale::YToValue(int Y) const
{
    if (FMax == FMin || FPixelsPerUnit == 0)
        return 0;
    return ValueAtRow(Y);
}

double TValueScale::ValueAtRow(double Y) const
{
    const double units = (FBottom - Y) / FPixelsPerUnit;
    if (!FSemiLog)
        return units + FBase;
    return (std::pow(10.0, units) - 1) / 9 * FRange + FMin;
}

double TValueScale::RoundValueAt(int Y) const
{
    if (FMax == FMin || FPixelsPerUnit == 0)
        return 0;
    const double lo = ValueAtRow(Y + 0.5), hi = ValueAtRow(Y - 0.5), middle = ValueAtRow(Y);
    if (!(hi > lo) || !std::isfinite(hi - lo))
        return middle;
    // A power of ten above the row's span has at most one multiple on the
    // row, and every rounder value is one of its multiples; the power at or
    // below the span has one, the nearest the middle is taken. A decimal
    // step is divided by as an exact power, so 40 reads 40.
    const int finest = static_cast<int>(std::floor(std::log10(hi - lo)));
    for (int k = finest + 1; k >= finest; --k) {
        const double power = std::pow(10.0, std::abs(k));
        const auto steps = [&](double v) { return k >= 0 ? v / power : v * power; };
        const auto value = [&](double n) { return k >= 0 ? n * power : n / power; };
        for (double n : {std::round(steps(middle)), std::ceil(steps(lo)), std::floor(steps(hi))})
            if (const double v = value(n); ValueToY(v) == Y)
                return v;
    }
    return middle;
}

std::vector<TScaleTick> TValueScale::Ticks(const QRect& Rect) const
{
    std::vector<TScaleTick> ticks;
    double nextMajor = (std::trunc(FMin / FMajorStep) + 1) * FMajorStep;
    double v = std::min(nextMajor, (std::trunc(FMin / FMinorStep) + 1) * FMinorStep);
    for (int n = 0; n < MaxTicks && v < FMax + FMajorStep; ++n) {
        // The row the mapping gives the value, margins and extra space
        // included, so labels and grid lines stand where the values are drawn.
        const int row = ValueToY(v);
        if (row < Rect.top())
            break;
        const bool major = v == nextMajor;
        ticks.push_back({v, row, major});
        if (major)
            nextMajor = v + FMajorStep;
        // A step too small to change the value ends the walk.
        const double next = std::min(nextMajor, v + FMinorStep);
        if (!(next > v))
            break;
        v = next;
    }
    return ticks;
}

int TValueScale::LabelPower(int ZoneChars) const
{
    if (!std::isfinite(FMax))
        return 0;
    const int digits = static_cast<int>(QString::number(static_cast<long long>(std::trunc(FMax))).size());
    return digits > ZoneChars ? digits - ZoneChars : 0;
}
