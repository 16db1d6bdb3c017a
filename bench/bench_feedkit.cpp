// The feed kit's tick dispatch and the container's hand-over, beside the
// plain structures a user could pick for the same jobs.
#include "core/host/DataFeedContainer.h"
#include "feedkit/HalvernDataFeed.h"
#include "tests/feedkit/NullListener.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdlib>
#include <deque>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int SymbolCount = 10000;
const TGUID BenchFeedId = MakeGUID(0xBE7C0001, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);

std::vector<std::string> Symbols()
{
    std::vector<std::string> s;
    for (int i = 0; i < SymbolCount; ++i)
        s.push_back("SYM" + std::to_string(i) + ".NQ");
    return s;
}

TTickData SampleTick()
{
    TTickData t;
    ClearTickData(t);
    t.Flags = tfLast | tfDateTime | tfTradeVolume;
    t.Last = 101.25;
    t.DateTime = 46000.5;
    t.TradeVolume = 100;
    return t;
}

// A listener that only counts, so the cost measured is the dispatch's.
class TCountingListener : public TNullListener {
public:
    int64_t Count = 0;
    void ReceiveTick(IDataFeed*, const char*, LongBool, const TTickData&) override { ++Count; }
};

// DispatchTick over 10,000 pooled, requested symbols with N listeners each.
void BM_DispatchTick(benchmark::State& state)
{
    const int listeners = static_cast<int>(state.range(0));
    const auto symbols = Symbols();
    THalvernDataFeed feed(nullptr, BenchFeedId);
    std::vector<TCountingListener> ls(static_cast<size_t>(listeners));
    const TTickData tick = SampleTick();
    for (const auto& s : symbols) {
        for (auto& l : ls)
            feed.RequestTick(&l, s.c_str());
        feed.DispatchTick(s, tick);
    }
    size_t i = 0;
    for (auto _ : state) {
        feed.DispatchTick(symbols[i], tick);
        if (++i == symbols.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    benchmark::DoNotOptimize(ls[0].Count);
}
BENCHMARK(BM_DispatchTick)->DenseRange(1, 5);

// Baseline: a plain hash-map lookup and one virtual call per listener.
void BM_HashMapAndVirtualCall(benchmark::State& state)
{
    const int listeners = static_cast<int>(state.range(0));
    const auto symbols = Symbols();
    std::vector<TCountingListener> ls(static_cast<size_t>(listeners));
    std::unordered_map<std::string, std::vector<IDataFeedListener*>> map;
    for (const auto& s : symbols)
        for (auto& l : ls)
            map[s].push_back(&l);
    const TTickData tick = SampleTick();
    size_t i = 0;
    for (auto _ : state) {
        const std::string& s = symbols[i];
        auto it = map.find(s);
        for (IDataFeedListener* l : it->second)
            l->ReceiveTick(nullptr, s.c_str(), LongTrue, tick);
        if (++i == symbols.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    benchmark::DoNotOptimize(ls[0].Count);
}
BENCHMARK(BM_HashMapAndVirtualCall)->DenseRange(1, 5);

// N snapshots asked for, then answered in the order asked: each answer
// removes its request, so the time per snapshot stays the same as N grows.
void BM_AnswerSnapshots(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const auto symbols = Symbols();
    TCountingListener listener;
    const TTickData tick = SampleTick();
    for (auto _ : state) {
        state.PauseTiming();
        auto feed = std::make_unique<THalvernDataFeed>(nullptr, BenchFeedId);
        state.ResumeTiming();
        for (size_t i = 0; i < n; ++i)
            feed->RequestSnapshot(&listener, symbols[i].c_str());
        for (size_t i = 0; i < n; ++i)
            feed->DispatchTickSnapshot(symbols[i], tick);
        state.PauseTiming();
        feed.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnswerSnapshots)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond);

constexpr int RoundTicks = 20000;

// One 400 ms round of the container: 20,000 ticks handed over by the
// listener side, then drained into the tick event.
void BM_ContainerRound(benchmark::State& state)
{
    THalvernDataFeed feed(nullptr, BenchFeedId);
    TDataFeedContainer c;
    int64_t fired = 0;
    c.OnReceiveTick = [&](TDataFeedContainer*, const std::string&, const std::string&, bool, const TTickData&) {
        ++fired;
    };
    const auto symbols = Symbols();
    const TTickData tick = SampleTick();
    for (auto _ : state) {
        for (int i = 0; i < RoundTicks; ++i)
            c.ReceiveTick(&feed, symbols[static_cast<size_t>(i % SymbolCount)].c_str(), LongTrue, tick);
        c.DrainTicks();
    }
    state.SetItemsProcessed(state.iterations() * RoundTicks);
    benchmark::DoNotOptimize(fired);
}
BENCHMARK(BM_ContainerRound)->Unit(benchmark::kMillisecond);

// Baseline: a mutex-guarded deque of the same copies, drained into a function.
void BM_LockedDequeRound(benchmark::State& state)
{
    struct TItem {
        std::string Ident, DataFeed;
        bool Exists;
        TTickData Tick;
    };
    std::mutex lock;
    std::deque<TItem> queue;
    int64_t fired = 0;
    std::function<void(const TItem&)> event = [&](const TItem&) { ++fired; };
    const auto symbols = Symbols();
    const TTickData tick = SampleTick();
    for (auto _ : state) {
        for (int i = 0; i < RoundTicks; ++i) {
            TItem item{symbols[static_cast<size_t>(i % SymbolCount)], GUIDToString(BenchFeedId), true, tick};
            std::lock_guard<std::mutex> g(lock);
            queue.push_back(std::move(item));
        }
        for (;;) {
            std::unique_lock<std::mutex> g(lock);
            if (queue.empty())
                break;
            TItem item = std::move(queue.front());
            queue.pop_front();
            g.unlock();
            event(item);
        }
    }
    state.SetItemsProcessed(state.iterations() * RoundTicks);
    benchmark::DoNotOptimize(fired);
}
BENCHMARK(BM_LockedDequeRound)->Unit(benchmark::kMillisecond);

// Closing a chain window: 10,000 tick and snapshot requests of one listener,
// each ticked once (so its listener list was handed out), cancelled at once.
void BM_CancelChainWindow(benchmark::State& state)
{
    const auto symbols = Symbols();
    const TTickData tick = SampleTick();
    TCountingListener chain;
    for (auto _ : state) {
        state.PauseTiming();
        auto feed = std::make_unique<THalvernDataFeed>(nullptr, BenchFeedId);
        for (const auto& s : symbols) {
            feed->RequestTick(&chain, s.c_str());
            feed->RequestSnapshot(&chain, s.c_str());
            feed->DispatchTick(s, tick);
        }
        state.ResumeTiming();
        feed->CancelTicks(&chain);
        state.PauseTiming();
        feed.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * SymbolCount * 2);
}
BENCHMARK(BM_CancelChainWindow)->Unit(benchmark::kMillisecond);

// Baseline: the same 20,000 entries erased from a plain hash map of
// listener lists.
void BM_HashMapEraseChain(benchmark::State& state)
{
    const auto symbols = Symbols();
    TCountingListener chain;
    for (auto _ : state) {
        state.PauseTiming();
        std::unordered_map<std::string, std::vector<IDataFeedListener*>> ticks, snapshots;
        for (const auto& s : symbols) {
            ticks[s].push_back(&chain);
            snapshots[s].push_back(&chain);
        }
        state.ResumeTiming();
        for (auto* map : {&ticks, &snapshots})
            for (auto it = map->begin(); it != map->end();) {
                auto& l = it->second;
                l.erase(std::remove(l.begin(), l.end(), &chain), l.end());
                it = l.empty() ? map->erase(it) : std::next(it);
            }
        state.PauseTiming();
        ticks.clear();
        snapshots.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * SymbolCount * 2);
}
BENCHMARK(BM_HashMapEraseChain)->Unit(benchmark::kMillisecond);

// Closing a small window beside a chain window: a window of ten symbols
// leaves while another listener holds the tick and snapshot requests of
// 10,000, each ticked once. A program ending closes every window so.
void BM_CloseWindowBesideAChain(benchmark::State& state)
{
    const auto symbols = Symbols();
    const TTickData tick = SampleTick();
    TCountingListener chain, window;
    auto feed = std::make_unique<THalvernDataFeed>(nullptr, BenchFeedId);
    for (const auto& s : symbols) {
        feed->RequestTick(&chain, s.c_str());
        feed->RequestSnapshot(&chain, s.c_str());
        feed->DispatchTick(s, tick);
    }
    const std::vector<std::string> own(symbols.begin(), symbols.begin() + 10);
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& s : own)
            feed->RequestTick(&window, s.c_str());
        state.ResumeTiming();
        feed->UnregisterListener(&window);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(own.size()));
}
BENCHMARK(BM_CloseWindowBesideAChain)->Unit(benchmark::kMicrosecond);

// Baseline: the window's ten entries taken out of a plain hash map of
// listener lists that holds the chain's 10,000.
void BM_HashMapEraseWindowBesideAChain(benchmark::State& state)
{
    const auto symbols = Symbols();
    TCountingListener chain, window;
    std::unordered_map<std::string, std::vector<IDataFeedListener*>> ticks;
    for (const auto& s : symbols)
        ticks[s].push_back(&chain);
    const std::vector<std::string> own(symbols.begin(), symbols.begin() + 10);
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& s : own)
            ticks[s].push_back(&window);
        state.ResumeTiming();
        for (const auto& s : own) {
            auto& l = ticks[s];
            l.erase(std::remove(l.begin(), l.end(), &window), l.end());
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(own.size()));
}
BENCHMARK(BM_HashMapEraseWindowBesideAChain)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The feed writes its settings key; keep it out of the user's store.
    char home[] = "/tmp/hv-bench-feedkit-XXXXXX";
    if (::mkdtemp(home))
        ::setenv("HALVERN_HOME", home, 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    (void)std::system((std::string("rm -rf ") + home).c_str());
    return 0;
}
