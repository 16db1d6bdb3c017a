// The compound storage beside its baselines: plain pwrite/pread of a file of
// the same size, a one-row SQLite commit with a rollback journal and full
// synchronisation, and a plain read of the whole file for the map rebuild.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/storage/CompoundStream.h"

namespace {

constexpr int64_t StreamBytes = 100ll << 20;
constexpr size_t Chunk = 1 << 20;

// A folder on the disk (the system's temporary folder unless TMPDIR says
// otherwise), emptied when the benchmark ends.
class TBenchFolder {
public:
    TBenchFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hvbench-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        FPath = pattern;
    }
    ~TBenchFolder() { std::system(("rm -rf '" + FPath + "'").c_str()); }
    std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

std::vector<uint8_t> Buffer()
{
    std::vector<uint8_t> b(Chunk);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(i * 7);
    return b;
}

void Remove(const std::string& file)
{
    ::unlink(file.c_str());
    ::unlink(PageMapFileName(file).c_str());
}

// ---- sequential write: 100 MB into a new stream, committed ---------------

void BM_StreamWrite100MB(benchmark::State& state)
{
    TBenchFolder dir;
    const std::string file = dir.File("bench.cds");
    const std::vector<uint8_t> buf = Buffer();
    double closeMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Remove(file);
        auto s = std::make_unique<TCompoundStorage>(file, 4096, 409600);
        state.ResumeTiming();
        {
            TCompoundStream st(*s, nullptr, false, "big");
            for (int64_t done = 0; done < StreamBytes; done += Chunk)
                st.WriteBuffer(buf.data(), Chunk);
        } // commit: journal, storage file, flushes
        state.PauseTiming();
        // Not timed, shown apart: the clean close, which deletes the
        // journal the commit kept for the next transaction.
        const auto start = std::chrono::steady_clock::now();
        s.reset();
        closeMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * StreamBytes);
    state.counters["close_ms"] = closeMs / double(state.iterations());
}
BENCHMARK(BM_StreamWrite100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PlainWrite100MB(benchmark::State& state)
{
    TBenchFolder dir;
    const std::string file = dir.File("plain.dat");
    const std::vector<uint8_t> buf = Buffer();
    for (auto _ : state) {
        state.PauseTiming();
        ::unlink(file.c_str());
        state.ResumeTiming();
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        for (int64_t done = 0; done < StreamBytes; done += Chunk)
            if (::pwrite(fd, buf.data(), Chunk, done) != ssize_t(Chunk))
                state.SkipWithError("pwrite failed");
        ::fdatasync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * StreamBytes);
}
BENCHMARK(BM_PlainWrite100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The floor of the design: the same bytes written twice (journal, then the
// file), each followed by a flush.
void BM_PlainWriteTwice100MB(benchmark::State& state)
{
    TBenchFolder dir;
    const std::vector<uint8_t> buf = Buffer();
    for (auto _ : state) {
        state.PauseTiming();
        ::unlink(dir.File("journal.dat").c_str());
        ::unlink(dir.File("plain.dat").c_str());
        state.ResumeTiming();
        for (const char* name : {"journal.dat", "plain.dat"}) {
            int fd = ::open(dir.File(name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
            for (int64_t done = 0; done < StreamBytes; done += Chunk)
                if (::pwrite(fd, buf.data(), Chunk, done) != ssize_t(Chunk))
                    state.SkipWithError("pwrite failed");
            ::fdatasync(fd);
            ::close(fd);
        }
    }
    state.SetBytesProcessed(state.iterations() * StreamBytes);
}
BENCHMARK(BM_PlainWriteTwice100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---- random 4 KB reads of a 1 GB stream (file in the system's cache) ------

constexpr int64_t BigBytes = 1ll << 30;
constexpr size_t ReadSize = 4096;

// Offsets spread over the whole stream, the same for both sides.
std::vector<int64_t> RandomOffsets()
{
    std::vector<int64_t> v(1 << 16);
    uint64_t x = 88172645463325252ull;
    for (int64_t& o : v) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        o = int64_t(x % uint64_t(BigBytes - int64_t(ReadSize)));
    }
    return v;
}

// The stream and the plain file of the same bytes, written once for both
// benchmarks and flushed, so that no writeback runs while they are timed
// (run them with --benchmark_enable_random_interleaving=true to alternate
// their repetitions).
class TRandomReadFiles {
public:
    static TRandomReadFiles& Get()
    {
        static TRandomReadFiles files;
        return files;
    }
    TCompoundStorage& Storage() { return *FStorage; }
    int Plain() const { return FPlain; }
    int PlainNoAtime() const { return FPlainNoAtime; }
    // The storage file itself, opened as the storage opens it.
    int StorageNoAtime() const { return FStorageNoAtime; }

private:
    TRandomReadFiles()
    {
        const std::vector<uint8_t> buf = Buffer();
        FStorage = std::make_unique<TCompoundStorage>(FDir.File("bench.cds"), 4096, 409600);
        {
            TCompoundStream st(*FStorage, nullptr, false, "big");
            for (int64_t done = 0; done < BigBytes; done += Chunk)
                st.WriteBuffer(buf.data(), Chunk);
            st.Close();
        }
        FPlain = ::open(FDir.File("plain.dat").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        for (int64_t done = 0; done < BigBytes; done += Chunk)
            if (::pwrite(FPlain, buf.data(), Chunk, done) != ssize_t(Chunk))
                throw std::runtime_error("pwrite failed");
        ::fdatasync(FPlain);
        FPlainNoAtime = ::open(FDir.File("plain.dat").c_str(), O_RDONLY | O_NOATIME);
        FStorageNoAtime = ::open(FDir.File("bench.cds").c_str(), O_RDONLY | O_NOATIME);
    }
    ~TRandomReadFiles()
    {
        ::close(FPlain);
        ::close(FPlainNoAtime);
        ::close(FStorageNoAtime);
        FStorage.reset();
    }

    TBenchFolder FDir;
    std::unique_ptr<TCompoundStorage> FStorage;
    int FPlain = -1;
    int FPlainNoAtime = -1;
    int FStorageNoAtime = -1;
};

void BM_StreamRandomRead4KB(benchmark::State& state)
{
    TRandomReadFiles& files = TRandomReadFiles::Get();
    const std::vector<int64_t> offsets = RandomOffsets();
    std::vector<uint8_t> out(ReadSize);
    TCompoundStream st(files.Storage(), nullptr, true, "big");
    size_t i = 0;
    for (auto _ : state) {
        st.Seek(offsets[i++ & (offsets.size() - 1)], soBeginning);
        st.ReadBuffer(out.data(), ReadSize);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(ReadSize));
}
BENCHMARK(BM_StreamRandomRead4KB);

void TimePreads(benchmark::State& state, int fd)
{
    const std::vector<int64_t> offsets = RandomOffsets();
    std::vector<uint8_t> out(ReadSize);
    size_t i = 0;
    for (auto _ : state) {
        if (::pread(fd, out.data(), ReadSize, offsets[i++ & (offsets.size() - 1)]) != ssize_t(ReadSize))
            state.SkipWithError("pread failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(ReadSize));
}

void BM_PreadRandomRead4KB(benchmark::State& state)
{
    TimePreads(state, TRandomReadFiles::Get().Plain());
}
BENCHMARK(BM_PreadRandomRead4KB);

// pread of the file opened as the storage opens its own (no access times).
void BM_PreadNoAtimeRandomRead4KB(benchmark::State& state)
{
    TimePreads(state, TRandomReadFiles::Get().PlainNoAtime());
}
BENCHMARK(BM_PreadNoAtimeRandomRead4KB);

// The two side by side in one loop: batches of stream reads and of preads of
// the same offsets take turns, each going first every other batch, so that a
// change in the machine's speed meets both alike. Reports the stream's time
// over pread's as "ratio".
void TimeStreamOverPread(benchmark::State& state, int fd)
{
    TRandomReadFiles& files = TRandomReadFiles::Get();
    const std::vector<int64_t> offsets = RandomOffsets();
    std::vector<uint8_t> out(ReadSize);
    TCompoundStream st(files.Storage(), nullptr, true, "big");
    constexpr size_t Batch = 64;
    using TClock = std::chrono::steady_clock;
    TClock::duration streamTime{}, preadTime{};
    size_t i = 0;
    bool streamFirst = true;
    for (auto _ : state) {
        const size_t from = i;
        const auto streamBatch = [&] {
            const auto t0 = TClock::now();
            for (size_t k = 0; k < Batch; ++k) {
                st.Seek(offsets[(from + k) & (offsets.size() - 1)], soBeginning);
                st.ReadBuffer(out.data(), ReadSize);
            }
            streamTime += TClock::now() - t0;
        };
        const auto preadBatch = [&] {
            const auto t0 = TClock::now();
            for (size_t k = 0; k < Batch; ++k)
                if (::pread(fd, out.data(), ReadSize, offsets[(from + k) & (offsets.size() - 1)]) != ssize_t(ReadSize))
                    state.SkipWithError("pread failed");
            preadTime += TClock::now() - t0;
        };
        if (streamFirst) {
            streamBatch();
            preadBatch();
        } else {
            preadBatch();
            streamBatch();
        }
        streamFirst = !streamFirst;
        benchmark::DoNotOptimize(out.data());
        i += Batch;
    }
    state.counters["ratio"] = double(streamTime.count()) / double(std::max<int64_t>(1, preadTime.count()));
    state.SetBytesProcessed(state.iterations() * int64_t(2 * Batch * ReadSize));
}

// pread of the storage file itself (noatime, as the storage opens it), at
// other places of the same file: only the read path differs. Two files of the
// same bytes can differ by several percent in pread's time by where the
// system placed their cached pages: on one host the file written second read
// 3-5% faster, whichever it was.
void BM_StreamOverPreadRandomRead4KB(benchmark::State& state)
{
    TimeStreamOverPread(state, TRandomReadFiles::Get().StorageNoAtime());
}
BENCHMARK(BM_StreamOverPreadRandomRead4KB);

// pread of the plain file of the same bytes, written after the storage file.
void BM_StreamOverPlainPreadRandomRead4KB(benchmark::State& state)
{
    TimeStreamOverPread(state, TRandomReadFiles::Get().PlainNoAtime());
}
BENCHMARK(BM_StreamOverPlainPreadRandomRead4KB);

// ---- sequential read of the same 100 MB (file in the system's cache) ------

void BM_StreamRead100MB(benchmark::State& state)
{
    TBenchFolder dir;
    const std::string file = dir.File("bench.cds");
    std::vector<uint8_t> buf = Buffer();
    TCompoundStorage s(file, 4096, 409600);
    {
        TCompoundStream st(s, nullptr, false, "big");
        for (int64_t done = 0; done < StreamBytes; done += Chunk)
            st.WriteBuffer(buf.data(), Chunk);
    }
    for (auto _ : state) {
        TCompoundStream st(s, nullptr, true, "big");
        for (int64_t done = 0; done < StreamBytes; done += Chunk)
            st.ReadBuffer(buf.data(), Chunk);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(state.iterations() * StreamBytes);
}
BENCHMARK(BM_StreamRead100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainRead100MB(benchmark::State& state)
{
    TBenchFolder dir;
    const std::string file = dir.File("plain.dat");
    std::vector<uint8_t> buf = Buffer();
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    for (int64_t done = 0; done < StreamBytes; done += Chunk)
        if (::pwrite(fd, buf.data(), Chunk, done) != ssize_t(Chunk))
            state.SkipWithError("pwrite failed");
    for (auto _ : state) {
        for (int64_t done = 0; done < StreamBytes; done += Chunk)
            if (::pread(fd, buf.data(), Chunk, done) != ssize_t(Chunk))
                state.SkipWithError("pread failed");
        benchmark::DoNotOptimize(buf.data());
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * StreamBytes);
}
BENCHMARK(BM_PlainRead100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- one durable commit of a one-page change --------------------------------

void BM_StreamCommitOnePage(benchmark::State& state)
{
    TBenchFolder dir;
    TCompoundStorage s(dir.File("bench.cds"), 4096, 409600);
    {
        TCompoundStream st(s, nullptr, false, "app data");
        st.WriteBuffer(Buffer().data(), 2000);
    }
    const std::vector<uint8_t> row(100, 0x42);
    int64_t n = 0;
    for (auto _ : state) {
        TCompoundStream st(s, nullptr, false, "app data");
        st.Seek((n++ % 19) * 100, soBeginning);
        st.WriteBuffer(row.data(), int64_t(row.size()));
    } // each stream closes with its commit
}
BENCHMARK(BM_StreamCommitOnePage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SQLiteInsertCommit(benchmark::State& state)
{
    TBenchFolder dir;
    sqlite3* db = nullptr;
    if (sqlite3_open(dir.File("bench.db").c_str(), &db) != SQLITE_OK) {
        state.SkipWithError("sqlite3_open failed");
        return;
    }
    sqlite3_exec(db,
                 "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
                 "CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t(v) VALUES(?)", -1, &insert, nullptr);
    const std::vector<uint8_t> row(100, 0x42);
    for (auto _ : state) {
        sqlite3_bind_blob(insert, 1, row.data(), int(row.size()), SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) // autocommit: one transaction
            state.SkipWithError("insert failed");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}
BENCHMARK(BM_SQLiteInsertCommit)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- opening a 100,000-page file ---------------------------------------------

constexpr uint32_t OpenPages = 100000;

struct TOpenFixture {
    TBenchFolder Dir;
    std::string File = Dir.File("bench.cds");
    TOpenFixture()
    {
        // Streams filling most pages; the rest of the last growth step is free.
        TCompoundStorage s(File, 4096, 409600);
        const std::vector<uint8_t> buf = Buffer();
        for (int i = 0; s.GetPageCount() < OpenPages; ++i) {
            TCompoundStream st(s, nullptr, false, "stream " + std::to_string(i));
            for (int k = 0; k < 16; ++k)
                st.WriteBuffer(buf.data(), Chunk);
        }
    }
};

void BM_OpenWithMapRebuild(benchmark::State& state)
{
    TOpenFixture f;
    uint32_t pages = 0;
    for (auto _ : state) {
        ::unlink(PageMapFileName(f.File).c_str());
        auto s = std::make_unique<TCompoundStorage>(f.File, 4096, 409600);
        state.PauseTiming();
        pages = s->GetPageCount();
        s.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_OpenWithMapRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenWithMap(benchmark::State& state)
{
    TOpenFixture f;
    for (auto _ : state) {
        auto s = std::make_unique<TCompoundStorage>(f.File, 4096, 409600);
        state.PauseTiming();
        s.reset(); // a clean close writes the map for the next open
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenWithMap)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of a rebuild: reading every page of the same file.
void BM_PlainReadWholeFile(benchmark::State& state)
{
    TOpenFixture f;
    std::vector<uint8_t> buf(Chunk);
    for (auto _ : state) {
        int fd = ::open(f.File.c_str(), O_RDONLY);
        int64_t off = 0;
        ssize_t n;
        while ((n = ::pread(fd, buf.data(), Chunk, off)) > 0)
            off += n;
        ::close(fd);
        benchmark::DoNotOptimize(off);
    }
}
BENCHMARK(BM_PlainReadWholeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
