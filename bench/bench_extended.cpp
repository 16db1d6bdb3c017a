// The extended studies over a million bars: the whole calculation of each
// study (every calculator and step it runs, in ns per bar) and the
// recognition of all 40 candlestick patterns, beside the plain single-pass
// moving-average loop, and the tick path of the calculations the studies add.
#include "bench/CatalogBench.h"
#include "tests/indicators/ExtendedCatalog.h"

#include <stdexcept>

namespace catalog {
namespace {

// A study's calculation: the catalog cases it runs, one after the other.
struct TStudy {
    std::string Name;
    std::vector<std::string> Cases;
};

const std::vector<TStudy>& Studies()
{
    static const std::vector<TStudy> studies = {
        {"DMI", {"DMILines"}},
        {"ADX", {"ADX"}},
        {"ADXClassic", {"ADXClass"}},
        {"ADXR", {"ADX", "ADXRating"}},
        {"DX", {"DMI"}},
        {"CCIAverage", {"CCI2", "CCIAverage"}},
        {"HPI", {"HPI"}},
        {"MACD", {"MACDLines"}},
        {"MovingAverageEnvelopes", {"MAPE"}},
        {"MovAvg2Lines", {"MovingAverageSimple", "MovingAverageSimple18"}},
        {"MovAvg3Lines", {"MovingAverageSimple4", "MovingAverageSimple", "MovingAverageSimple18"}},
        {"MoneyFlowIndex", {"MoneyFlow"}},
        {"NegativeVolumeIndex", {"NVI"}},
        {"Perfomance", {"Perfomance"}},
        {"PriceROC", {"PriceROC"}},
        {"StandardDeviation", {"PopStdDev5"}},
        {"StochasticOscillatorStandard", {"StdStochOsc"}},
        {"MovingAverageAdaptive", {"AdaptiveLine"}},
        {"StochasticOscillatorSlow", {"SlowStochOsc"}},
        {"StochasticOscillatorFast", {"FastStochOsc"}},
        {"VolumeAverage", {"VolumeBars"}},
        {"VolumeOscillator", {"VolumeOscillator"}},
        {"WeightedClose", {"WeightedCloseLines"}},
        {"ZigZag", {"ZigZagPercent"}},
        {"McCellanOscillator", {"McClellanPaired"}},
        {"ImpliedVolatility", {"ImpliedVolPaired"}},
        {"ArmsIndex", {"ArmsPaired"}},
        {"VolatilityVolEx", {"VolatilityExVal"}},
        {"ProjectionBandwith", {"ProjBands"}},
        {"ProjectionOscillator", {"ProjOsc"}},
        {"ProjectionBands", {"GetPLPU"}},
        {"RelativeMomentumIndex", {"RMI"}},
        {"CandleStickPatterns", {"CandlePatterns"}},
        {"ComparativeRelativeStrength", {"RelativeStrengthPaired"}},
        {"PivotPoint", {"PivotPoint"}},
        {"PlusDirectionalMovement", {"DMIPlus"}},
        {"MinusDirectionalMovement", {"DMIMin"}},
        {"KeltnerChannel", {"KeltnerBand"}},
    };
    return studies;
}

// The catalog cases and the steps of the studies that have no case of
// their own.
std::vector<TCase> Cases()
{
    std::vector<TCase> v = EveryCase();
    using B = const TBars&;
    using O = TOutputs&;
    for (int period : {4, 18})
        v.push_back(Case<TMovingAverageSimpleImpl>(
            "MovingAverageSimple" + std::to_string(period), 1,
            [period](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, period); }));
    v.push_back(Case<TPopStdDevImpl>("PopStdDev5", 1,
                                     [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, 5); }));
    // The simple average over the channel index costs what one over the
    // closes does.
    v.push_back(Case<TMovingAverageSimpleImpl>(
        "CCIAverage", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, 10); }));
    // The pivot levels of the bar before the last, written to every bar.
    v.push_back(Case<TNone>("PivotPoint", 3, [](auto&, B b, O o, int, int n) {
        if (n <= 1)
            return;
        const TPivotLevels p = PivotLevels(b.High[n - 2], b.Low[n - 2], b.Close[n - 2]);
        for (TDoubleArray* a : {&o.D[0], &o.D[1], &o.D[2]})
            GrowDoubleArray(*a, n);
        for (int i = 0; i < n; ++i) {
            o.D[0][i] = p.Pivot;
            o.D[1][i] = p.R1;
            o.D[2][i] = p.S1;
        }
    }));
    return v;
}

const TCase& Find(const std::vector<TCase>& Cases, const std::string& Name)
{
    for (const TCase& c : Cases)
        if (c.Name == Name)
            return c;
    throw std::runtime_error("no case " + Name);
}

// A whole study: its cases run one after the other over the same bars.
void Study(benchmark::State& state, const std::vector<const TCase*>& Parts)
{
    const TBars& b = Bars(Million);
    std::vector<TRun> runs;
    std::vector<TOutputs> outputs(Parts.size());
    for (size_t k = 0; k < Parts.size(); ++k) {
        runs.push_back(Parts[k]->Make());
        runs[k](b, outputs[k], 0, Million);
    }
    for (auto _ : state) {
        for (size_t k = 0; k < runs.size(); ++k)
            runs[k](b, outputs[k], 0, Million);
        benchmark::ClobberMemory();
    }
    SetNsPerBar(state);
}

} // namespace
} // namespace catalog

int main(int argc, char** argv)
{
    using namespace catalog;
    static const std::vector<TCase> cases = Cases();
    benchmark::RegisterBenchmark("PlainSmaLoop", PlainSmaLoop)->Unit(benchmark::kMillisecond)->MinTime(0.2);
    for (const TStudy& s : Studies()) {
        std::vector<const TCase*> parts;
        for (const std::string& name : s.Cases)
            parts.push_back(&Find(cases, name));
        benchmark::RegisterBenchmark(("Study/" + s.Name).c_str(), [parts](benchmark::State& st) { Study(st, parts); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
    }
    // The tick path of the calculations the extended studies add.
    static const std::vector<TCase> added = ExtendedCases();
    RegisterTicks(added);
    return RunBenchmarks(argc, argv);
}
