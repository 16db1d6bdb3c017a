// The calculators that keep running sums, queues or shared series agree
// with a direct computation of every bar from its window, within a relative
// 1e-12, over long random series with gaps and flat runs. The references
// below are written for clarity, not speed.
#include "CalculatorCatalog.h"
#include "TestSeries.h"

#include <functional>
#include <map>

namespace {

using TSeries = std::vector<double>;

// Two missing values agree, but a missing value never agrees with a present one. The allowance
// scales with the larger magnitude and has a floor of 1e-12, so at 500 it is 5e-10 and at 0.001 it
// is still 1e-12.
bool Agree(double Actual, double Reference)
{
    // Has to come before the subtraction: a comparison with NaN is false, so two missing values
    // would otherwise count as a mismatch.
    if (std::isnan(Actual) || std::isnan(Reference))
        return std::isnan(Actual) && std::isnan(Reference);
    return std::fabs(Actual - Reference) <= 1e-12 * std::max({1.0, std::fabs(Actual), std::fabs(Reference)});
}

bool Full(const TSeries& x, int i, int n)
{
    // Keeps the loop from reading before bar 0. With n = 14 the first bar that can be full is 13.
    if (i < n - 1)
        return false;
    for (int k = i - n + 1; k <= i; ++k)
        if (std::isnan(x[k]))
            return false;
    return true;
}

// Mean of the n values ending at bar i when all are present.
double Mean(const TSeries& x, int i, int n)
{
    // The period is tested first because Full accepts an empty window, which must not reach the
    // division by n.
    if (n < 1 || !Full(x, i, n))
        return NaN;
    // Summed afresh for each bar, so no rounding error is carried over from earlier bars as it can
    // be in a running sum.
    double s = 0;
    for (int k = i - n + 1; k <= i; ++k)
        s += x[k];
    return s / n;
}

TSeries SMA(const TSeries& x, int n)
{
    TSeries r(x.size());
    // A single missing value blanks the n bars whose windows hold it: with n = 14, a gap at bar
    // 100 blanks bars 100 to 113.
    for (size_t i = 0; i < x.size(); ++i)
        r[i] = Mean(x, static_cast<int>(i), n);
    return r;
}

// Extreme of all n values (missing unless all present), or of the present
// values since the last missing one (HighestBack and LowestBack).
double Extreme(const TSeries& x, int i, int n, bool highest, bool all)
{
    // Both modes need n bars of history and a present value at bar i, even when the scan would
    // stop early at a gap.
    if (i < n - 1 || std::isnan(x[i]))
        return NaN;
    double r = x[i];
    for (int k = i - 1; k > i - n; --k) {
        // Tested explicitly because std::max and std::min would return r for a NaN second argument
        // and so step over the gap. For the highest of 9, NaN, 3, 7, 5 with n = 5, the scan from
        // the right gives 7, or NaN when all is set.
        if (std::isnan(x[k]))
            return all ? NaN : r;
        r = highest ? std::max(r, x[k]) : std::min(r, x[k]);
    }
    return r;
}

// Wilder's smoothing exactly as defined: the first present value of a run
// (and bar 0) only starts it; the seed is the mean of the next Period values.
TSeries Wilder(const TSeries& x, int n)
{
    TSeries r(x.size(), NaN);
    // Position in the run: 1 at its starting bar, up to n while the seed is being summed, n + 1 on
    // the seed bar and n + 2 from then on.
    int run = 1;
    double w = NaN;
    for (size_t i = 0; i < x.size(); ++i) {
        // A missing bar takes the same role as bar 0. After a gap at bar j, the seed averages bars
        // j + 1 to j + n and the first output is at bar j + n.
        if (i == 0 || std::isnan(x[i])) {
            run = 1;
            w = x[i];
            continue;
        }
        const int before = run;
        // Capped at n + 2 so that the recursive step below keeps applying to every later bar of
        // the run.
        run = std::min(run + 1, n + 2);
        // The second bar of a run replaces w instead of adding to it, which drops the starting
        // value, or the NaN left by a gap. With n = 3 the seed at bar 3 is (x1 + x2 + x3) / 3,
        // without x0.
        if (before <= 1)
            w = x[i];
        else if (before <= n)
            w += x[i];
        if (run == n + 1)
            w /= n;
        else if (run == n + 2)
            w += (x[i] - w) / n;
        if (run > n)
            r[i] = w;
    }
    return r;
}

TSeries RawK(const catalog::TBars& b, int n)
{
    TSeries r(b.Count(), NaN);
    // Starts one bar after the first full window, so bar 0 never enters a range.
    for (int i = n; i < b.Count(); ++i) {
        const double hh = Extreme(b.High, i, n, true, false), ll = Extreme(b.Low, i, n, false, false);
        // False for a flat window and for missing extremes alike, so both stay missing.
        if (hh - ll > 0)
            r[i] = (b.Close[i] - ll) / (hh - ll) * 100;
    }
    return r;
}

// The smoothing of the fast and slow stochastics: a run's first value as it
// is, then prev + (x - prev) * f.
TSeries Smooth(const TSeries& x, int from, double f)
{
    TSeries r(x.size(), NaN);
    // Values before from are ignored. A missing x leaves r missing, which makes the next present
    // value start a new run. With f = 0.5, a previous 40 and a new 60 give 50.
    for (size_t i = from; i < x.size(); ++i)
        if (!std::isnan(x[i]))
            r[i] = i == 0 || std::isnan(r[i - 1]) ? x[i] : r[i - 1] + (x[i] - r[i - 1]) * f;
    return r;
}

// Directional results with one entry per bar. ADX smooths DX as it is, while ADXClass smooths DX
// cut to whole numbers, so the two can't be derived from each other.
struct TDirectional
{
    TSeries Plus, Minus, DX, ADX, ADXClass;
};

TDirectional Directional(const catalog::TBars& b, int n)
{
    const int count = b.Count();
    TSeries range(count), up(count, NaN), down(count, NaN);
    for (int i = 0; i < count; ++i) {
        // The range is stretched to the previous close: with close 105, then high 103 and low 101,
        // it is 105 - 101 = 4.
        const double h = i > 0 && b.Close[i - 1] > b.High[i] ? b.Close[i - 1] : b.High[i];
        // The direction of this test matters for gaps. A missing previous close fails it and is
        // itself taken as the low, so the range goes missing, although the high above falls back
        // to the bar's own.
        const double l = i == 0 || b.Close[i - 1] >= b.Low[i] ? b.Low[i] : b.Close[i - 1];
        range[i] = h - l;
        if (i == 0)
            continue;
        double u = b.High[i] - b.High[i - 1], d = b.Low[i - 1] - b.Low[i];
        // A missing move counts as none. From bar 1 on, up and down are therefore always present,
        // and a gap restarts only the smoothed range, not the smoothed moves.
        u = std::isnan(u) ? 0 : u;
        d = std::isnan(d) ? 0 : d;
        // Only the larger of the two moves counts, and only if positive: 3 up against 2 down gives
        // up 3 and down 0, while equal moves give 0 for both.
        up[i] = u > std::max(d, 0.0) ? u : 0;
        down[i] = d > std::max(u, 0.0) ? d : 0;
    }
    const TSeries r = Wilder(range, n), p = Wilder(up, n), m = Wilder(down, n);
    TDirectional d;
    d.Plus.assign(count, NaN);
    d.Minus.assign(count, NaN);
    d.DX.assign(count, NaN);
    TSeries truncated(count, NaN);
    for (int i = 0; i < count; ++i) {
        // A missing or zero smoothed range leaves all outputs of the bar missing, and the gap in
        // DX then restarts both ADX smoothings.
        if (std::isnan(r[i]) || r[i] == 0)
            continue;
        d.Plus[i] = p[i] * 100 / r[i];
        d.Minus[i] = m[i] * 100 / r[i];
        const double sum = d.Plus[i] + d.Minus[i];
        // Without the zero case, 0 / 0 would put a NaN in DX and restart the smoothing of ADX.
        d.DX[i] = sum == 0 ? 0 : std::fabs(d.Plus[i] - d.Minus[i]) * 100 / sum;
        truncated[i] = std::trunc(d.DX[i]);
    }
    // DX starts at bar n at the earliest, so its own seed is complete at bar 2n - 1: with n = 14,
    // DX starts at 14 and ADX at 27.
    d.ADX = Wilder(d.DX, n);
    d.ADXClass = Wilder(truncated, n);
    return d;
}

// Commodity channel index of the sums S, with the mean of the window.
TSeries ChannelIndex(const TSeries& s, int n)
{
    TSeries r(s.size(), NaN);
    for (int i = n; i < static_cast<int>(s.size()); ++i) {
        const double mean = Mean(s, i, n);
        if (std::isnan(mean))
            continue;
        // Equal sums have no deviation, even where the rounded mean is not
        // quite equal to them.
        double deviation = 0;
        bool flat = true;
        for (int k = 0; k < n; ++k) {
            deviation += std::fabs(s[i - k] - mean);
            flat = flat && s[i - k] == s[i];
        }
        // With n = 20, nineteen sums of 300 and a last one of 320, the mean is 301, the deviations
        // add up to 38, and the result is 19 / (0.015 * 38 / 20), about 666.7.
        if (!flat)
            r[i] = (s[i] - mean) / (0.015 * deviation / n);
    }
    return r;
}

// Each reference gives the outputs of the catalogue case of the same name,
// with the same parameters.
std::map<std::string, std::function<std::vector<TSeries>(const catalog::TBars&)>> References()
{
    std::map<std::string, std::function<std::vector<TSeries>(const catalog::TBars&)>> refs;
    refs["Sum"] = [](const catalog::TBars& b) {
        TSeries r = SMA(b.Close, 10);
        for (double& v : r)
            v *= 10;
        return std::vector<TSeries>{r};
    };
    refs["MovingAverageSimple"] = [](const catalog::TBars& b) { return std::vector<TSeries>{SMA(b.Close, 14)}; };
    refs["MovingAverageWeighted"] = [](const catalog::TBars& b) {
        TSeries r(b.Count(), NaN);
        // Needs no test for gaps, since a NaN anywhere in the window carries through the sum. The
        // weights run from 14 for the newest bar to 1 for the oldest, and 14 * 15 / 2 = 105 is
        // their total.
        for (int i = 13; i < b.Count(); ++i) {
            double s = 0;
            for (int k = 0; k < 14; ++k)
                s += b.Close[i - k] * (14 - k);
            r[i] = s / 105;
        }
        return std::vector<TSeries>{r};
    };
    refs["ModifiedMovingAverage"] = [](const catalog::TBars& b) { return std::vector<TSeries>{Wilder(b.Close, 14)}; };
    // A positive shift shows the extreme of an earlier bar and a negative one that of a later bar.
    // With shift -3, bar 10 shows the window ending at bar 13 and the last three bars stay
    // missing.
    const auto extremes = [](const TSeries& x, int n, int shift, bool highest) {
        TSeries r(x.size(), NaN);
        for (int i = 0; i < static_cast<int>(x.size()); ++i)
            if (i - shift >= 0 && i - shift < static_cast<int>(x.size()))
                r[i] = Extreme(x, i - shift, n, highest, true);
        return r;
    };
    // The helpers are captured by value because the stored functions outlive this call.
    refs["Lowest"] = [=](const catalog::TBars& b) { return std::vector<TSeries>{extremes(b.Low, 14, 0, false)}; };
    refs["HighestShifted"] = [=](const catalog::TBars& b) {
        return std::vector<TSeries>{extremes(b.High, 14, 2, true)};
    };
    refs["LowestAhead"] = [=](const catalog::TBars& b) { return std::vector<TSeries>{extremes(b.Low, 5, -3, false)}; };
    refs["StochasticK"] = [](const catalog::TBars& b) { return std::vector<TSeries>{RawK(b, 14)}; };
    refs["WilliamsR"] = [](const catalog::TBars& b) {
        TSeries r(b.Count(), NaN);
        for (int i = 14; i < b.Count(); ++i) {
            const double hh = Extreme(b.High, i, 14, true, false), ll = Extreme(b.Low, i, 14, false, false);
            // A flat window stays missing. With high 110, low 100 and close 108 the result is 2 *
            // -100 / 10 = -20.
            if (hh != ll)
                r[i] = (hh - b.Close[i]) * -100 / (hh - ll);
        }
        return std::vector<TSeries>{r};
    };
    refs["PercentR"] = [](const catalog::TBars& b) {
        TSeries r(b.Count(), NaN);
        for (int i = 0; i < b.Count(); ++i) {
            // Unlike WilliamsR, a gap anywhere in the window makes the bar missing, and the first
            // output is at bar 13. NaN extremes pass the test below but still give NaN.
            const double hh = Extreme(b.High, i, 14, true, true), ll = Extreme(b.Low, i, 14, false, true);
            if (hh != ll)
                r[i] = 100 - (hh - b.Close[i]) / (hh - ll) * 100;
        }
        return std::vector<TSeries>{r};
    };
    refs["Stochastic"] = [](const catalog::TBars& b) {
        TSeries range(b.Count()), numerator(b.Count());
        for (int i = 0; i < b.Count(); ++i) {
            const double hh = Extreme(b.High, i, 14, true, true), ll = Extreme(b.Low, i, 14, false, true);
            range[i] = hh - ll;
            numerator[i] = b.Close[i] - ll;
        }
        // Ranges and numerators are averaged separately before the division, which isn't the mean
        // of three ratios: numerators 5, 10, 5 over ranges 10, 10, 20 give 50, while the ratios
        // average 58.3.
        const TSeries sr = SMA(range, 3), sn = SMA(numerator, 3);
        TSeries r(b.Count(), NaN);
        for (int i = 17; i < b.Count(); ++i)
            if (sr[i] != 0)
                r[i] = sn[i] / sr[i] * 100;
        return std::vector<TSeries>{r};
    };
    refs["StdStochOsc"] = [](const catalog::TBars& b) {
        // The second output comes from its own 10-bar range smoothed twice, not from the 14-bar k.
        TSeries k = SMA(RawK(b, 14), 3), d = SMA(SMA(RawK(b, 10), 3), 3);
        for (int i = 0; i < 3; ++i)
            k[i] = d[i] = NaN;
        return std::vector<TSeries>{k, d};
    };
    refs["FastStochOsc"] = [](const catalog::TBars& b) {
        const TSeries k = RawK(b, 14);
        return std::vector<TSeries>{k, Smooth(k, 14, 0.5)};
    };
    refs["SlowStochOsc"] = [](const catalog::TBars& b) {
        const TSeries k = Smooth(RawK(b, 14), 14, 0.5);
        TSeries d(k.size(), NaN);
        // d[13] is missing, so the first present k starts the line, as does the first one after a
        // gap. Later values move a third of the way: from 30 towards 60 gives 40.
        for (size_t i = 14; i < k.size(); ++i)
            if (!std::isnan(k[i]))
                d[i] = std::isnan(d[i - 1]) ? k[i] : (2 * d[i - 1] + k[i]) / 3;
        return std::vector<TSeries>{k, d};
    };
    refs["DMIPlus"] = [](const catalog::TBars& b) { return std::vector<TSeries>{Directional(b, 14).Plus}; };
    refs["DMIMin"] = [](const catalog::TBars& b) { return std::vector<TSeries>{Directional(b, 14).Minus}; };
    refs["DMI"] = [](const catalog::TBars& b) { return std::vector<TSeries>{Directional(b, 14).DX}; };
    refs["ADX"] = [](const catalog::TBars& b) { return std::vector<TSeries>{Directional(b, 14).ADX}; };
    refs["ADXClass"] = [](const catalog::TBars& b) { return std::vector<TSeries>{Directional(b, 14).ADXClass}; };
    refs["ADXRating"] = [](const catalog::TBars& b) {
        const TSeries adx = Directional(b, 5).ADX;
        TSeries r(adx.size(), NaN);
        int first = -1;
        for (int i = 0; i < static_cast<int>(adx.size()); ++i) {
            if (std::isnan(adx[i])) {
                first = -1;
                r[i] = adx[i];
                continue;
            }
            if (first < 0)
                first = i;
            // Averages with the value four bars back, or with the run's first value while the run
            // is shorter, so the lookup never leaves the run. For a run from bar 9, bars 11 and 13
            // both pair with bar 9, and bar 14 with bar 10.
            r[i] = i == first ? adx[i] : (adx[i] + adx[i - first >= 4 ? i - 4 : first]) / 2;
        }
        return std::vector<TSeries>{r};
    };
    const auto deviation = [](const TSeries& x, int n) {
        TSeries r(x.size(), NaN);
        for (int i = 0; i < static_cast<int>(x.size()); ++i) {
            const double mean = Mean(x, i, n);
            if (std::isnan(mean))
                continue;
            double s = 0;
            for (int k = i - n + 1; k <= i; ++k)
                s += (x[k] - mean) * (x[k] - mean);
            // Divides by n, not n - 1, as this is the population deviation.
            r[i] = std::sqrt(s / n);
        }
        return r;
    };
    refs["PopStdDev"] = [=](const catalog::TBars& b) { return std::vector<TSeries>{deviation(b.Close, 20)}; };
    // The sign of factor picks the upper or lower band, and shift works as in extremes, with mean
    // and spread read from the same source bar.
    const auto band = [=](const TSeries& x, double factor, int shift) {
        const TSeries mean = SMA(x, 20), spread = deviation(x, 20);
        TSeries r(x.size(), NaN);
        for (int i = 0; i < static_cast<int>(x.size()); ++i)
            if (i - shift >= 0 && i - shift < static_cast<int>(x.size()))
                r[i] = mean[i - shift] + factor * spread[i - shift];
        return r;
    };
    refs["BollingerBand"] = [=](const catalog::TBars& b) { return std::vector<TSeries>{band(b.Close, 2, 2)}; };
    refs["BollingerBandAhead"] = [=](const catalog::TBars& b) { return std::vector<TSeries>{band(b.Close, -2, -3)}; };
    refs["MoneyFlow"] = [](const catalog::TBars& b) {
        TSeries price(b.Count()), r(b.Count(), NaN);
        for (int i = 0; i < b.Count(); ++i) {
            const double o = b.Open[i];
            price[i] = o == 0 || std::isnan(o) ? (b.High[i] + b.Low[i] + b.Close[i]) / 3
                                               : (o + b.High[i] + b.Low[i] + b.Close[i]) / 4;
        }
        // The window holds 15 bars and each is compared with the one before it, so bar 15 is the
        // first whose oldest comparison reaches no further back than bar 0.
        for (int i = 15; i < b.Count(); ++i) {
            double positive = 0, negative = 0;
            // An unchanged price counts as negative flow.
            for (int k = i - 14; k <= i; ++k)
                (price[k] > price[k - 1] ? positive : negative) += b.Volume[k] * price[k];
            if (std::isnan(positive) || std::isnan(negative) || (positive == 0 && negative == 0))
                continue;
            // Without negative flow the quotient would divide by zero, so the result is set to its
            // limit of 100. Flows of 300 and 100 give 100 - 100 / 4 = 75.
            r[i] = negative == 0 ? 100 : 100 - 100 / (1 + positive / negative);
        }
        return std::vector<TSeries>{r};
    };
    // The running totals and the exponential averages are recursive by
    // definition: their reference is the recursion written out plainly.
    const auto accumDist = [](const catalog::TBars& b) {
        TSeries r(b.Count());
        double t = 0;
        for (int i = 0; i < b.Count(); ++i) {
            // May divide by zero on a bar without range; the test below keeps such a result out of
            // the total, and the bar repeats the previous total.
            const double range = b.High[i] - b.Low[i], add = (b.Close[i] - b.Open[i]) / range * b.Volume[i];
            if (range > 0 && !std::isnan(add))
                t += add;
            r[i] = t;
        }
        return r;
    };
    refs["AccumDist"] = [=](const catalog::TBars& b) { return std::vector<TSeries>{accumDist(b)}; };
    const auto ema = [](const TSeries& x, int n) {
        TSeries r(x.size(), NaN);
        int count = 0;
        double v = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            if (std::isnan(x[i])) {
                count = 0;
                continue;
            }
            v = count == 0 ? x[i] : x[i] * (2.0 / (n + 1)) + v * (1 - 2.0 / (n + 1));
            // Capped at n so that the output test holds for the rest of the run. The average is
            // already updated during the first n - 1 bars, which only stay unpublished.
            count = std::min(count + 1, n);
            if (count == n)
                r[i] = v;
        }
        return r;
    };
    refs["MovingAverageExp"] = [=](const catalog::TBars& b) { return std::vector<TSeries>{ema(b.Close, 14)}; };
    refs["ChaikinOscilator"] = [=](const catalog::TBars& b) {
        // The line has no gaps, so the fast average starts at bar 2, the slow one at bar 9, and
        // their difference at bar 9.
        const TSeries line = accumDist(b), fast = ema(line, 3), slow = ema(line, 10);
        TSeries r(line.size());
        for (size_t i = 0; i < r.size(); ++i)
            r[i] = fast[i] - slow[i];
        return std::vector<TSeries>{r};
    };
    refs["PriceVolumeTrend"] = [](const catalog::TBars& b) {
        TSeries r(b.Count(), NaN);
        double t = 0;
        for (int i = 1; i < b.Count(); ++i) {
            // A rise from 50 to 51 on volume 1000 adds 20. A bar that can't be computed stays
            // missing, unlike in accumDist, but the total survives it and goes on at the next
            // usable bar.
            const double c1 = b.Close[i - 1], add = (b.Close[i] - c1) / c1 * b.Volume[i];
            if (c1 != 0 && !std::isnan(add))
                r[i] = t += add;
        }
        return std::vector<TSeries>{r};
    };
    refs["CCI"] = [](const catalog::TBars& b) {
        TSeries s(b.Count());
        // The sum isn't divided by 3 because the index is a ratio, in which a constant factor
        // cancels.
        for (int i = 0; i < b.Count(); ++i)
            s[i] = b.High[i] + b.Low[i] + b.Close[i];
        return std::vector<TSeries>{ChannelIndex(s, 20)};
    };
    refs["CCI2"] = refs["CCI"];
    return refs;
}

} // namespace

TEST(DirectWindow, CalculatorsAgreeWithADirectComputationOfEachBar)
{
    const auto refs = References();
    const catalog::TBars series[] = {catalog::MakeBars(20000, 11, true), catalog::MakeBars(20000, 12, false)};
    for (const catalog::TCase& c : catalog::AllCases()) {
        // Cases are matched by name alone and those without a reference are skipped, so renaming a
        // catalogue case means renaming its key in References as well.
        const auto ref = refs.find(c.Name);
        if (ref == refs.end())
            continue;
        for (const catalog::TBars& bars : series) {
            catalog::TOutputs out;
            c.Make()(bars, out, 0, bars.Count());
            const std::vector<TSeries> expected = ref->second(bars);
            // Checked before the loops, which index expected by the case's own output count. A
            // failed ASSERT ends the whole test, so only the first mismatch is reported.
            ASSERT_EQ(static_cast<int>(expected.size()), c.DoubleOutputs) << c.Name;
            for (int k = 0; k < c.DoubleOutputs; ++k)
                for (int i = 0; i < bars.Count(); ++i)
                    ASSERT_TRUE(Agree(out.D[k][i], expected[k][i]))
                        << c.Name << " output " << k << " bar " << i << ": " << out.D[k][i] << " against "
                        << expected[k][i];
        }
    }
}
