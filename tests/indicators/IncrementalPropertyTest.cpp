// Every calculator gives the same values whether it runs over all bars at
// once or incrementally: bars arriving in chunks, Start moved back a few
// bars, and ticks that change the last bar before it is re-run with its
// final values.
#include "ExtendedCatalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace catalog;

namespace {

bool Same(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b || std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// The first BarCount bars only, so that reading past BarCount is caught.
TBars Prefix(const TBars& b, int BarCount)
{
    TBars p;
    std::vector<TDoubleArray*> to = p.Columns();
    std::vector<const TDoubleArray*> from = b.Columns();
    for (size_t c = 0; c < to.size(); ++c)
        to[c]->assign(from[c]->begin(), from[c]->begin() + BarCount);
    return p;
}

// A tick: the last bar's prices and volume moved (or missing for a moment).
void Tick(TBars& b, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(0, 1);
    const int last = b.Count() - 1;
    const bool gone = u(rng) < 0.1;
    for (TDoubleArray* c : b.Columns())
        if (c != &b.Dates)
            (*c)[last] = gone ? NaN : (std::isnan((*c)[last]) ? 50 : (*c)[last]) * (0.97 + u(rng) * 0.06);
}

void ExpectSameOutputs(const TCase& c, const TOutputs& full, const TOutputs& part, int BarCount, const char* how)
{
    for (int k = 0; k < c.DoubleOutputs; ++k) {
        for (int i = 0; i < BarCount; ++i) {
            ASSERT_TRUE(Same(full.D[k][i], part.D[k][i]))
                << c.Name << " " << how << ": output " << k << " bar " << i << " full " << full.D[k][i]
                << " incremental " << part.D[k][i];
        }
    }
    if (c.IntOutput) {
        for (int i = 0; i < BarCount; ++i)
            ASSERT_EQ(full.I[i], part.I[i]) << c.Name << " " << how << ": bar " << i;
    }
}

// The full run against a run over the first From bars followed by one call
// for each later bar.
void ExpectSameBarByBar(const TCase& c, const TBars& bars, int From)
{
    const int BarCount = bars.Count();
    TOutputs full, part;
    c.Make()(bars, full, 0, BarCount);
    TRun run = c.Make();
    run(Prefix(bars, From), part, 0, From);
    for (int n = From + 1; n <= BarCount; ++n)
        run(Prefix(bars, n), part, n - 1, n);
    ExpectSameOutputs(c, full, part, BarCount, "bar by bar");
}

} // namespace

TEST(IncrementalProperty, IncrementalRunsEqualTheFullRun)
{
    const int BarCount = 400;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const TBars bars = MakeBars(BarCount, seed, true);
        for (const TCase& c : EveryCase()) {
            SCOPED_TRACE(c.Name + " seed " + std::to_string(seed));
            TOutputs full;
            c.Make()(bars, full, 0, BarCount);

            std::mt19937 rng(seed * 7919);
            std::uniform_int_distribution<int> chunk(1, 25), back(0, 4), coin(0, 3);
            TOutputs part;
            TRun run = c.Make();
            int done = 0;
            while (done < BarCount) {
                const int n = std::min(BarCount, done + (coin(rng) == 0 ? 1 : chunk(rng)));
                const TBars exact = Prefix(bars, n);
                const int start = std::max(0, done - back(rng));
                if (coin(rng) <= 1) {
                    // The bar arrives as a tick and is settled afterwards.
                    TBars moved = exact;
                    Tick(moved, rng);
                    run(moved, part, start, n);
                    if (coin(rng) == 0) {
                        Tick(moved, rng);
                        run(moved, part, n - 1, n);
                    }
                    run(exact, part, n - 1, n);
                } else {
                    run(exact, part, start, n);
                }
                if (coin(rng) == 0)
                    run(exact, part, n - 1, n); // a tick that changed nothing
                done = n;
            }
            ExpectSameOutputs(c, full, part, BarCount, "in steps");
        }
    }
}

TEST(IncrementalProperty, SmoothSeriesAgreeToo)
{
    // Without gaps every calculator reaches its steady state: the same
    // comparison over a long series, in single-bar steps near its end.
    const TBars bars = MakeBars(600, 99, false);
    for (const TCase& c : EveryCase())
        ExpectSameBarByBar(c, bars, 500);
}

TEST(IncrementalProperty, ExtremeParametersOverflowNothing)
{
    // Every whole-number parameter of a case at once at an extreme that a
    // study's parameter can hold: nothing overflows (the sanitized build
    // stops at the first overflow), and bars that arrive one by one still
    // give the values of the full run.
    struct TOverride {
        ~TOverride() { ParameterOverride().reset(); }
    } restore;
    const TBars bars = MakeBars(90, 5, true);
    for (const int extreme : {-2147483647, -1, 0, 1, 2147483647}) {
        ParameterOverride() = extreme;
        for (const TCase& c : EveryCase()) {
            SCOPED_TRACE(c.Name + " with every parameter " + std::to_string(extreme));
            ExpectSameBarByBar(c, bars, 60);
        }
    }
}
