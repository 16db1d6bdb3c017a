/*
 * Fills a tree list with one row per entry of a MetaStock or CSI folder and reads the user's
 * selection back out of it. Both listing functions hold a scope object that freezes and empties
 * the list, then open the folder's storage and add rows one by one. A row keeps its symbol twice,
 * as decoded text to show and as the raw bytes that RowSymbol returns. The other helpers convert
 * folder paths between bytes and text, translate captions and build controls that the forms share.
 */
#include "localfeed/ui/FolderListing.h"

#include "localfeed/ui/LocalFeedServices.h"

#include "localfeed/storage/CSIDatabase.h"
#include "localfeed/storage/MetaStockCodec.h"
#include "localfeed/storage/MetaStockStorage.h"
#include "localfeed/storage/SymbolRecords.h"

#include "platform/CodePage.h"
#include "platform/Translator.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>

namespace localfeed {

namespace {

QString ShortDate(TDateTime d)
{
    return QLocale().toString(DateTimeToQDateTime(d).date(), QLocale::ShortFormat);
}

QString ShortDateTime(TDateTime d)
{
    return QLocale().toString(DateTimeToQDateTime(d), QLocale::ShortFormat);
}

QString Text(const std::string& bytes)
{
    return CodePageToQString(bytes);
}

// The symbol's text, and its bytes as the identifier takes them.
void SetSymbol(QTreeWidgetItem* row, const std::string& symbol)
{
    row->setText(lcSymbol, Text(symbol));
    // The bytes are kept beside the text because decoding may not be reversible: encoding the
    // shown text again could give a different symbol.
    row->setData(lcSymbol, Qt::UserRole, QByteArray::fromStdString(symbol));
}

// Hourglass and a frozen list while a folder is read; undone in every case.
class TListingScope {
public:
    explicit TListingScope(QTreeWidget* list) : FList(list)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FList->setUpdatesEnabled(false);
        // With sorting on, a row could move as soon as it is added or its text set, and each
        // insertion would cost sorting work.
        FList->setSortingEnabled(false);
        // Emptied before the folder is looked at, so an empty or unsuitable folder leaves no rows
        // of the previous one.
        FList->clear();
    }
    ~TListingScope()
    {
        // Turning sorting on again sorts the rows by the column the header marks, which is how new
        // rows get into order. As a destructor this also runs when a listing throws, so the cursor
        // and the updates come back then too.
        FList->setSortingEnabled(true);
        FList->setUpdatesEnabled(true);
        QApplication::restoreOverrideCursor();
    }

private:
    QTreeWidget* FList;
};

} // namespace

bool IsDataFolder(TLocalSymbolFormat format, const std::string& folder)
{
    // Every format other than lsfCSI is checked as MetaStock.
    return format == lsfCSI ? TCSIDatabase::IsCSIFolder(folder) : TMetaStockStorage::IsMetaStockFolder(folder);
}

QTreeWidget* CreateSymbolList(QWidget* parent, bool withInterval)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName("TreeList");
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QStringList headers{LocalText("Description"), LocalText("Symbol"), LocalText("FirstDate"), LocalText("Last Date"),
                        LocalText("Periodicity")};
    // The list has five columns without these two headers and seven with them; ListMetaStockFolder
    // tells the two kinds apart by that count.
    if (withInterval)
        headers << LocalText("Interval") << "Per";
    list->setHeaderLabels(headers);
    if (withInterval)
        list->setColumnHidden(lcPeriodicityIndex, true);
    // The periodicity (and interval) right after the symbol, in view: files
    // of one symbol differ only there.
    list->header()->moveSection(lcPeriodicity, lcFirstDate);
    // Positions here are visual. Moving the periodicity from 4 to 2 leaves the interval at 5, and
    // it then goes to 3, just before the first date. The logical column numbers stay as they were,
    // so the lc constants remain valid for setting and reading cells.
    if (withInterval)
        list->header()->moveSection(lcInterval, lcFirstDate + 1);
    list->header()->resizeSection(lcDescription, 200);
    list->header()->resizeSection(lcFirstDate, 120);
    list->header()->resizeSection(lcLastDate, 120);
    // The sort column is set first, since enabling sorting sorts at once by whatever column the
    // header marks.
    list->sortByColumn(lcDescription, Qt::AscendingOrder);
    list->setSortingEnabled(true);
    return list;
}

void ListMetaStockFolder(QTreeWidget* list, const std::string& folder, bool recordDates, bool mustExist)
{
    TListingScope scope(list);
    // An empty path just gives an empty list, even when mustExist is set.
    if (folder.empty())
        return;
    if (!TMetaStockStorage::IsMetaStockFolder(folder)) {
        if (mustExist)
            throw EMetaStockError("Folder '" + folder + "' is not a MetaStock Storage");
        return;
    }
    const bool withInterval = list->columnCount() > lcInterval;
    // The storage lives only for this call. The rows take copies of what they show, so nothing in
    // the list points into it afterwards.
    TMetaStockStorage storage;
    storage.SetDirectory(folder);
    storage.Open();
    TSymbols& entries = storage.Symbols();
    for (int i = 0; i < entries.Count(); ++i) {
        TSymbol& e = entries.Items(i);
        auto* row = new QTreeWidgetItem;
        row->setText(lcDescription, Text(e.GetDescription()));
        SetSymbol(row, e.GetSymbol());
        row->setText(lcPeriodicity, QString::fromStdString(PeriodicityName(e.GetPeriodicity())));
        if (withInterval) {
            row->setText(lcInterval, QString::number(e.GetInterval()));
            row->setText(lcPeriodicityIndex, QString::number(e.GetPeriodicity()));
        }
        // The row joins the list before the entry's records are read: if that throws, the list
        // already owns the row and it stays visible without dates.
        list->addTopLevelItem(row);
        if (recordDates) {
            TSymbolRecords& records = e.Records();
            // Without records the last index would be -1, so both date cells stay blank.
            if (records.Count() > 0) {
                row->setText(lcFirstDate, ShortDateTime(records.DateTimeAt(0)));
                row->setText(lcLastDate, ShortDateTime(records.DateTimeAt(records.Count() - 1)));
            }
        } else if (e.GetLastDate() != 0) {
            // Reached only with a nonzero last date; zero leaves both cells blank instead of
            // showing day zero as a date.
            row->setText(lcFirstDate, ShortDate(e.GetFirstDate()));
            row->setText(lcLastDate, ShortDate(e.GetLastDate()));
        }
    }
}

void ListCSIFolder(QTreeWidget* list, const std::string& folder)
{
    TListingScope scope(list);
    if (folder.empty())
        return;
    TCSIDatabase db;
    db.SetDirectory(folder);
    db.Open();
    TCSISymbols& symbols = db.Symbols();
    for (int i = 0; i < symbols.Count(); ++i) {
        TCSISymbol& s = symbols.Items(i);
        auto* row = new QTreeWidgetItem;
        row->setText(lcDescription, Text(s.GetName()));
        SetSymbol(row, s.GetCode());
        // Added before the dates are asked for, so the list owns the row if one of those calls
        // throws.
        list->addTopLevelItem(row);
        row->setText(lcFirstDate, ShortDate(s.FirstDate()));
        row->setText(lcLastDate, ShortDate(s.LastDate()));
    }
}

QString FolderText(const std::string& folder)
{
    return QString::fromLocal8Bit(folder.c_str());
}

std::string FolderOf(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

QString LocalText(const char* text)
{
    return TranslateText("LocalFeed", text);
}

QComboBox* AddSourceRow(QWidget* parent, QBoxLayout* layout, QToolButton*& more)
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(LocalText("Source:"), parent);
    label->setObjectName("Label5");
    auto* box = new QComboBox(parent);
    box->setObjectName("cbxFolders");
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button is handed back through the reference, so a caller can connect it only after this
    // call.
    more = new QToolButton(parent);
    more->setObjectName("SpeedButton1");
    more->setText("...");
    row->addWidget(label);
    row->addWidget(box);
    row->addWidget(more);
    layout->addLayout(row);
    return box;
}

QPushButton* NamedButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

std::string RowSymbol(const QTreeWidgetItem* row)
{
    return row->data(lcSymbol, Qt::UserRole).toByteArray().toStdString();
}

std::vector<QTreeWidgetItem*> SelectedRows(const QTreeWidget* list)
{
    // Walking the rows gives the order shown, whatever order the user selected them in.
    std::vector<QTreeWidgetItem*> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected())
            rows.push_back(list->topLevelItem(i));
    return rows;
}

} // namespace localfeed
