// The program's start to its first painted chart of the sample data, beside
// the same history loaded through the local feed alone.
//
// BM_StartToFirstChart: the main data module loads the feeds of the machine
// key (local.so), the main window opens the first workspace (a daily chart
// of ORVA) as the command line hands it over, the chart window loads the
// history through its data source and paints it. Timed until the chart has
// painted its bars, then everything is torn down (untimed).
// BM_LocalFeedLoadAndHistory: the least the program must do for the same
// bars: load local.so and take ORVA's daily history through a listener.
// BM_LocalFeedHistory: the history answer alone, the feed already loaded.
//
// Run from the build's bin folder (make_sample_data and local.so beside it),
// under the offscreen platform.
#include "app/MainForm.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartForm.h"
#include "core/MainDataModule.h"
#include "core/Workspace.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "tests/feedkit/NullListener.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

const char* const Daily = "ORVA|2|0";

// A home with the sample data, the local feed in the machine key and the
// first workspace; made once for the program.
class TBenchHome {
public:
    static TBenchHome& Instance()
    {
        static TBenchHome* home = new TBenchHome; // lives until the program ends
        return *home;
    }

    std::string Ident;
    std::string Workspace;

private:
    TBenchHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-app-XXXXXX").string();
        const std::string root = ::mkdtemp(pattern.data());
        ::setenv("HALVERN_HOME", root.c_str(), 1);
        ::setenv("HALVERN_SPLASH_PAUSE", "0", 1);
        const std::string sample = root + "/sample-data";
        QProcess maker;
        maker.setStandardOutputFile(QProcess::nullDevice());
        maker.start(QString::fromStdString(ProgramDir() + "make_sample_data"), {QString::fromStdString(sample)});
        if (!maker.waitForFinished(-1) || maker.exitStatus() != QProcess::NormalExit || maker.exitCode() != 0)
            throw std::runtime_error("make_sample_data failed; run the benchmark from the build's bin folder");
        TSettingsStore common(HKEY_LOCAL_MACHINE, "Software\\Orvel\\Halvern\\2.0\\Common", raInstall);
        common.WriteString("Local Data Feed", ProgramDir() + "local.so");
        common.WriteString("OnLine Data Feed", "");
        TSettingsStore(HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment")
            .WriteBool("Confirm Application Close ", false);
        Ident = "MetaStock|" + sample + "/MetaStock|" + Daily;

        TfrmChart::Register();
        TWorkspace workspace;
        TfrmChart chart;
        chart.setGeometry(0, 0, 800, 600);
        chart.OpenSymbol("{CD813205-64CD-45D1-A72A-589E40411819}", Ident, cpDaily, 0);
        workspace.AddWindow(&chart);
        Workspace = root + "/Sample.hvw";
        workspace.SaveToFile(Workspace);
    }
};

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Processes events until done() or 60 s; false on the time-out.
template <class F> bool RunUntil(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void BM_StartToFirstChart(benchmark::State& state)
{
    App();
    TBenchHome& home = TBenchHome::Instance();
    int bars = 0;
    // Where the time goes (ms, summed over the iterations): the feeds
    // loaded, the bars in the chart, the first paint with them.
    double toFeeds = 0, toBars = 0, toPaint = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto module = std::make_unique<TMainDataModule>();
        auto form = std::make_unique<TMainForm>(*module, QStringList{QString::fromStdString(home.Workspace)});
        form->show();
        int paintsAtData = -1;
        double feedsAt = -1, barsAt = -1;
        const bool painted = RunUntil([&] {
            if (feedsAt < 0 && module->LocalFeed())
                feedsAt = clock.nsecsElapsed() / 1e6;
            TfrmChart* chart = form->findChild<TfrmChart*>();
            TMainChart* series = chart ? chart->MainChart() : nullptr;
            if (!series || series->Data().Count() == 0)
                return false;
            if (paintsAtData < 0) {
                paintsAtData = chart->Chart()->RepaintCount();
                barsAt = clock.nsecsElapsed() / 1e6;
            }
            return chart->Chart()->RepaintCount() > paintsAtData;
        });
        state.PauseTiming();
        if (!painted) {
            state.SkipWithError("the chart was not painted with bars");
            break;
        }
        toFeeds += feedsAt;
        toBars += barsAt;
        toPaint += clock.nsecsElapsed() / 1e6;
        bars = form->findChild<TfrmChart*>()->MainChart()->Data().Count();
        form.reset();
        module.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["bars"] = bars;
    state.counters["feeds_ms"] = benchmark::Counter(toFeeds, benchmark::Counter::kAvgIterations);
    state.counters["bars_ms"] = benchmark::Counter(toBars, benchmark::Counter::kAvgIterations);
    state.counters["painted_ms"] = benchmark::Counter(toPaint, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartToFirstChart)->Unit(benchmark::kMillisecond)->UseRealTime();

// Counts the history's bars until its completion notice.
class THistoryListener : public TNullListener {
public:
    void ReceiveHistory(IDataFeed*, const char*, const THistoryData&) override { ++Bars; }
    void HistoryCompleted(IDataFeed*, const char*) override { Done = true; }
    std::atomic<int> Bars{0};
    std::atomic<bool> Done{false};
};

int LoadHistory(IDataFeed& feed, const std::string& ident)
{
    THistoryListener listener;
    THistoryParams params{};
    params.Periodicity = hpDaily;
    params.RangeKind = 0;
    params.Range.FromDate = 0;
    params.Range.ToDate = 65535;
    if (!feed.RequestHistory(&listener, ident.c_str(), params) || !RunUntil([&] { return listener.Done.load(); }))
        return -1;
    feed.UnregisterListener(&listener);
    return listener.Bars;
}

void BM_LocalFeedLoadAndHistory(benchmark::State& state)
{
    App();
    TBenchHome& home = TBenchHome::Instance();
    int bars = 0;
    for (auto _ : state) {
        auto module = std::make_unique<TMainDataModule>();
        // The module loads the feeds from the message loop.
        RunUntil([&] { return module->LocalFeed() != nullptr; });
        IDataFeed* feed = module->LocalFeed();
        bars = feed ? LoadHistory(*feed, home.Ident) : -1;
        state.PauseTiming();
        if (bars <= 0) {
            state.SkipWithError("the local feed gave no history");
            break;
        }
        module.reset();
        state.ResumeTiming();
    }
    state.counters["bars"] = bars;
}
BENCHMARK(BM_LocalFeedLoadAndHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LocalFeedHistory(benchmark::State& state)
{
    App();
    TBenchHome& home = TBenchHome::Instance();
    auto module = std::make_unique<TMainDataModule>();
    RunUntil([&] { return module->LocalFeed() != nullptr; });
    IDataFeed* feed = module->LocalFeed();
    int bars = 0;
    for (auto _ : state) {
        bars = feed ? LoadHistory(*feed, home.Ident) : -1;
        if (bars <= 0) {
            state.SkipWithError("the local feed gave no history");
            break;
        }
    }
    state.counters["bars"] = bars;
}
BENCHMARK(BM_LocalFeedHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
