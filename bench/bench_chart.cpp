// The bar arrays of the chart beside the plain alternative: a std::vector of
// bar records with std::sort and std::lower_bound. A million bars: appended
// in date order, appended shuffled inside one update and sorted at its end,
// and a million date searches; a million ticks of a busy feed, nearly in
// order (one in ten a few ticks late), added one by one as a feed adds them.
// The date axis rebuilt from one-minute bars, completely after a reload and
// from the newest bar after it arrived, at 10,000 and at 1,000,000 bars,
// beside a plain copy of the bar dates.
#include "chart/DateAxis.h"
#include "chart/SymbolDataList.h"
#include "tests/chart/ChartFakes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Sizes the list and vector benchmarks; the date axis ones take their bar count from Arg instead.
// At one bar a minute the dates run from 40000 to about 40694.4.
constexpr int kCount = 1000000;

// Seven doubles, 56 bytes, so a search that reads only the date still steps over whole records,
// and a sort or insert moves all seven fields.
struct Bar {
    double date, close, open, high, low, volume, openInterest;
};

// Built on the first call and kept. Callers fetch the reference before their timed loop, so
// neither the building nor the shuffling is measured. The fixed seed gives every run of one build
// the same order.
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

// Keys come from the same expression as the stored dates, so each one matches a bar exactly: a
// pick of 720 gives 40000.5, the date of bar 720. Picks may repeat.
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
        // Constructed inside the loop, so each pass starts empty and its time includes growing and
        // freeing the arrays. The vector version does the same, without a reserve, to keep the two
        // comparable.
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
        // Has to stay inside the timed loop and ahead of the read of Dates, since the sorting is
        // part of what is measured.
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
        // The dates are all distinct, so comparing them alone fixes the order although std::sort
        // is not stable.
        std::sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.date < b.date; });
        benchmark::DoNotOptimize(bars.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Tick times of a busy feed: in order but for every tenth, which comes up
// to eight ticks late.
const std::vector<double>& NearlyOrderedDates()
{
    static const std::vector<double> dates = [] {
        std::vector<double> v(kCount);
        // One tick per millisecond: 86400000 of them make a day.
        for (int i = 0; i < kCount; ++i)
            v[i] = 40000 + i / 86400000.0;
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> late(1, 8);
        // The rotate moves tick i forward by the drawn number of places and pushes the ticks it
        // passes back by one. With i = 10 and a draw of 3, the run 7 8 9 10 becomes 10 7 8 9.
        // Starting at 10 keeps the first position at 2 or above, and a draw of at most 8 is less
        // than the step of 10, so the rotated stretches never overlap.
        for (int i = 10; i < kCount; i += 10)
            std::rotate(v.begin() + (i - late(rng)), v.begin() + i, v.begin() + i + 1);
        return v;
    }();
    return dates;
}

void BM_AddNearlyOrderedTicks_SymbolDataList(benchmark::State& state)
{
    const auto& dates = NearlyOrderedDates();
    for (auto _ : state) {
        TSymbolDataList list(TSymbolDataList::colAll);
        // No BeginUpdate here, unlike the shuffled run: each tick is an update of its own.
        for (double d : dates)
            list.Add(d, d, d, d, d, d, d);
        benchmark::DoNotOptimize(list.Dates.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_AddNearlyOrderedTicks_VectorUpperBound(benchmark::State& state)
{
    const auto& dates = NearlyOrderedDates();
    for (auto _ : state) {
        std::vector<Bar> bars;
        for (double d : dates) {
            // Finds the first bar later than d, so an equal date would go behind those already
            // held. A tick in order lands at the end and moves nothing; tick 7 arriving after 10
            // shifts just that one record.
            const auto at =
                std::upper_bound(bars.begin(), bars.end(), d, [](double x, const Bar& b) { return x < b.date; });
            bars.insert(at, {d, d, d, d, d, d, d});
        }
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
        // Adding up the positions keeps the searches from being optimised away. The sum reaches
        // about 5e11, too much for a 32-bit integer.
        long sum = 0;
        for (double k : keys) {
            int index;
            // The position comes back through index. The call's own result is not needed, as every
            // key is a date in the list.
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
            // Every key is present, so the iterator never reaches end() and its offset is the
            // bar's index.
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
BENCHMARK(BM_AddNearlyOrderedTicks_SymbolDataList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddNearlyOrderedTicks_VectorUpperBound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindDate_SymbolDataList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindDate_LowerBound)->Unit(benchmark::kMillisecond);

namespace {

// A chart of one-minute bars (a fake source, as in the tests).
struct MinuteChart {
    SeriesChart s;
    explicit MinuteChart(int bars)
    {
        // Periodicity and interval are set before Load, so the bars arrive in a chart already set
        // to one minute.
        s.chart->SetPeriodicity(cpIntraday);
        s.chart->SetInterval(1);
        std::vector<TDateTime> dates(static_cast<size_t>(bars));
        const TDateTime start = EncodeDate(2020, 1, 1);
        // Bars follow without gaps for nights or weekends: bar 1440 falls on 2 January 2020, and
        // 10,000 bars span just under seven days.
        for (int i = 0; i < bars; ++i)
            dates[static_cast<size_t>(i)] = start + i / 1440.0;
        s.Load(dates);
    }
};

void BM_DateAxisFullRebuild(benchmark::State& state)
{
    MinuteChart c(static_cast<int>(state.range(0)));
    TDateAxis* axis = c.s.chart->DateAxis();
    for (auto _ : state) {
        // Cleared on every pass; otherwise later passes could reuse periods cached by the one
        // before and would not measure a complete rebuild.
        axis->ClearPeriodCache();
        axis->RebuildDates(-1);
        benchmark::DoNotOptimize(axis->GetDateCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DateAxisIncrementalRebuild(benchmark::State& state)
{
    MinuteChart c(static_cast<int>(state.range(0)));
    TDateAxis* axis = c.s.chart->DateAxis();
    // Read once, because no bar is added in the loop: each pass rebuilds from the same last date.
    const TDateTime newest = c.s.series->Data().GetLastDate();
    for (auto _ : state) {
        axis->RebuildDates(newest);
        benchmark::DoNotOptimize(axis->GetDateCount());
    }
}

void BM_DateAxisBaselineCopyDates(benchmark::State& state)
{
    MinuteChart c(static_cast<int>(state.range(0)));
    const TSymbolDataList& data = c.s.series->Data();
    for (auto _ : state) {
        // Stops at Count() rather than at the end of Dates, so only the bars in use are copied.
        std::vector<TDateTime> copy(data.Dates.begin(), data.Dates.begin() + data.Count());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// Each Arg makes a separate run and reaches the function as state.range(0); the chart is loaded
// there before timing starts.
BENCHMARK(BM_DateAxisFullRebuild)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateAxisBaselineCopyDates)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateAxisIncrementalRebuild)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The chart needs a GUI application; it runs offscreen.
int main(int argc, char** argv)
{
    // Must come before RunSpecifiedBenchmarks, which is where the MinuteChart objects get built.
    WidgetTestApp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
