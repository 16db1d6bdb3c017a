// The symbol grid page and the journal window under load, each beside a
// baseline in the same run:
// - adding 1,000 and 20,000 symbols to a symbol grid page in one call, then
//   the 20,000 symbol-information answers for them (target: linear, 20,000
//   within 25x of 1,000), beside appending the same rows to a plain model
//   and finding them through a hash;
// - the journal window holding 10,000 messages taking one more (the oldest
//   dropped), in the journal's order and sorted by a column, GUI time per
//   message, beside a plain QListWidget append, bare and following the same
//   journal (target: within 2x).
#include "app/TaskPages.h"
#include "base/VdfTypes.h" // the scripted feed names its price scales
#include "core/ApplicationData.h"
#include "core/Symbols.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/TreeDataFrame.h"
#include "tests/marketui/ScriptedFeed.h"

#include <QApplication>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_symbolgrid";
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
        f->AnswerInfoAtOnce = false; // the answers come in the timed part
        return f;
    }();
    return *feed;
}

std::string Ident(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "S%05d", i);
    return text;
}

TSymbolInfo InfoOf(const std::string& ident)
{
    TSymbolInfo info{};
    std::strncpy(info.Ident, ident.c_str(), sizeof info.Ident - 1);
    std::snprintf(info.Description, sizeof info.Description, "Company %s Incorporated", ident.c_str());
    return info;
}

// Adding count symbols in one call, then count symbol-information answers.
void BM_GridAddSymbolsThenInfo(benchmark::State& state)
{
    Feed();
    const int count = int(state.range(0));
    // Rows of a feed that is not loaded: the requests end in the container,
    // so what is timed is the page (the answers still find their rows, by
    // identifier, whichever feed gives them).
    TSymbols symbols;
    for (int i = 0; i < count; ++i)
        symbols.Add() = TSymbol{Ident(i), "{00000000-0000-0000-0000-0000000000B7}"};
    std::vector<TSymbolInfo> infos;
    for (int i = 0; i < count; ++i)
        infos.push_back(InfoOf(Ident(i)));
    IDataFeed* feed = &Feed();
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<TTreeDataFrame>();
        state.ResumeTiming();
        page->AddSymbols(symbols);
        for (int i = 0; i < count; ++i)
            page->Container().ReceiveSymbolInfo(feed, Ident(i).c_str(), infos[size_t(i)], 1);
        Deliver(page->Container());
        state.PauseTiming();
        if (page->RowCount() != count || page->CellText(count - 1, TTreeDataFrame::ColDescription).isEmpty())
            state.SkipWithError("not every symbol became a described row");
        page.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_GridAddSymbolsThenInfo)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The baseline: the same rows appended to a plain model, and the answers'
// descriptions written into rows found through a hash.
void BM_PlainModelAddThenInfo(benchmark::State& state)
{
    App();
    const int count = int(state.range(0));
    std::vector<TSymbolInfo> infos;
    for (int i = 0; i < count; ++i)
        infos.push_back(InfoOf(Ident(i)));
    for (auto _ : state) {
        QStandardItemModel model(0, 4);
        std::unordered_map<std::string, int> rows;
        for (int i = 0; i < count; ++i) {
            const std::string ident = Ident(i);
            model.appendRow({new QStandardItem, new QStandardItem(QString::fromStdString(ident)),
                             new QStandardItem(QString::fromStdString(ident)),
                             new QStandardItem(QString::fromStdString(Feed().Name()))});
            rows[ident] = i;
        }
        for (int i = 0; i < count; ++i)
            model.item(rows.at(Ident(i)), 0)->setText(QString::fromLatin1(infos[size_t(i)].Description));
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PlainModelAddThenInfo)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

constexpr int JournalSize = 10000;

// Each benchmark below times only the GUI's part of one message, by hand
// (the pause and resume of the library's timer would cost more than the
// work measured): so the journal's own part is outside the time.
template <class F> void TimeOne(benchmark::State& state, F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// A journal of 10,000 messages, each with its serial.
void FillJournal(TJournalMessages& journal)
{
    {
        TCollectionUpdate update(journal);
        for (int i = 0; i < JournalSize; ++i) {
            TJournalMessage* m = journal.Add();
            m->Text = QString("Feed message %1").arg(i);
            m->Created = 46000 - i / 1440.0;
        }
    }
    journal.AddNewest("numbered", 46000, 0, JournalSize);
}

// One new message per iteration; the listeners hear of it inside the time.
void AddMessages(benchmark::State& state, TJournalMessages& journal)
{
    int n = 0;
    for (auto _ : state) {
        journal.BeginUpdate();
        ++n;
        journal.AddNewest(QString("Feed message %1").arg(JournalSize + n), 46000 + n / 1440.0, 0, JournalSize);
        TimeOne(state, [&] { journal.EndUpdate(); });
    }
}

// The journal window at 10,000 messages: the GUI's part of one new message,
// in the journal's order or sorted by a column (sortColumn >= 0).
void JournalNewMessage(benchmark::State& state, TJournalLayout layout, int sortColumn = -1,
                       Qt::SortOrder order = Qt::AscendingOrder)
{
    App();
    TJournalMessages journal;
    FillJournal(journal);
    TJournalFrame frame(nullptr, &journal, layout);
    if (sortColumn >= 0)
        frame.Grid()->sortByColumn(sortColumn, order);
    AddMessages(state, journal);
    if (frame.Grid()->model()->rowCount() != JournalSize)
        state.SkipWithError("the window does not hold the journal");
}

void BM_JournalWindowNewMessage(benchmark::State& state)
{
    JournalNewMessage(state, jlWindow);
}
BENCHMARK(BM_JournalWindowNewMessage)->Iterations(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Sorted, the oldest message is dropped from wherever it lies: at the top
// (by date, ascending), at the bottom (descending) or anywhere (by message).
void BM_JournalWindowSortedNewMessage(benchmark::State& state)
{
    static const char* const names[] = {"date ascending", "date descending", "message ascending"};
    state.SetLabel(names[state.range(0)]);
    JournalNewMessage(state, jlWindow, state.range(0) == 2 ? 1 : 0,
                      state.range(0) == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}
BENCHMARK(BM_JournalWindowSortedNewMessage)
    ->DenseRange(0, 2)
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_JournalPageNewMessage(benchmark::State& state)
{
    JournalNewMessage(state, jlPage);
}
BENCHMARK(BM_JournalPageNewMessage)->Iterations(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The baseline: a plain list of 10,000 lines taking one more at its end and
// dropping its first.
void BM_PlainListWidgetAppend(benchmark::State& state)
{
    App();
    QListWidget list;
    for (int i = 0; i < JournalSize; ++i)
        list.addItem(QString("Feed message %1").arg(i));
    int n = 0;
    for (auto _ : state) {
        QString text = QString("Feed message %1").arg(JournalSize + n++);
        TimeOne(state, [&] {
            list.addItem(text);
            delete list.takeItem(0);
        });
    }
}
BENCHMARK(BM_PlainListWidgetAppend)->Iterations(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same baseline under the same journal: the list hears of each new
// message as the window does (right after the journal's own part), takes it
// on top and drops its last line.
void BM_PlainListWidgetFollowingTheJournal(benchmark::State& state)
{
    App();
    TJournalMessages journal;
    FillJournal(journal);
    QListWidget list;
    for (int i = 0; i < journal.Count(); ++i)
        list.addItem(journal.GetItem(i)->Text);
    struct TListener : IUpdateListener {
        QListWidget* List;
        TJournalMessages* Journal;
        void UpdateNotify() override
        {
            List->insertItem(0, Journal->GetItem(0)->Text);
            delete List->takeItem(List->count() - 1);
        }
    };
    auto listener = std::make_shared<TListener>();
    listener->List = &list;
    listener->Journal = &journal;
    journal.Notifier().AddListener(listener);
    AddMessages(state, journal);
    journal.Notifier().RemoveListener(listener.get());
}
BENCHMARK(BM_PlainListWidgetFollowingTheJournal)->Iterations(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The grid the window used before, bare: a two-column tree of 10,000 rows
// taking a row on top and dropping its last.
void BM_PlainTreeWidgetInsert(benchmark::State& state)
{
    App();
    QTreeWidget tree;
    tree.setColumnCount(2);
    for (int i = 0; i < JournalSize; ++i)
        new QTreeWidgetItem(&tree, {"2026-01-01 00:00:00", QString("Feed message %1").arg(i)});
    int n = 0;
    for (auto _ : state) {
        QString text = QString("Feed message %1").arg(n++);
        TimeOne(state, [&] {
            tree.insertTopLevelItem(0, new QTreeWidgetItem({"2026-01-01 00:00:00", text}));
            delete tree.topLevelItem(tree.topLevelItemCount() - 1);
        });
    }
}
BENCHMARK(BM_PlainTreeWidgetInsert)->Iterations(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
