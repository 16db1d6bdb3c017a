// Indicator calculators over a million bars: a full calculation of every
// calculator (ns per bar) beside a plain single-pass simple moving average
// loop, and the tick path (a re-run of the last bar) at 1,000 and 1,000,000
// bars, which must cost the same except for calculators that rescan all bars.
//
// Versus/<calculator>: each calculator that the common open-source
// technical-analysis library also computes, timed in turns with that
// library's loop for it (bench/TaAnchors.h) on the same bars, so that a busy
// machine slows both alike; each is timed in the thread's CPU time, which a
// wait for a core does not count. Counters: ns per bar of each, their ratio (the
// target: at most 1.5), and the largest difference of the values from bar
// 1,000 on, relative to the value (0 to rounding where the definitions agree).
#include "bench/CatalogBench.h"
#include "bench/TaAnchors.h"

#include <ctime>
#include <map>
#include <string>

namespace catalog {
namespace {

double LargestDifference(const TCase& c, const TBars& b, const anchor::TAnchor& a)
{
    TRun run = c.Make();
    TOutputs ours;
    run(b, ours, 0, b.Count());
    anchor::TScratch scratch;
    scratch.Size(b.Count());
    std::vector<double> theirs(static_cast<size_t>(b.Count()));
    a(b, scratch, theirs.data());
    const int lag = anchor::Lag(c.Name);
    double largest = 0;
    for (int i = 1000; i < b.Count(); ++i) {
        const double x = ours.D[0][static_cast<size_t>(i)], y = theirs[static_cast<size_t>(i - lag)];
        if (std::isnan(x) || std::isnan(y))
            continue;
        largest = std::max(largest, std::fabs(x - y) / std::max(1.0, std::fabs(y)));
    }
    return largest;
}

double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void Versus(benchmark::State& state, const TCase& c, const anchor::TAnchor& a)
{
    TPrepared& p = Prepare(c, Million, true);
    const TBars& b = Bars(Million);
    anchor::TScratch scratch;
    scratch.Size(Million);
    std::vector<double> out(Million);
    a(b, scratch, out.data());
    double oursTime = 0, anchorTime = 0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        p.Run(b, p.Outputs, 0, Million);
        benchmark::ClobberMemory();
        const double t1 = ThreadSeconds();
        a(b, scratch, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        anchorTime += ThreadSeconds() - t1;
        oursTime += t1 - t0;
    }
    const double bars = double(state.iterations()) * Million;
    state.counters["ours_ns_per_bar"] = oursTime * 1e9 / bars;
    state.counters["anchor_ns_per_bar"] = anchorTime * 1e9 / bars;
    state.counters["ratio"] = oursTime / anchorTime;
    // Taken once per calculator: google benchmark calls this function
    // several times while it settles the iteration count.
    static std::map<std::string, double> differences;
    const auto known = differences.find(c.Name);
    state.counters["value_difference"] =
        known != differences.end() ? known->second : differences[c.Name] = LargestDifference(c, b, a);
}

} // namespace
} // namespace catalog

int main(int argc, char** argv)
{
    using namespace catalog;
    static const std::vector<TCase> cases = AllCases();
    // Short minimum times keep the whole table within a few minutes: a full
    // run takes milliseconds and a tick nanoseconds, so even these give
    // dozens to millions of iterations.
    benchmark::RegisterBenchmark("PlainSmaLoop", PlainSmaLoop)->Unit(benchmark::kMillisecond)->MinTime(0.2);
    for (const TCase& c : cases)
        benchmark::RegisterBenchmark(("Full/" + c.Name).c_str(), [&c](benchmark::State& s) { Full(s, c); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
    for (const TCase& c : cases) {
        const auto& anchors = anchor::Anchors();
        const auto same = anchor::SameAnchor().find(c.Name);
        const auto a = anchors.find(same == anchor::SameAnchor().end() ? c.Name : same->second);
        if (a != anchors.end())
            benchmark::RegisterBenchmark(("Versus/" + c.Name).c_str(),
                                         [&c, &a = a->second](benchmark::State& s) { Versus(s, c, a); })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.2);
    }
    RegisterTicks(cases);
    return RunBenchmarks(argc, argv);
}
