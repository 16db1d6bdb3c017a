// Packing a 10 MB workspace file into its sharing envelope and reading it
// back, beside hex-encoding and decoding the same bytes with a plain loop.
//
// BM_EnvelopeBuild: BuildWorkspaceEnvelope (the XML lines around the upper-
// case hex text) beside BM_PlainHexEncode, the base library's plain hex loop
// over a memory stream. BM_EnvelopeRead: ReadWorkspaceEnvelope (the XML
// parsed with Qt's stream reader, the data text checked and decoded) beside
// BM_PlainHexDecode, the base library's plain loop back into a stream. The counter peak_MB is
// the rise of the process's peak resident size during the run.
#include "app/WorkspaceEnvelope.h"
#include "base/Conversions.h"
#include "platform/Stream.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t WorkspaceSize = size_t(10) << 20;

const std::vector<uint8_t>& Workspace()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(WorkspaceSize);
        std::mt19937 random(7);
        for (uint8_t& v : b)
            v = uint8_t(random());
        b[0] = 'H', b[1] = 'V', b[2] = 'W';
        return b;
    }();
    return bytes;
}

// Resident peak in KB; ResetPeak starts a new measurement (Linux).
long PeakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

template <class F> void Measured(benchmark::State& state, F&& run)
{
    ResetPeak();
    const long before = ResidentKb();
    for (auto _ : state)
        run();
    state.counters["peak_MB"] = double(PeakKb() - before) / 1024.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(WorkspaceSize));
}

void BM_EnvelopeBuild(benchmark::State& state)
{
    const auto& bytes = Workspace();
    Measured(state, [&] { benchmark::DoNotOptimize(BuildWorkspaceEnvelope(bytes)); });
}

void BM_PlainHexEncode(benchmark::State& state)
{
    const auto& bytes = Workspace();
    TMemoryStream source(bytes);
    Measured(state, [&] {
        source.SetPosition(0);
        benchmark::DoNotOptimize(StreamToHex(source));
    });
}

void BM_EnvelopeRead(benchmark::State& state)
{
    const std::string envelope = BuildWorkspaceEnvelope(Workspace());
    Measured(state, [&] {
        auto files = ReadWorkspaceEnvelope(envelope);
        if (files.size() != 1 || files[0] != Workspace())
            state.SkipWithError("the envelope did not read back");
        benchmark::DoNotOptimize(files);
    });
}

void BM_PlainHexDecode(benchmark::State& state)
{
    TMemoryStream source(Workspace());
    const std::string hex = StreamToHex(source);
    Measured(state, [&] {
        TMemoryStream bytes;
        HexToStream(hex, bytes);
        if (bytes.Bytes() != Workspace())
            state.SkipWithError("the text did not decode back");
        benchmark::DoNotOptimize(bytes);
    });
}

BENCHMARK(BM_EnvelopeBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainHexEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnvelopeRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainHexDecode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
