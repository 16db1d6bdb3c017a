// The local feed's history answers beside the least work that gives the
// same data:
// - a 200,000-record intraday MetaStock file of 8 fields: the feed's history
//   answer beside one plain read of the whole file and the MBF decode of
//   every field;
// - one symbol of a CSI folder of 500 symbols x 5,000 records: the feed's
//   symbol information and history answers beside a plain read of the index
//   and of that symbol's data file (and, for scale, a read of the whole
//   folder, which the feed must not do).
#include "localfeed/storage/CSIWriter.h"
#include "localfeed/storage/LocalRequests.h"
#include "localfeed/storage/MetaStockCodec.h"
#include "localfeed/storage/MetaStockStorage.h"

#include "platform/Paths.h"
#include "platform/Stream.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace localfeed {
namespace {

constexpr int kIntradayRecords = 200000;
constexpr int kCSISymbols = 500;
constexpr int kCSIRecords = 5000;

class TBenchFolders {
public:
    TBenchFolders()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-localfeed-XXXXXX").string();
        Root = ::mkdtemp(pattern.data());
        MakeMetaStock();
        MakeCSI();
    }
    ~TBenchFolders() { std::filesystem::remove_all(Root); }

    std::string Root, MetaStock, DataFile, CSI;

private:
    void MakeMetaStock()
    {
        MetaStock = Root + "/ms";
        TMetaStockStorage::CreateFolder(MetaStock);
        TMetaStockStorage storage;
        storage.SetDirectory(MetaStock);
        storage.ReadOnly = false;
        storage.Open();
        TSymbol& entry = storage.Symbols().Add("BENCH", mpIntraday, 1, 8);
        DataFile = entry.GetFileName();
        storage.Close();

        // One-minute bars, 390 a day, written in one piece.
        std::vector<uint8_t> bytes(size_t(kIntradayRecords + 1) * 32, 0);
        const int32_t count = kIntradayRecords + 1;
        std::memcpy(bytes.data() + 2, &count, 4);
        TDateTime day = EncodeDate(2020, 1, 2);
        double price = 100;
        for (int i = 0; i < kIntradayRecords; ++i) {
            const int minute = i % 390;
            if (i > 0 && minute == 0)
                day += 1;
            const int t = 9 * 60 + 30 + minute;
            price *= 1.0 + ((i * 7919) % 201 - 100) * 1e-5;
            const double fields[8] = {DateTimeToMetaStockDate(day), double((t / 60) * 10000 + (t % 60) * 100),
                                      price, price * 1.001, price * 0.999, price, double(1000 + i % 500),
                                      double(20000 + i % 77)};
            for (int f = 0; f < 8; ++f)
                DoubleToMbf(fields[f], bytes.data() + size_t(i + 1) * 32 + 4 * f);
        }
        SaveFileAtomically(DataFile, bytes.data(), bytes.size());
    }

    void MakeCSI()
    {
        CSI = Root + "/csi";
        std::vector<TCSISeries> series;
        series.reserve(kCSISymbols);
        for (int s = 0; s < kCSISymbols; ++s) {
            const std::string number = std::to_string(s);
            // Appended rather than joined with +, which GCC 12 wrongly warns about at -O3.
            series.push_back(
                TCSISeries{std::string("Symbol ").append(number), std::string("S").append(number), "", "", {}});
            TCSISeries& x = series.back();
            TDateTime day = EncodeDate(1990, 1, 1);
            for (int r = 0; r < kCSIRecords; ++r, day += 1) {
                const auto p = uint16_t(1000 + (r * 13 + s) % 300);
                x.Bars.push_back({day, p, uint16_t(p + 5), uint16_t(p - 5), p, uint16_t(r), uint16_t(s)});
            }
        }
        WriteCSIFolder(CSI, series);
    }
};

TBenchFolders& Folders()
{
    static TBenchFolders folders;
    return folders;
}

struct TCountingSink : ILocalHistorySink {
    int64_t Bars = 0;
    double Sum = 0;
    void Begin() override {}
    void Bar(const TLocalBar& bar) override
    {
        ++Bars;
        Sum += bar.Close + bar.DateTime;
    }
    void Finish() override {}
};

void BM_MetaStockHistory(benchmark::State& state)
{
    const TLocalIdent ident = ParseLocalIdent("MetaStock|" + Folders().MetaStock + "|BENCH|1|1");
    for (auto _ : state) {
        TCountingSink sink;
        SendLocalHistory(ident, {true, kIntradayRecords, 0}, sink);
        if (sink.Bars != kIntradayRecords)
            state.SkipWithError("wrong number of bars");
        benchmark::DoNotOptimize(sink.Sum);
    }
    state.SetItemsProcessed(state.iterations() * kIntradayRecords);
}

// The baseline: one read of the whole file and the MBF decode of every
// field of every record into a record of doubles, as any reader would.
void BM_PlainReadAndMbfDecode(benchmark::State& state)
{
    const std::string file = Folders().DataFile;
    std::vector<std::array<double, 8>> records(kIntradayRecords);
    for (auto _ : state) {
        TFileStream f(file, fmOpenRead);
        std::vector<uint8_t> bytes(size_t(f.GetSize()));
        f.ReadBuffer(bytes.data(), int64_t(bytes.size()));
        for (size_t r = 0; r < records.size(); ++r)
            for (size_t k = 0; k < 8; ++k)
                records[r][k] = MbfToDouble(bytes.data() + 32 * (r + 1) + 4 * k);
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kIntradayRecords);
}

void BM_CSIOneSymbol(benchmark::State& state)
{
    const TLocalIdent ident = ParseLocalIdent("CSI|" + Folders().CSI + "|S250|0|0");
    for (auto _ : state) {
        TLocalSymbolInfo info;
        GetLocalSymbolInfo(ident, info);
        TCountingSink sink;
        SendLocalHistory(ident, {true, 0, 0}, sink);
        if (sink.Bars != kCSIRecords)
            state.SkipWithError("wrong number of bars");
        benchmark::DoNotOptimize(sink.Sum);
    }
}

std::vector<uint8_t> ReadWhole(const std::string& path)
{
    TFileStream f(path, fmOpenRead);
    std::vector<uint8_t> bytes(size_t(f.GetSize()));
    f.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    return bytes;
}

void BM_CSIPlainReadOfIndexAndOneFile(benchmark::State& state)
{
    const std::string dir = Folders().CSI + "/";
    char name[32];
    for (auto _ : state) {
        // The least any reader does: the index, the entry of the code in it
        // (its code fields as written, blank-padded) and the data file it
        // names, each once; symbol information and history are two
        // requests, so twice.
        size_t total = 0;
        for (int request = 0; request < 2; ++request) {
            const std::vector<uint8_t> index = ReadWhole(dir + "QMASTER");
            size_t at = 0;
            while (at + 64 <= index.size() &&
                   (std::memcmp(&index[at + 45], "S250  ", 6) != 0 || std::memcmp(&index[at + 25], "    ", 4) != 0))
                at += 64;
            if (at / 64 != 250)
                state.SkipWithError("code not found");
            std::snprintf(name, sizeof name, "F%03d.DTA", int(at / 64) + 1);
            total += index.size() + ReadWhole(dir + name).size();
        }
        benchmark::DoNotOptimize(total);
    }
}

void BM_CSIReadWholeFolder(benchmark::State& state)
{
    const std::string dir = Folders().CSI + "/";
    char name[32];
    for (auto _ : state) {
        size_t total = ReadWhole(dir + "QMASTER").size();
        for (int s = 1; s <= kCSISymbols; ++s) {
            std::snprintf(name, sizeof name, "F%03d.DTA", s);
            total += ReadWhole(dir + name).size();
        }
        benchmark::DoNotOptimize(total);
    }
}

} // namespace

BENCHMARK(BM_MetaStockHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadAndMbfDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CSIOneSymbol)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CSIPlainReadOfIndexAndOneFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CSIReadWholeFolder)->Unit(benchmark::kMicrosecond);

} // namespace localfeed

BENCHMARK_MAIN();
