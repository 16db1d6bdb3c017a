// The quote ticker and the option chain under load, each beside a baseline
// in the same run:
// - one second of a quote ticker at 50 frames a second (50 steps, each
//   composing the visible strip) with 100 and 1,000 items (target: within
//   2x of each other), beside the same ticker measuring every item's width
//   at every step;
// - an option chain window loading a chain of 1,000 and 5,000 options, with
//   a snapshot and a tick request per option (target: linear, 5,000 within
//   5.5x of 1,000), beside appending the same rows to a plain model.
#include "core/Symbols.h"
#include "marketui/OptionChainForm.h"
#include "marketui/QuoteTicker.h"
#include "platform/CodePage.h"
#include "tests/marketui/ScriptedFeed.h"

#include <QApplication>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_quotewindows";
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
        f->KeepLog = false;
        return f;
    }();
    return *feed;
}

void FillTicker(TQuoteTicker& t, int items)
{
    t.resize(1280, 32);
    t.SetActive(true);
    for (int i = 0; i < items; ++i) {
        char ident[16];
        std::snprintf(ident, sizeof ident, "S%d", 1000 + i);
        auto item = std::make_unique<TTextItem>(ident, 10 + i % 90, 0.25, 1.5, ps100th);
        item->SetVolume(1000 * (i + 1));
        t.AddItem(std::move(item));
    }
}

// One second at 50 frames: each frame a step and the composed strip.
void TickerSecond(TQuoteTicker& t, bool measureEveryStep)
{
    for (int frame = 0; frame < 50; ++frame) {
        if (measureEveryStep)
            t.ItemChanged();
        t.Step();
        benchmark::DoNotOptimize(t.Grab());
    }
}

void BM_QuoteTickerSecond(benchmark::State& state)
{
    App();
    TQuoteTicker t;
    FillTicker(t, int(state.range(0)));
    for (auto _ : state)
        TickerSecond(t, false);
    state.SetLabel("ours");
}
BENCHMARK(BM_QuoteTickerSecond)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_QuoteTickerSecondMeasuringEveryStep(benchmark::State& state)
{
    App();
    TQuoteTicker t;
    FillTicker(t, int(state.range(0)));
    for (auto _ : state)
        TickerSecond(t, true);
    state.SetLabel("baseline");
}
BENCHMARK(BM_QuoteTickerSecondMeasuringEveryStep)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

std::vector<TSymbolInfo> Chain(int options)
{
    std::vector<TSymbolInfo> chain;
    const int strikes = options / 8; // four expiries of calls and puts
    for (int e = 0; e < 4; ++e)
        for (int k = 0; k < strikes; ++k)
            for (bool call : {true, false}) {
                TSymbolInfo info{};
                char ident[32];
                std::snprintf(ident, sizeof ident, "OPT%c%d.%d", call ? 'C' : 'P', k, e);
                StringToFixedField(ident, info.Ident, sizeof info.Ident);
                StringToFixedField("OPT", info.Root, sizeof info.Root);
                info.ExpirationDate = 46000 + 30 * e;
                info.StrikePrice = 10 + k;
                info.OptionType = call ? 1 : 0;
                chain.push_back(info);
            }
    return chain;
}

void BM_OptionChainLoad(benchmark::State& state)
{
    const std::vector<TSymbolInfo> chain = Chain(int(state.range(0)));
    TSymbols underlying;
    underlying.Add() = TSymbol{"OPT", Feed().Name()};
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<TOptionChainForm>();
        form->SetSymbol(underlying);
        state.ResumeTiming();
        form->ContainerReceiveOptionChain(chain);
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
    state.SetLabel("ours");
}
BENCHMARK(BM_OptionChainLoad)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_OptionChainPlainModel(benchmark::State& state)
{
    App();
    const std::vector<TSymbolInfo> chain = Chain(int(state.range(0)));
    for (auto _ : state) {
        QStandardItemModel model(0, TOptionChainForm::ColCount);
        for (const TSymbolInfo& info : chain) {
            QList<QStandardItem*> items;
            for (int c = 0; c < TOptionChainForm::ColCount; ++c)
                items << new QStandardItem();
            items[TOptionChainForm::ColCallIdent]->setText(QString::fromLatin1(info.Ident));
            model.appendRow(items);
        }
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetLabel("baseline");
}
BENCHMARK(BM_OptionChainPlainModel)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
