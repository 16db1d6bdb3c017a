// The news windows at session scale: 100,000 headlines arriving in the news
// manager and a rebuild of its list, beside a plain list append of the same
// items (target: linear, 100k within 11x of 10k); and the scrolling token
// label's work for one second at 50 frames a second (a step and a paint a
// frame) with 100 and with 5,000 tokens queued (target: within 2x).
#include "marketui/NewsArchiveForm.h"
#include "marketui/NewsKit.h"
#include "marketui/NewsListModel.h"
#include "marketui/NewsScrollLabel.h"
#include "platform/CodePage.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_news";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

TGUID GuidOf(uint32_t n, uint16_t kind)
{
    return MakeGUID(n, kind, 0x4000, 0x80, 0, 0, 0, 0, 0, 0x51, 0x01);
}

struct TItem {
    TGUID Ident, Category;
    TDateTime At;
    std::string Header;
};

std::vector<TNewsgroupItem> Groups()
{
    std::vector<TNewsgroupItem> groups(3);
    const char* names[3] = {"Market news", "Company news", "Economy"};
    for (uint32_t g = 0; g < 3; ++g) {
        groups[g] = TNewsgroupItem{};
        groups[g].Ident = GuidOf(g, 2);
        StringToFixedField(names[g], groups[g].Name, sizeof groups[g].Name);
        groups[g].CharSet = 1;
    }
    return groups;
}

const std::vector<TItem>& Items(size_t n)
{
    static std::vector<TItem> items;
    for (size_t i = items.size(); i < n; ++i)
        items.push_back({GuidOf(uint32_t(i), 1), GuidOf(uint32_t(i % 3), 2), 46000 + double(i) / 1440,
                         "Headline number " + std::to_string(i) + " of the session's wire"});
    return items;
}

void BM_NewsManagerSession(benchmark::State& state)
{
    App();
    SetNewsOnlineFeed([] { return static_cast<IDataFeed*>(nullptr); });
    const size_t n = size_t(state.range(0));
    const std::vector<TItem>& items = Items(n);
    for (auto _ : state) {
        TNewsArchiveForm form;
        form.ContainerReceiveNewsgroups(Groups());
        for (size_t i = 0; i < n; ++i)
            form.AddHeadline(items[i].Ident, items[i].Category, items[i].At, items[i].Header);
        form.RebuildHeadlines();
        benchmark::DoNotOptimize(form.Headlines().Count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_NewsManagerSession)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The baseline: the same items decoded and appended to a plain list twice
// (arrival and rebuild), a row a struct with its texts.
struct TPlainRow {
    TGUID Ident{};
    TGUID Category{};
    TDateTime DateTime = 0;
    QString Header;
    int CharSet = 1;
    bool Read = false;
    QString DateText;
};

void BM_PlainListAppend(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const std::vector<TItem>& items = Items(n);
    for (auto _ : state) {
        std::vector<TPlainRow> rows, rebuilt;
        for (size_t i = 0; i < n; ++i) {
            TPlainRow r;
            r.Ident = items[i].Ident;
            r.Category = items[i].Category;
            r.DateTime = items[i].At;
            r.Header = CodePageToQString(items[i].Header);
            r.DateText = NewsDateTimeText(r.DateTime);
            rows.push_back(std::move(r));
        }
        for (const TPlainRow& r : rows)
            rebuilt.push_back(r);
        benchmark::DoNotOptimize(rebuilt.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_PlainListAppend)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One second of a 1000-pixel ticker at 50 frames a second, the queue kept
// at its size as tokens leave.
void BM_TokenLabelSecond(benchmark::State& state)
{
    App();
    const int queued = int(state.range(0));
    TXvScrollLabel label;
    label.resize(1000, 20);
    label.SmoothScroll = true;
    label.SetScrollSpeed(0); // stepped here, not by the timer
    label.SetActive(true);
    auto refill = [&] {
        for (int i = label.TokenCount(); i < queued; ++i)
            label.AddToken("Alpha raises its outlook (" + QString::number(i % 60) + ")", clWhite, 0, 50, 0, false, 1,
                           true);
    };
    refill();
    QPixmap target(label.size());
    for (auto _ : state) {
        for (int frame = 0; frame < 50; ++frame) {
            label.Step();
            label.render(&target);
            refill();
        }
    }
    state.counters["tokens"] = queued;
}
BENCHMARK(BM_TokenLabelSecond)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
