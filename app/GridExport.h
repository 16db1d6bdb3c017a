#pragma once
// Export of a grid as the user sees it: one column per visible grid column
// in its shown order, headed by the column's caption, one row per grid row
// in order, every cell as the text the grid shows. A cell whose model gives
// a number for Qt::EditRole goes into an Excel file as that number, so a
// spreadsheet can count with it; every other cell (dates among them) as its
// text. A grid whose row headers show a hidden column of its model names
// that column in its property "rowHeaderColumn" (int); the column is
// exported first.
#include <QString>
#include <QStringList>
#include <vector>

class QAbstractItemView;

enum TGridExportKind { gekExcel, gekHtml, gekCsv };

struct TGridTable {
    QStringList Captions;
    std::vector<QStringList> Rows;
    // Numbers[r][c]: the number of the cell of Rows[r][c], NaN for a text;
    // a row without numbers may have none.
    std::vector<std::vector<double>> Numbers;
};

// The grid's visible columns and rows as text.
TGridTable ReadGridTable(const QAbstractItemView& grid);
// Writes the table as an Excel 97 workbook, an HTML document or comma-
// separated values (UTF-8, quoted where a cell needs it, CRLF) to fileName
// (replaced only once the new file is complete); raises EFCreateError
// when the file cannot be written and Exception when the table does not
// fit an Excel sheet.
void ExportGridToFile(const TGridTable& table, const QString& fileName, TGridExportKind kind);
void ExportGridToFile(const QAbstractItemView& grid, const QString& fileName, TGridExportKind kind);
// The HTML document of the table (UTF-8).
QByteArray GridTableHtml(const TGridTable& table, const QString& title);
QByteArray GridTableCsv(const TGridTable& table);
