// The hash list beside std::unordered_map<std::string, void*>: add, find and
// remove of 1,000,000 text keys of 8 to 24 bytes, and churn at a steady size
// of 10,000 live keys (1,000,000 add/remove cycles) beside the same cycles on
// fresh tables.
#include "base/HashList.h"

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

void Fill(THashList& list, size_t n)
{
    const auto& keys = Keys();
    for (size_t i = 0; i < n; ++i)
        list.Add(keys[i], DataOf(i));
}

void Fill(TStdMap& map, size_t n)
{
    const auto& keys = Keys();
    for (size_t i = 0; i < n; ++i)
        map.emplace(keys[i], DataOf(i));
}

// ---- add, find, remove

void BM_Add_HashList(benchmark::State& state)
{
    for (auto _ : state) {
        THashList list;
        Fill(list, KeyCount);
        benchmark::DoNotOptimize(list.Count());
        state.PauseTiming();
        list.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * KeyCount);
}

void BM_Add_UnorderedMap(benchmark::State& state)
{
    for (auto _ : state) {
        TStdMap map;
        Fill(map, KeyCount);
        benchmark::DoNotOptimize(map.size());
        state.PauseTiming();
        map.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * KeyCount);
}

void BM_Find_HashList(benchmark::State& state)
{
    THashList list;
    Fill(list, KeyCount);
    for (auto _ : state)
        for (const std::string* k : Shuffled()) {
            void* data;
            benchmark::DoNotOptimize(list.Find(*k, data));
            benchmark::DoNotOptimize(data);
        }
    state.SetItemsProcessed(state.iterations() * KeyCount);
}

void BM_Find_UnorderedMap(benchmark::State& state)
{
    TStdMap map;
    Fill(map, KeyCount);
    for (auto _ : state)
        for (const std::string* k : Shuffled()) {
            auto it = map.find(*k);
            benchmark::DoNotOptimize(it);
            benchmark::DoNotOptimize(it->second);
        }
    state.SetItemsProcessed(state.iterations() * KeyCount);
}

void BM_Remove_HashList(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<THashList>();
        Fill(*list, KeyCount);
        state.ResumeTiming();
        for (const std::string* k : Shuffled())
            list->Remove(*k);
        benchmark::DoNotOptimize(list->Count());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * KeyCount);
}

void BM_Remove_UnorderedMap(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto map = std::make_unique<TStdMap>();
        Fill(*map, KeyCount);
        state.ResumeTiming();
        for (const std::string* k : Shuffled())
            map->erase(*k);
        benchmark::DoNotOptimize(map->size());
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * KeyCount);
}

// ---- churn: cycle i adds key (i + LiveKeys) and removes key i, so the
// table always holds LiveKeys keys.

template <class TTable, class TAdd, class TRemove>
void RunCycles(TTable& table, size_t from, size_t count, TAdd add, TRemove remove)
{
    const auto& keys = Keys();
    for (size_t i = from; i < from + count; ++i) {
        add(table, keys[(i + LiveKeys) % KeyCount], DataOf(i));
        remove(table, keys[i % KeyCount]);
    }
}

const auto ListAdd = [](THashList& l, const std::string& k, void* d) { l.Add(k, d); };
const auto ListRemove = [](THashList& l, const std::string& k) { l.Remove(k); };
const auto MapAdd = [](TStdMap& m, const std::string& k, void* d) { m.emplace(k, d); };
const auto MapRemove = [](TStdMap& m, const std::string& k) { m.erase(k); };

// One long run on one table: tombstones pile up as they would in use.
void BM_ChurnSteady_HashList(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        THashList list;
        Fill(list, LiveKeys);
        state.ResumeTiming();
        RunCycles(list, 0, ChurnCycles, ListAdd, ListRemove);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(state.iterations() * ChurnCycles);
}

// The same cycles, FreshBatch at a time, each batch on a newly filled table.
void BM_ChurnFresh_HashList(benchmark::State& state)
{
    for (auto _ : state) {
        for (size_t from = 0; from < ChurnCycles; from += FreshBatch) {
            state.PauseTiming();
            auto list = std::make_unique<THashList>();
            const auto& keys = Keys();
            for (size_t i = from; i < from + LiveKeys; ++i)
                list->Add(keys[i % KeyCount], DataOf(i));
            state.ResumeTiming();
            RunCycles(*list, from, FreshBatch, ListAdd, ListRemove);
            benchmark::DoNotOptimize(list->Count());
            state.PauseTiming();
            list.reset();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * ChurnCycles);
}

void BM_ChurnSteady_UnorderedMap(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TStdMap map;
        Fill(map, LiveKeys);
        state.ResumeTiming();
        RunCycles(map, 0, ChurnCycles, MapAdd, MapRemove);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * ChurnCycles);
}

} // namespace

BENCHMARK(BM_Add_HashList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add_UnorderedMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find_HashList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find_UnorderedMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Remove_HashList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Remove_UnorderedMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChurnSteady_HashList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChurnFresh_HashList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChurnSteady_UnorderedMap)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
