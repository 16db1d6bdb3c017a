// Alert testing on live ticks: 1,000,000 ticks over 1,000 symbols with
// 10,000 armed alerts (ten per symbol, none firing), beside a plain hash-map
// look-up of each tick's symbol.
#include "core/alerts/AlertMonitor.h"
#include "core/alerts/Alerts.h"
#include "platform/CodePage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Both benchmarks walk the same tick sequence: Tick builds tick i and i % Symbols picks its
// symbol. Filling the alerts, the index and the map happens before the timed loops, while building
// each tick is timed in both.
const std::string Feed = "{7E57FEED-0001-4000-8000-000000000001}";
constexpr int Symbols = 1000;
constexpr int AlertsPerSymbol = 10;
constexpr int Ticks = 1000000;

std::vector<std::string> Idents()
{
    std::vector<std::string> ids;
    for (int i = 0; i < Symbols; ++i)
        ids.push_back("SYM" + std::to_string(i));
    return ids;
}

// The prices depend only on i, so runs repeat exactly: i = 8 gives Last 101 and Bid 102. Last
// stays within 100 to 106 and Bid within 99 to 103.
TTickData Tick(int i)
{
    TTickData t;
    ClearTickData(t);
    t.Last = 100 + i % 7;
    t.Bid = 99 + i % 5;
    return t;
}

void BM_AlertTest(benchmark::State& state)
{
    const auto ids = Idents();
    TAlerts alerts;
    for (const std::string& id : ids)
        for (int k = 0; k < AlertsPerSymbol; ++k) {
            TAlert* a = alerts.Add();
            a->SymbolIdent = CodePageToQString(id);
            a->DataFeed = CodePageToQString(Feed);
            // Odd k watches Last and even k Bid, five alerts of each per symbol.
            a->Field = k % 2 ? TAlert::afLast : TAlert::atBid;
            a->Operation = TAlert::aoMore;
            a->Value = 1e9; // never reached
            a->Detecting = true;
        }
    TAlertIndex index(alerts);
    const TAlertHooks hooks;
    for (auto _ : state) {
        int fired = 0;
        // Consecutive ticks change symbol, and each symbol gets 1,000 ticks an iteration.
        for (int i = 0; i < Ticks; ++i)
            fired += TestAlerts(index, Feed, ids[size_t(i % Symbols)], Tick(i), hooks);
        benchmark::DoNotOptimize(fired);
    }
    state.SetItemsProcessed(state.iterations() * Ticks);
}

// The baseline: one look-up of the tick's symbol in a plain hash map.
void BM_PlainHashLookup(benchmark::State& state)
{
    const auto ids = Idents();
    std::unordered_map<std::string, std::vector<int>> map;
    for (int i = 0; i < Symbols; ++i)
        map[Feed + '\x1f' + ids[size_t(i)]].assign(AlertsPerSymbol, i);
    // Declared outside the loops so that its buffer is reused from tick to tick.
    std::string key;
    for (auto _ : state) {
        size_t found = 0;
        for (int i = 0; i < Ticks; ++i) {
            const TTickData t = Tick(i);
            key.assign(Feed);
            key += '\x1f';
            key += ids[size_t(i % Symbols)];
            auto it = map.find(key);
            // A hit adds 11, the ten stored ints plus one for a positive Last, so the result
            // depends on both the look-up and the tick.
            found += it == map.end() ? 0 : it->second.size() + (t.Last > 0);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * Ticks);
}

BENCHMARK(BM_AlertTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainHashLookup)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
