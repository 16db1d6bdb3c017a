// The hash list beside std::unordered_map<std::string, void*>: add, find and
// remove of 1,000,000 text keys of 8 to 24 bytes, and churn at a steady size
// of 10,000 live keys (1,000,000 add/remove cycles) beside the same cycles on
// fresh tables. Finds of absent keys also run beside an open-addressing
// table, boost::unordered_flat_map.
#include "base/HashList.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <benchmark/benchmark.h>
#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr int KeyCount = 1000000;
constexpr int LiveKeys = 10000;
constexpr int ChurnCycles = 1000000;
constexpr int FreshBatch = 1000; // cycles run on each fresh table

using TStdMap = std::unordered_map<std::string, void*>;

const std::vector<std::string>& Keys()
{
    static const std::vector<std::string> keys = [] {
        std::mt19937 rng(12345);
        std::uniform_int_distribution<int> len(8, 24);
        std::uniform_int_distribution<int> ch(0, 61);
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::unordered_set<std::string> seen;
        std::vector<std::string> out;
        out.reserve(KeyCount);
        while (out.size() < KeyCount) {
            std::string k(static_cast<size_t>(len(rng)), ' ');
            for (char& c : k)
                c = alphabet[ch(rng)];
            if (seen.insert(k).second)
                out.push_back(std::move(k));
        }
        return out;
    }();
    return keys;
}

// The keys in another order, for finds and removes.
const std::vector<const std::string*>& Shuffled()
{
    static const std::vector<const std::string*> order = [] {
        std::vector<const std::string*> o;
        for (const auto& k : Keys())
            o.push_back(&k);
        std::shuffle(o.begin(), o.end(), std::mt19937(777));
        return o;
    }();
    return order;
}

void* DataOf(size_t i)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1));
}

// The two tables behind one face, so that each benchmark runs the same code
// on both.
struct THashListOps {
    using TTable = THashList;
    static void Add(TTable& t, const std::string& k, void* d) { t.Add(k, d); }
    static void* Find(TTable& t, const std::string& k)
    {
        void* d;
        t.Find(k, d);
        return d;
    }
    static void Remove(TTable& t, const std::string& k) { t.Remove(k); }
    static size_t Size(TTable& t) { return static_cast<size_t>(t.Count()); }
};

struct TStdMapOps {
    using TTable = TStdMap;
    static void Add(TTable& t, const std::string& k, void* d) { t.emplace(k, d); }
    static void* Find(TTable& t, const std::string& k)
    {
        auto it = t.find(k);
        return it == t.end() ? nullptr : it->second;
    }
    static void Remove(TTable& t, const std::string& k) { t.erase(k); }
    static size_t Size(TTable& t) { return t.size(); }
};

struct TFlatMapOps {
    using TTable = boost::unordered_flat_map<std::string, void*>;
    static void Add(TTable& t, const std::string& k, void* d) { t.emplace(k, d); }
    static void* Find(TTable& t, const std::string& k)
    {
        auto it = t.find(k);
        return it == t.end() ? nullptr : it->second;
    }
    static void Remove(TTable& t, const std::string& k) { t.erase(k); }
    static size_t Size(TTable& t) { return t.size(); }
};

// Adds keys [from, from + n) of the pool (wrapping).
template <class Ops>
void Fill(typename Ops::TTable& table, size_t from, size_t n)
{
    const auto& keys = Keys();
    for (size_t i = from; i < from + n; ++i)
        Ops::Add(table, keys[i % KeyCount], DataOf(i));
}

// ---- add, find, remove

template <class Ops>
void BM_Add(benchmark::State& state)
{
    for (auto _ : state) {
        auto table = std::make_unique<typename Ops::TTable>();
        Fill<Ops>(*table, 0, KeyCount);
        benchmark::DoNotOptimize(Ops::Size(*table));
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * KeyCount);
}

template <class Ops>
void BM_Find(benchmark::State& state)
{
    typename Ops::TTable table;
    Fill<Ops>(table, 0, KeyCount);
    for (auto _ : state)
        for (const std::string* k : Shuffled())
            benchmark::DoNotOptimize(Ops::Find(table, *k));
    state.SetItemsProcessed(state.iterations() * KeyCount);
}

// Half of the pool in the table, finds of the other half.
template <class Ops>
void BM_FindAbsent(benchmark::State& state)
{
    typename Ops::TTable table;
    Fill<Ops>(table, 0, KeyCount / 2);
    const auto& keys = Keys();
    for (auto _ : state)
        for (size_t i = KeyCount / 2; i < KeyCount; ++i)
            benchmark::DoNotOptimize(Ops::Find(table, keys[i]));
    state.SetItemsProcessed(state.iterations() * (KeyCount / 2));
}

template <class Ops>
void BM_Remove(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<typename Ops::TTable>();
        Fill<Ops>(*table, 0, KeyCount);
        state.ResumeTiming();
        for (const std::string* k : Shuffled())
            Ops::Remove(*table, *k);
        benchmark::DoNotOptimize(Ops::Size(*table));
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * KeyCount);
}

// ---- churn: cycle i adds key (i + LiveKeys) and removes key i, so the
// table always holds LiveKeys keys.

template <class Ops>
void RunCycles(typename Ops::TTable& table, size_t from, size_t count)
{
    const auto& keys = Keys();
    for (size_t i = from; i < from + count; ++i) {
        Ops::Add(table, keys[(i + LiveKeys) % KeyCount], DataOf(i));
        Ops::Remove(table, keys[i % KeyCount]);
    }
}

// One long run on one table: tombstones pile up as they would in use.
template <class Ops>
void BM_ChurnSteady(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<typename Ops::TTable>();
        Fill<Ops>(*table, 0, LiveKeys);
        state.ResumeTiming();
        RunCycles<Ops>(*table, 0, ChurnCycles);
        benchmark::DoNotOptimize(Ops::Size(*table));
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ChurnCycles);
}

// The same cycles, FreshBatch at a time, each batch on a table newly filled
// with the keys live at that point.
template <class Ops>
void BM_ChurnFresh(benchmark::State& state)
{
    for (auto _ : state) {
        for (size_t from = 0; from < ChurnCycles; from += FreshBatch) {
            state.PauseTiming();
            auto table = std::make_unique<typename Ops::TTable>();
            Fill<Ops>(*table, from, LiveKeys);
            state.ResumeTiming();
            RunCycles<Ops>(*table, from, FreshBatch);
            benchmark::DoNotOptimize(Ops::Size(*table));
            state.PauseTiming();
            table.reset();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * ChurnCycles);
}

} // namespace

BENCHMARK_TEMPLATE(BM_Add, THashListOps)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Add, TStdMapOps)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Find, THashListOps)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Find, TStdMapOps)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_FindAbsent, THashListOps)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_FindAbsent, TStdMapOps)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_FindAbsent, TFlatMapOps)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Remove, THashListOps)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Remove, TStdMapOps)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ChurnSteady, THashListOps)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ChurnFresh, THashListOps)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ChurnSteady, TStdMapOps)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ChurnFresh, TStdMapOps)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
