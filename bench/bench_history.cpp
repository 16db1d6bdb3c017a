// FormatPrice beside snprintf("%.2f") for a million prices.
#include "base/VdfUtils.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

constexpr int kCount = 1000000;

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
            chars += std::string(buf, size_t(n)).size();
        }
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

} // namespace

BENCHMARK(BM_FormatPrice)->Arg(ps100th)->Arg(ps32nd)->Arg(ps32ndAnd4th)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnprintfBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
