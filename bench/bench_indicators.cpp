// Indicator calculators over a million bars: a full calculation of every
// calculator (ns per bar) beside a plain single-pass simple moving average
// loop, and the tick path (a re-run of the last bar) at 1,000 and 1,000,000
// bars, which must cost the same except for calculators that rescan all bars.
#include "tests/indicators/CalculatorCatalog.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace catalog;

namespace {

constexpr int Million = 1000000;

const TBars& Bars(int Count)
{
    static std::map<int, TBars> bars;
    auto it = bars.find(Count);
    if (it == bars.end())
        it = bars.emplace(Count, MakeBars(Count, 42, false)).first;
    return it->second;
}

// One prepared calculator at a time: google benchmark calls a benchmark
// function several times while it settles the iteration count.
struct TPrepared
{
    std::string Key;
    TRun Run;
    TOutputs Outputs;
};

TPrepared& Prepare(const TCase& c, int Count, bool Calculated)
{
    static std::unique_ptr<TPrepared> current;
    const std::string key = c.Name + "/" + std::to_string(Count) + (Calculated ? "/calculated" : "");
    if (!current || current->Key != key) {
        current.reset();
        current = std::make_unique<TPrepared>();
        current->Key = key;
        current->Run = c.Make();
        if (Calculated)
            current->Run(Bars(Count), current->Outputs, 0, Count);
    }
    return *current;
}

void PlainSmaLoop(benchmark::State& state)
{
    const TBars& b = Bars(Million);
    const int period = 14;
    std::vector<double> out(Million);
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < Million; ++i) {
            sum += b.Close[i];
            if (i >= period)
                sum -= b.Close[i - period];
            out[i] = i >= period - 1 ? sum / period : NaN;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_bar"] = benchmark::Counter(
        Million, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Full(benchmark::State& state, const TCase& c)
{
    TPrepared& p = Prepare(c, Million, true);
    const TBars& b = Bars(Million);
    for (auto _ : state) {
        p.Run(b, p.Outputs, 0, Million);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_bar"] = benchmark::Counter(
        Million, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Tick(benchmark::State& state, const TCase& c)
{
    const int count = static_cast<int>(state.range(0));
    TPrepared& p = Prepare(c, count, true);
    const TBars& b = Bars(count);
    for (auto _ : state) {
        p.Run(b, p.Outputs, count - 1, count);
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv)
{
    static const std::vector<TCase> cases = AllCases();
    // Short minimum times keep the whole table within a few minutes: a full
    // run takes milliseconds and a tick nanoseconds, so even these give
    // dozens to millions of iterations.
    benchmark::RegisterBenchmark("PlainSmaLoop", PlainSmaLoop)->Unit(benchmark::kMillisecond)->MinTime(0.2);
    for (const TCase& c : cases)
        benchmark::RegisterBenchmark(("Full/" + c.Name).c_str(), [&c](benchmark::State& s) { Full(s, c); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
    for (const TCase& c : cases)
        benchmark::RegisterBenchmark(("Tick/" + c.Name).c_str(), [&c](benchmark::State& s) { Tick(s, c); })
            ->Arg(1000)
            ->Arg(Million)
            ->Unit(benchmark::kNanosecond)
            ->MinTime(0.05);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
