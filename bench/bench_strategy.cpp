// The back-tester: a three-rule strategy over a million bars beside
// computing the same rules' fired alone (target: within 2x); a tick on
// the last bar at 10,000 and 1,000,000 bars (target: the same cost); every
// report figure over 10,000 and 100,000 positions (target: linear, 100k
// within 11x of 10k).
#include "tests/strategy/StrategyFixture.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

namespace {

// Measures a strategy's back-test against its bare rules, a one-bar update, and the report's
// figures. Bench builds one chart with a three-rule strategy per bar count and keeps it, so the
// chart benchmarks at a million bars share the same bars and strategy and pay for building it
// once, outside their timed loops. BM_RuleSignalsAlone copies its rules from that strategy, which
// keeps the two sides comparable when AddRules changes. The report benchmark needs no chart and
// works on positions made by RandomPositions.
constexpr int Million = 1000000;

// The order of adding is the rule's index: the entry rule must stay at 0, since GetRule below and
// the k == 0 test in BM_RuleSignalsAlone both rely on it.
void AddRules(TStrategy& s)
{
    s.AddRule(RuleClass("TChanBrkOutIntraBar"))->SetEventTypes(etBuy | etSell);
    s.AddRule(RuleClass("TTrailingStop"))->SetEventTypes(etExitLong | etExitShort);
    s.AddRule(RuleClass("TStopLossExit"))->SetEventTypes(etExitLong | etExitShort);
    s.GetRule(0)->ParamByName("Periods")->SetNumber(20);
    s.GetRule(1)->ParamByName("Periods")->SetNumber(5);
    s.GetRule(2)->ParamByName("Dollar risk")->SetNumber(300);
}

struct TStrategyBench {
    std::unique_ptr<StrategyChart> Chart;
    // The strategy gets its settings and rules before Feed, so it is complete when the bars
    // arrive. The 30 bars back cover the longest rule length, 20.
    explicit TStrategyBench(int Count)
    {
        Chart = std::make_unique<StrategyChart>();
        Chart->strategy->FMaxBarsBack = 30;
        Chart->strategy->FCommission = 1;
        AddRules(*Chart->strategy);
        Chart->Feed(WalkBars(Count, 42));
    }
};

TStrategyBench& Bench(int Count)
{
    static std::map<int, std::unique_ptr<TStrategyBench>> benches;
    // A new key yields an empty pointer, so the test below builds each chart once. The map holds
    // pointers, so a returned reference stays good when other counts are added.
    auto& b = benches[Count];
    if (!b)
        b = std::make_unique<TStrategyBench>(Count);
    return *b;
}

void BM_StrategyBacktest(benchmark::State& state)
{
    TStrategy& s = *Bench(static_cast<int>(state.range(0))).Chart->strategy;
    // Starting at bar 0 makes every iteration a whole back-test, not a continuation of the last
    // one.
    for (auto _ : state)
        s.Calculate(0);
    state.counters["positions"] = s.GetPositionCount();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StrategyBacktest)->Arg(Million)->Unit(benchmark::kMillisecond);

// The baseline: the same three rules recalculated and asked for every bar,
// the entry rule flat and the exits in a long position, without a strategy.
void BM_RuleSignalsAlone(benchmark::State& state)
{
    StrategyChart& c = *Bench(static_cast<int>(state.range(0))).Chart;
    TFakeHost host(c.chart.get());
    host.entry = 50;
    // Declared after the host, so the rules are destroyed before the host they were created on.
    std::vector<std::unique_ptr<TChartIndicator>> rules;
    for (int i = 0; i < c.strategy->GetRuleCount(); ++i) {
        const TChartIndicator* model = c.strategy->GetRule(i);
        TChartIndicator* r = model->IndicatorClass().CreateNamed(&host, QString());
        for (int p = 0; p < model->GetParamCount(); ++p)
            r->GetParam(p)->SetNumber(model->GetParam(p)->Number());
        r->SetEventTypes(model->EventTypes());
        r->SetSource(0, c.series);
        // Takes the rule off the series' dependents: it still has its source, but is told of
        // changes by the loop below and not by the shared chart.
        c.series->RemoveDependent(r);
        rules.emplace_back(r);
    }
    const int n = c.series->GetBarCount();
    int fired = 0;
    for (auto _ : state) {
        for (auto& r : rules) {
            r->DataChanged(0);
            // Sets the signal bar before bar 0, so a pass does not start with the mark left by the
            // one before.
            r->SetSignalBar(-1);
        }
        // Bars outside, rules inside: each bar is put to all the rules before the next bar, as a
        // back-test has to go.
        for (int i = 0; i < n; ++i)
            for (size_t k = 0; k < rules.size(); ++k) {
                TTradeEvent e;
                fired += rules[k]->IsSignaled(i, k == 0 ? 0 : 1, e, 3);
            }
    }
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RuleSignalsAlone)->Arg(Million)->Unit(benchmark::kMillisecond);

// A tick: the last bar's close moves inside its range and the strategy runs
// that bar again.
void BM_StrategyTickOnLastBar(benchmark::State& state)
{
    StrategyChart& c = *Bench(static_cast<int>(state.range(0))).Chart;
    TStrategy& s = *c.strategy;
    // One full run, untimed, so that each tick starts from a strategy already calculated up to the
    // last bar.
    s.Calculate(0);
    TSymbolDataList& d = c.series->Data();
    const size_t last = static_cast<size_t>(d.Count() - 1);
    const double low = d.Low[last], high = d.High[last];
    int k = 0;
    for (auto _ : state) {
        // Walks the close from low to high in seven places: with low 10 and high 16 it goes 10,
        // 11, up to 16, then 10 again. It stays inside the range, so High and Low need no change.
        d.Close[last] = low + (high - low) * ((k++ % 7) / 6.0);
        s.Calculate(static_cast<int>(last));
    }
    benchmark::DoNotOptimize(s.TradeEvents().size());
}
BENCHMARK(BM_StrategyTickOnLastBar)->Arg(10000)->Arg(Million)->Unit(benchmark::kMicrosecond);

TPositions RandomPositions(int Count)
{
    // A fixed seed gives the same positions in each run, so timings can be compared.
    std::mt19937_64 random(7);
    std::normal_distribution<double> profit(10, 200);
    TPositions positions;
    for (int i = 0; i < Count; ++i) {
        TStrategyPosition p;
        p.Side = 1 + i % 2;
        // The last position stays open, so the open-position figure has something to count: for
        // 10,000 positions, i = 9999 gives 10000 < 10000, false.
        p.Closed = i + 1 < Count;
        p.Profit = profit(random);
        // Each position takes two days of three: the second runs from 40003 to 40005 and the third
        // begins at 40006, so none overlap.
        p.EntryDate = 40000 + 3 * i;
        p.ExitDate = p.EntryDate + 2;
        // Never negative: a profit of 100 gives 130, a loss gives 0. The drawdown takes a second
        // draw and is never above zero.
        p.Runup = std::max(0.0, p.Profit) * 1.3;
        p.Drawdown = -std::fabs(profit(random));
        p.EntryEfficiency = 0.3;
        p.ExitEfficiency = 0.6;
        p.TotalEfficiency = -0.1;
        positions.push_back(p);
    }
    return positions;
}

// Every figure of the report, for each side and kind.
void BM_AllReportFigures(benchmark::State& state)
{
    const TPositions positions = RandomPositions(static_cast<int>(state.range(0)));
    // Built once before the loop, so its construction is not in the measured time.
    const TStrategyFigures f(positions);
    double sink = 0;
    for (auto _ : state) {
        for (uint8_t side = 0; side <= 2; ++side) {
            sink += f.NetProfit(side) + f.GrossProfit(side) + f.GrossLoss(side) + f.TradeCount(side) +
                    f.ProfitFactor(side) + f.PercentProfitable(side) + f.AverageTradeProfit(side) +
                    f.AdjustedGrossProfit(side) + f.AdjustedGrossLoss(side) + f.OpenPositionProfit(side);
            TDateTime date = 0;
            sink += f.MaxRunup(side, date);
            for (uint8_t kind = 0; kind <= 2; ++kind) {
                sink += f.TradeCountOfKind(kind, side) + f.LargestTrade(kind, side) + f.AverageTrade(kind, side) +
                        f.MaxConsecutive(kind, side) + f.MaxDrawdown(side, kind, date);
                for (uint8_t field = 0; field <= 5; ++field)
                    sink += f.StdDeviation(field, side, kind);
            }
            for (uint8_t field = 1; field <= 5; ++field)
                sink += f.AverageOfField(field, side);
        }
        int count = 0;
        for (uint8_t kind = 0; kind <= 2; ++kind)
            sink += f.OutlierProfit(kind, count);
        // The span fits the generated dates: 10,000 positions give 40000 to 70000, and the last
        // exit is at 69999.
        sink += f.TimeInMarketPercent(40000, 40000 + 3.0 * positions.size(), true);
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AllReportFigures)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
