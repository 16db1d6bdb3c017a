// The market windows under load, each beside a baseline in the same run:
// - a quotes page of 1,000 rows taking 5,000 ticks a second: the GUI time of
//   one 400 ms drain (2,000 ticks) beside the same cell writes into a plain
//   QStandardItemModel (target: within 1x of it);
// - a depth window of 50 levels at 200 updates a second: the GUI time of one
//   drain (80 levels), to read as its share of the 400 ms;
// - a times-and-sales window loading 100,000 ticks and 10,000 daily bars
//   (target: linear, 100,000 within 11x of 10,000), beside appending the
//   same rows to a plain model;
// - a symbol pool chart of 500 symbols taking 1,000 ticks a second, beside a
//   plain chart of the same bars changed one bar per tick.
#include "core/Symbols.h"
#include "marketui/MarketBookForm.h"
#include "marketui/MarketKit.h"
#include "marketui/QuotesFrame.h"
#include "marketui/SymbolPoolChartForm.h"
#include "marketui/TimeSaleForm.h"
#include "tests/marketui/ScriptedFeed.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QStackedBarSeries>
#include <QStandardItemModel>
#include <QValueAxis>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_marketui";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

TScriptedFeed& Feed()
{
    static TScriptedFeed* feed = [] {
        App();
        auto* f = new TScriptedFeed;
        f->AnswerInfoAtOnce = false;
        return f;
    }();
    return *feed;
}

constexpr int QuoteRows = 1000;
constexpr int TicksPerDrain = 2000; // 5,000 a second for 400 ms

std::string Ident(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "S%d", 1000 + i);
    return text;
}

// The tick i of a drain: a new last, a bid and ask with sizes, the day's volume.
TTickData QuoteTick(int i)
{
    const double p = 100 + (i % 37) * 0.25;
    return TickOf({{tfDateTime, 46000.5 + i / 86400.0},
                   {tfLast, p},
                   {tfPreviousClose, 100},
                   {tfBid, p - 0.25},
                   {tfAsk, p + 0.25},
                   {tfBidSize, 100 + i % 9},
                   {tfAskSize, 200 + i % 7},
                   {tfTotalVolume, 1000.0 + i}});
}

void BM_QuotesPageDrain(benchmark::State& state)
{
    Feed();
    TQuotesFrame page;
    TSymbols symbols;
    for (int i = 0; i < QuoteRows; ++i)
        symbols.Add() = TSymbol{Ident(i), Feed().Name()};
    page.AddSymbols(symbols);
    Deliver(page.Container());
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < TicksPerDrain; ++i, ++n)
            Feed().Tick(Ident(n % QuoteRows), QuoteTick(n));
        state.ResumeTiming();
        page.Container().DrainTicks();
    }
    state.counters["ticks/s"] =
        benchmark::Counter(double(TicksPerDrain) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QuotesPageDrain)->Unit(benchmark::kMillisecond);

// The baseline: the same ticks' cells written as texts into a plain model,
// rows found through a hash.
void BM_PlainModelDrain(benchmark::State& state)
{
    App();
    QStandardItemModel model(QuoteRows, 23);
    std::unordered_map<std::string, int> rows;
    for (int r = 0; r < QuoteRows; ++r) {
        rows[Ident(r)] = r;
        for (int c = 0; c < 23; ++c)
            model.setItem(r, c, new QStandardItem);
    }
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < TicksPerDrain; ++i, ++n) {
            const TTickData t = QuoteTick(n);
            const int r = rows.at(Ident(n % QuoteRows));
            model.item(r, 4)->setText(FloatToStr(t.Last));
            model.item(r, 6)->setText(FloatToStr(t.Last - t.PreviousClose));
            model.item(r, 7)->setText(QString::asprintf("%f", (t.Last - t.PreviousClose) / t.PreviousClose * 100));
            model.item(r, 17)->setText(FloatToStr(t.PreviousClose));
            model.item(r, 16)->setText(VolumeText(t.TotalVolume));
            model.item(r, 10)->setText(FloatToStr(t.Bid));
            model.item(r, 11)->setText(FloatToStr(t.Ask));
            model.item(r, 9)->setText(VolumeText(t.BidSize));
            model.item(r, 12)->setText(VolumeText(t.AskSize));
            model.item(r, 19)->setText(TimeToStr(t.DateTime));
            model.item(r, 20)->setText(DateToStr(t.DateTime));
        }
    }
    state.counters["ticks/s"] =
        benchmark::Counter(double(TicksPerDrain) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainModelDrain)->Unit(benchmark::kMillisecond);

void BM_DepthDrain(benchmark::State& state)
{
    Feed();
    TMarketBookForm depth;
    depth.ShowSymbol(Feed().Name(), "BOOK");
    Deliver(depth.Container());
    constexpr int Levels = 50, UpdatesPerDrain = 80; // 200 a second for 400 ms
    for (int i = 0; i < Levels; ++i) {
        Feed().Level("BOOK", i, true, 1, 100 + i, 100 - i * 0.01);
        Feed().Level("BOOK", i, false, 1, 100 + i, 100.01 + i * 0.01);
    }
    depth.Container().DrainBidAsks();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < UpdatesPerDrain; ++i, ++n)
            Feed().Level("BOOK", n % Levels, n % 2 == 0, 1 + n % 5, 100 + n % 300, 100 + (n % 2 ? 0.01 : -0.01));
        state.ResumeTiming();
        depth.Container().DrainBidAsks();
    }
}
BENCHMARK(BM_DepthDrain)->Unit(benchmark::kMillisecond);

// History of count bars (ticks or daily) into a times-and-sales window, up
// to the end of the history's delivery.
void LoadHistory(benchmark::State& state, uint8_t periodicity)
{
    Feed();
    const int count = int(state.range(0));
    std::vector<THistoryData> bars(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double p = 100 + (i % 50) * 0.1;
        const TDateTime t = periodicity == hpDaily ? 30000.0 + i : 46000.0 + i / 86400.0;
        bars[size_t(i)] = THistoryData{t, p, p + 0.05, p + 0.1, p - 0.1, 100, 0, periodicity, 0};
    }
    for (auto _ : state) {
        state.PauseTiming();
        TTimeSaleForm form;
        form.Data().Symbol = "HIST";
        form.Data().DataFeed = QString::fromStdString(Feed().Name());
        form.Data().Params.Periodicity = periodicity;
        form.Data().Params.Interval = 0;
        form.Data().SelectedTimeZone = 1000;
        form.StartRequest();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
        Feed().History("HIST", bars);
        QCoreApplication::sendPostedEvents();
        state.PauseTiming();
        if (form.List().rowCount() != count)
            state.SkipWithError("not every bar became a row");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_TimeSalesLoadTicks(benchmark::State& state)
{
    LoadHistory(state, hpIntraday);
}
BENCHMARK(BM_TimeSalesLoadTicks)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TimeSalesLoadDaily(benchmark::State& state)
{
    LoadHistory(state, hpDaily);
}
BENCHMARK(BM_TimeSalesLoadDaily)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The baseline: the same rows appended to a plain model as texts.
void BM_PlainModelAppend(benchmark::State& state)
{
    App();
    const int count = int(state.range(0));
    for (auto _ : state) {
        QStandardItemModel model(0, 8);
        for (int i = 0; i < count; ++i) {
            const double p = 100 + (i % 50) * 0.1;
            const TDateTime t = 46000.0 + i / 86400.0;
            model.appendRow({new QStandardItem(DateToStr(t)), new QStandardItem(TimeToStr(t)),
                             new QStandardItem(FloatToStr(p)), new QStandardItem(FloatToStr(p + 0.1)),
                             new QStandardItem(FloatToStr(p - 0.1)), new QStandardItem(FloatToStr(p + 0.05)),
                             new QStandardItem("100"), new QStandardItem});
        }
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PlainModelAppend)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

// A symbol pool chart of 500 symbols shown at 960 x 540 taking 1,000 ticks
// (a second's worth): the GUI time of the ticks and the repaints they
// cause, beside a plain Qt chart of the same 500 bars whose one bar and
// value range change per tick (the least a tick asks of the chart).
constexpr int PoolSymbols = 500;
constexpr int PoolTicks = 1000;

TTickData PoolTick(int n)
{
    TTickData t;
    ClearTickData(t);
    t.Flags = tfLast | tfPreviousClose | tfTotalVolume;
    t.PreviousClose = 100;
    t.Last = 100 + ((n * 7919) % 2001 - 1000) * 0.001;
    t.TotalVolume = 1000 + n;
    return t;
}

void BM_SymbolPoolTicks(benchmark::State& state)
{
    Feed();
    TSymbolPoolChartForm::RunProperties = nullptr;
    TSymbolPoolChartForm form;
    TSymbols symbols;
    for (int i = 0; i < PoolSymbols; ++i)
        symbols.Add() = TSymbol{Ident(i), Feed().Name()};
    form.AddSymbols(symbols);
    form.resize(960, 540);
    form.show();
    QApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        for (int k = 0; k < PoolTicks; ++k, ++n)
            form.ContainerReceiveTick(Ident((n * 31) % PoolSymbols), Feed().Name(), true, PoolTick(n));
        QApplication::processEvents();
    }
    state.counters["bars"] = form.BarCount();
    state.SetItemsProcessed(state.iterations() * PoolTicks);
}
BENCHMARK(BM_SymbolPoolTicks)->Unit(benchmark::kMillisecond);

void BM_PlainBarChartTicks(benchmark::State& state)
{
    App();
    auto* chart = new QChart;
    auto* series = new QStackedBarSeries;
    QBarSet* sets[3] = {new QBarSet("up"), new QBarSet("down"), new QBarSet("active")};
    auto* labels = new QBarCategoryAxis;
    for (int i = 0; i < PoolSymbols; ++i) {
        for (QBarSet* s : sets)
            s->append(0);
        labels->append(QString::fromStdString(Ident(i)));
    }
    for (QBarSet* s : sets)
        series->append(s);
    chart->addSeries(series);
    chart->addAxis(labels, Qt::AlignBottom);
    series->attachAxis(labels);
    auto* values = new QValueAxis;
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
    QChartView view(chart);
    view.resize(960, 540);
    view.show();
    QApplication::processEvents();
    std::vector<double> bar(PoolSymbols, 0);
    int n = 0;
    for (auto _ : state) {
        for (int k = 0; k < PoolTicks; ++k, ++n) {
            const int i = (n * 31) % PoolSymbols;
            const TTickData t = PoolTick(n);
            bar[size_t(i)] = (t.Last - t.PreviousClose) / t.PreviousClose * 100;
            sets[bar[size_t(i)] >= 0 ? 0 : 1]->replace(i, bar[size_t(i)]);
            const auto [lo, hi] = std::minmax_element(bar.begin(), bar.end());
            values->setRange(std::min(0.0, *lo * 1.2), std::max(0.0, *hi * 1.2));
        }
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * PoolTicks);
}
BENCHMARK(BM_PlainBarChartTicks)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
