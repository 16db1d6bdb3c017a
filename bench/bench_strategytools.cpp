// The strategy tools: an optimisation of 1,000 combinations over 10,000
// bars beside 1,000 plain back-test runs of the same strategy (target:
// within 1.1x); every report page and the period tables over 1,000 and
// 10,000 positions on 100,000 and 1,000,000 bars (target: linear in both).
#include "chartui/StrategyOptimize.h"
#include "chartui/StrategyReportPages.h"
#include "tests/strategy/StrategyFixture.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Compares the optimiser with a hand-written loop over the same parameter grid, and times the
// report pages on made-up data. Both grid benchmarks start from their own chart from NewChart,
// where rule 0 is the entry and rule 1 the exit, and try the same 1,000 pairs of lengths. The
// report benchmark runs no strategy: TReportData makes matching bars, positions and per-bar items,
// and the pages are built from pointers to them.
constexpr int Bars = 10000;
// 40 breakout lengths by 25 exit lengths.
constexpr int EntryValues = 40, ExitValues = 25;

// The caller owns the chart. The lengths 20 and 10 are starting values, which both benchmarks
// replace with those of the grid.
std::unique_ptr<StrategyChart> NewChart()
{
    auto c = std::make_unique<StrategyChart>();
    c->strategy->FMaxBarsBack = 30;
    c->Add("TChanBrkOutIntraBar", etBuy | etSell, {{"Periods", 20}});
    c->Add("TFixedBarExit", etExitLong | etExitShort, {{"Periods", 10}});
    c->Feed(WalkBars(Bars, 42));
    return c;
}

void BM_OptimizeThousandCombinations(benchmark::State& state)
{
    auto c = NewChart();
    for (auto _ : state) {
        TfrmOptimize o;
        o.Prepare(*c->strategy);
        // Everything is switched off first, so that just the two entries set below vary and the
        // grid stays at 1,000.
        for (TOptimizeParamInfo& p : o.Params())
            p.Optimize = false;
        // Entry lengths 5 to 44 and, below, exit lengths 2 to 26, both in steps of 1: 40 * 25 =
        // 1,000 tests. The indices 0 and 3 follow the list Prepare has filled, so they depend on
        // the rules and their order in NewChart.
        o.Params()[0] = {0, "Periods", okInt, 5, 5 + EntryValues - 1, 1, 5, true, 1, true};
        o.Params()[3] = {1, "Periods", okInt, 2, 2 + ExitValues - 1, 1, 2, true, 4, true};
        // Comes after the ranges are set and before the run, so that the total matches the edited
        // list.
        o.UpdateTotal();
        o.Optimize();
        benchmark::DoNotOptimize(o.BestScore());
        // A run with fewer tests would look faster than it is, so a wrong count marks the
        // benchmark as failed.
        if (o.TestCount() != EntryValues * ExitValues)
            state.SkipWithError("wrong number of tests");
    }
}
BENCHMARK(BM_OptimizeThousandCombinations)->Unit(benchmark::kMillisecond);

// The baseline: the same combinations set and run by hand on the strategy.
void BM_PlainBacktestsThousand(benchmark::State& state)
{
    auto c = NewChart();
    TCustomIndicatorParam* entry = c->strategy->GetRule(0)->ParamByName("Periods");
    TCustomIndicatorParam* exit = c->strategy->GetRule(1)->ParamByName("Periods");
    // Turned off so that setting a length does not start a calculation of its own; the explicit
    // Calculate(0) is the one run for each pair.
    entry->SetRecalculate(false);
    exit->SetRecalculate(false);
    for (auto _ : state) {
        double best = 0;
        for (int a = 0; a < EntryValues; ++a)
            for (int b = 0; b < ExitValues; ++b) {
                // The same values as the optimiser's ranges: a = 39 gives 44, and b = 24 in the
                // next line gives 26.
                entry->SetNumber(5 + a);
                exit->SetNumber(2 + b);
                c->strategy->Calculate(0);
                best = std::max(best, c->strategy->GetNetProfit(0));
            }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_PlainBacktestsThousand)->Unit(benchmark::kMillisecond);

// Positions of alternating sides back to back over the bars, each with its
// per-bar items.
struct TReportData {
    TPositions Positions;
    std::vector<TStrategyBarData> Items;
    // Dates and Closes run in parallel, one entry per bar; the items refer to bars and positions
    // by index.
    TDateTimeArray Dates;
    TDoubleArray Closes;

    TReportData(int positions, int bars)
    {
        std::mt19937_64 random(7);
        std::normal_distribution<double> step(0, 0.5);
        double price = 100;
        for (int i = 0; i < bars; ++i) {
            Dates.push_back(38000 + i / 8.0); // eight bars a day
            // The walk is held at 1 or above, so prices stay positive however long it runs.
            price = std::max(1.0, price + step(random));
            Closes.push_back(price);
        }
        // Whole division: 100,000 bars and 10,000 positions give 10 bars each, and any remainder
        // stays uncovered at the end. There must be at least as many bars as positions, or the
        // span is 0 and last falls before first.
        const int span = bars / positions;
        for (int p = 0; p < positions; ++p) {
            const int first = p * span, last = first + span - 1;
            TStrategyPosition pos;
            pos.Side = p % 2 ? 2 : 1;
            pos.EntryDate = Dates[size_t(first)];
            pos.ExitDate = Dates[size_t(last)];
            pos.EntryPrice = pos.AveragePrice = Closes[size_t(first)];
            pos.ExitPrice = Closes[size_t(last)];
            pos.Closed = true;
            // A short position gains when the price falls: entry 100 and exit 97 give 3 for side 2
            // and -3 for side 1.
            pos.Profit = pos.Side == 1 ? pos.ExitPrice - pos.EntryPrice : pos.EntryPrice - pos.ExitPrice;
            // Taken from the size of the profit, so the run-up is never negative and the drawdown
            // never positive, for losers too.
            pos.Runup = std::fabs(pos.Profit) * 1.2;
            pos.Drawdown = -std::fabs(pos.Profit) * 0.8;
            pos.EntryEfficiency = 0.4;
            pos.ExitEfficiency = 0.6;
            pos.TotalEfficiency = 0.2;
            Positions.push_back(pos);
            for (int b = first; b <= last; ++b)
                Items.push_back({b, p, 0});
        }
    }
};

void BM_ReportPages(benchmark::State& state)
{
    const TReportData data(int(state.range(0)), int(state.range(1)));
    // Holds the addresses of data's members, so data must outlive it.
    const TReportInput in{&data.Positions, &data.Items, &data.Dates, &data.Closes, ps100th, 100000, 50};
    for (auto _ : state) {
        // Constructed inside the loop, so whatever the constructor prepares for the pages is timed
        // with them.
        const TStrategyReportPages pages(in);
        size_t rows = pages.Summary().size() + pages.Trades().size() + pages.Analysis().size() + pages.WinLoss().size();
        for (TReportPeriod k : {rpDaily, rpWeekly, rpMonthly, rpYearly})
            rows += pages.PeriodPage(k).size();
        benchmark::DoNotOptimize(rows);
    }
}
// Each count is varied while the other is held, so growth with positions and growth with bars can
// be read apart.
BENCHMARK(BM_ReportPages)
    ->Args({1000, 100000})
    ->Args({10000, 100000})
    ->Args({1000, 1000000})
    ->Args({10000, 1000000})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
