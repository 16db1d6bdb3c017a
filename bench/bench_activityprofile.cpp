// A full activity-profile load: the 30-minute bars and the trade seconds of
// 1 and 5 session days (23,400 and 117,000 trades; target: linear, 5 days
// within 6x of 1 day), then the price rows with their cross lists. Beside it
// the same profile gathered in ordered maps (price -> volume and covering
// bars), the structure a user would reach for.
#include "marketui/ActivityProfileStorage.h"

#include "base/Conversions.h"
#include "platform/DateTime.h"

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <vector>

namespace {

struct TTrade {
    TDateTime Time;
    double Price;
    int64_t Volume;
};
struct TBarIn {
    TDateTime End;
    double Low, High;
};
struct TDayData {
    std::vector<TBarIn> Bars;
    std::vector<TTrade> Trades;
};

// Session 09:30-16:00, one trade a second, prices walking in cents.
const TDayData& Data(int days)
{
    static std::map<int, TDayData> made;
    TDayData& d = made[days];
    if (!d.Trades.empty())
        return d;
    std::mt19937 random(days);
    std::uniform_int_distribution<int> step(-1, 1), volume(1, 900);
    int cents = 10000;
    for (int day = 0; day < days; ++day) {
        const int64_t base = int64_t(EncodeDate(2026, 12, 7 + day)) * SecsPerDay + 9 * 3600 + 1800;
        for (int bar = 0; bar < 13; ++bar) {
            int low = cents, high = cents;
            for (int s = 1; s <= 1800; ++s) {
                cents += step(random);
                low = std::min(low, cents);
                high = std::max(high, cents);
                d.Trades.push_back({SecondsToDateTime(base + bar * 1800 + s), cents / 100.0, volume(random)});
            }
            d.Bars.push_back({SecondsToDateTime(base + (bar + 1) * 1800), low / 100.0, high / 100.0});
        }
    }
    return d;
}

void BM_ProfileLoad(benchmark::State& state)
{
    const TDayData& d = Data(int(state.range(0)));
    for (auto _ : state) {
        TActivityProfileStorage s;
        for (const TBarIn& b : d.Bars)
            s.Bars.AddBar(b.End, b.Low, b.High);
        for (const TTrade& t : d.Trades)
            s.Ticks.AddTick(false, t.Time, t.Price, t.Volume);
        s.Prices.Rebuild();
        benchmark::DoNotOptimize(s.Prices.Count());
    }
    state.counters["trades"] = double(d.Trades.size());
}

void BM_MapBaselineLoad(benchmark::State& state)
{
    const TDayData& d = Data(int(state.range(0)));
    for (auto _ : state) {
        std::map<TDateTime, TBarIn> bars;
        std::map<TDateTime, TTrade> ticks;
        for (const TBarIn& b : d.Bars)
            bars.emplace(b.End, b);
        for (const TTrade& t : d.Trades) {
            auto [it, added] = ticks.emplace(t.Time, t);
            if (!added) {
                it->second.Price = t.Price;
                it->second.Volume += t.Volume;
            }
        }
        struct TRow {
            int64_t Volume = 0;
            std::vector<const TBarIn*> Bars;
        };
        std::map<double, TRow> rows;
        for (const auto& [end, b] : bars) {
            rows[b.Low];
            rows[b.High];
        }
        for (const auto& [time, t] : ticks)
            rows[t.Price].Volume += t.Volume;
        for (const auto& [end, b] : bars)
            for (auto it = rows.lower_bound(b.Low); it != rows.end() && it->first <= b.High; ++it)
                it->second.Bars.push_back(&b);
        benchmark::DoNotOptimize(rows.size());
    }
}

} // namespace

BENCHMARK(BM_ProfileLoad)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapBaselineLoad)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
