#include "app/ExportCommands.h"

#include "app/GridExport.h"
#include "app/MainForm.h"
#include "app/WindowCommands.h"
#include "chart/ChartPictures.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const char* const ExcelFilter = "Excel File (*.xls)";
const char* const HtmlFilter = "HTML Document (*.html *.htm)";

bool IsTimesAndSales(QWidget* form)
{
    return form && form->inherits("TTimeSaleForm");
}

// ---- the chart as a picture

bool CanSaveChartImage(TfrmChart&)
{
    return true;
}

// The file dialog's filter of the picture formats the chart writes: the
// engine's "caption|patterns|..." pairs as the dialog's entries, whose
// patterns the dialog separates by blanks.
QString ChartImageFilter()
{
    const QStringList parts = GetImageSaveFilter().split('|');
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        entries << QString(parts[i]).replace(';', ' ');
    return entries.join(";;");
}

// Writes the chart into the file; the extension chooses the format. One
// the chart cannot write is told instead of writing nothing.
void WriteChartImage(TMainForm& m, TfrmChart& chart, const QString& file)
{
    if (!::SaveChartImage(*chart.Chart(), file))
        m.ShowError(("A chart picture cannot be written as \"." + QFileInfo(file).suffix() +
                     "\": choose a name ending in .gif, .bmp, .jpg or .jpeg.")
                        .toStdString());
}

void SaveChartImage(TMainForm& m, TfrmChart& chart)
{
    QFileDialog dialog(&m, "Export");
    dialog.setObjectName("SaveDialog2");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(ChartImageFilter());
    dialog.setDefaultSuffix("gif");
    if (m.ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // A name without an extension takes the chosen format's, whether or not
    // the dialog added its default.
    QString file = dialog.selectedFiles().front();
    if (QFileInfo(file).suffix().isEmpty()) {
        static const QRegularExpression firstPattern(QStringLiteral("\\*\\.(\\w+)"));
        const QRegularExpressionMatch chosen = firstPattern.match(dialog.selectedNameFilter());
        file += QLatin1Char('.') + (chosen.hasMatch() ? chosen.captured(1) : QStringLiteral("gif"));
    }
    QApplication::processEvents(); // the dialog's area is repainted first
    WriteChartImage(m, chart, file);
}

// ---- the grid

void ExportGrid(TMainForm& m, QAbstractItemView& grid)
{
    QFileDialog dialog(&m, "Export");
    dialog.setObjectName("SaveDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({ExcelFilter, HtmlFilter});
    if (m.ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const bool excel = dialog.selectedNameFilter() == ExcelFilter;
    const QString file = ExportFileName(dialog.selectedFiles().front(), excel);
    const TGridExportKind kind = ExportKindOf(file, excel);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ExportGridToFile(grid, file, kind);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

bool CanExport(TMainForm& m)
{
    if (m.TerminateRequested() || IsTimesAndSales(m.ActiveMdiChild()))
        return false;
    if (TfrmChart* chart = qobject_cast<TfrmChart*>(m.ActiveMdiChild()))
        return CanSaveChartImage(*chart);
    return FocusedGrid(m) != nullptr;
}

void Export(TMainForm& m)
{
    if (TfrmChart* chart = qobject_cast<TfrmChart*>(m.ActiveMdiChild()))
        SaveChartImage(m, *chart);
    else if (QAbstractItemView* grid = FocusedGrid(m))
        ExportGrid(m, *grid);
}

} // namespace

QAbstractItemView* FocusedGrid(TMainForm& m)
{
    QWidget* form = m.ActiveMdiChild();
    if (!form)
        return nullptr;
    // The form's focused control, also while the program is not the active application.
    for (QWidget* w = form->focusWidget(); w && w != form; w = w->parentWidget())
        if (auto* grid = qobject_cast<QAbstractItemView*>(w))
            return grid;
    return nullptr;
}

QString ExportFileName(const QString& chosen, bool excelFilterSelected)
{
    if (!QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    return chosen + (excelFilterSelected ? ".xls" : ".html");
}

TGridExportKind ExportKindOf(const QString& fileName, bool excelFilterSelected)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == "xls")
        return gekExcel;
    if (suffix == "html" || suffix == "htm")
        return gekHtml;
    if (suffix == "csv")
        return gekCsv;
    return excelFilterSelected ? gekExcel : gekHtml;
}

void RegisterExportCommands()
{
    RegisterWindowCommand("Export...", {"Export...", Export, CanExport});
}
