/*
 * Plain reference versions of technical indicators, to be timed and compared against the library's
 * own calculators. The function templates and helpers at the top work on raw arrays with the
 * period as an argument, and the table in Anchors() binds them, or a loop written in place, to a
 * case name and fixed periods. Multi-stage indicators pass their intermediate series through a
 * TScratch, which must be sized to the bar count before the call because the loops index it
 * without checks. A later stage starts past the warm-up of the stage before it, since a NaN that
 * enters a running sum never leaves it. Lag and SameAnchor supply the shifts and name aliases
 * needed to match an anchor with a case.
 */
#pragma once
// The anchors of the calculator benchmark: for each calculator that the
// common open-source technical-analysis library also computes, the loop
// that library runs for it, written out plainly over whole arrays (its
// running sums, its circular buffers, its window rescans, its Wilder
// smoothing, its seeds). Each anchor writes the same bars as ours into Out
// and missing values (NaN) during its warm-up; where the definitions agree
// the values agree with ours.
#include "tests/indicators/CalculatorCatalog.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace anchor {

using catalog::TBars;
using TVec = std::vector<double>;
constexpr double Nan = NaN;

// Scratch arrays of an anchor, grown once before the timed runs.
struct TScratch {
    TVec A, B, C, D, E, F;
    // Resizing does not clear what an earlier anchor left behind, so an anchor has to write a
    // scratch entry before it reads it.
    void Size(int n)
    {
        for (TVec* v : {&A, &B, &C, &D, &E, &F})
            v->resize(static_cast<size_t>(n));
    }
};

using TAnchor = std::function<void(const TBars&, TScratch&, double* Out)>;

// Keeps one running sum, so the cost per bar does not depend on the period. The input must hold no
// NaN: once added to the sum, it would spoil all later averages. Callers that average a derived
// series therefore pass pointers moved past its warm-up.
inline void Sma(const double* x, int n, int p, double* out)
{
    double total = 0;
    for (int i = 0; i < std::min(p - 1, n); ++i) {
        total += x[i];
        out[i] = Nan;
    }
    for (int i = p - 1, trailing = 0; i < n; ++i) {
        total += x[i];
        // The full-window sum is saved before the oldest value is dropped, leaving p - 1 values
        // ready for the next bar. With p = 3 and 1, 2, 3, 4 the sum is 6 (average 2), drops to 5,
        // then becomes 9 (average 3).
        const double t = total;
        total -= x[trailing++];
        out[i] = t / p;
    }
}

// Seeded with the simple average of the first Period values from From on.
inline void Ema(const double* x, int n, int p, double* out, int from = 0)
{
    // The usual smoothing factor: a period of 9 gives 2 / 10 = 0.2.
    const double k = 2.0 / (p + 1);
    for (int i = 0; i < std::min(from + p - 1, n); ++i)
        out[i] = Nan;
    // Too few values for a full seed. The loop above has then already set the whole output to NaN.
    if (from + p > n)
        return;
    double seed = 0;
    for (int i = from; i < from + p; ++i)
        seed += x[i];
    double prev = seed / p;
    // The seed is itself the first output, so a series that starts at from has its first value at
    // from + p - 1. TRIX relies on this to chain three averages.
    out[from + p - 1] = prev;
    for (int i = from + p; i < n; ++i)
        out[i] = prev = (x[i] - prev) * k + prev;
}

// Weighted average with weight 1 on the oldest value and p on the newest, updated in constant time
// per bar from two sums: periodSub is the plain sum of the window and periodSum the weighted one.
inline void Wma(const double* x, int n, int p, double* out)
{
    // The sum of the weights 1 to p, which is 105 for a period of 14.
    const double divider = p * (p + 1) / 2.0;
    double periodSub = 0, periodSum = 0;
    for (int i = 0; i < p - 1; ++i) {
        periodSub += x[i];
        periodSum += x[i] * (i + 1);
        out[i] = Nan;
    }
    double trailingValue = 0;
    for (int i = p - 1, trailing = 0; i < n; ++i) {
        const double v = x[i];
        periodSub += v;
        // The value that left the window is taken out one bar late, because the subtraction at the
        // end of the previous pass still needed it in the plain sum. It is 0 on the first pass,
        // when nothing has left yet.
        periodSub -= trailingValue;
        periodSum += v * p;
        trailingValue = x[trailing++];
        out[i] = periodSum / divider;
        // Taking the plain sum away lowers each weight by one, so the oldest value falls from 1 to
        // 0 and drops out. With p = 3 and 1, 2, 3, 4 the weighted sum is 14, less 6 is 8, plus 4 *
        // 3 is 20, which equals 2 * 1 + 3 * 2 + 4 * 3.
        periodSum -= periodSub;
    }
}

// The moving lowest (Highest false) or highest of Period values, tracking
// the extreme's index and rescanning the window when it leaves.
template <bool Highest> void Extreme(const double* x, int n, int p, double* out)
{
    // An index before the first window forces a full scan on the first pass, so the starting value
    // of e is never compared.
    int at = -1;
    double e = 0;
    for (int i = 0; i < std::min(p - 1, n); ++i)
        out[i] = Nan;
    for (int today = p - 1, trailing = 0; today < n; ++today, ++trailing) {
        const double v = x[today];
        // The extreme has left the window, so the next best is unknown and must be searched for. A
        // strictly rising series does this at each bar for the lowest, which is the slow case of
        // this method.
        if (at < trailing) {
            at = trailing;
            e = x[at];
            for (int i = at + 1; i <= today; ++i)
                if (Highest ? x[i] > e : x[i] < e) {
                    at = i;
                    e = x[i];
                }
        } else if (Highest ? v >= e : v <= e) {
            // An equal value also takes over, because the newer index stays in the window longer
            // and puts off the next rescan.
            at = today;
            e = v;
        }
        out[today] = e;
    }
}

// Raw %K over Period with the window tracking of Extreme; 0 for a flat window.
inline void FastK(const TBars& b, int p, double* out)
{
    const double *high = b.High.data(), *low = b.Low.data(), *close = b.Close.data();
    const int n = b.Count();
    int lowAt = -1, highAt = -1;
    // diff holds the window's range divided by 100, so dividing by it yields a percentage
    // directly. With a high of 110, a low of 100 and a close of 105, diff is 0.1 and the result is
    // 50.
    double lowest = 0, highest = 0, diff = 0;
    for (int i = 0; i < std::min(p - 1, n); ++i)
        out[i] = Nan;
    for (int today = p - 1, trailing = 0; today < n; ++today, ++trailing) {
        double t = low[today];
        if (lowAt < trailing) {
            lowAt = trailing;
            lowest = low[lowAt];
            for (int i = lowAt + 1; i <= today; ++i)
                if (low[i] < lowest) {
                    lowAt = i;
                    lowest = low[i];
                }
            // On the first pass highest is still 0 here, but the high's own scan below runs on
            // that pass too and sets diff again from both real extremes.
            diff = (highest - lowest) / 100;
        } else if (t <= lowest) {
            lowAt = today;
            lowest = t;
            diff = (highest - lowest) / 100;
        }
        // The high is handled after the low, so a diff computed below uses the new lowest. If the
        // high does not change, the diff from the low's branch already used the current highest.
        t = high[today];
        if (highAt < trailing) {
            highAt = trailing;
            highest = high[highAt];
            for (int i = highAt + 1; i <= today; ++i)
                if (high[i] > highest) {
                    highAt = i;
                    highest = high[i];
                }
            diff = (highest - lowest) / 100;
        } else if (t >= highest) {
            highAt = today;
            highest = t;
            diff = (highest - lowest) / 100;
        }
        out[today] = diff != 0 ? (close[today] - lowest) / diff : 0;
    }
}

// The largest of the bar's own range and its distances from the previous close, so gaps count. A
// high of 12, a low of 11 and a previous close of 9 give max(1, 3, 2) = 3.
inline double TrueRange(double high, double low, double prevClose)
{
    double r = high - low;
    r = std::max(r, std::fabs(high - prevClose));
    return std::max(r, std::fabs(low - prevClose));
}

// Wilder's directional indicators over Period: +DI into Plus, -DI into
// Minus (either may be null), from bar Period on.
inline void DirectionalIndicators(const TBars& b, int p, double* plus, double* minus)
{
    const double *high = b.High.data(), *low = b.Low.data(), *close = b.Close.data();
    const int n = b.Count();
    // Movements are differences between neighbouring bars, so bar 0 only supplies the first
    // previous values and at least one bar must exist.
    double prevHigh = high[0], prevLow = low[0], prevClose = close[0];
    double plusDM = 0, minusDM = 0, tr = 0;
    for (int i = 0; i < std::min(p, n); ++i) {
        if (plus)
            plus[i] = Nan;
        if (minus)
            minus[i] = Nan;
    }
    for (int today = 1; today < n; ++today) {
        // Both movements and the true range need the previous bar, so they are computed before the
        // prev values are moved on.
        const double up = high[today] - prevHigh, down = prevLow - low[today];
        const double r = TrueRange(high[today], low[today], prevClose);
        prevHigh = high[today];
        prevLow = low[today];
        prevClose = close[today];
        // Only the larger positive movement counts: up 3 with down 1 gives 3 and 0, while equal
        // movements give 0 for both.
        const double pdm = up > 0 && up > down ? up : 0, mdm = down > 0 && down > up ? down : 0;
        // Bars 1 to p - 1 are only summed, which gives p - 1 movements as the seed. Bar p is the
        // first to be smoothed and the first to be written.
        if (today < p) {
            plusDM += pdm;
            minusDM += mdm;
            tr += r;
            continue;
        }
        // Wilder smoothing kept as a sum rather than an average: a p-th part is dropped and the
        // new value added. The true range is scaled the same way, so the factor cancels in the
        // ratios below.
        plusDM = plusDM - plusDM / p + pdm;
        minusDM = minusDM - minusDM / p + mdm;
        tr = tr - tr / p + r;
        if (plus)
            plus[today] = tr != 0 ? 100 * plusDM / tr : 0;
        if (minus)
            minus[today] = tr != 0 ? 100 * minusDM / tr : 0;
    }
}

// Turns the two indicators into the strength of the trend without its direction: +DI 30 and -DI 10
// give 100 * 20 / 40 = 50. It overwrites A and B of the scratch.
inline void Dx(const TBars& b, TScratch& s, int p, double* out)
{
    DirectionalIndicators(b, p, s.A.data(), s.B.data());
    for (int i = 0; i < b.Count(); ++i) {
        const double sum = s.A[i] + s.B[i];
        out[i] = i < p ? Nan : sum != 0 ? 100 * std::fabs(s.A[i] - s.B[i]) / sum : 0;
    }
}

// Wilder's average of DX, seeded with the mean of the first Period DX.
inline void Adx(const TBars& b, TScratch& s, int p, double* out)
{
    // Dx fills A and B and the DX series goes to C, so these three are taken during the call.
    // ADXRating passes D for its result for that reason.
    Dx(b, s, p, s.C.data());
    // DX starts at bar p and p of its values form the seed, so the first average falls on bar 2p -
    // 1. With p = 14 the seed covers bars 14 to 27.
    const int n = b.Count(), first = 2 * p - 1;
    double adx = 0;
    for (int i = 0; i < std::min(first, n); ++i) {
        if (i >= p)
            adx += s.C[i];
        out[i] = Nan;
    }
    if (first >= n)
        return;
    // The loop above added p - 1 values of DX; the last one of the seed joins here.
    adx = (adx + s.C[first]) / p;
    out[first] = adx;
    for (int i = first + 1; i < n; ++i)
        out[i] = adx = (adx * (p - 1) + s.C[i]) / p;
}

// Population standard deviation from running sums of the values and of their squares. The mean is
// written as well, because the Bollinger case needs both; PopStdDev sends it to scratch and
// ignores it.
inline void StdDev(const double* x, int n, int p, double* mean, double* out)
{
    double total = 0, total2 = 0;
    for (int i = 0; i < std::min(p - 1, n); ++i) {
        total += x[i];
        total2 += x[i] * x[i];
        mean[i] = out[i] = Nan;
    }
    for (int i = p - 1, trailing = 0; i < n; ++i, ++trailing) {
        total += x[i];
        total2 += x[i] * x[i];
        // The mean of the squares less the square of the mean. For 2 and 4 with p = 2 that is 10 -
        // 9 = 1.
        const double m = total / p, var = total2 / p - m * m;
        mean[i] = m;
        // Rounding in the running sums can push the variance of a nearly flat window just below
        // zero, where the square root would give NaN.
        out[i] = var > 0 ? std::sqrt(var) : 0;
        total -= x[trailing];
        total2 -= x[trailing] * x[trailing];
    }
}

// The least-squares fit of the last Period values, summed afresh at every
// bar: its slope, or its value At bars after the oldest of the window.
template <bool Slope> void LinearReg(const double* x, int n, int p, double* out, int At = 0)
{
    // Sums of 0 to p - 1 and of their squares, the same for all windows and so computed once. The
    // period must be at least 2, or the divisor below is 0.
    const double sumX = p * (p - 1) * 0.5, sumXSqr = p * (p - 1) * (2.0 * p - 1) / 6;
    // The operands are in the reverse of the usual order, which makes the divisor negative. The
    // loop below counts positions backwards from the current bar, and this sign turns the slope
    // back into forward time.
    const double divisor = sumX * sumX - p * sumXSqr;
    for (int i = 0; i < std::min(p - 1, n); ++i)
        out[i] = Nan;
    for (int today = p - 1; today < n; ++today) {
        double sumXY = 0, sumY = 0;
        for (int i = p; i-- != 0;) {
            const double v = x[today - i];
            sumY += v;
            sumXY += i * v;
        }
        // With p = 3 and 1, 2, 3, sumX is 3, sumY 6, sumXY 4 and the divisor -6, so the slope is
        // (12 - 18) / -6 = 1. The value at At = 3 is then (6 - 3) / 3 + 3 = 4, one bar beyond the
        // window.
        const double m = (p * sumXY - sumX * sumY) / divisor;
        out[today] = Slope ? m : (sumY - m * sumX) / p + m * At;
    }
}

// Follows a stop level and an extreme point ep, and swaps direction when price touches the stop.
// The sar computed at the end of a pass is the level for the next bar, so out receives a value
// prepared one bar earlier unless the trend reverses there.
inline void Sar(const TBars& b, double acceleration, double maximum, double* out)
{
    const double *high = b.High.data(), *low = b.Low.data();
    const int n = b.Count();
    out[0] = Nan;
    if (n < 2)
        return;
    double af = acceleration;
    // The first direction from the first bar's directional movement.
    const double up = high[1] - high[0], down = low[0] - low[1];
    // A tie, or no downward movement, starts long.
    bool isLong = !(down > 0 && down > up);
    double newHigh = high[0], newLow = low[0], ep, sar;
    if (isLong) {
        ep = high[1];
        sar = newLow;
    } else {
        ep = low[1];
        sar = newHigh;
    }
    // Moved to bar 1 only after the starting stop was taken from bar 0. On the first pass the
    // previous and the current extremes are therefore both those of bar 1.
    newLow = low[1];
    newHigh = high[1];
    for (int today = 1; today < n; ++today) {
        const double prevLow = newLow, prevHigh = newHigh;
        newLow = low[today];
        newHigh = high[today];
        if (isLong) {
            if (newLow <= sar) {
                isLong = false;
                // On a reversal the stop jumps to the extreme of the ended trend, but not below
                // the highs of the last two bars. The acceleration then starts over and the new
                // trend's extreme is this bar's low.
                sar = std::max(ep, newHigh);
                sar = std::max(sar, prevHigh);
                out[today] = sar;
                af = acceleration;
                ep = newLow;
                sar = sar + af * (ep - sar);
                sar = std::max({sar, prevHigh, newHigh});
            } else {
                out[today] = sar;
                if (newHigh > ep) {
                    ep = newHigh;
                    // The acceleration grows only when a new extreme is made. With a step of 0.02
                    // and a maximum of 0.2, the cap is reached after nine new highs.
                    af = std::min(af + acceleration, maximum);
                }
                // Moves the stop a fraction af of the way to the extreme: from 100 towards 110 at
                // 0.02 gives 100.2. The next line keeps it from rising above the lows of the last
                // two bars.
                sar = sar + af * (ep - sar);
                sar = std::min({sar, prevLow, newLow});
            }
        } else {
            // The mirror image of the long side: highs and lows, min and max trade places.
            if (newHigh >= sar) {
                isLong = true;
                sar = std::min(ep, newLow);
                sar = std::min(sar, prevLow);
                out[today] = sar;
                af = acceleration;
                ep = newHigh;
                sar = sar + af * (ep - sar);
                sar = std::min({sar, prevLow, newLow});
            } else {
                out[today] = sar;
                if (newLow < ep) {
                    ep = newLow;
                    af = std::min(af + acceleration, maximum);
                }
                sar = sar + af * (ep - sar);
                sar = std::max({sar, prevHigh, newHigh});
            }
        }
    }
}

// The anchors by the name of our calculator's case.
inline const std::map<std::string, TAnchor>& Anchors()
{
    using B = const TBars&;
    using S = TScratch&;
    // Built on the first call and shared afterwards. A lambda whose S parameter has no name works
    // without scratch.
    static const std::map<std::string, TAnchor> anchors = {
        {"AddArray",
         [](B b, S, double* o) {
             for (int i = 0; i < b.Count(); ++i)
                 o[i] = b.High[i] + b.Low[i];
         }},
        {"SubArray",
         [](B b, S, double* o) {
             for (int i = 0; i < b.Count(); ++i)
                 o[i] = b.High[i] - b.Low[i];
         }},
        {"Sum",
         [](B b, S, double* o) {
             Sma(b.Close.data(), b.Count(), 10, o);
             for (int i = 0; i < b.Count(); ++i)
                 o[i] *= 10; // the library's sum: the same loop without the division
         }},
        {"Lowest", [](B b, S, double* o) { Extreme<false>(b.Low.data(), b.Count(), 14, o); }},
        {"HighestShifted", [](B b, S, double* o) { Extreme<true>(b.High.data(), b.Count(), 14, o); }},
        {"LowestAhead", [](B b, S, double* o) { Extreme<false>(b.Low.data(), b.Count(), 5, o); }},
        {"MovingAverageExp", [](B b, S, double* o) { Ema(b.Close.data(), b.Count(), 14, o); }},
        {"MovingAverageSimple", [](B b, S, double* o) { Sma(b.Close.data(), b.Count(), 14, o); }},
        {"MovingAverageTriangular",
         [](B b, S s, double* o) {
             Sma(b.Close.data(), b.Count(), 5, s.A.data());
             // The first stage is valid from bar 4, so the second starts there and has its first
             // value at bar 9. It writes nothing before bar 4, which is why the next line fills
             // those entries.
             Sma(s.A.data() + 4, b.Count() - 4, 6, o + 4);
             std::fill(o, o + 4, Nan);
         }},
        {"MovingAverageWeighted", [](B b, S, double* o) { Wma(b.Close.data(), b.Count(), 14, o); }},
        {"StochasticK", [](B b, S, double* o) { FastK(b, 14, o); }},
        {"Momentum",
         [](B b, S, double* o) {
             for (int i = 0; i < b.Count(); ++i)
                 o[i] = i >= 10 ? b.Close[i] - b.Close[i - 10] : Nan;
         }},
        {"RateOfChange",
         [](B b, S, double* o) {
             for (int i = 0; i < b.Count(); ++i) {
                 const double prev = i >= 10 ? b.Close[i - 10] : Nan;
                 o[i] = i < 10 ? Nan : prev != 0 ? (b.Close[i] / prev - 1) * 100 : 0;
             }
         }},
        {"PriceOscilator",
         [](B b, S s, double* o) {
             Ema(b.Close.data(), b.Count(), 9, s.A.data());
             Ema(b.Close.data(), b.Count(), 26, s.B.data());
             // The longer average is NaN up to bar 24 and the subtraction carries that over, so no
             // separate warm-up test is needed.
             for (int i = 0; i < b.Count(); ++i)
                 o[i] = s.A[i] - s.B[i];
         }},
        {"MACD",
         [](B b, S s, double* o) {
             Ema(b.Close.data(), b.Count(), 12, s.A.data());
             Ema(b.Close.data(), b.Count(), 26, s.B.data());
             for (int i = 0; i < b.Count(); ++i)
                 o[i] = s.A[i] - s.B[i];
         }},
        {"TRIX",
         [](B b, S s, double* o) {
             const int n = b.Count(), p = 9;
             Ema(b.Close.data(), n, p, s.A.data());
             // Each stage is seeded from the first valid bar of the one before it: the three
             // averages begin at bars 8, 16 and 24. The change also needs a previous value, so
             // output starts at bar 25.
             Ema(s.A.data(), n, p, s.B.data(), p - 1);
             Ema(s.B.data(), n, p, s.C.data(), 2 * (p - 1));
             for (int i = 0; i < n; ++i)
                 o[i] = i > 3 * (p - 1) && s.C[i - 1] != 0 ? (s.C[i] / s.C[i - 1] - 1) * 100 : Nan;
         }},
        {"RSI",
         [](B b, S, double* o) {
             const int p = 14, n = b.Count();
             const double* x = b.Close.data();
             double prev = x[0], gain = 0, loss = 0;
             for (int i = 0; i < std::min(p, n); ++i)
                 o[i] = Nan;
             // The first 14 changes, at bars 1 to 14, give the plain averages that seed the
             // smoothing. The first result belongs to bar 14.
             for (int i = 1; i <= p && i < n; ++i) {
                 const double d = x[i] - prev;
                 prev = x[i];
                 if (d < 0)
                     loss -= d;
                 else
                     gain += d;
             }
             gain /= p;
             loss /= p;
             if (p < n)
                 o[p] = gain + loss != 0 ? 100 * gain / (gain + loss) : 0;
             for (int i = p + 1; i < n; ++i) {
                 const double d = x[i] - prev;
                 prev = x[i];
                 // Wilder's average in steps: times 13, plus the new change, divided by 14. Both
                 // sides are scaled at each bar, although a change adds to only one of them.
                 loss *= p - 1;
                 gain *= p - 1;
                 if (d < 0)
                     loss -= d;
                 else
                     gain += d;
                 loss /= p;
                 gain /= p;
                 // Equal to 100 - 100 / (1 + gain / loss) but without a division by a zero loss. A
                 // gain of 3 and a loss of 1 give 75; no movement at all gives 0.
                 o[i] = gain + loss != 0 ? 100 * gain / (gain + loss) : 0;
             }
         }},
        {"UltimateOscillator",
         [](B b, S, double* o) {
             const double *high = b.High.data(), *low = b.Low.data(), *close = b.Close.data();
             const int n = b.Count(), p[3] = {7, 14, 28};
             double bp[3] = {0, 0, 0}, tr[3] = {0, 0, 0};
             // Reads the close of bar i - 1, so i must be at least 1.
             const auto pressure = [&](int i, double& pr, double& range) {
                 const double trueLow = std::min(low[i], close[i - 1]);
                 pr = close[i] - trueLow;
                 range = TrueRange(high[i], low[i], close[i - 1]);
             };
             for (int i = 0; i < std::min(28, n); ++i)
                 o[i] = Nan;
             // Loads each window with one bar less than its length: bars 22 to 27, 15 to 27 and 1
             // to 27 for periods 7, 14 and 28. The main loop adds the missing bar before it uses
             // the sums.
             for (int i = 1; i < std::min(28, n); ++i) {
                 double pr, range;
                 pressure(i, pr, range);
                 for (int k = 0; k < 3; ++k)
                     if (i > 28 - p[k]) {
                         bp[k] += pr;
                         tr[k] += range;
                     }
             }
             for (int today = 28; today < n; ++today) {
                 double pr, range, out = 0;
                 pressure(today, pr, range);
                 const double weights[3] = {4, 2, 1};
                 for (int k = 0; k < 3; ++k) {
                     bp[k] += pr;
                     tr[k] += range;
                     if (tr[k] != 0)
                         out += weights[k] * bp[k] / tr[k];
                     double tpr, trange;
                     // The oldest bar's share is recomputed instead of stored, then removed after
                     // use, so the sums are again one bar short. At bar 28 with period 7 this is
                     // bar 22.
                     pressure(today - p[k] + 1, tpr, trange);
                     bp[k] -= tpr;
                     tr[k] -= trange;
                 }
                 // The weights 4, 2 and 1 add up to 7. A window with no range contributes nothing,
                 // yet the divisor stays 7.
                 o[today] = out / 7; // on our scale, from 0 to 1
             }
         }},
        {"CCI",
         [](B b, S, double* o) {
             const int p = 20, n = b.Count();
             std::vector<double> circle(p);
             for (int i = 0; i < std::min(p - 1, n); ++i) {
                 circle[static_cast<size_t>(i)] = (b.High[i] + b.Low[i] + b.Close[i]) / 3;
                 o[i] = Nan;
             }
             // The write position starts at the one slot still empty and wraps to 0, where the
             // oldest price lies. The order in the buffer does not matter, since both sums below
             // run over all of it.
             for (int today = p - 1, at = p - 1; today < n; ++today) {
                 const double last = (b.High[today] + b.Low[today] + b.Close[today]) / 3;
                 circle[static_cast<size_t>(at)] = last;
                 double average = 0;
                 for (int i = 0; i < p; ++i)
                     average += circle[static_cast<size_t>(i)];
                 average /= p;
                 double deviation = 0;
                 for (int i = 0; i < p; ++i)
                     deviation += std::fabs(circle[static_cast<size_t>(i)] - average);
                 const double t = last - average;
                 // Distance from the average in units of 0.015 mean deviations: a distance of 3
                 // with a mean deviation of 1 gives 200.
                 o[today] = t != 0 && deviation != 0 ? t / (0.015 * (deviation / p)) : 0;
                 if (++at == p)
                     at = 0;
             }
         }},
        {"Stochastic",
         [](B b, S s, double* o) {
             FastK(b, 14, s.A.data());
             // Raw %K is valid from bar 13, so the smoothing starts there and gives its first
             // value at bar 15.
             Sma(s.A.data() + 13, b.Count() - 13, 3, o + 13);
             std::fill(o, o + 13, Nan);
         }},
        {"SlowStochOsc",
         [](B b, S s, double* o) {
             FastK(b, 14, s.A.data());
             Sma(s.A.data() + 13, b.Count() - 13, 3, s.B.data() + 13);
             // The second smoothing starts at bar 15, where the first becomes valid, and yields
             // values from bar 17. Sma sets bars 15 and 16 to NaN and the fill covers those
             // before.
             Sma(s.B.data() + 15, b.Count() - 15, 3, o + 15);
             std::fill(o, o + 15, Nan);
         }},
        {"PercentR",
         [](B b, S s, double* o) {
             Extreme<true>(b.High.data(), b.Count(), 14, s.A.data());
             Extreme<false>(b.Low.data(), b.Count(), 14, s.B.data());
             for (int i = 0; i < b.Count(); ++i) {
                 const double range = s.A[i] - s.B[i];
                 // Runs from 0 at the highest high to -100 at the lowest low: 110, 100 and a close
                 // of 108 give -20. In the warm-up the range is NaN, which compares unequal to 0,
                 // so the result stays NaN.
                 o[i] = range != 0 ? (s.A[i] - b.Close[i]) / range * -100 : 0;
             }
         }},
        {"TrueRange",
         [](B b, S, double* o) {
             o[0] = Nan;
             for (int i = 1; i < b.Count(); ++i)
                 o[i] = TrueRange(b.High[i], b.Low[i], b.Close[i - 1]);
         }},
        {"DMIPlus", [](B b, S, double* o) { DirectionalIndicators(b, 14, o, nullptr); }},
        {"DMIMin", [](B b, S, double* o) { DirectionalIndicators(b, 14, nullptr, o); }},
        {"DMI", [](B b, S s, double* o) { Dx(b, s, 14, o); }},
        {"ADX", [](B b, S s, double* o) { Adx(b, s, 14, o); }},
        {"ADXRating",
         [](B b, S s, double* o) {
             const int p = 5;
             Adx(b, s, p, s.D.data());
             for (int i = 0; i < b.Count(); ++i)
                 o[i] = i >= 3 * p - 2 ? (s.D[i] + s.D[i - (p - 1)]) / 2 : Nan;
         }},
        {"ATR",
         [](B b, S s, double* o) {
             const int p = 14, n = b.Count();
             s.A[0] = Nan;
             for (int i = 1; i < n; ++i)
                 s.A[i] = TrueRange(b.High[i], b.Low[i], b.Close[i - 1]);
             double atr = 0;
             for (int i = 0; i < std::min(p, n); ++i) {
                 // Bar 0 has no true range, and its NaN would spoil the sum. The seed is the mean
                 // of bars 1 to 14, the last of them added after the loop.
                 if (i > 0)
                     atr += s.A[i];
                 o[i] = Nan;
             }
             atr = (atr + s.A[p]) / p;
             o[p] = atr;
             for (int i = p + 1; i < n; ++i)
                 o[i] = atr = (atr * (p - 1) + s.A[i]) / p;
         }},
        {"PopStdDev", [](B b, S s, double* o) { StdDev(b.Close.data(), b.Count(), 20, s.A.data(), o); }},
        {"BollingerBand",
         [](B b, S s, double* o) {
             StdDev(b.Close.data(), b.Count(), 20, s.A.data(), s.B.data());
             for (int i = 0; i < b.Count(); ++i)
                 o[i] = s.A[i] + 2 * s.B[i];
         }},
        {"Parabolic", [](B b, S, double* o) { Sar(b, 0.02, 0.2, o); }},
        {"AccumDist",
         [](B b, S, double* o) {
             double ad = 0;
             for (int i = 0; i < b.Count(); ++i) {
                 const double h = b.High[i], l = b.Low[i], c = b.Close[i], range = h - l;
                 // A bar without range leaves the total unchanged. Otherwise the volume is
                 // weighted from -1 for a close at the low to 1 at the high: high 12, low 8 and
                 // close 11 give 0.5.
                 if (range > 0)
                     ad += ((c - l) - (h - c)) / range * b.Volume[i];
                 o[i] = ad;
             }
         }},
        {"ChaikinOscilator",
         [](B b, S, double* o) {
             // Both averages seeded with the first value of the line.
             const double fastK = 2.0 / (3 + 1), slowK = 2.0 / (10 + 1);
             double ad = 0, fast = 0, slow = 0;
             for (int i = 0; i < b.Count(); ++i) {
                 const double h = b.High[i], l = b.Low[i], c = b.Close[i], range = h - l;
                 if (range > 0)
                     ad += ((c - l) - (h - c)) / range * b.Volume[i];
                 // Seeding both averages with the first value makes the two updates below leave
                 // them unchanged on bar 0. They run from the start, but their difference is shown
                 // only from bar 9, when the slow one has seen 10 values.
                 if (i == 0)
                     fast = slow = ad;
                 fast = (ad - fast) * fastK + fast;
                 slow = (ad - slow) * slowK + slow;
                 o[i] = i >= 9 ? fast - slow : Nan;
             }
         }},
        {"OnBalanceVolume",
         [](B b, S, double* o) {
             double obv = 0, prev = b.Close[0];
             o[0] = 0;
             // The volume is added on a higher close and subtracted on a lower one; an equal close
             // carries the total on unchanged.
             for (int i = 1; i < b.Count(); ++i) {
                 const double c = b.Close[i];
                 if (c > prev)
                     obv += b.Volume[i];
                 else if (c < prev)
                     obv -= b.Volume[i];
                 o[i] = obv;
                 prev = c;
             }
         }},
        // On our definition: the average of open, high, low and close, a
        // window of Period + 1 = 15 flows, a flow at an unchanged price on
        // the negative side, and no value for a window without flows.
        {"MoneyFlow",
         [](B b, S, double* o) {
             const int p = 15, n = b.Count();
             const auto price = [&b](int i) { return AveragePrice(b.Open[i], b.High[i], b.Low[i], b.Close[i]); };
             std::vector<double> positive(p), negative(p);
             double pos = 0, neg = 0, prev = price(0);
             o[0] = Nan;
             int at = 0;
             for (int today = 1; today < n; ++today) {
                 const double average = price(today);
                 const double flow = average * b.Volume[today], d = average - prev;
                 prev = average;
                 // From bar 16 the slot at the write position holds the flow that leaves the
                 // window, so it must be taken out of the sums before it is overwritten.
                 if (today > p) {
                     pos -= positive[static_cast<size_t>(at)];
                     neg -= negative[static_cast<size_t>(at)];
                 }
                 positive[static_cast<size_t>(at)] = d > 0 ? flow : 0;
                 negative[static_cast<size_t>(at)] = d <= 0 ? flow : 0;
                 pos += positive[static_cast<size_t>(at)];
                 neg += negative[static_cast<size_t>(at)];
                 if (++at == p)
                     at = 0;
                 // The first full window covers the flows of bars 1 to 15. Sums of 300 and 100
                 // give 75.
                 o[today] = today < p || pos + neg == 0 ? Nan : 100 * pos / (pos + neg);
             }
         }},
        {"AvgPrice",
         [](B b, S, double* o) {
             for (int i = 0; i < b.Count(); ++i)
                 o[i] = (b.Open[i] + b.High[i] + b.Low[i] + b.Close[i]) / 4;
         }},
        {"WeightedClose",
         [](B b, S, double* o) {
             for (int i = 0; i < b.Count(); ++i)
                 o[i] = (b.High[i] + b.Low[i] + 2 * b.Close[i]) / 4;
         }},
        {"LinearRegValue", [](B b, S, double* o) { LinearReg<false>(b.Close.data(), b.Count(), 14, o, 14); }},
        {"RegressionSlope", [](B b, S, double* o) { LinearReg<true>(b.Close.data(), b.Count(), 14, o); }},
    };
    return anchors;
}

// Bars by which our output lies behind the anchor's (a shifted case).
inline int Lag(const std::string& Case)
{
    // Both names give 2, so our value at bar 30 belongs with the anchor's at bar 28. Other names,
    // LowestAhead among them, give 0.
    return Case == "BollingerBand" || Case == "HighestShifted" ? 2 : 0;
}

// Anchors that stand for a calculator of ours with another name.
inline const std::map<std::string, std::string>& SameAnchor()
{
    // The second name of each pair must be a key of the table in Anchors().
    static const std::map<std::string, std::string> same = {
        {"PriceROC", "RateOfChange"},   {"CCI2", "CCI"}, {"WilliamsR", "PercentR"}, {"ADXClass", "ADX"},
        {"FastStochOsc", "Stochastic"},
    };
    return same;
}

} // namespace anchor
