// The chart report of 100,000 bars with 25 columns: filled and scrolled
// through in a table view, beside a QStandardItemModel holding the same
// cells as text items in the same view (the target: no slower).
#include "chartui/ChartReport.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// Times two table models behind identical 800 x 600 views, from construction through filling and
// scrolling to destruction. Both benchmarks read one shared data set, built on first use and
// before their timed loops start. TChartReportModel takes the columns whole, while the standard
// model gets one formatted text item per cell. Painting goes into an image, so no window is shown.
constexpr int kRows = 100000;
constexpr int kValueColumns = 24; // beside the date column

// Stored by column: Columns[j][i] is row i of value column j. Captions leaves out the date column,
// so it has kValueColumns entries.
struct TCells {
    std::vector<TDateTime> Dates;
    QStringList Captions;
    std::vector<std::vector<double>> Columns;
};

const TCells& Cells()
{
    static const TCells cells = [] {
        TCells c;
        // Dates count in days, so 1/1440 is one minute and row 1440 falls on 40001.
        for (int i = 0; i < kRows; ++i)
            c.Dates.push_back(40000 + i / 1440.0);
        for (int j = 0; j < kValueColumns; ++j) {
            c.Captions << QStringLiteral("Value %1").arg(j);
            std::vector<double> column(kRows);
            for (int i = 0; i < kRows; ++i)
                column[static_cast<size_t>(i)] = 100 + j + (i % 977) * 0.25;
            c.Columns.push_back(std::move(column));
        }
        return c;
    }();
    return cells;
}

// Twenty screens from the top to the bottom, each painted.
void ScrollThrough(QTableView& view)
{
    QImage screen(view.size(), QImage::Format_RGB32);
    QScrollBar* bar = view.verticalScrollBar();
    // Multiplying before the integer division makes step 20 land exactly on the maximum.
    for (int step = 0; step <= 20; ++step) {
        bar->setValue(bar->maximum() * step / 20);
        QPainter p(&screen);
        view.render(&p);
    }
}

void BM_ChartReportModel(benchmark::State& state)
{
    const TCells& cells = Cells();
    for (auto _ : state) {
        TChartReportModel model;
        model.SetData(cells.Dates, cells.Captions, cells.Columns);
        // Declared after the model, so the view is destroyed first and never outlives what it
        // shows.
        QTableView view;
        view.resize(800, 600);
        view.setModel(&model);
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        ScrollThrough(view);
    }
}
BENCHMARK(BM_ChartReportModel)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StandardItemModel(benchmark::State& state)
{
    const TCells& cells = Cells();
    for (auto _ : state) {
        // 100,000 rows by 25 columns make 2.5 million items, which the model owns once set.
        QStandardItemModel model(kRows, kValueColumns + 1);
        QStringList captions{QStringLiteral("Date Time")};
        captions << cells.Captions;
        model.setHorizontalHeaderLabels(captions);
        const QLocale locale;
        for (int i = 0; i < kRows; ++i) {
            model.setItem(i, 0,
                          new QStandardItem(locale.toString(DateTimeToQDateTime(cells.Dates[static_cast<size_t>(i)]),
                                                            QLocale::ShortFormat)));
            // Value column j goes to model column j + 1, since column 0 holds the date.
            for (int j = 0; j < kValueColumns; ++j)
                model.setItem(i, j + 1,
                              new QStandardItem(QString::number(
                                  cells.Columns[static_cast<size_t>(j)][static_cast<size_t>(i)], 'g', 10)));
        }
        QTableView view;
        view.resize(800, 600);
        view.setModel(&model);
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        ScrollThrough(view);
    }
}
BENCHMARK(BM_StandardItemModel)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The platform is chosen during this construction, so the variable must be set earlier; its 0
    // argument keeps a value already in the environment.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
