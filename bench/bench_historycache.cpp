// History in the data-server client: decoding packed daily bars beside a
// plain decode of the same columns; the history cache's append of one-minute
// records and its full-range read beside plain pwrite/pread of the same
// bytes; and a one-day read from a long series beside one from a short one.
#include "serverfeed/client/KvtClientData.h"
#include "serverfeed/client/KvtHistory.h"
#include "tools/dataserver/ServerEncoders.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

namespace {

constexpr int Bars = 1000000;
constexpr uint32_t FirstKey = 40000u * 1440;

const dsrv::TBytes& PackedDaily()
{
    static const dsrv::TBytes block = [] {
        std::mt19937 rng(1);
        std::vector<dsrv::TPackedBar> bars(Bars);
        float price = 100;
        for (int i = 0; i < Bars; ++i) {
            price = std::max(1.0f, price + float(int(rng() % 21) - 10) * 0.01f);
            bars[size_t(i)] = {10000.0 + i, price, price + 0.5f, price - 0.5f, price + 0.1f,
                               float(100000 + rng() % 900000), float(rng() % 5000)};
        }
        return dsrv::EncodePackedHistory(1440, bars);
    }();
    return block;
}

void BM_DecodePackedDailyBars(benchmark::State& state)
{
    const dsrv::TBytes& block = PackedDaily();
    THistory history;
    // Once untimed, so that the bars' memory is in place, as the baseline's is.
    DecodePackedHistory(block.data(), block.size(), history);
    for (auto _ : state) {
        history.Clear();
        DecodePackedHistory(block.data(), block.size(), history);
        benchmark::DoNotOptimize(history.Bars().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Bars);
}

// Baseline: the plain decode of the same eight columns, each into a vector
// of its own, then the bars built from them into a reserved std::vector.
// The vectors are reserved once, as a reader that decodes block after
// block would keep them.
template <typename T> const uint8_t* PlainDecodeColumn(const uint8_t* p, size_t n, std::vector<uint32_t>& out)
{
    int32_t length;
    std::memcpy(&length, p, 4);
    T base, mask;
    std::memcpy(&base, p + 4, sizeof(T));
    std::memcpy(&mask, p + 4 + sizeof(T), sizeof(T));
    const uint8_t* bits = p + 4 + 2 * sizeof(T);
    const size_t bytes = size_t(length) - 2 * sizeof(T);
    int positions[32], k = 0;
    for (int b = int(sizeof(T) * 8) - 1; b >= 0; --b)
        if (mask >> b & 1)
            positions[k++] = b;
    const int shift = mask ? std::countr_zero(mask) : 0;
    const bool contiguous = ((mask >> shift) & ((mask >> shift) + 1)) == 0;
    out.clear();
    out.push_back(base);
    for (size_t i = 1, bit = 0; i < n; ++i, bit += size_t(k)) {
        if (k == 0) {
            out.push_back(base);
            continue;
        }
        // The value's k bits, most significant first, from an 8-byte load.
        const size_t byte = bit >> 3;
        uint64_t w = 0;
        if (byte + 8 <= bytes) {
            std::memcpy(&w, bits + byte, 8);
            w = __builtin_bswap64(w);
        } else {
            for (size_t j = 0; j < 8; ++j)
                w = w << 8 | (byte + j < bytes ? bits[byte + j] : 0);
        }
        const uint64_t v = (w << (bit & 7)) >> (64 - k);
        uint32_t d = 0;
        if (contiguous)
            d = uint32_t(v << shift);
        else
            for (int j = 0; j < k; ++j)
                d |= uint32_t((v >> (k - 1 - j)) & 1) << positions[j];
        out.push_back(base ^ d);
    }
    return p + 4 + length;
}

void BM_PlainDecodeOfTheSameColumns(benchmark::State& state)
{
    const dsrv::TBytes& block = PackedDaily();
    int32_t n;
    std::memcpy(&n, block.data() + 2, 4);
    std::vector<uint32_t> columns[8];
    for (auto& c : columns)
        c.reserve(size_t(n));
    std::vector<THistoryBar> bars;
    bars.reserve(size_t(n));
    auto single = [](uint32_t v) { return double(std::bit_cast<float>(v)); };
    const auto decode = [&] {
        const uint8_t* p = block.data() + 6;
        p = PlainDecodeColumn<uint16_t>(p, size_t(n), columns[0]);
        for (int c = 1; c < 8; ++c)
            p = PlainDecodeColumn<uint32_t>(p, size_t(n), columns[c]);
        bars.clear();
        for (size_t i = 0; i < size_t(n); ++i)
            bars.push_back({columns[0][i] + columns[1][i] / 86400000.0, single(columns[4][i]), single(columns[2][i]),
                            single(columns[5][i]), single(columns[6][i]), int64_t(single(columns[3][i])),
                            int64_t(single(columns[7][i]))});
    };
    decode(); // once untimed, so that the vectors' memory is in place
    for (auto _ : state) {
        decode();
        benchmark::DoNotOptimize(bars.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Bars);
}

// For scale: one pass over the same bytes, reading each 32-bit word.
void BM_PlainLoopOverPackedBytes(benchmark::State& state)
{
    const dsrv::TBytes& block = PackedDaily();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (size_t i = 0; i + 4 <= block.size(); i += 4) {
            uint32_t v;
            std::memcpy(&v, block.data() + i, 4);
            sum ^= v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Bars);
}

// The run's own folder, removed with what it holds when the run ends.
std::string Folder()
{
    static const struct TRunFolder {
        std::string Path;
        TRunFolder()
        {
            std::string t = "/tmp/bench_cacheXXXXXX";
            Path = ::mkdtemp(t.data());
        }
        ~TRunFolder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
    } folder;
    return folder.Path;
}

void MakeRecord(uint8_t (&r)[44], uint32_t key)
{
    dsrv::TBytes b{0xFF, 0xFF, 0xFF, 0xFF};
    dsrv::PutHistoryRecord(b, {key / 1440.0, 100.02, 100.05, 100.0, 100.03, 1000, 0, false}, 2);
    std::memcpy(r, b.data(), 44);
}

// A cache holding one symbol with a series of count one-minute records.
std::unique_ptr<TDataServerStorage> MakeCache(const std::string& name, uint32_t count)
{
    const std::string file = Folder() + "/" + name;
    TDataServerStorage::RecreateCacheFiles(file);
    auto cache = std::make_unique<TDataServerStorage>(file, 4096, 204800);
    TStorageTransactionGuard t(*cache);
    uint8_t symbol[400] = {};
    std::memset(symbol + 250, 0x11, 16);
    symbol[266] = 4;
    std::memcpy(symbol + 267, "ALPH", 4);
    cache->StoreSymbol(t.Get(), symbol, nullptr, nullptr);
    uint32_t i = 0;
    cache->WriteSeriesRecords(t.Get(), "ALPH", 1, [&](uint8_t (&r)[44]) {
        if (i == count)
            return false;
        MakeRecord(r, FirstKey + i++);
        return true;
    });
    t.Commit();
    return cache;
}

void BM_CacheAppendMinuteRecords(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeCache("append.dat", Bars).get());
    state.SetItemsProcessed(int64_t(state.iterations()) * Bars);
}

// Baseline: the same bytes written page by page with pwrite, then synced.
void BM_PlainPwriteOfTheSameBytes(benchmark::State& state)
{
    const std::string file = Folder() + "/plain.bin";
    std::vector<uint8_t> page(4096);
    const size_t bytes = size_t(Bars) * 44;
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        for (size_t at = 0; at < bytes; at += page.size()) {
            uint8_t r[44];
            for (size_t k = 0; k + 44 <= page.size(); k += 44) {
                MakeRecord(r, FirstKey + uint32_t((at + k) / 44));
                std::memcpy(page.data() + k, r, 44);
            }
            benchmark::DoNotOptimize(::pwrite(fd, page.data(), page.size(), off_t(at)));
        }
        ::fdatasync(fd);
        ::close(fd);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Bars);
}

TDataServerStorage& Cache(uint32_t count)
{
    static std::unique_ptr<TDataServerStorage> big, small;
    auto& c = count == Bars ? big : small;
    if (!c)
        c = MakeCache(count == Bars ? "big.dat" : "small.dat", count);
    return *c;
}

void BM_CacheReadFullRange(benchmark::State& state)
{
    TDataServerStorage& cache = Cache(Bars);
    for (auto _ : state) {
        int64_t n = 0;
        cache.ReadSeries(nullptr, "ALPH", 1, 0, 1e6, [&](const uint8_t*) { ++n; });
        if (n != Bars)
            state.SkipWithError("records missing");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Bars);
}

// Baseline: the same bytes read back page by page with pread.
void BM_PlainPreadOfTheSameBytes(benchmark::State& state)
{
    const std::string file = Folder() + "/plain.bin";
    if (::access(file.c_str(), F_OK) != 0) {
        state.SkipWithError("run the pwrite baseline first");
        return;
    }
    std::vector<uint8_t> page(4096);
    const size_t bytes = size_t(Bars) * 44;
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        int64_t n = 0;
        for (size_t at = 0; at < bytes; at += page.size()) {
            benchmark::DoNotOptimize(::pread(fd, page.data(), page.size(), off_t(at)));
            for (size_t k = 0; k + 44 <= page.size(); k += 44)
                n += page[k + 8] != 0;
        }
        benchmark::DoNotOptimize(n);
        ::close(fd);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Bars);
}

// One day (1,440 records) from the middle of a series of state.range(0).
void BM_CacheOneDayRead(benchmark::State& state)
{
    const uint32_t count = uint32_t(state.range(0));
    TDataServerStorage& cache = Cache(count);
    const uint32_t day = FirstKey + count / 2 / 1440 * 1440;
    for (auto _ : state) {
        int64_t n = 0;
        cache.ReadSeries(nullptr, "ALPH", 1, day / 1440.0, (day + 1439) / 1440.0, [&](const uint8_t*) { ++n; });
        if (n != 1440)
            state.SkipWithError("not one day");
    }
}

} // namespace

BENCHMARK(BM_DecodePackedDailyBars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDecodeOfTheSameColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoopOverPackedBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheAppendMinuteRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainPwriteOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CacheReadFullRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPreadOfTheSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheOneDayRead)->Arg(10000)->Arg(Bars)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
