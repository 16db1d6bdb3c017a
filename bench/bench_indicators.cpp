// Indicator calculators over a million bars: a full calculation of every
// calculator (ns per bar) beside a plain single-pass simple moving average
// loop, and the tick path (a re-run of the last bar) at 1,000 and 1,000,000
// bars, which must cost the same except for calculators that rescan all bars.
#include "bench/CatalogBench.h"

using namespace catalog;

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
    RegisterTicks(cases);
    return RunBenchmarks(argc, argv);
}
