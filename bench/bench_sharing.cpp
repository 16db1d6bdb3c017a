// Packing a 10 MB workspace file into its sharing envelope and reading it
// back, beside hex-encoding and decoding the same bytes with a plain loop.
//
// BM_EnvelopeBuild: BuildWorkspaceEnvelope (the XML lines around the upper-
// case hex text) beside BM_PlainHexEncode. BM_EnvelopeRead:
// ReadWorkspaceEnvelope (the XML parsed with Qt's stream reader, the data
// text checked and decoded) beside BM_PlainHexDecode. The plain loops are
// written here, apart from the code they are set beside. The counter peak_MB is
// the rise of the process's peak resident size during the run.
#include "app/WorkspaceEnvelope.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <malloc.h>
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
    malloc_trim(0); // freed blocks go back first, so the next run's rise shows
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

std::string PlainEncode(const std::vector<uint8_t>& bytes)
{
    const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

int Nibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::vector<uint8_t> PlainDecode(const std::string& text)
{
    std::vector<uint8_t> out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = Nibble(text[i]), lo = Nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        out.push_back(uint8_t(hi << 4 | lo));
    }
    return out;
}

void BM_EnvelopeBuild(benchmark::State& state)
{
    const auto& bytes = Workspace();
    Measured(state, [&] { benchmark::DoNotOptimize(BuildWorkspaceEnvelope(bytes)); });
}

void BM_PlainHexEncode(benchmark::State& state)
{
    const auto& bytes = Workspace();
    Measured(state, [&] { benchmark::DoNotOptimize(PlainEncode(bytes)); });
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
    const std::string hex = PlainEncode(Workspace());
    Measured(state, [&] {
        auto bytes = PlainDecode(hex);
        if (bytes != Workspace())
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
