/*
 * Runs a grid page with one row per symbol that can be sorted, dragged from and dropped on.
 * AddSymbols is the way in: it appends rows, fills in the symbol data already known and then
 * requests quotes, while later descriptions arrive through ContainerReceiveSymbolInfo. FRows maps
 * the lower-case ident to the row's first cell and has to follow each row added or removed. Cells
 * hold the raw idents and feed names used for requests; CustomDrawCell swaps in captions and state
 * texts just for painting. FLoading and FFitting keep column widths set by the code from marking
 * the page modified.
 */
#include "marketui/TreeDataFrame.h"

#include "base/Carrier.h"
#include "core/host/DataFeedContainer.h"
#include "core/host/FeedRegistry.h"
#include "core/GridSettings.h"
#include "core/Symbols.h"
#include "marketui/MarketKit.h"
#include "marketui/SymbolDrop.h"
#include "platform/Stream.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The role of a row's key on its first cell. The key moves with the cell in a sort, unlike a row
// number.
constexpr int RowKeyRole = Qt::UserRole + 1;

std::string Lower(std::string s)
{
    // Taken as unsigned char because tolower is undefined for negative values, which a plain char
    // above 127 can have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// A cell that sorts numbers as numbers and texts ignoring case.
class TGridItem : public QStandardItem {
public:
    using QStandardItem::QStandardItem;
    // The model makes its own cells by cloning the prototype; without this they would be plain
    // items with the default sort order.
    QStandardItem* clone() const override { return new TGridItem(*this); }
    bool operator<(const QStandardItem& other) const override
    {
        const QString a = text(), b = other.text();
        double x = 0, y = 0;
        // By value 9 comes before 10, which as text it would not. If either cell is no number,
        // both are compared as text.
        if (ParseNumber(a, x) && ParseNumber(b, y))
            return x < y;
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }
};

// The second visible column carries a row's state text; -1 when there is none.
int StateColumn(const QHeaderView& header)
{
    // Counts in the order on screen, so the result follows moved and hidden columns. With the
    // first column hidden, the third on screen is the second visible one; its logical index is
    // returned.
    int seen = 0;
    for (int visual = 0; visual < header.count(); ++visual) {
        const int logical = header.logicalIndex(visual);
        if (!header.isSectionHidden(logical) && ++seen == 2)
            return logical;
    }
    return -1;
}

QString StateText(uint8_t state)
{
    // Any state but rsLoading reads as unavailable, so callers rule out rsReady first.
    return state == TTreeDataFrame::rsLoading ? QStringLiteral("Loading...") : QStringLiteral("Unavailable");
}

} // namespace

TTreeDataFrame::TTreeDataFrame(QObject* owner)
    : TDataFrame(owner), FModel(new QStandardItemModel(0, BaseColumnCount, this)),
      FContainer(new TDataFeedContainer(this))
{
    FModel->setItemPrototype(new TGridItem);
    FModel->setHorizontalHeaderLabels({"Description", "Symbol", "Ident", "Data Feed"});
    FTreeList = MakeSchemeGrid(this, FModel, FColorScheme, &FDelegate);
    FTreeList->setObjectName("TreeList");
    UseMainPopup(FTreeList, [this] { return PopupMenuName(); });
    FTreeList->setSortingEnabled(true);
    // Section -1 means no sort column: rows keep the order they were added in until a header is
    // clicked.
    FTreeList->header()->setSortIndicator(-1, Qt::AscendingOrder);
    FTreeList->setDragEnabled(true);
    FTreeList->setDragDropMode(QAbstractItemView::DragOnly);
    FDelegate->OnCustomDraw = [this](const QModelIndex& index, TCellStyle& style) { CustomDrawCell(index, style); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FTreeList);
    // AddSymbols does not mark the page modified itself, so the drop does.
    FDrop = new TSymbolDropFilter(FTreeList, this, [this](const TSymbols& s) {
        AddSymbols(s);
        MarkModified();
    });
    FContainer->OnReceiveSymbolInfo = [this](TDataFeedContainer*, const std::string& feed, const std::string& ident,
                                             const TSymbolInfo& info) {
        ContainerReceiveSymbolInfo(feed, ident, info);
    };
    QHeaderView* header = FTreeList->header();
    connect(header, &QHeaderView::sectionMoved, this, [this] { MarkModified(); });
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (!FLoading && !FFitting)
            MarkModified();
    });
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this] { MarkModified(); });
    // A sorted page stays sorted as its values arrive and change (a page
    // read from a workspace gets its values after its rows).
    FSortTimer = new QTimer(this);
    FSortTimer->setSingleShot(true);
    FSortTimer->setInterval(100);
    connect(FSortTimer, &QTimer::timeout, this, [this] { SortRows(); });
    // A running timer is not restarted. A burst of changes leads to one sort about 100 ms after
    // the first, and steady ticks cannot put it off forever.
    connect(FModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        if (item->column() == FTreeList->header()->sortIndicatorSection() && !FSortTimer->isActive())
            FSortTimer->start();
    });
    connect(FTreeList->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { DoScrollInfo(); });
    FTreeList->setColumnWidth(ColDescription, 159);
    FTreeList->setColumnWidth(ColName, 135);
    FTreeList->setColumnWidth(ColIdent, 84);
    FTreeList->setColumnWidth(ColDataFeed, 135);
}

TTreeDataFrame::~TTreeDataFrame()
{
    // The container goes first, so no answer reaches a half-destroyed page.
    delete FContainer;
}

int TTreeDataFrame::AddColumn(const QString& caption, int width, bool visible)
{
    // The new index is the logical one, which stays the same when the user moves columns. Rows
    // already present get no cells here; SetCellText makes them when needed.
    const int c = FModel->columnCount();
    FModel->insertColumn(c);
    FModel->setHorizontalHeaderItem(c, new QStandardItem(caption));
    if (width > 0)
        FTreeList->setColumnWidth(c, width);
    FTreeList->setColumnHidden(c, !visible);
    return c;
}

int TTreeDataFrame::RowCount() const
{
    return FModel->rowCount();
}

QString TTreeDataFrame::CellText(int row, int column) const
{
    const QStandardItem* item = FModel->item(row, column);
    return item ? item->text() : QString();
}

void TTreeDataFrame::SetCellText(int row, int column, const QString& text)
{
    QStandardItem* item = FModel->item(row, column);
    if (!item) {
        FModel->setItem(row, column, new TGridItem(text));
        return;
    }
    if (item->text() != text)
        item->setText(text);
}

std::string TTreeDataFrame::RowIdent(int row) const
{
    return CellText(row, ColIdent).toStdString();
}

std::string TTreeDataFrame::RowDataFeed(int row) const
{
    return CellText(row, ColDataFeed).toStdString();
}

int TTreeDataFrame::RowKey(int row) const
{
    const QStandardItem* item = FModel->item(row, 0);
    return item ? item->data(RowKeyRole).toInt() : 0;
}

int TTreeDataFrame::FindSymbolRow(const std::string& ident) const
{
    auto it = FRows.find(Lower(ident));
    // The map holds the cell, not a number, and the cell knows its current row, so a sort does not
    // make the map stale.
    return it == FRows.end() ? -1 : it->second->row();
}

std::vector<int> TTreeDataFrame::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& i : FTreeList->selectionModel()->selectedRows())
        rows.push_back(i.row());
    // The selection need not come in row order; DeleteSelected relies on ascending rows.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TTreeDataFrame::SelectRow(int row)
{
    // Adds to the selection instead of replacing it. The current index is then moved without
    // touching the selection.
    FTreeList->selectionModel()->select(FModel->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    FTreeList->selectionModel()->setCurrentIndex(FModel->index(row, 0), QItemSelectionModel::NoUpdate);
}

int TTreeDataFrame::AppendRow(const std::string& ident, const std::string& dataFeed)
{
    QList<QStandardItem*> cells;
    for (int c = 0; c < FModel->columnCount(); ++c)
        cells << new TGridItem;
    cells[ColIdent]->setText(QString::fromStdString(ident));
    cells[ColDataFeed]->setText(QString::fromStdString(dataFeed));
    // The ident stands in as the name until symbol data brings one.
    cells[ColName]->setText(QString::fromStdString(ident));
    cells[0]->setData(FNextRowKey++, RowKeyRole);
    FModel->appendRow(cells);
    const int row = FModel->rowCount() - 1;
    // The caller checks for the ident first: a second row with it would take over the map entry
    // and leave the older row unfindable.
    FRows[Lower(ident)] = cells[0];
    return row;
}

void TTreeDataFrame::ClearRows()
{
    // Emptied before the rows go, because the model frees the cells the map points to.
    FRows.clear();
    FModel->removeRows(0, FModel->rowCount());
}

void TTreeDataFrame::MoveRow(int from, int to)
{
    if (from == to || from < 0 || from >= RowCount())
        return;
    const QList<QStandardItem*> cells = FModel->takeRow(from);
    // The target counts in the list without the moved row: in A, B, C, D, moving 0 to 2 gives B,
    // C, A, D. A target past the end means last.
    FModel->insertRow(std::clamp(to, 0, RowCount()), cells);
    Rehash();
}

void TTreeDataFrame::Rehash()
{
    FRows.clear();
    for (int r = 0; r < FModel->rowCount(); ++r)
        FRows[Lower(RowIdent(r))] = FModel->item(r, 0);
}

void TTreeDataFrame::SortRows()
{
    const QHeaderView* header = FTreeList->header();
    const int column = header->sortIndicatorSection();
    // Does nothing while no sort column is set, as the section is then -1.
    if (FTreeList->isSortingEnabled() && column >= 0 && column < FModel->columnCount())
        FModel->sort(column, header->sortIndicatorOrder());
}

void TTreeDataFrame::AddSymbols(const TSymbols& symbols)
{
    for (int i = 0; i < symbols.Count(); ++i) {
        const TSymbol& s = symbols.GetItem(i);
        // The ident alone decides: a symbol already shown from another feed gets no second row.
        if (s.Ident.empty() || FindSymbolRow(s.Ident) >= 0)
            continue;
        const int row = AppendRow(s.Ident, s.DataFeed);
        TSymbolInfo info{};
        if (FContainer->GetSymbolInfo(s.DataFeed, s.Ident, info)) {
            const QString name = FixedText(info.Ident);
            if (!name.isEmpty())
                SetCellText(row, ColName, name);
            SetCellText(row, ColDescription, FixedText(info.Description));
        }
        FContainer->RequestSymbolInfo(s.DataFeed, s.Ident);
        // The row number still holds here, because the texts set above merely start the sort
        // timer.
        InitRow(row);
    }
    // A second pass, so that all rows exist before the first quote can arrive. Symbols that
    // already had a row are requested again too.
    for (int i = 0; i < symbols.Count(); ++i) {
        const TSymbol& s = symbols.GetItem(i);
        if (s.Ident.empty())
            continue;
        FContainer->RequestSnapshot(s.DataFeed, s.Ident);
        FContainer->RequestTick(s.DataFeed, s.Ident);
    }
    if (FTreeList->selectionModel()->selectedRows().isEmpty() && RowCount() > 0)
        SelectRow(0);
}

int TTreeDataFrame::GetSelectedCount()
{
    return int(SelectedRows().size());
}

void TTreeDataFrame::GetSelectedSymbols(TSymbols& symbols)
{
    for (int row : SelectedRows()) {
        // Appends to the caller's list without clearing it.
        TSymbol& s = symbols.Add();
        s.Ident = RowIdent(row);
        s.DataFeed = RowDataFeed(row);
    }
}

// The old symbol is ignored and its row stays; the new one is simply added.
void TTreeDataFrame::ReplaceSymbol(const TSymbol*, const TSymbol& newSymbol)
{
    TSymbols list;
    list.Add() = newSymbol;
    AddSymbols(list);
}

void TTreeDataFrame::DeleteSelected()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    // Called while the rows still exist, so their cells can still be read.
    RowsDeleting(rows);
    for (int row : rows) {
        try {
            FContainer->CancelTick(RowDataFeed(row), RowIdent(row));
        } catch (...) {
            // The feed may be gone; the row goes all the same.
        }
        FRows.erase(Lower(RowIdent(row)));
    }
    // Removed from the last to the first, so the remaining numbers stay right: taking out row 3
    // leaves row 1 where it was. That is also why the loop above leaves the model alone.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        FModel->removeRow(*it);
    MarkModified();
}

void TTreeDataFrame::ApplyColorScheme(const TGridColorScheme& scheme)
{
    FColorScheme.Assign(scheme);
    ApplySchemeToGrid(*FTreeList, FColorScheme);
}

void TTreeDataFrame::CustomDrawCell(const QModelIndex& index, TCellStyle& style)
{
    const int row = index.row();
    if (index.column() == ColDescription && style.Text.isEmpty())
        style.Text = CellText(row, ColName);
    else if (index.column() == ColDataFeed) {
        // Only the painted text changes; RowDataFeed still returns the stored name. A feed that is
        // not found shows that name.
        if (IDataFeed* feed = FindDataFeed(style.Text.toStdString()))
            style.Text = QString::fromLocal8Bit(feed->GetCaption());
    }
    const uint8_t state = GetRowState(row);
    // Tested last, so the state text wins over whatever the column would show.
    if (state != rsReady && index.column() == StateColumn(*FTreeList->header()))
        style.Text = StateText(state);
}

void TTreeDataFrame::FitStateText(uint8_t state)
{
    QHeaderView* header = FTreeList->header();
    const int column = StateColumn(*header);
    if (column < 0 || state == rsReady)
        return;
    // The text's width in the data font, with the margins of a cell.
    const int wanted = QFontMetrics(FColorScheme.DataFont.ToQFont()).horizontalAdvance(StateText(state)) +
                       2 * FTreeList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FTreeList) + 8;
    // Only widens. A text of 60 pixels with a margin of 3 needs 60 + 6 + 8 = 74, so a column of 84
    // stays. The flag is needed because resizeSection emits sectionResized before it returns.
    if (header->sectionSize(column) < wanted) {
        FFitting = true;
        header->resizeSection(column, wanted);
        FFitting = false;
    }
}

void TTreeDataFrame::ContainerReceiveSymbolInfo(const std::string&, const std::string& ident, const TSymbolInfo& info)
{
    // The row may have been deleted since the request, giving -1. An empty description does not
    // wipe out one already shown.
    const int row = FindSymbolRow(ident);
    const QString description = FixedText(info.Description);
    if (row >= 0 && !description.isEmpty())
        SetCellText(row, ColDescription, description);
}

void TTreeDataFrame::GetScrollInfo(TDataFrameScrollInfo& info)
{
    const QScrollBar* bar = FTreeList->horizontalScrollBar();
    // The bar's maximum is the last start position, so a page is added to get the full width: 200
    // + 300 = 500.
    info.Range = bar->maximum() + bar->pageStep();
    info.PageSize = bar->pageStep();
    info.Position = bar->value();
}

void TTreeDataFrame::SetScrollPosition(int position)
{
    FTreeList->horizontalScrollBar()->setValue(position);
}

void TTreeDataFrame::FocusContent()
{
    FTreeList->setFocus();
}

void TTreeDataFrame::SaveToStream(TStream& stream)
{
    // LoadFromStream reads in this same order, scheme first and layout second.
    WritePersistent(stream, &FColorScheme);
    TGridParams params;
    ReadGridLayout(FTreeList, params);
    WritePersistent(stream, &params);
}

void TTreeDataFrame::LoadFromStream(TStream& stream)
{
    const bool wasLoading = FLoading;
    FLoading = true;
    // Puts the old flag back on every way out, also when a read throws, and keeps it set when the
    // caller was already loading.
    struct TEnd {
        bool& Flag;
        bool Old;
        ~TEnd() { Flag = Old; }
    } end{FLoading, wasLoading};
    // Read into a copy, so a failed read leaves the page's own scheme unchanged.
    TGridColorScheme scheme;
    scheme.Assign(FColorScheme);
    ReadPersistent(stream, &scheme);
    ApplyColorScheme(scheme);
    TGridParams params;
    ReadPersistent(stream, &params);
    ApplyGridParams(FTreeList, params);
    Rehash();
}
