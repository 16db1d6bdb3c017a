// The bar arrays of the chart beside the plain alternative: a std::vector of
// bar records with std::sort and std::lower_bound. A million bars: appended
// in date order, appended shuffled inside one update and sorted at its end,
// and a million date searches.
#include "chart/SymbolDataList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int kCount = 1000000;

struct Bar {
    double date, close, open, high, low, volume, openInterest;
};

const std::vector<double>& ShuffledDates()
{
    static const std::vector<double> dates = [] {
        std::vector<double> v(kCount);
        for (int i = 0; i < kCount; ++i)
            v[i] = 40000 + i / 1440.0;
        std::shuffle(v.begin(), v.end(), std::mt19937(42));
        return v;
    }();
    return dates;
}

const std::vector<double>& SearchKeys()
{
    static const std::vector<double> keys = [] {
        std::vector<double> v(kCount);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> pick(0, kCount - 1);
        for (double& d : v)
            d = 40000 + pick(rng) / 1440.0;
        return v;
    }();
    return keys;
}

void BM_AppendInOrder_SymbolDataList(benchmark::State& state)
{
    for (auto _ : state) {
        TSymbolDataList list(TSymbolDataList::colAll);
        for (int i = 0; i < kCount; ++i)
            list.Add(i, i, i, i, i, i, i);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_AppendInOrder_Vector(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<Bar> bars;
        for (int i = 0; i < kCount; ++i)
            bars.push_back({double(i), double(i), double(i), double(i), double(i), double(i), double(i)});
        benchmark::DoNotOptimize(bars.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_InsertShuffledAndSort_SymbolDataList(benchmark::State& state)
{
    const auto& dates = ShuffledDates();
    for (auto _ : state) {
        TSymbolDataList list(TSymbolDataList::colAll);
        list.BeginUpdate();
        for (double d : dates)
            list.Add(d, d, d, d, d, d, d);
        list.EndUpdate();
        benchmark::DoNotOptimize(list.Dates.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_InsertShuffledAndSort_Vector(benchmark::State& state)
{
    const auto& dates = ShuffledDates();
    for (auto _ : state) {
        std::vector<Bar> bars;
        for (double d : dates)
            bars.push_back({d, d, d, d, d, d, d});
        std::sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.date < b.date; });
        benchmark::DoNotOptimize(bars.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_FindDate_SymbolDataList(benchmark::State& state)
{
    TSymbolDataList list(TSymbolDataList::colAll);
    for (int i = 0; i < kCount; ++i)
        list.Add(40000 + i / 1440.0, 0, 0, 0, 0, 0, 0);
    const auto& keys = SearchKeys();
    for (auto _ : state) {
        long sum = 0;
        for (double k : keys) {
            int index;
            list.FindDate(k, index);
            sum += index;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_FindDate_LowerBound(benchmark::State& state)
{
    std::vector<Bar> bars(kCount);
    for (int i = 0; i < kCount; ++i)
        bars[i].date = 40000 + i / 1440.0;
    const auto& keys = SearchKeys();
    for (auto _ : state) {
        long sum = 0;
        for (double k : keys) {
            const auto it =
                std::lower_bound(bars.begin(), bars.end(), k, [](const Bar& b, double d) { return b.date < d; });
            sum += it - bars.begin();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

} // namespace

BENCHMARK(BM_AppendInOrder_SymbolDataList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendInOrder_Vector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertShuffledAndSort_SymbolDataList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertShuffledAndSort_Vector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindDate_SymbolDataList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindDate_LowerBound)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
