// The grid export to an Excel file beside the same cells written as CSV with
// stdio, for a quotes grid of 20,000 rows and 10 columns.
//
// BM_ExportExcel: ExportGridToFile of the grid's table as an .xls workbook
// (shared strings, BIFF8 records, the compound file) to a file.
// BM_ExportCsvStdio: every cell written with fputs to a CSV file, the least
// any export must do. Target: the Excel export within 3x of the CSV.
#include "app/GridExport.h"

#include <QString>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const TGridTable& Table()
{
    static const TGridTable table = [] {
        TGridTable t;
        t.Captions = {"Symbol", "Description", "Last", "Change", "Bid", "Ask", "Volume", "High", "Low", "Time"};
        t.Rows.reserve(20000);
        for (int r = 0; r < 20000; ++r) {
            const double last = 10 + (r % 997) * 0.25;
            t.Rows.push_back({QString("SYM%1").arg(r), QString("Company number %1 Inc.").arg(r),
                              QString::number(last, 'f', 2), QString::number((r % 41 - 20) * 0.05, 'f', 2),
                              QString::number(last - 0.01, 'f', 2), QString::number(last + 0.01, 'f', 2),
                              QString::number(1000 + r * 37), QString::number(last + 1, 'f', 2),
                              QString::number(last - 1, 'f', 2), QString("%1:%2:00").arg(9 + r % 8).arg(r % 60)});
        }
        return t;
    }();
    return table;
}

std::string Temp(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

void BM_ExportExcel(benchmark::State& state)
{
    const TGridTable& table = Table();
    const QString file = QString::fromStdString(Temp("bench-export.xls"));
    for (auto _ : state)
        ExportGridToFile(table, file, gekExcel);
    std::filesystem::remove(file.toStdString());
}

void BM_ExportCsvStdio(benchmark::State& state)
{
    const TGridTable& table = Table();
    const std::string file = Temp("bench-export.csv");
    for (auto _ : state) {
        FILE* f = std::fopen(file.c_str(), "wb");
        auto line = [f](const QStringList& cells) {
            for (int c = 0; c < cells.size(); ++c) {
                if (c)
                    std::fputc(',', f);
                std::fputs(cells[c].toUtf8().constData(), f);
            }
            std::fputc('\n', f);
        };
        line(table.Captions);
        for (const QStringList& row : table.Rows)
            line(row);
        std::fclose(f);
    }
    std::filesystem::remove(file);
}

} // namespace

BENCHMARK(BM_ExportExcel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCsvStdio)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
