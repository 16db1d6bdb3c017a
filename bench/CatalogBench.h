#pragma once
// The parts that the calculator benchmarks share: the bars, a prepared
// calculator, the plain single-pass moving-average loop that is the
// baseline of every figure, and the full and tick runs of a catalog case.
#include "tests/indicators/CalculatorCatalog.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace catalog {

constexpr int Million = 1000000;

inline const TBars& Bars(int Count)
{
    static std::map<int, TBars> bars;
    auto it = bars.find(Count);
    if (it == bars.end())
        it = bars.emplace(Count, MakeBars(Count, 42, false)).first;
    return it->second;
}

// One prepared calculator at a time: google benchmark calls a benchmark
// function several times while it settles the iteration count.
struct TPrepared {
    std::string Key;
    TRun Run;
    TOutputs Outputs;
};

inline TPrepared& Prepare(const TCase& c, int Count, bool Calculated)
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

inline void SetNsPerBar(benchmark::State& state)
{
    state.counters["ns_per_bar"] =
        benchmark::Counter(Million, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

inline void PlainSmaLoop(benchmark::State& state)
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
    SetNsPerBar(state);
}

inline void Full(benchmark::State& state, const TCase& c)
{
    TPrepared& p = Prepare(c, Million, true);
    const TBars& b = Bars(Million);
    for (auto _ : state) {
        p.Run(b, p.Outputs, 0, Million);
        benchmark::ClobberMemory();
    }
    SetNsPerBar(state);
}

inline void Tick(benchmark::State& state, const TCase& c)
{
    const int count = static_cast<int>(state.range(0));
    TPrepared& p = Prepare(c, count, true);
    const TBars& b = Bars(count);
    for (auto _ : state) {
        p.Run(b, p.Outputs, count - 1, count);
        benchmark::ClobberMemory();
    }
}

// The tick path of every case at 1,000 and 1,000,000 bars.
inline void RegisterTicks(const std::vector<TCase>& Cases)
{
    for (const TCase& c : Cases)
        benchmark::RegisterBenchmark(("Tick/" + c.Name).c_str(), [&c](benchmark::State& s) { Tick(s, c); })
            ->Arg(1000)
            ->Arg(Million)
            ->Unit(benchmark::kNanosecond)
            ->MinTime(0.05);
}

inline int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace catalog
