// CompressTo of a million one-minute bars beside a plain loop that only sums
// the same bars; FormatPrice beside snprintf("%.2f") for a million prices.
#include "base/SymbolHistory.h"
#include "base/VdfUtils.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

constexpr int kCount = 1000000;

// Built once, on the first call, which both price benchmarks make before their timed loops. The
// values run from 10 to 1379.9863 and then repeat, ten rounds in the million.
const std::vector<double>& Prices()
{
    static const std::vector<double> prices = [] {
        std::vector<double> v(kCount);
        for (int i = 0; i < kCount; ++i)
            v[i] = 10 + (i % 100000) * 0.0137;
        return v;
    }();
    return prices;
}

void BM_FormatPrice(benchmark::State& state)
{
    const auto scale = static_cast<TPriceScale>(state.range(0));
    const auto& prices = Prices();
    for (auto _ : state) {
        // Summing the lengths uses each result, so the compiler cannot drop the formatting.
        size_t chars = 0;
        for (double p : prices)
            chars += FormatPrice(scale, false, p).size();
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_SnprintfBaseline(benchmark::State& state)
{
    const auto& prices = Prices();
    for (auto _ : state) {
        size_t chars = 0;
        for (double p : prices) {
            char buf[32];
            const int n = std::snprintf(buf, sizeof buf, "%.2f", p);
            // The string is built so that the baseline also pays for one. The longest price,
            // 1379.99, takes 7 characters, so buf never truncates and n is the true length.
            chars += std::string(buf, size_t(n)).size();
        }
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

const TSymbolHistory& MinuteBars()
{
    // Held by pointer and never deleted, so the returned reference stays valid until the process
    // ends.
    static const TSymbolHistory* bars = [] {
        auto* h = new TSymbolHistory(1, 1);
        const TDateTime start = EncodeDate(2024, 1, 7);
        for (int i = 0; i < kCount; ++i) {
            // Opens cycle from 100 to 109.96; high and low lie 0.5 either side, so they always
            // bracket open and close. The division by a double below keeps the fraction of a day;
            // an integer division would give a whole day's bars one time.
            const double p = 100 + (i % 997) * 0.01;
            h->AddBar(start + i / double(MinsPerDay), p, p + 0.5, p - 0.5, p + 0.1, 100 + i % 50, 0);
        }
        return h;
    }();
    return *bars;
}

void BM_CompressTo(benchmark::State& state)
{
    const TSymbolHistory& src = MinuteBars();
    // One destination serves all passes, so its construction stays untimed.
    TSymbolHistory dest(uint8_t(state.range(0)), uint16_t(state.range(1)));
    for (auto _ : state) {
        src.CompressTo(dest);
        benchmark::DoNotOptimize(dest.Count());
    }
    state.counters["bars"] = dest.Count();
    // Counts source bars, not the bars produced, so the rate compares directly with
    // BM_SumBarsBaseline.
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_SumBarsBaseline(benchmark::State& state)
{
    const TSymbolHistory& src = MinuteBars();
    for (auto _ : state) {
        double open = 0, high = 0, low = 0, close = 0, volume = 0;
        for (int i = 0; i < src.Count(); ++i) {
            const TSymbolHistoryItem& it = src.Items(i);
            open += it.Open;
            high += it.High;
            low += it.Low;
            close += it.Close;
            volume += it.Volume;
        }
        benchmark::DoNotOptimize(open + high + low + close + volume);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

} // namespace

// Each pair reaches the benchmark as range(0), the period, and range(1), the interval.
BENCHMARK(BM_CompressTo)
    ->ArgNames({"period", "interval"})
    ->Args({1, 15})
    ->Args({hpDaily, 0})
    ->Args({hpWeekly, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumBarsBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatPrice)->Arg(ps100th)->Arg(ps32nd)->Arg(ps32ndAnd4th)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnprintfBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
