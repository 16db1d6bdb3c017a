/*
 * Shows the leading symbols of one market as a two-level grid, with categories on top and their
 * symbols with live quotes beneath. Setting the market starts a chain: the categories are
 * requested, their reply builds the top rows and requests the leaders of each, and that reply
 * builds the symbol rows and subscribes to their quotes. FRows maps an upper-cased ident to its
 * grid rows, so a quote or symbol information reaches the symbol in every category that lists it.
 * Cells hold plain number texts, and formatting, colours and blinking are added when a cell is
 * drawn. The market, colour scheme and column layout are saved with the workspace.
 */
#include "marketui/GainLoseForm.h"

#include "base/Carrier.h"
#include "base/VdfUtils.h"
#include "base/XvTimeZone.h"
#include "base/controls/QvPaintStyle.h"
#include "chartui/ChartMainWindow.h"
#include "base/controls/QvPrinter.h"
#include "core/GridSettings.h"
#include "core/Symbols.h"
#include "core/Workspace.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/MarketKit.h"
#include "marketui/NewsKit.h"
#include "marketui/SchemeGrid.h"
#include "platform/ComponentStream.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>

namespace {

struct TColumnDef {
    const char* Caption;
    int Width;
    bool Visible;
};

// An entry's position is its logical column number, so the order here must follow the Col
// constants. With fewer entries than ColCount this would still compile, leaving a null caption and
// a zero width for the rest.
const TColumnDef Columns[TGainerLoserForm::ColCount] = {
    {"Description", 160, true}, {"Ident", 55, false},  {"Last", 60, true},      {"Trade Vol", 67, false},
    {"Chg", 60, false},         {"% Chg", 60, true},   {"Bid Vol", 60, true},   {"Bid", 60, true},
    {"Ask", 60, true},          {"Ask Vol", 70, true}, {"Open", 60, true},      {"High", 60, true},
    {"Low", 60, true},          {"Vol", 70, true},     {"Prv Close", 60, true}, {"Time", 67, true},
    {"Date", 73, true},         {"Exch", 50, false},   {"Time Mode", 72, true},
};

// Roles on the Description item of a row.
constexpr int CategoryRole = Qt::UserRole + 1; // a category row's id
constexpr int KeyRole = Qt::UserRole + 2;      // a symbol row's blinker key
// 0 until the first quote, then 1. CellDraw and FitRow both read it to tell a loading row from a
// filled one.
constexpr int LoadedRole = Qt::UserRole + 3;
// The time as the feed sent it, before any zone conversion, so that RefreshTime can convert it
// anew each time.
constexpr int DateTimeRole = Qt::UserRole + 4;
// -1 until the symbol information arrives; -2 makes RefreshTime leave a market time unconverted.
constexpr int ZoneRole = Qt::UserRole + 5;
// Unset until a previous close arrives, and without it no change or percentage is worked out.
constexpr int PrevCloseRole = Qt::UserRole + 6;
// Unset until the symbol information arrives; CellDraw tests for that rather than for a special
// number.
constexpr int ScaleRole = Qt::UserRole + 7;
// 0 for local time, 1 for GMT, 2 for the market's zone, in the order of the names in CellDraw.
constexpr int TimeModeRole = Qt::UserRole + 8;

// The widest a column grows to show its texts whole; a longer text elides.
constexpr int ColumnWidthCap = 300;

const char* const SLeaders = "Leaders";

// FRows is filled and searched through this key, so idents that differ only in case are one
// symbol. A lookup that bypassed it would miss rows.
QString Key(const QString& ident)
{
    return ident.toUpper();
}

} // namespace

// ---- market record

void TGainLoseMarket::Set(const std::string& code, const std::string& name)
{
    *this = TGainLoseMarket{};
    // Text longer than the array is cut. A full array has no terminator, so the length is what
    // marks the end. The reset above keeps the tail of a longer former text from staying behind a
    // shorter one.
    CodeLength = uint8_t(std::min(code.size(), sizeof Code));
    std::memcpy(Code, code.data(), CodeLength);
    NameLength = uint8_t(std::min(name.size(), sizeof Name));
    std::memcpy(Name, name.data(), NameLength);
}

// ---- data

TGainerLoserData::TGainerLoserData(TGainerLoserForm* window) : FWindow(window)
{
    // Starting colours; a loaded workspace or SetColorScheme replaces them.
    ColorScheme.GroupColor = MakeColor(52479);
    ColorScheme.GroupFont.Color = clBlue;
    ColorScheme.FirstColor = MakeColor(14674926);
    ColorScheme.SecondColor = MakeColor(15661049);
}

// The market is stored as the raw bytes of the record, so its memory layout is also its stored
// format: changing a field or its size makes saved windows unreadable. Reading fills Market
// directly, without the requests SetMarket makes.
void TGainerLoserData::DefineProperties(TFiler& filer)
{
    filer.DefineBinaryProperty(
        "Market",
        [this](TStream& s) {
            // Checked before anything is read, so a record of the wrong size leaves Market as it
            // was.
            if (s.GetSize() != int64_t(sizeof Market))
                throw EReadError("The market of a leaders window must be 152 bytes");
            s.ReadBuffer(&Market, sizeof Market);
        },
        [this](TStream& s) { s.WriteBuffer(&Market, sizeof Market); }, true);
}

void TGainerLoserData::SetMarket(const TGainLoseMarket& market)
{
    // Only the code decides, compared with case: the same code under another name changes neither
    // the record nor the title. The length may come straight from a stream, so min keeps the
    // comparison inside the array.
    if (market.CodeLength == Market.CodeLength &&
        std::memcmp(market.Code, Market.Code, std::min<size_t>(Market.CodeLength, sizeof Market.Code)) == 0)
        return;
    Market = market;
    // The temporary object in LoadFromStream has no window and merely carries the values read.
    if (!FWindow)
        return;
    FWindow->setWindowTitle(QString(SLeaders) + " - (" + QString::fromLatin1(Market.GetCode()) + ") " +
                            QString::fromLatin1(Market.GetName()));
    // The market is already replaced here, so the leaders asked for once the categories arrive are
    // those of the new one. Clearing first ends the old market's subscriptions before new ones are
    // made.
    FWindow->Clear();
    FWindow->RequestCategories();
}

// ---- window

void TGainerLoserForm::Register()
{
    RegisterWorkspaceWindowClass<TGainerLoserForm>();
}

// Sets up the controls and the feed callbacks but requests nothing; the grid stays empty until a
// market is set. The callbacks are in place before SetMarket can cause a reply.
TGainerLoserForm::TGainerLoserForm(QWidget* owner)
    : TWorkspaceForm(owner), FData(this), FGrid(new QStandardItemModel(0, ColCount, this)),
      FContainer(new TDataFeedContainer(this))
{
    setObjectName("GainerLoserForm");
    setWindowTitle(SLeaders);
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont("Tahoma", 8));
    resize(727, 467);
    if (IChartMainWindow* m = ChartMainWindow())
        setWindowIcon(m->GetNewWindowIcon(13));
    BuildControls();
    TDataFeedContainer& c = *FContainer;
    // The rows show each symbol's latest quote: one update per symbol and
    // round, however many ticks came.
    c.SetMergeTicks(true);
    // Snapshots and live ticks share one handler, which writes only the fields flagged in the
    // data, so a partial update leaves the other cells alone.
    c.OnReceiveTick =
        c.OnReceiveTickSnapshot = [this](TDataFeedContainer*, const std::string&, const std::string& ident, bool exists,
                                         const TTickData& data) { ContainerReceiveTick(ident, exists, data); };
    c.OnReceiveSymbolInfo = [this](TDataFeedContainer*, const std::string&, const std::string& ident,
                                   const TSymbolInfo& info) { ContainerReceiveSymbolInfo(ident, info); };
    c.OnReceiveLeadersCategories = [this](TDataFeedContainer*, const std::string&, const std::string& text) {
        ContainerReceiveLeadersCategories(text);
    };
    c.OnReceiveLeaders = [this](TDataFeedContainer*, const std::string&, const std::string& market, uint16_t category,
                                const std::string& idents) { ContainerReceiveLeaders(market, category, idents); };
    auto* timer = new QTimer(this);
    timer->setObjectName("Timer1");
    timer->setInterval(300);
    // A blink depends on the clock, so cells have to be repainted after the tick that started it.
    // This goes on while the last leaders or quote are less than 2000 counts old; after that an
    // idle window causes no repaints.
    connect(timer, &QTimer::timeout, this, [this] {
        if (MarketTickCount() - FLastData < 2000)
            FTreeList->viewport()->update();
    });
    timer->start();
}

TGainerLoserForm::~TGainerLoserForm()
{
    FDestroying = true;
    // The grid's scroll bar changes as the grid goes: this window no longer follows it.
    disconnect(FTreeList->horizontalScrollBar(), nullptr, this, nullptr);
    // Drops the rows without sending cancellations to the feed.
    Clear(true);
    // The callbacks capture this window and use its grid and row map, so the container goes while
    // those still exist.
    delete FContainer;
}

void TGainerLoserForm::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QStringList captions;
    for (const TColumnDef& c : Columns)
        captions << c.Caption;
    FGrid->setHorizontalHeaderLabels(captions);
    FTreeList = MakeSchemeGrid(this, FGrid, FData.ColorScheme, &FDelegate);
    FTreeList->setObjectName("TreeList");
    FTreeList->setRootIsDecorated(true);
    FTreeList->setDragEnabled(true);
    // The hidden bar still holds the grid's scroll range and position; the visible one beside the
    // Lock button drives it.
    FTreeList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int c = 0; c < ColCount; ++c) {
        // Widths are set before sectionResized is connected below, so building the window does not
        // mark it modified.
        FTreeList->setColumnWidth(c, Columns[c].Width);
        FTreeList->setColumnHidden(c, !Columns[c].Visible);
    }
    FDelegate->OnCustomDraw = [this](const QModelIndex& i, TCellStyle& s) { CellDraw(i, s); };
    UseMainPopup(FTreeList, [] { return "pmnGainLose"; });
    layout->addWidget(FTreeList, 1);
    auto* pages = new QWidget(this);
    pages->setObjectName("pnlPages");
    pages->setFixedHeight(16);
    auto* row = new QHBoxLayout(pages);
    row->setContentsMargins(0, 0, 0, 0);
    btnLock = new QToolButton(pages);
    btnLock->setObjectName("btnLock");
    btnLock->setCheckable(true);
    btnLock->setText("Lock");
    btnLock->setToolTip("Keep the symbols shown");
    row->addWidget(btnLock);
    ScrollBar = new QScrollBar(Qt::Horizontal, pages);
    ScrollBar->setObjectName("ScrollBar");
    row->addWidget(ScrollBar, 1);
    layout->addWidget(pages);
    // The two bars follow each other. This does not loop, because a Qt scroll bar set to the value
    // it already has emits no valueChanged.
    connect(ScrollBar, &QScrollBar::valueChanged, this,
            [this](int v) { FTreeList->horizontalScrollBar()->setValue(v); });
    connect(FTreeList->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateScrollBar(); });
    connect(FTreeList->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { UpdateScrollBar(); });
    connect(FTreeList->header(), &QHeaderView::sectionResized, this, [this] {
        // FitRow also resizes columns, and its automatic widening must not count as a change to
        // the workspace.
        if (!FFitting)
            FModified = true;
        UpdateScrollBar();
    });
    connect(FTreeList->header(), &QHeaderView::sectionMoved, this, [this] { FModified = true; });
}

void TGainerLoserForm::RequestCategories()
{
    FContainer->RequestLeadersCategories(OnlineFeedName());
}

// Empties the window for a new market or for its end. FRows and the subscriptions have to go
// together: ContainerReceiveLeaders decides from the rows present whether a symbol still needs its
// ticks requested.
void TGainerLoserForm::Clear(bool destroying)
{
    FRows.clear();
    FGrid->removeRows(0, FGrid->rowCount());
    FData.Categories.clear();
    if (!destroying && !FDestroying) {
        const std::string feed = OnlineFeedName();
        FContainer->CancelAllLeaders(feed);
        FContainer->CancelTicks(feed);
    }
}

// Ids are compared by their low 16 bits, since requests and replies carry no more: a category
// listed as 65537 is requested as 1 and found again by 1. The first match wins, and -1 means there
// is none.
int TGainerLoserForm::CategoryRow(int id) const
{
    for (int r = 0; r < FGrid->rowCount(); ++r)
        if (uint16_t(FGrid->item(r, ColDescription)->data(CategoryRole).toInt()) == uint16_t(id))
            return r;
    return -1;
}

// Gives the idents in row order. The category row must exist, as it is not checked.
QStringList TGainerLoserForm::CategoryIdents(int categoryRow) const
{
    QStringList idents;
    const QStandardItem* category = FGrid->item(categoryRow, ColDescription);
    for (int r = 0; r < category->rowCount(); ++r)
        idents << category->child(r, ColIdent)->text();
    return idents;
}

// Returns the stored text, not the drawn one: a price comes without its scale, and the time mode,
// which is only painted, comes back empty. The category row must exist; a missing child cell gives
// an empty string.
QString TGainerLoserForm::Cell(int categoryRow, int row, int column) const
{
    const QStandardItem* c = FGrid->item(categoryRow, ColDescription)->child(row, column);
    return c ? c->text() : QString();
}

// Rebuilds the top level from lines of an id, a semicolon and a name. "7;Most active" gives id 7
// and the name "Most active"; later semicolons stay in the name.
void TGainerLoserForm::ContainerReceiveLeadersCategories(const std::string& text)
{
    FRows.clear();
    FGrid->removeRows(0, FGrid->rowCount());
    FData.Categories.clear();
    for (const QString& line : QString::fromLatin1(text).split('\n', Qt::SkipEmptyParts)) {
        const QString l = line.trimmed();
        const int semi = l.indexOf(';');
        // Skips a line with no semicolon as well as one with nothing before it.
        if (semi <= 0)
            continue;
        bool ok = false;
        const int id = l.left(semi).toInt(&ok);
        if (!ok)
            continue;
        FData.Categories.push_back({id, l.mid(semi + 1)});
        QList<QStandardItem*> items;
        for (int c = 0; c < ColCount; ++c)
            items << new QStandardItem();
        items[ColDescription]->setText(l.mid(semi + 1));
        items[ColDescription]->setData(id, CategoryRole);
        FGrid->appendRow(items);
        FitRow(items[ColDescription]->index());
    }
    // Leaders are requested only after all category rows stand, because a reply for a category
    // without a row is dropped.
    const std::string feed = OnlineFeedName(), market = FData.Market.GetCode();
    for (const TGainLoseCategoryInfo& c : FData.Categories)
        FContainer->RequestLeaders(feed, market, uint16_t(c.Id));
}

// Tells whether another category also lists the symbol, in which case its ticks are already
// subscribed.
bool TGainerLoserForm::ShownElsewhere(const QString& ident, int categoryRow) const
{
    for (const QPersistentModelIndex& i : FRows.values(Key(ident)))
        if (i.isValid() && i.parent().row() != categoryRow)
            return true;
    return false;
}

// Replaces the symbols of one category while keeping its selection, its expanded state and the
// tick subscriptions of symbols that stay. If it held A and B and the reply brings B and C, ticks
// are requested for C unless another category shows it, and cancelled for A unless another still
// does.
void TGainerLoserForm::ContainerReceiveLeaders(const std::string& market, uint16_t category, const std::string& idents)
{
    // A late reply for a previous market is dropped. While Lock is down replies are discarded, not
    // kept, so unlocking shows nothing new until the next one.
    if (QString::fromStdString(market).compare(QString::fromStdString(FData.Market.GetCode()), Qt::CaseInsensitive) !=
            0 ||
        btnLock->isChecked())
        return;
    FLastData = MarketTickCount();
    const int categoryRow = CategoryRow(category);
    if (categoryRow < 0)
        return;
    QStandardItem* parent = FGrid->item(categoryRow, ColDescription);
    const QModelIndex parentIndex = parent->index();
    // Read before the rows go. An empty category opens with its first symbols, while one the user
    // has collapsed stays collapsed.
    const bool expand = parent->rowCount() == 0 || FTreeList->isExpanded(parentIndex);
    const std::string feed = OnlineFeedName();
    QStringList before, selected;
    for (int r = 0; r < parent->rowCount(); ++r) {
        const QString ident = parent->child(r, ColIdent)->text();
        before << ident;
        if (FTreeList->selectionModel()->isRowSelected(r, parentIndex))
            selected << Key(ident);
        const QModelIndex at = FGrid->index(r, 0, parentIndex);
        // Removes this category's entries only; the same key may also hold rows of other
        // categories. It has to happen before removeRows, which invalidates the persistent indexes
        // so that they would no longer match.
        auto range = FRows.equal_range(Key(ident));
        for (auto it = range.first; it != range.second;)
            it = *it == QPersistentModelIndex(at) ? FRows.erase(it) : std::next(it);
    }
    {
        TPaintLock lock(FTreeList);
        parent->removeRows(0, parent->rowCount());
        for (const QString& raw : QString::fromLatin1(idents).split(';', Qt::SkipEmptyParts)) {
            const QString ident = raw.trimmed();
            if (ident.isEmpty())
                continue;
            QList<QStandardItem*> items;
            for (int c = 0; c < ColCount; ++c)
                items << new QStandardItem();
            items[ColIdent]->setText(ident);
            QStandardItem* head = items[ColDescription];
            // A rebuilt row gets a new key, so it does not pick up a blink recorded for the row it
            // replaces.
            head->setData(FNextRowKey++, KeyRole);
            head->setData(0, LoadedRole);
            head->setData(-1, ZoneRole);
            head->setData(0, TimeModeRole);
            parent->appendRow(items);
            // The item has a valid index only once it is in the model, so this follows appendRow.
            const QModelIndex at = head->index();
            if (selected.contains(Key(ident)))
                FTreeList->selectionModel()->select(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            const std::string id = ident.toStdString();
            // Information and a snapshot are requested even for symbols that stay, because their
            // rows were rebuilt empty. Ticks are left out for those already subscribed.
            FContainer->RequestSymbolInfo(feed, id);
            FContainer->RequestSnapshot(feed, id);
            if (!ShownElsewhere(ident, categoryRow) && !before.contains(ident, Qt::CaseInsensitive))
                FContainer->RequestTick(feed, id);
            FRows.insert(Key(ident), QPersistentModelIndex(at));
        }
        // Runs once FRows holds the new rows, so a symbol still listed in this or another category
        // keeps its ticks.
        for (const QString& gone : before)
            if (!FRows.contains(Key(gone)))
                FContainer->CancelTick(feed, gone.toStdString());
    }
    if (expand && parent->rowCount() > 0)
        FTreeList->expand(parentIndex);
}

void TGainerLoserForm::ContainerReceiveSymbolInfo(const std::string& ident, const TSymbolInfo& info)
{
    const QString description = FixedText(info.Description), exchange = FixedText(info.Exchange);
    for (const QPersistentModelIndex& i : FRows.values(Key(QString::fromStdString(ident)))) {
        if (!i.isValid())
            continue;
        QStandardItem* head = FGrid->itemFromIndex(i);
        QStandardItem* parent = head->parent();
        // An empty description does not overwrite the cell, and CellDraw shows the ident while the
        // cell is empty.
        if (!description.isEmpty())
            head->setText(description);
        parent->child(i.row(), ColExchange)->setText(exchange);
        head->setData(info.TimeZone, ZoneRole);
        head->setData(int(info.PriceScale), ScaleRole);
        // Only market time depends on the zone just received, so rows in the other modes need no
        // new conversion.
        if (head->data(TimeModeRole).toInt() == 2)
            RefreshTime(i);
        FitRow(i);
    }
}

// Widens visible columns to fit the row's texts and never narrows them, so widths do not jump as
// quotes change.
void TGainerLoserForm::FitRow(const QModelIndex& row)
{
    const QStandardItem* head = FGrid->itemFromIndex(row.siblingAtColumn(ColDescription));
    // Until its first quote a symbol row shows "Loading..." in place of numbers.
    const bool numbers = !row.parent().isValid() || head->data(LoadedRole).toInt() != 0;
    int depth = 0;
    for (QModelIndex p = row.parent(); p.isValid(); p = p.parent())
        ++depth;
    // A category has depth 0 and a symbol depth 1. With an indentation of 20 and a decorated root,
    // a symbol's text starts 20 * (1 + 1) = 40 pixels in.
    const int indent = FTreeList->indentation() * (depth + (FTreeList->rootIsDecorated() ? 1 : 0));
    // Columns can be moved, so the indent is added to whichever one now stands first.
    const int treeColumn = FTreeList->header()->logicalIndex(0);
    FFitting = true;
    for (int c = 0; c < ColCount; ++c) {
        if (FTreeList->isColumnHidden(c) || (!numbers && c != ColDescription))
            continue;
        const TCellStyle style = FDelegate->CellStyle(row.siblingAtColumn(c));
        if (style.Text.isEmpty())
            continue;
        // The delegate keeps 2 pixels clear on either side of a text.
        const int wanted =
            std::min(QFontMetrics(style.Font).horizontalAdvance(style.Text) + 4 + (c == treeColumn ? indent : 0),
                     ColumnWidthCap);
        if (wanted > FTreeList->columnWidth(c))
            FTreeList->setColumnWidth(c, wanted);
    }
    FFitting = false;
}

// Converts from the stored feed time rather than from the cell text, so it can be repeated when
// the zone arrives without shifting the time twice. Without a stored time the cells are left as
// they are.
void TGainerLoserForm::RefreshTime(const QModelIndex& row)
{
    QStandardItem* head = FGrid->itemFromIndex(row);
    const QVariant at = head->data(DateTimeRole);
    if (!at.isValid())
        return;
    TDateTime x = at.toDouble();
    const int zone = head->data(ZoneRole).toInt();
    switch (head->data(TimeModeRole).toInt()) {
    case 0: x = UTCToZoneTime(tzLocal, x); break;
    case 2:
        if (zone != -2)
            x = UTCToZoneTime(zone, x);
        break;
    default: break;
    }
    head->parent()->child(row.row(), ColTime)->setText(TimeToStr(x));
    head->parent()->child(row.row(), ColDate)->setText(DateToStr(x));
}

// Updates the symbol's row in each category that lists it. A field is written only if its flag is
// set and it holds a value; otherwise the cell keeps its former content.
void TGainerLoserForm::ContainerReceiveTick(const std::string& ident, bool exists, const TTickData& data)
{
    if (!exists)
        return;
    FLastData = MarketTickCount();
    for (const QPersistentModelIndex& i : FRows.values(Key(QString::fromStdString(ident)))) {
        if (!i.isValid())
            continue;
        QStandardItem* head = FGrid->itemFromIndex(i);
        QStandardItem* parent = head->parent();
        const int r = i.row(), key = head->data(KeyRole).toInt();
        auto show = [&](int column, double value, bool blink) {
            // The plain number is stored and CellDraw formats it, so a scale that arrives later
            // applies to values already shown.
            parent->child(r, column)->setText(FloatToStr(value));
            if (blink) // stamped by the market windows' clock, which blinks are timed by
                FBlinker.Update(key, column, value).TickCount = MarketTickCount();
        };
        if ((data.Flags & tfDateTime) && Present(data.DateTime))
            head->setData(double(data.DateTime), DateTimeRole);
        // Handled before the last price, so a tick carrying both has its change worked out against
        // the new close.
        if ((data.Flags & tfPreviousClose) && Present(data.PreviousClose)) {
            head->setData(double(data.PreviousClose), PrevCloseRole);
            show(ColPrevClose, data.PreviousClose, false);
        }
        if ((data.Flags & tfLast) && HasValue(data.Last)) {
            show(ColLast, data.Last, true);
            const QVariant close = head->data(PrevCloseRole);
            if (close.isValid()) {
                // With a close of 50 and a last of 51 the change is 1.000000 and the percentage 1
                // / 50 * 100 = 2.000000; CellDraw shortens both.
                const double c = close.toDouble(), change = data.Last - c;
                parent->child(r, ColChange)->setText(QString::asprintf("%f", change));
                // A zero previous close gives no percentage.
                parent->child(r, ColChangePer)->setText(c != 0 ? QString::asprintf("%f", change / c * 100) : QString());
            }
        }
        if ((data.Flags & tfTotalVolume) && Present(data.TotalVolume))
            show(ColVolume, data.TotalVolume, true);
        // Fields that need nothing beyond being shown; the cast to double lets prices and sizes
        // share one table.
        const std::tuple<uint16_t, double, int> values[] = {{tfOpen, double(data.Open), ColOpen},
                                                            {tfHigh, double(data.High), ColHigh},
                                                            {tfLow, double(data.Low), ColLow},
                                                            {tfAsk, double(data.Ask), ColAsk},
                                                            {tfAskSize, double(data.AskSize), ColAskVolume},
                                                            {tfBid, double(data.Bid), ColBid},
                                                            {tfBidSize, double(data.BidSize), colBidVolume},
                                                            {tfTradeVolume, double(data.TradeVolume), colTradeVolume}};
        for (const auto& [flag, value, column] : values)
            if ((data.Flags & flag) && Present(value))
                show(column, value, true);
        // Set before FitRow, which skips the number columns of a row not yet loaded. The time is
        // refreshed first as well, so its new text is measured too.
        head->setData(1, LoadedRole);
        if (data.Flags & tfDateTime)
            RefreshTime(i);
        FitRow(i);
    }
}

// Changes only the style to be painted, never the model. Category rows, loading cells,
// descriptions and time modes return early; the other cells go on to the blink at the end.
void TGainerLoserForm::CellDraw(const QModelIndex& index, TCellStyle& style)
{
    const TGridColorScheme& scheme = FData.ColorScheme;
    if (!index.parent().isValid()) {
        style.Font = scheme.GroupFont.ToQFont();
        // A selected category keeps the selection colours.
        if (!style.Selected) {
            style.Background = ColorToQColor(scheme.GroupColor);
            style.TextColor = ColorToQColor(scheme.GroupFont.Color);
        }
        return;
    }
    const QStandardItem* head = FGrid->itemFromIndex(index.siblingAtColumn(ColDescription));
    const int column = index.column();
    // The second visible column of the row's band shows the loading state.
    auto secondVisible = [&](int first, int last) {
        // Counts in the order shown on screen and gives -1 if fewer than two columns of the band
        // are visible. With the starting columns the first band has only Description, so it gives
        // none, and the second gives % Chg, right after Last.
        int seen = 0;
        for (int v = 0; v < FTreeList->header()->count(); ++v) {
            const int c = FTreeList->header()->logicalIndex(v);
            if (c >= first && c <= last && !FTreeList->isColumnHidden(c) && ++seen == 2)
                return c;
        }
        return -1;
    };
    if (head->data(LoadedRole).toInt() == 0 &&
        (column == secondVisible(ColDescription, ColIdent) || column == secondVisible(ColLast, ColTimeMode))) {
        style.Text = "Loading...";
        return;
    }
    switch (column) {
    case ColDescription:
        style.Alignment = Qt::AlignLeft | Qt::AlignVCenter;
        if (style.Text.isEmpty())
            style.Text = index.siblingAtColumn(ColIdent).data().toString();
        return;
    case ColTimeMode: {
        static const char* const modes[] = {"Local", "GMT", "Market"};
        // The clamp keeps an unexpected mode from indexing outside the three names.
        style.Text = modes[std::clamp(head->data(TimeModeRole).toInt(), 0, 2)];
        return;
    }
    case ColLast:
    case ColChange:
    case ColChangePer:
    case ColBid:
    case ColAsk:
    case ColOpen:
    case ColHigh:
    case ColLow:
    case ColPrevClose: {
        double v = 0;
        // An empty or non-numeric cell keeps its text but still reaches the blink step.
        if (!ParseNumber(style.Text, v))
            break;
        // In the symbol's scale with all its decimals once its information
        // came; until then up to four decimals, without trailing zeros.
        const QVariant scale = head->data(ScaleRole);
        // A percentage has its own fixed scale, whatever the symbol's price scale is.
        style.Text = column == ColChangePer
                         ? QString::fromStdString(FormatPrice(ps100th, true, v))
                         : QString::fromStdString(FormatPrice(scale.isValid() ? TPriceScale(scale.toInt()) : ps10000th,
                                                              scale.isValid(), v));
        if (column == ColChange || column == ColChangePer) {
            // The sign comes from the stored value, not the shortened text, so a tiny rise is
            // green even if it displays as zero. An exact zero keeps the normal colour.
            if (v > 0)
                style.TextColor = ColorToQColor(clGreen);
            else if (v < 0)
                style.TextColor = ColorToQColor(clRed);
        }
        break;
    }
    default: break;
    }
    // Comes after the sign colours, so whatever the blink sets replaces them.
    ApplyBlink(scheme, FBlinker.GetInfo(head->data(KeyRole).toInt(), column), MarketTickCount(), style);
}

// Lists each symbol once, however many categories show it, in grid order and with the spelling met
// first. Category rows contribute nothing, even when selected.
std::vector<QString> TGainerLoserForm::DistinctIdents(bool selectedOnly) const
{
    std::vector<QString> out;
    for (int c = 0; c < FGrid->rowCount(); ++c) {
        const QStandardItem* category = FGrid->item(c, ColDescription);
        for (int r = 0; r < category->rowCount(); ++r) {
            if (selectedOnly && !FTreeList->selectionModel()->isRowSelected(r, category->index()))
                continue;
            const QString ident = category->child(r, ColIdent)->text();
            if (std::none_of(out.begin(), out.end(),
                             [&](const QString& o) { return o.compare(ident, Qt::CaseInsensitive) == 0; }))
                out.push_back(ident);
        }
    }
    return out;
}

int TGainerLoserForm::GetSelectedCount()
{
    return int(DistinctIdents(true).size());
}

// Uses the same list as GetSelectedCount, so the symbols added match that count.
void TGainerLoserForm::GetSelectedSymbols(TSymbols& symbols)
{
    for (const QString& ident : DistinctIdents(true))
        symbols.Add() = TSymbol{ident.toStdString(), OnlineFeedName()};
}

int TGainerLoserForm::GetSymbolCount()
{
    return int(DistinctIdents(false).size());
}

// Copies the scheme into the saved data and marks the window modified; LoadFromStream, which also
// calls it, clears that mark at its end.
void TGainerLoserForm::SetColorScheme(const TGridColorScheme& scheme)
{
    FData.ColorScheme.Assign(scheme);
    ApplySchemeToGrid(*FTreeList, FData.ColorScheme);
    FTreeList->viewport()->update();
    FModified = true;
}

void TGainerLoserForm::UpdateScrollBar()
{
    UpdateGridScrollBar(*FTreeList, *ScrollBar);
}

void TGainerLoserForm::resizeEvent(QResizeEvent* event)
{
    FModified = true;
    TWorkspaceForm::resizeEvent(event);
    UpdateScrollBar();
}

void TGainerLoserForm::moveEvent(QMoveEvent* event)
{
    FModified = true;
    TWorkspaceForm::moveEvent(event);
}

// Writes the base form, then the market and colours, then the grid layout. LoadFromStream reads in
// this same order, so the two must change together.
void TGainerLoserForm::SaveToStream(TStream& stream)
{
    TWorkspaceForm::SaveToStream(stream);
    WritePersistent(stream, &FData);
    TGridParams params;
    ReadGridLayout(FTreeList, params);
    WritePersistent(stream, &params);
}

void TGainerLoserForm::LoadFromStream(TStream& stream)
{
    TWorkspaceForm::LoadFromStream(stream);
    // Read into an object without a window, so nothing is requested while reading. Both records
    // are read before either is applied, so an exception in them leaves the current market and
    // colours in place.
    TGainerLoserData data;
    // Starts from the current colours, so those the stream does not set are kept.
    data.ColorScheme.Assign(FData.ColorScheme);
    ReadPersistent(stream, &data);
    TGridParams params;
    ReadPersistent(stream, &params);
    TPaintLock lock(FTreeList);
    SetColorScheme(data.ColorScheme);
    // Sets the title and requests the categories, unless the window already has this market code.
    FData.SetMarket(data.Market);
    ApplyGridParams(FTreeList, params);
    UpdateScrollBar();
    // Must come last, because applying the colours and the column layout above sets the mark.
    FModified = false;
}
