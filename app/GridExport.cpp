/*
 * Turns an item view into a plain table of strings and numbers, and writes such a table as an
 * Excel, HTML or CSV file. The path has two steps: ReadGridTable copies the view's content into a
 * TGridTable, then ExportGridToFile picks the writer by kind and no longer needs the view. HTML
 * and CSV are built in memory as UTF-8 and go through SaveBytes, while Excel cells are fed to
 * TXlsWriter. Captions, Rows and Numbers are tied together by position, so a column has the same
 * index in all three.
 */
#include "app/GridExport.h"

#include "app/XlsWriter.h"
#include "platform/Exception.h"
#include "platform/Numeric.h"

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QHeaderView>
#include <QSaveFile>
#include <QTableView>
#include <QTreeView>

#include <cmath>

namespace {

// Returns nullptr for views that are neither tree nor table; ReadGridTable then takes the model's
// own column order and treats no column as hidden.
const QHeaderView* ColumnHeader(const QAbstractItemView& grid)
{
    if (auto* tree = qobject_cast<const QTreeView*>(&grid))
        return tree->header();
    if (auto* table = qobject_cast<const QTableView*>(&grid))
        return table->horizontalHeader();
    return nullptr;
}

// The view borrows the string's buffer without copying, so it must not outlive the string or a
// change to it.
std::u16string_view View(const QString& s)
{
    return {reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())};
}

// The number a model gives for a cell, NaN when it gives none (a text, a
// date, nothing, or a number that is not finite).
double CellNumber(const QVariant& value)
{
    // The variant's type decides, not its content: a string "12" stays text and yields NaN.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const double number = value.toDouble();
        return std::isfinite(number) ? number : NaN;
    }
    default: return NaN;
    }
}

void SaveBytes(const QByteArray& bytes, const QString& fileName)
{
    // QSaveFile writes to a temporary file and replaces the target in commit(). If opening,
    // writing or committing fails, the exception leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EFCreateError("Cannot create file \"" + fileName.toStdString() + "\". " +
                            file.errorString().toStdString());
}

} // namespace

TGridTable ReadGridTable(const QAbstractItemView& grid)
{
    TGridTable table;
    const QAbstractItemModel* model = grid.model();
    if (!model)
        return table;
    const QHeaderView* header = ColumnHeader(grid);
    std::vector<int> columns;
    const int count = model->columnCount();
    bool shown = false;
    // A missing property converts with shown false, which turns off both the leading column here
    // and the skip in the loop below.
    const int rowHeader = grid.property("rowHeaderColumn").toInt(&shown);
    if (shown && rowHeader >= 0 && rowHeader < count) {
        columns.push_back(rowHeader);
        table.Captions << model->headerData(rowHeader, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    for (int visual = 0; visual < count; ++visual) {
        const int logical = header ? header->logicalIndex(visual) : visual;
        // The row header column was already added in front, so it is passed over here to avoid
        // exporting it twice.
        if (logical < 0 || (header && header->isSectionHidden(logical)) || (shown && logical == rowHeader))
            continue;
        columns.push_back(logical);
        table.Captions << model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    const int rows = model->rowCount();
    table.Rows.reserve(size_t(rows));
    // One empty vector per row keeps Numbers[r] in step with Rows[r] even for rows of pure text.
    table.Numbers.resize(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        std::vector<double>& numbers = table.Numbers[size_t(r)];
        for (int c : columns) {
            const QModelIndex index = model->index(r, c);
            row << model->data(index, Qt::DisplayRole).toString();
            const double number = CellNumber(model->data(index, Qt::EditRole));
            if (!std::isnan(number)) {
                // The cell's text was just appended, so row.size() is its column index plus one.
                // For text, 5, text the vector ends as {NaN, 5}, and the last cell has no entry.
                numbers.resize(size_t(row.size()), NaN);
                numbers.back() = number;
            }
        }
        table.Rows.push_back(std::move(row));
    }
    return table;
}

QByteArray GridTableHtml(const TGridTable& table, const QString& title)
{
    QString html;
    html += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + title.toHtmlEscaped() +
            "</title>\n</head>\n<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<tr>";
    for (const QString& caption : table.Captions)
        html += "<th>" + caption.toHtmlEscaped() + "</th>";
    html += "</tr>\n";
    for (const QStringList& row : table.Rows) {
        html += "<tr>";
        for (const QString& cell : row)
            html += "<td>" + cell.toHtmlEscaped() + "</td>";
        html += "</tr>\n";
    }
    html += "</table>\n</body>\n</html>\n";
    return html.toUtf8();
}

QByteArray GridTableCsv(const TGridTable& table)
{
    // A cell is quoted when it holds a separator, a quote, a line break or
    // blanks at an end, which a reader would otherwise split or trim.
    const auto cell = [](const QString& text) {
        const bool quote = text.contains(',') || text.contains('"') || text.contains('\n') || text.contains('\r') ||
                           text.startsWith(' ') || text.endsWith(' ');
        // Quotes inside the cell are doubled: a"b becomes "a""b".
        return quote ? '"' + QString(text).replace('"', "\"\"") + '"' : text;
    };
    const auto line = [&](const QStringList& cells) {
        QStringList out;
        for (const QString& c : cells)
            out << cell(c);
        return out.join(',') + "\r\n";
    };
    QString csv = line(table.Captions);
    for (const QStringList& row : table.Rows)
        csv += line(row);
    return csv.toUtf8();
}

void ExportGridToFile(const TGridTable& table, const QString& fileName, TGridExportKind kind)
{
    if (kind == gekHtml) {
        SaveBytes(GridTableHtml(table, QFileInfo(fileName).completeBaseName()), fileName);
        return;
    }
    if (kind == gekCsv) {
        SaveBytes(GridTableCsv(table), fileName);
        return;
    }
    // The caption line takes one sheet row, so a table may have at most MaxRows - 1 data rows.
    if (int(table.Rows.size()) + 1 > TXlsWriter::MaxRows || table.Captions.size() > TXlsWriter::MaxColumns)
        throw Exception("The grid has more rows or columns than an Excel sheet holds (65536 rows, 256 columns)");
    TXlsWriter xls(View(QFileInfo(fileName).completeBaseName()));
    xls.Reserve(size_t(table.Captions.size()) * (table.Rows.size() + 1));
    for (int c = 0; c < table.Captions.size(); ++c)
        xls.AddText(0, c, View(table.Captions[c]));
    for (size_t r = 0; r < table.Rows.size(); ++r) {
        // Numbers may be shorter than Rows, or a row of it shorter than its cells; whatever lies
        // beyond its end is written as text.
        const std::vector<double>* numbers = r < table.Numbers.size() ? &table.Numbers[r] : nullptr;
        for (int c = 0; c < table.Rows[r].size(); ++c) {
            const double number = numbers && size_t(c) < numbers->size() ? (*numbers)[size_t(c)] : NaN;
            if (std::isnan(number))
                xls.AddText(int(r) + 1, c, View(table.Rows[r][c]));
            else
                xls.AddNumber(int(r) + 1, c, number);
        }
    }
    xls.SaveToFile(fileName.toStdString());
}

void ExportGridToFile(const QAbstractItemView& grid, const QString& fileName, TGridExportKind kind)
{
    ExportGridToFile(ReadGridTable(grid), fileName, kind);
}
