// Opening the insert-analysis-tools dialog with every registered study (the
// dialog built and its lists filled from the registry, with the stored
// alert column), beside building the same names into a plain QTreeWidget
// (the target: within 1.5 times the plain list).
#include "chartui/ChartDataModule.h"
#include "chartui/IndicatorDialogs.h"
#include "indicators/studies/ExtendedStudies.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>

namespace {

void BM_InsertDialogOpens(benchmark::State& state)
{
    for (auto _ : state) {
        TfrmIndicator dialog;
        dialog.Fill();
        benchmark::DoNotOptimize(dialog.Indicators()->topLevelItemCount());
    }
    state.counters["studies"] = double(TdtmMain::ListIndicatorClasses(pvIndicator).size());
}
BENCHMARK(BM_InsertDialogOpens)->Unit(benchmark::kMillisecond);

// The dialog's frame alone (no rows), to tell the parts apart.
void BM_InsertDialogFrameOnly(benchmark::State& state)
{
    for (auto _ : state) {
        TfrmIndicator dialog;
        benchmark::DoNotOptimize(dialog.Indicators());
    }
}
BENCHMARK(BM_InsertDialogFrameOnly)->Unit(benchmark::kMillisecond);

void BM_PlainTreeOfTheSameNames(benchmark::State& state)
{
    for (auto _ : state) {
        std::map<QString, const TChartIndicatorClass*> classes;
        for (const auto& [name, cls] : TdtmMain::ListIndicatorClasses(pvIndicator))
            classes.emplace(name, cls);
        QTreeWidget tree;
        tree.setHeaderLabels({"Name", "Alert"});
        tree.setSortingEnabled(true);
        QList<QTreeWidgetItem*> rows;
        for (const auto& [name, cls] : classes)
            rows.push_back(new QTreeWidgetItem(QStringList{name, "No"}));
        tree.addTopLevelItems(rows);
        benchmark::DoNotOptimize(tree.topLevelItemCount());
    }
}
BENCHMARK(BM_PlainTreeOfTheSameNames)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The chart defaults the dialog reads come from a home of the run's own.
    QTemporaryDir home;
    ::setenv("HALVERN_HOME", home.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    RegisterAllStudies();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
