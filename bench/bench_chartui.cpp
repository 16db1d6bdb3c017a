// A tick from the feed to a repainted chart window, with 10,000 and with
// 1,000,000 one-minute bars of history, beside the repaint alone at the same
// size (the target: a tick costs the same whatever the history's length).
// And 1,000 ticks a second from a feed thread into one chart window for
// three seconds: the notice queue stays bounded, beside the queue a notice
// per tick would grow to.
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartForm.h"
#include "chartdata/DataFeedChartDataSource.h"
#include "core/host/FeedRegistry.h"
#include "feedkit/HalvernDataFeed.h"
#include "platform/Guid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

namespace {

constexpr TDateTime kFirstBar = 40000; // one-minute bars from here on
constexpr double kMinute = 1.0 / 1440;

// A feed that answers a history request at once with Bars one-minute bars
// of the symbol and delivers ticks when told to.
class TBenchFeed : public THalvernDataFeed {
public:
    explicit TBenchFeed(int bars)
        : THalvernDataFeed(nullptr, MakeGUID(0xBE7C0000u + uint32_t(bars), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10)), FBars(bars)
    {
        Options = dfTick;
        RegisterDataFeed(this);
    }
    ~TBenchFeed() override { UnregisterDataFeed(this); }

    bool RequestHistory(IDataFeedListener* l, const char* ident, const THistoryParams&) override
    {
        l->BeginHistory(this, ident);
        THistoryData bar{};
        for (int i = 0; i < FBars; ++i) {
            bar.DateTime = kFirstBar + i * kMinute;
            const double p = 100 + (i % 200) * 0.05;
            bar.Open = p;
            bar.High = p + 0.2;
            bar.Low = p - 0.2;
            bar.Close = p + 0.1;
            bar.Volume = 100;
            bar.Interval = 1;
            l->ReceiveHistory(this, ident, bar);
        }
        l->EndHistory(this, ident);
        l->HistoryCompleted(this, ident);
        return true;
    }

    // A trade inside the newest bar's minute (a bar is stamped with its
    // minute's end).
    void Trade(double price)
    {
        TTickData t;
        ClearTickData(t);
        t.Flags = tfDateTime | tfLast;
        t.DateTime = kFirstBar + (FBars - 1) * kMinute - 0.5 * kMinute;
        t.Last = price;
        t.TradeVolume = 1;
        DispatchTick("BENCH", t);
    }

    int Bars() const { return FBars; }

private:
    int FBars;
};

// A chart window of the feed's symbol at one minute, loaded and painted once.
struct TLoadedChart {
    explicit TLoadedChart(int bars) : Feed(bars)
    {
        Window.resize(1280, 800);
        Window.show();
        Window.Chart()->SetTimeZone(1000);
        Window.OpenSymbol(GUIDToString(Feed.Ident()), "BENCH", cpIntraday, 1);
        Source()->DrainNotices();
        Repaint();
    }
    // The whole window painted, as the screen shows it.
    void Repaint()
    {
        Window.Chart()->ForceRepaint();
        Window.render(&Image);
    }
    TDataFeedChartDataSource* Source() { return Window.MainDataSource(); }

    TBenchFeed Feed;
    TfrmChart Window;
    QImage Image{1280, 800, QImage::Format_RGB32};
};

// The loaded windows, one per bar count; main closes them while the
// application still exists.
std::map<int, std::unique_ptr<TLoadedChart>> Charts;

TLoadedChart& Chart(int bars)
{
    auto& c = Charts[bars];
    if (!c)
        c = std::make_unique<TLoadedChart>(bars);
    return *c;
}

void BM_TickToRepaint(benchmark::State& state)
{
    TLoadedChart& c = Chart(int(state.range(0)));
    double price = 100;
    for (auto _ : state) {
        c.Feed.Trade(price += 0.01);
        c.Source()->DrainNotices(); // what the 5 ms timer does
        c.Repaint();
    }
    state.counters["bars"] = c.Window.MainChart()->GetBarCount();
}
BENCHMARK(BM_TickToRepaint)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The baseline: the same window repainted without a tick.
void BM_RepaintOnly(benchmark::State& state)
{
    TLoadedChart& c = Chart(int(state.range(0)));
    for (auto _ : state)
        c.Repaint();
}
BENCHMARK(BM_RepaintOnly)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The data source's share of a tick: the feed's call applies it to the
// shared buffer and queues one notice; the bars from the newest one on are
// what a price series rebuilding from the changed date reads.
void BM_TickIntoDataSource(benchmark::State& state)
{
    TLoadedChart& c = Chart(int(state.range(0)));
    TDataFeedChartDataSource* s = c.Source();
    const TDateTime from = c.Window.MainChart()->Data().GetLastDate() - kMinute;
    double price = 100;
    int read = 0;
    for (auto _ : state) {
        c.Feed.Trade(price += 0.01);
        s->EnumBars(
            false, cpIntraday, from, [&](TDateTime, double, double, double, double, double, double) { ++read; }, 1);
    }
    state.counters["bars_read_per_tick"] = double(read) / double(state.iterations());
    s->DrainNotices();
}
BENCHMARK(BM_TickIntoDataSource)->Arg(10000)->Arg(1000000);

// 1,000 ticks a second from the feed's thread for three seconds while the
// GUI thread runs its event loop (the 5 ms notice timer and the repaints).
void BM_ThousandTicksASecond(benchmark::State& state)
{
    TLoadedChart& c = Chart(10000);
    constexpr int kTicks = 3000;
    int maxQueued = 0;
    double guiBusy = 0;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::atomic<int> peak{0};
        std::thread feed([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kTicks; ++i) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * i));
                c.Feed.Trade(100 + (i % 50) * 0.01);
                peak = std::max(peak.load(), c.Source()->QueuedNotices());
            }
            done = true;
        });
        QElapsedTimer busy;
        qint64 busyNs = 0;
        while (!done || c.Source()->QueuedNotices() > 0) {
            busy.start();
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            busyNs += busy.nsecsElapsed();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        feed.join();
        maxQueued = std::max(maxQueued, peak.load());
        guiBusy = busyNs / 1e9;
    }
    state.counters["ticks"] = kTicks;
    state.counters["max_queued_notices"] = maxQueued;
    // A notice per tick (data loaded and new tick) left for one 5 ms round:
    // what an unmerged queue holds at 1,000 ticks a second.
    state.counters["baseline_queue_per_round"] = 2 * 5;
    state.counters["baseline_queue_unbounded_if_gui_stalls_1s"] = 2 * 1000;
    state.counters["gui_busy_s"] = guiBusy;
}
BENCHMARK(BM_ThousandTicksASecond)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Charts.clear();
    return 0;
}
