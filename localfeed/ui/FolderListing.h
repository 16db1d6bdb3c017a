#pragma once
// The symbol list of the lookup pages and of the symbol wizard: one row per
// entry of a MetaStock or CSI folder; and small helpers the local feed's
// forms share. Columns: description, symbol, first
// date, last date, periodicity; the lookup pages add the interval and a
// hidden periodicity index.
#include <QBoxLayout>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include <string>
#include <vector>

namespace localfeed {

enum TListColumn {
    lcDescription = 0,
    lcSymbol,
    lcFirstDate,
    lcLastDate,
    lcPeriodicity,
    lcInterval,
    lcPeriodicityIndex,
};

// A multi-select list named "TreeList" with the columns of a lookup page
// (withInterval) or of the wizard.
QTreeWidget* CreateSymbolList(QWidget* parent, bool withInterval);

// Empties the list and fills it with the entries of folder. MetaStock: a
// folder without MASTER leaves the list empty unless mustExist, when it
// raises "Folder '%s' is not a MetaStock Storage"; the dates are the index
// dates (as short dates), or with recordDates the first and last record's
// date-times. CSI: the header dates; periodicity and interval stay empty.
// Errors of the folder pass to the caller; the rows added so far stay.
void ListMetaStockFolder(QTreeWidget* list, const std::string& folder, bool recordDates, bool mustExist);
void ListCSIFolder(QTreeWidget* list, const std::string& folder);

// Folder paths as shown (the system's 8-bit encoding) and back.
QString FolderText(const std::string& folder);
std::string FolderOf(const QString& text);
// The text in the user's language (the program's language dispatcher,
// context "LocalFeed").
QString LocalText(const char* text);
// The row "Source:" (Label5), the folder box (cbxFolders) and its "..."
// button (SpeedButton1), added to layout; returns the box.
QComboBox* AddSourceRow(QWidget* parent, QBoxLayout* layout, QToolButton*& more);
// A push button carrying its component name.
QPushButton* NamedButton(QWidget* parent, const char* name, const QString& text);

// The symbol of a listed row, as stored in the folder.
std::string RowSymbol(const QTreeWidgetItem* row);
// The selected rows in the order shown.
std::vector<QTreeWidgetItem*> SelectedRows(const QTreeWidget* list);

} // namespace localfeed
