/*
 * Shows trading positions, orders and an order message log as the tabs of one window, and lets the
 * user filter, issue, cancel and refresh them. Three listeners on the global position, order and
 * account collections drive the grids: a notice adds, updates or deletes rows, and each position
 * or order row holds only the raw address of its collection item. An order goes to the All Orders
 * grid and to the page of its status, if the filter of that page lets it through. Quotes for held
 * symbols arrive through the feed container, are merged into FQuotes and repaint the matching
 * position rows. Callbacks are set before the listeners are attached, since attaching may fill the
 * grids at once, and are detached before the widgets go.
 */
#include "marketui/OrderBookForm.h"

#include "base/Carrier.h"
#include "base/Conversions.h"
#include "base/XvTimeZone.h"
#include "base/controls/QvPaintStyle.h"
#include "chartui/ChartMainWindow.h"
#include "core/Symbols.h"
#include "core/Workspace.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/MarketKit.h"
#include "marketui/NewsKit.h"
#include "platform/Stream.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Tab order, which must be the order in which the constructor adds pages to Notebook1, since the
// strip passes its index straight on. Index 0 is the positions page, 1 to 5 are the order pages, 6
// is Statistics and 7 is Messages.
const char* const PageCaptions[] = {"Open Positions",    "All Orders", "Pending/Processing", "Executed",
                                    "Canceled/Rejected", "Parking",    "Statistics",         "Messages"};
// Indexed by TOrderPage, so the order must follow that enum. A set bit n means the page takes
// orders whose status is n; see InSet.
const uint16_t PageStatuses[OrderPageCount] = {AllStatuses, PendingStatuses, ExecutedStatuses, CanceledStatuses,
                                               ParkingStatuses};
// First entry of each filter box, at index 0 and with item data -1. ReadFilterBar also compares
// the shown text with it, because index 0 alone does not prove that no symbol is chosen.
const char* const AllText = "<All>";
// On column 0 of a position or order row this role holds the item's address. KeyRole sits on the
// header item and holds each column's Key.
constexpr int DataRole = Qt::UserRole;
constexpr int KeyRole = Qt::UserRole + 1;

// Key ties a column to its content: UpdateOrderRow picks the value by it, and ExcludedKeys names
// columns by it. Caption is only what the user sees and what CellText searches for.
struct TColumnDef {
    const char* Caption;
    const char* Key;
    int Width;
    bool Hidden = false;
};

// The full column set, from which BuildOrderPage takes each page's columns. A new entry here also
// needs a branch for its Key in UpdateOrderRow, or its cells stay empty.
const std::vector<TColumnDef>& OrderColumns()
{
    static const std::vector<TColumnDef> columns = {
        {"Order #", "Number", 70},
        {"Entered/Sent", "StartTime", 115},
        {"Executed/Canceled", "FinishTime", 115},
        {"Symbol", "Ident", 68},
        {"Exchange", "Exchange", 61},
        {"Order Type", "Action", 64},
        {"Price Type", "PriceType", 76},
        {"Quantity", "Quantity", 60},
        {"Filled Qty", "FilledQuantity", 60},
        {"Qty Left", "QuantityLeft", 60, true},
        {"Limit Price", "LimitPrice", 70},
        {"Stop Price", "StopPrice", 68},
        {"Filled Price", "FilledPrice", 70},
        {"Duration", "DurationType", 59},
        {"Account", "Account", 80},
        {"Order Status", "Status", 73},
    };
    return columns;
}

// The columns each order page leaves out of the All Orders set.
std::set<std::string> ExcludedKeys(TOrderPage page)
{
    // These strings must equal the Key of OrderColumns exactly; a misspelt one excludes nothing
    // and the column simply appears.
    switch (page) {
    case opPending: return {"FinishTime", "FilledQuantity", "FilledPrice"};
    case opParking: return {"Number", "FinishTime", "QuantityLeft", "FilledQuantity", "FilledPrice"};
    default: return {};
    }
}

// Reads a fixed-size character field that may be filled to its last byte without a terminator:
// strnlen stops at the field's end, so an 8-byte field holding 8 characters gives all 8.
std::string Text(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}
// Takes the size from the array type, so it cannot be handed a wrong length; a plain pointer does
// not match this overload.
template <size_t N> std::string Text(const char (&field)[N])
{
    return Text(field, N);
}

// Reads the bytes as Latin-1, one character per byte, so the length in bytes is also the length of
// the text.
QString Q(const std::string& s)
{
    return QString::fromLatin1(s.data(), int(s.size()));
}

// Tests bit number status of the set. With set 0x0006, status 2 gives 1 << 2 = 4 and is in, status
// 3 gives 8 and is not. Statuses of 16 and above have no bit in a 16-bit set and are refused
// before the shift.
bool InSet(uint16_t set, uint8_t status)
{
    return status < 16 && (set & (1u << status));
}

// Changes only the letters a to z, whatever the locale. FQuotes is keyed by this form, so each
// lookup, insertion and erasure there must go through it.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

// The whole day number of a date-time, rounded down: 45000.75 gives 45000, and -0.25 gives -1
// where a plain cast would give 0.
int64_t Day(TDateTime t)
{
    return int64_t(std::floor(t));
}

// The name is looked up when the row is painted; an account that is not in the collection gives an
// empty cell.
QString AccountName(const TGUID& guid)
{
    TTradeAccountItem* a = TradeAccounts().ItemByGUID(guid);
    return a ? Q(Text(a->Data.Name)) : QString();
}

// NaN and 0 both stand for a time not set and give an empty cell instead of a converted zero date.
QString LocalTimeText(TDateTime utc)
{
    if (std::isnan(utc) || utc == 0)
        return {};
    return Q(FormatTradeDateTime(UTCToZoneTime(tzLocal, utc)));
}

// Returns the row's background and changes text only for osFailed, so the caller must pass in its
// default text colour. A status without a case gives an invalid colour, which UpdateOrderRow turns
// into no background.
QColor StatusColor(uint8_t status, QColor& text)
{
    auto c = [](uint32_t bgr) { return ColorToQColor(MakeColor(bgr)); };
    switch (status) {
    case osPreparing: return QColor(255, 255, 230);
    case osSending: return QColor(255, 255, 180);
    case osPending: return QColor(255, 255, 130);
    case osProcessing: return c(0x00FFFF);
    case osCanceling: return c(0xB4B4FF);
    case osExecuted: return c(0x00FF00);
    case osCanceled: return c(0x8080FF);
    case osRejected: return c(0x0000FF);
    case osFailed: text = c(0x00FFFF); return c(0x0000B0);
    case osSendingCancel: return c(0xD2D2FF);
    default: return {};
    }
}

// The cast is unchecked: T must be TTradePositionItem for trvPositions and TTradeOrderItem for the
// order grids. The row does not own the item, so it must be deleted no later than the item is. A
// row without the data gives nullptr.
template <class T> T* RowData(const QTreeWidgetItem* row)
{
    return reinterpret_cast<T*>(row->data(0, DataRole).value<quintptr>());
}

QTreeWidget* MakeGrid(QWidget* parent, const char* name)
{
    auto* grid = new QTreeWidget(parent);
    grid->setObjectName(name);
    grid->setRootIsDecorated(false);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setAllColumnsShowFocus(true);
    grid->setSortingEnabled(true);
    grid->header()->setSectionsMovable(true);
    return grid;
}

// Gives the grid its header, with each column's Key stored beside its caption. The keys let pages
// with different column sets share UpdateOrderRow, which asks the header what a column shows
// instead of relying on its position.
void SetColumns(QTreeWidget* grid, const std::vector<TColumnDef>& columns)
{
    grid->setColumnCount(int(columns.size()));
    auto* header = new QTreeWidgetItem;
    for (int i = 0; i < int(columns.size()); ++i) {
        header->setText(i, columns[size_t(i)].Caption);
        header->setData(i, KeyRole, QString(columns[size_t(i)].Key));
        header->setTextAlignment(i, Qt::AlignCenter);
    }
    grid->setHeaderItem(header);
    for (int i = 0; i < int(columns.size()); ++i) {
        grid->setColumnWidth(i, columns[size_t(i)].Width);
        grid->setColumnHidden(i, columns[size_t(i)].Hidden);
    }
    // Column -1 means no sort column: rows keep the order in which they were added until the user
    // clicks a header. The constructor sets a sort on the symbol for the positions afterwards.
    grid->sortByColumn(-1, Qt::AscendingOrder);
}

// Replaces the box's entries only when they differ, so a selection survives.
void FillBox(QComboBox* box, const QStringList& texts, const QList<int>& ids)
{
    // Equal means the same number of entries, with the same texts apart from case and the same ids
    // at each place. The count is compared first, so the loop never reads past either list.
    bool same = box->count() == texts.size();
    for (int i = 0; same && i < texts.size(); ++i)
        same = box->itemText(i).compare(texts[i], Qt::CaseInsensitive) == 0 && box->itemData(i).toInt() == ids[i];
    if (same)
        return;
    // What an editable box shows may be the user's own text.
    const QString selected = box->currentIndex() > 0 || box->isEditable() ? box->currentText() : QString();
    // Clearing and refilling would otherwise fire change signals and run a filter against a
    // half-filled list. RefreshOrderSymbolFilters therefore compares the shown text itself after
    // the call.
    const QSignalBlocker block(box);
    box->clear();
    for (int i = 0; i < texts.size(); ++i)
        box->addItem(texts[i], ids[i]);
    // With nothing selected the box goes to entry 0. A selection that is no longer listed gives
    // -1, which becomes 0 below; an editable box then gets its old text back, so it can stand at
    // index 0 and still show a symbol.
    const int at = selected.isEmpty() ? 0 : box->findText(selected);
    box->setCurrentIndex(std::max(at, 0));
    if (at < 0 && box->isEditable())
        box->setEditText(selected);
}

// A modal dialog that opens on its Reject page. The order is read only in the constructor and not
// kept; it may be null, as for a position, and then the reject text stays empty.
class TTradingObjectPropertiesForm : public QDialog {
public:
    TTradingObjectPropertiesForm(QWidget* parent, const TTradeOrderItem* order) : QDialog(parent)
    {
        setObjectName("TradingObjectPropertiesForm");
        setWindowTitle(order ? "Order Properties" : "Properties");
        resize(343, 366);
        auto* layout = new QVBoxLayout(this);
        auto* pages = new QTabWidget(this);
        pages->addTab(new QWidget(pages), "Common");
        auto* memo = new QPlainTextEdit(pages);
        memo->setObjectName("memRejectText");
        memo->setReadOnly(true);
        if (order) {
            std::string text;
            order->GetRejectText(text);
            memo->setPlainText(Q(text));
        }
        pages->addTab(memo, "Reject");
        pages->setCurrentIndex(1);
        layout->addWidget(pages, 1);
        auto* ok = new QPushButton("OK", this);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        layout->addWidget(ok, 0, Qt::AlignRight);
    }
};

} // namespace

// Asked by IssueOrders and CancelOrders before they touch anything; false stops the command. Being
// a replaceable function, it can be exchanged for one that answers without a message box.
std::function<bool(QWidget*, const QString&)> TOrderBookForm::Confirm = [](QWidget* parent, const QString& question) {
    return QMessageBox::warning(parent, "Warning", question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
};

void TOrderBookForm::Register()
{
    RegisterWorkspaceWindowClass<TOrderBookForm>();
}

// Builds the pages first, then the tab strip, the filters and the callbacks, and attaches the
// collections last. Filling a grid reads its filter boxes and FFilters, so these must exist before
// a listener can report an item.
TOrderBookForm::TOrderBookForm(QWidget* owner)
    : TWorkspaceForm(owner), Notebook1(new QStackedWidget(this)), TabSet(new QTabBar(this)),
      FContainer(new TDataFeedContainer(this))
{
    setObjectName("OrderBookForm");
    setWindowTitle("Tracking Center");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(931, 300);
    if (IChartMainWindow* m = ChartMainWindow())
        setWindowIcon(m->GetNewWindowIcon(21));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Notebook1->setObjectName("Notebook1");
    layout->addWidget(Notebook1, 1);

    // Open Positions
    auto* positions = new QWidget(Notebook1);
    auto* pl = new QVBoxLayout(positions);
    pl->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    cbxPositionFilterSymbol = new QComboBox(positions);
    cbxPositionFilterSymbol->setObjectName("cbxPositionFilterSymbol");
    cbxPositionFilterAccount = new QComboBox(positions);
    cbxPositionFilterAccount->setObjectName("cbxPositionFilterAccount");
    bar->addWidget(new QLabel("Symbol:", positions));
    bar->addWidget(cbxPositionFilterSymbol);
    bar->addWidget(new QLabel("Account:", positions));
    bar->addWidget(cbxPositionFilterAccount);
    bar->addStretch(1);
    pl->addLayout(bar);
    trvPositions = MakeGrid(positions, "trvPositions");
    SetColumns(trvPositions, {{"Symbol", "Ident", 90},
                              {"Exchange", "Exchange", 67},
                              {"Type", "Type", 59},
                              {"Quantity", "Quantity", 67},
                              {"Kind", "Kind", 40, true},
                              {"Average Price", "AveragePrice", 96},
                              {"Last Price", "Last", 70},
                              {"Open P/L", "OpenPL", 70},
                              {"P/L / Share", "PLShare", 70},
                              {"Bid", "Bid", 70},
                              {"Ask", "Ask", 70},
                              {"Account", "Account", 80}});
    // Replaces the unsorted state SetColumns leaves behind, so positions are listed by symbol.
    trvPositions->sortByColumn(0, Qt::AscendingOrder);
    pl->addWidget(trvPositions, 1);
    Notebook1->addWidget(positions);
    for (QComboBox* box : {cbxPositionFilterSymbol, cbxPositionFilterAccount}) {
        // The entry goes in before the signal is connected, so adding it does not run the filter
        // while the form is still being built.
        box->addItem(AllText, -1);
        connect(box, &QComboBox::currentIndexChanged, this, [this] { ApplyPositionFilter(); });
    }
    connect(trvPositions, &QTreeWidget::itemDoubleClicked, this, [this] { ShowTradingObjectProperties(); });
    // A click on a position puts its symbol, quantity and average price into
    // the main window's trade bar.
    connect(trvPositions, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row) {
        const TTradePositionItem* item = row ? RowData<TTradePositionItem>(row) : nullptr;
        IChartMainWindow* m = ChartMainWindow();
        if (!item || !m)
            return;
        m->SetTradeSymbol(Text(item->Data.Symbol));
        // The trade bar gets a whole number without sign: a quantity of -100 becomes 100, and 2.5
        // is rounded to 3.
        m->SetTradeQuantity(int(std::lround(std::fabs(item->Data.Quantity))));
        m->SetTradeLimitPrice(item->Data.AveragePrice);
    });
    BuildPopup(trvPositions);

    // the order pages
    const char* const prefixes[] = {"AllOrders", "PendingOrders", "ExecutedOrders", "CanceledOrders",
                                    "SuspendedOrders"};
    // BuildOrderPage stores the new grid through the reference to FOrderGrids[p], so the grid
    // array and the notebook pages fill up in the same order.
    for (int p = 0; p < OrderPageCount; ++p)
        Notebook1->addWidget(BuildOrderPage(TOrderPage(p), prefixes[p], FOrderGrids[p]));
    Notebook1->addWidget(new QWidget(Notebook1)); // Statistics
    trvMessages = MakeGrid(Notebook1, "trvMessages");
    SetColumns(
        trvMessages,
        {{"Time", "Time", 126}, {"Action", "Action", 84}, {"Message", "Message", 340}, {"Order #", "Number", 70}});
    // Messages stay in the order they are logged, since a log sorted by its formatted text would
    // lose its sequence.
    trvMessages->setSortingEnabled(false);
    Notebook1->addWidget(trvMessages);

    // page strip
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    const char* const hints[] = {"First page", "Prior page", "Next page", "Last page"};
    const char* const glyphs[] = {"|<", "<", ">", ">|"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(this);
        b->setText(glyphs[i]);
        b->setToolTip(hints[i]);
        b->setAutoRaise(true);
        b->setFixedSize(16, 16);
        connect(b, &QToolButton::clicked, this, [this, i] {
            const int last = TabSet->count() - 1;
            // The target may fall outside the strip and is clamped below: Prior on the first page
            // gives -1 and stays on 0, Next on the last of eight pages gives 8 and stays on 7.
            const int target = i == 0   ? 0
                               : i == 1 ? TabSet->currentIndex() - 1
                               : i == 2 ? TabSet->currentIndex() + 1
                                        : last;
            SetPageIndex(std::clamp(target, 0, last));
        });
        strip->addWidget(b);
    }
    TabSet->setObjectName("TabSet");
    TabSet->setShape(QTabBar::RoundedSouth);
    TabSet->setDrawBase(false);
    TabSet->setExpanding(false);
    for (const char* c : PageCaptions)
        TabSet->addTab(c);
    strip->addWidget(TabSet, 1);
    layout->addLayout(strip);
    // Connected after the tabs are added, because adding the first one already changes the current
    // index and would mark a new form as modified. From here on a page change goes through TabSet,
    // which moves the notebook along.
    connect(TabSet, &QTabBar::currentChanged, this, [this](int index) {
        Notebook1->setCurrentIndex(index);
        FModified = true;
    });

    // filters of today, the accounts known, then the collections
    const TDateTime today = DateOf(Now());
    for (int p = 0; p < OrderPageCount; ++p) {
        FFilters[p].FromDate = today;
        FFilters[p].ToDate = today;
        FFilters[p].Statuses = PageStatuses[p];
    }
    // Accounts known already are entered here. AccountAdded skips an ID a box contains, so a later
    // notice for the same account makes no second entry.
    for (int i = 0; i < TradeAccounts().Count(); ++i)
        AccountAdded(TradeAccounts().GetItem(i));

    FContainer->OnReceiveTick = [this](TDataFeedContainer*, const std::string&, const std::string& ident, bool exists,
                                       const TTickData& data) { ContainerReceiveTick(ident, exists, data); };
    // Snapshots and ticks share one handler; it is copied, so the tick handler must be set first.
    FContainer->OnReceiveTickSnapshot = FContainer->OnReceiveTick;

    // Refills the grid when a collection is attached. On detaching, Collection() is null and
    // nothing is done, which the destructor relies on.
    FPositionsListener.OnCollection = [this](TTradePositionsListener* l) {
        if (l->Collection())
            PositionsCleared();
    };
    FPositionsListener.OnAdded = [this](TTradePositionItem* item) { PositionAdded(item); };
    FPositionsListener.OnChanged = [this](TTradePositionItem* item) { PositionChanged(item); };
    FPositionsListener.OnDeleted = [this](TTradePositionItem* item) { PositionDeleted(item); };
    FPositionsListener.OnCleared = [this](TTradePositionCollection*) { PositionsCleared(); };
    FOrdersListener.OnCollection = [this](TTradeOrdersListener* l) {
        if (l->Collection())
            OrdersCleared();
    };
    FOrdersListener.OnAdded = [this](TTradeOrderCollection*, const TTradeOrderList& orders) {
        AddOrders(orders);
        RefreshOrderSymbolFilters();
    };
    FOrdersListener.OnChanged = [this](TTradeOrderCollection*, const TTradeOrderList& orders) {
        OrdersChanged(orders);
    };
    FOrdersListener.OnDeleted = [this](TTradeOrderCollection*, const TTradeOrderList& orders) {
        OrdersDeleted(orders);
    };
    FOrdersListener.OnCleared = [this](TTradeOrderCollection*) { OrdersCleared(); };
    FAccountsListener.OnAdded = [this](TTradeAccountItem* a) { AccountAdded(a); };
    FAccountsListener.OnDeleted = [this](TTradeAccountItem* a) { AccountDeleted(a); };
    // Attaching comes after the callbacks are set, so that a notice given at this moment is not
    // lost.
    FPositionsListener.SetCollection(&TradePositions());
    FOrdersListener.SetCollection(&TradeOrders());
    FAccountsListener.SetCollection(&TradeAccounts());
}

TOrderBookForm::~TOrderBookForm()
{
    // Quotes end with the container; no cancel is sent for a closing window.
    FDestroying = true;
    // The listeners are detached first, so that no notice reaches the form while its widgets are
    // being destroyed.
    FPositionsListener.SetCollection(nullptr);
    FOrdersListener.SetCollection(nullptr);
    FAccountsListener.SetCollection(nullptr);
    // The container is also a child of this form, but the base class would delete it only after
    // members such as FQuotes are gone. Deleting it here ends its callbacks while the members they
    // use still exist.
    delete FContainer;
}

// Builds one order page with its filter bar and grid. The widgets go into FFilterBars[page] and
// the grid into the reference argument, where the filter methods find them again by page.
QWidget* TOrderBookForm::BuildOrderPage(TOrderPage page, const char* prefix, QTreeWidget*& grid)
{
    auto* w = new QWidget(Notebook1);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    TFilterBar& f = FFilterBars[page];
    const QString p = QString("cbx") + prefix + "Filter";
    f.Symbol = new QComboBox(w);
    f.Symbol->setObjectName(p + "Symbol");
    // Only the All Orders page lets the user type a symbol that is not in the list; FillBox and
    // RefreshOrderSymbolFilters treat such a box separately.
    f.Symbol->setEditable(page == opAllOrders);
    f.Symbol->addItem(AllText, -1);
    f.Account = new QComboBox(w);
    f.Account->setObjectName(p + "Account");
    f.Account->addItem(AllText, -1);
    f.OrderType = new QComboBox(w);
    f.OrderType->setObjectName(p + "OrderType");
    f.OrderType->addItem(AllText, -1);
    // The four sides follow the <All> entry, so a side stands at its number plus one.
    // ReadFilterBar undoes this shift.
    for (int i = 0; i < 4; ++i)
        f.OrderType->addItem(TradeSideNames[i], i);
    f.From = new QDateEdit(QDate::currentDate(), w);
    f.From->setObjectName(QString("dtp") + prefix + "FilterFromDate");
    f.To = new QDateEdit(QDate::currentDate(), w);
    f.To->setObjectName(QString("dtp") + prefix + "FilterToDate");
    for (QDateEdit* d : {f.From, f.To})
        d->setCalendarPopup(true);
    bar->addWidget(new QLabel("Symbol:", w));
    bar->addWidget(f.Symbol);
    bar->addWidget(new QLabel("Account:", w));
    bar->addWidget(f.Account);
    bar->addWidget(new QLabel("Order Type:", w));
    bar->addWidget(f.OrderType);
    bar->addWidget(new QLabel("From:", w));
    bar->addWidget(f.From);
    bar->addWidget(new QLabel("To:", w));
    bar->addWidget(f.To);
    if (page != opParking) {
        auto* get = new QPushButton("Get orders", w);
        get->setObjectName(QString("btn") + prefix + "Get");
        connect(get, &QPushButton::clicked, this, [this, page] {
            // The positions occupy notebook page 0, so an order page's index is its TOrderPage
            // value plus one.
            SetPageIndex(page + 1);
            RequestOrdersByFilter();
        });
        bar->addWidget(get);
    }
    bar->addStretch(1);
    layout->addLayout(bar);
    // Reading must come before applying, since ApplyOrdersFilter looks only at FFilters and not at
    // the boxes. The connections follow below, after the boxes are filled, so building the page
    // triggers neither.
    auto changed = [this, page] {
        ReadFilterBar(page);
        ApplyOrdersFilter(page);
    };
    connect(f.Symbol, &QComboBox::currentIndexChanged, this, changed);
    // Typed text filters at each keystroke. Choosing an entry can fire this signal as well as the
    // index change; applying the same filter twice leaves the same rows.
    if (f.Symbol->isEditable())
        connect(f.Symbol, &QComboBox::editTextChanged, this, changed);
    connect(f.Account, &QComboBox::currentIndexChanged, this, changed);
    connect(f.OrderType, &QComboBox::currentIndexChanged, this, changed);
    connect(f.From, &QDateEdit::dateChanged, this, changed);
    connect(f.To, &QDateEdit::dateChanged, this, changed);

    static const char* const gridNames[] = {"trvAllOrders", "trvPendingOrders", "trvExecutedOrders",
                                            "trvCanceledOrders", "trvSuspendedOrders"};
    grid = MakeGrid(w, gridNames[page]);
    std::vector<TColumnDef> columns;
    const std::set<std::string> excluded = ExcludedKeys(page);
    for (const TColumnDef& c : OrderColumns())
        if (!excluded.count(c.Key))
            columns.push_back(c);
    // The reason for a rejection belongs to this page alone, so it is added here instead of being
    // excluded from the four others.
    if (page == opCanceled)
        columns.push_back({"Reject Reason", "RejectReason", 250});
    SetColumns(grid, columns);
    layout->addWidget(grid, 1);
    connect(grid, &QTreeWidget::itemDoubleClicked, this, [this] { ShowTradingObjectProperties(); });
    BuildPopup(grid);
    return w;
}

// Builds a fresh menu for each right click, so that its entries reflect the selection and page of
// that moment. The menu lives on the stack, which works because exec returns only when it is
// closed.
void TOrderBookForm::BuildPopup(QTreeWidget* grid)
{
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](QPoint at) {
        QMenu menu(this);
        menu.setObjectName("pmnObjects");
        QAction* issue = menu.addAction("Issue Orders...", this, &TOrderBookForm::IssueOrders);
        issue->setVisible(CanIssueOrders());
        QAction* cancel = menu.addAction("Cancel Orders...", this, &TOrderBookForm::CancelOrders);
        cancel->setVisible(CanCancelOrders());
        menu.addSeparator();
        QMenu* refresh = menu.addMenu("Refresh");
        refresh->addAction("All", this, &TOrderBookForm::RequestAll);
        refresh->addAction("Accounts", this, &TOrderBookForm::RequestAccounts);
        QAction* byFilter = refresh->addAction("Orders (by filter)", this, &TOrderBookForm::RefreshOrdersByFilter);
        byFilter->setEnabled(ActiveOrderPage() >= 0);
        refresh->addAction("Positions", this, &TOrderBookForm::RequestPositions);
        menu.addSeparator();
        QAction* props = menu.addAction("Properties...", this, &TOrderBookForm::ShowTradingObjectProperties);
        props->setEnabled(grid->currentItem() != nullptr);
        menu.exec(grid->viewport()->mapToGlobal(at));
    });
}

// With five order pages, index 1 to 5 gives an order grid and 7 the messages. Index 6, Statistics,
// has no grid and gives nullptr, so callers must test the result.
const QTreeView* TOrderBookForm::PrintedGrid() const
{
    const int page = PageIndex();
    if (page == 0)
        return trvPositions;
    if (page >= 1 && page <= OrderPageCount)
        return FOrderGrids[page - 1];
    return page == OrderPageCount + 2 ? trvMessages : nullptr;
}

QString TOrderBookForm::PrintedTitle() const
{
    return windowTitle() + " - " + TabSet->tabText(PageIndex());
}

int TOrderBookForm::PageIndex() const
{
    return Notebook1->currentIndex();
}

// Goes through the tab strip, whose signal moves the notebook and marks the form modified. Setting
// the notebook directly would leave the strip on the old tab.
void TOrderBookForm::SetPageIndex(int index)
{
    TabSet->setCurrentIndex(index);
}

// Turns the notebook index into a TOrderPage value, as index 3 into 2, and gives -1 on pages
// without orders. Callers must test for -1 before using it as an array index.
int TOrderBookForm::ActiveOrderPage() const
{
    const int p = PageIndex() - 1;
    return p >= 0 && p < OrderPageCount ? p : -1;
}

// nullptr means that the symbol has no entry in FQuotes, not that its prices are unknown; those
// can still be NaN in a found entry. The pointer is good only until CancelQuotes erases the entry.
const TTickData* TOrderBookForm::Quote(const std::string& ident) const
{
    auto it = FQuotes.find(Upper(ident));
    return it == FQuotes.end() ? nullptr : &it->second;
}

// Finds the column by its exact caption, hidden ones included; an unknown caption gives an empty
// text. The row must exist, since the item is used without a test.
QString TOrderBookForm::CellText(QTreeWidget* grid, int row, const QString& column) const
{
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->headerItem()->text(c) == column)
            return grid->topLevelItem(row)->text(c);
    return {};
}

// Column 0 can speak for the row because the update methods give one background to each of its
// columns. The row must exist.
QColor TOrderBookForm::RowColor(QTreeWidget* grid, int row) const
{
    return grid->topLevelItem(row)->background(0).color();
}

// ---- positions

bool TOrderBookForm::PositionPassesFilter(const TTradePositionItem& item) const
{
    if (cbxPositionFilterSymbol->currentIndex() > 0 &&
        !SameTradeText(Text(item.Data.Symbol), cbxPositionFilterSymbol->currentText().toStdString()))
        return false;
    if (cbxPositionFilterAccount->currentIndex() > 0) {
        // The box holds the account's ID while a position holds its GUID, so the account is looked
        // up to compare them. If it is no longer in the collection, no position passes.
        TTradeAccountItem* a = TradeAccounts().ItemByID(cbxPositionFilterAccount->currentData().toInt());
        if (!a || !(a->GUID() == item.Data.AccountGUID))
            return false;
    }
    return true;
}

// Compares addresses, not contents. nullptr is an ordinary result: the filter may have kept the
// position out of the grid.
QTreeWidgetItem* TOrderBookForm::FindPositionRow(const TTradePositionItem* item) const
{
    for (int i = 0; i < trvPositions->topLevelItemCount(); ++i)
        if (RowData<TTradePositionItem>(trvPositions->topLevelItem(i)) == item)
            return trvPositions->topLevelItem(i);
    return nullptr;
}

// Rewrites the row from the item and the latest quote. Without a quote the price cells are
// formatted from NaN and the profit cells are emptied.
void TOrderBookForm::UpdatePositionRow(QTreeWidgetItem* row)
{
    const TTradePosition& p = RowData<TTradePositionItem>(row)->Data;
    const TTickData* q = Quote(Text(p.Symbol));
    const double last = q ? q->Last : NAN;
    // Cells go by fixed column numbers here, unlike in UpdateOrderRow, so they must match the list
    // the constructor gives to SetColumns. A column inserted there shifts the numbers of those
    // after it.
    row->setText(0, Q(Text(p.Symbol)));
    row->setText(1, Q(Text(p.Key)));
    row->setText(2, Q(TradeName(PositionSideNames, p.Type)));
    row->setText(3, Q(FormatTradeValue(-1, p.Quantity)));
    row->setText(5, Q(FormatTradeValue(2, p.AveragePrice)));
    row->setText(6, Q(FormatTradeValue(2, last)));
    row->setText(9, Q(FormatTradeValue(2, q ? q->Bid : NAN)));
    row->setText(10, Q(FormatTradeValue(2, q ? q->Ask : NAN)));
    row->setText(11, AccountName(p.AccountGUID));
    QColor color = trvPositions->palette().color(QPalette::Base);
    if (!std::isnan(p.AveragePrice) && !std::isnan(last)) {
        // Type 1 gains when the price falls. With an average price of 10, a last price of 9 and a
        // quantity of 100, d is 1, the open profit is 100 and the row turns green; any other type
        // would show -1 and -100 in red.
        const double d = p.Type == 1 ? p.AveragePrice - last : last - p.AveragePrice;
        row->setText(8, Q(FormatTradeValue(2, d)));
        row->setText(7, Q(FormatTradeValue(2, d * p.Quantity)));
        // Differences of up to 0.0001 either way count as even and show light grey, so rounding
        // noise in the prices does not colour the row.
        color = d > 0.0001 ? QColor(0, 255, 0) : d < -0.0001 ? QColor(255, 0, 0) : QColor(0xF8, 0xF8, 0xF8);
    } else {
        row->setText(7, {});
        row->setText(8, {});
    }
    for (int c = 0; c < trvPositions->columnCount(); ++c)
        row->setBackground(c, color);
}

// Serves new positions and also the refill in PositionsCleared and ApplyPositionFilter. A position
// already listed gets no second row.
void TOrderBookForm::PositionAdded(TTradePositionItem* item)
{
    if (!item)
        return;
    if (!FindPositionRow(item) && PositionPassesFilter(*item)) {
        auto* row = new QTreeWidgetItem;
        row->setData(0, DataRole, quintptr(item));
        trvPositions->addTopLevelItem(row);
        UpdatePositionRow(row);
    }
    // Quotes are requested even if the filter hides the position, so prices are there when it is
    // shown. An existing entry in FQuotes means another position has subscribed the symbol
    // already.
    const std::string ident = Text(item->Data.Symbol);
    if (!ident.empty() && !Quote(ident))
        SubscribeQuotes(ident);
    RefreshPositionSymbolFilter();
}

void TOrderBookForm::PositionChanged(TTradePositionItem* item)
{
    if (QTreeWidgetItem* row = FindPositionRow(item))
        UpdatePositionRow(row);
}

// The item must still be readable during this call, because its symbol is needed after the row is
// gone. Deleting nullptr does nothing, which covers a position the filter had hidden.
void TOrderBookForm::PositionDeleted(TTradePositionItem* item)
{
    delete FindPositionRow(item);
    const std::string ident = Text(item->Data.Symbol);
    bool used = false;
    for (int i = 0; i < TradePositions().Count() && !used; ++i) {
        const TTradePositionItem* other = TradePositions().GetItem(i);
        // The deleted item itself is left out of the search, as it may still be in the collection.
        // If another live position has the symbol, its quotes go on.
        used = other->Live && other != item && SameTradeText(Text(other->Data.Symbol), ident);
    }
    if (!used)
        CancelQuotes(ident);
    RefreshPositionSymbolFilter();
}

// Rebuilds the grid from whatever the collection holds now, which also makes it the first fill on
// attaching. The filter box is refreshed first because PositionPassesFilter reads it when the rows
// are added again.
void TOrderBookForm::PositionsCleared()
{
    RefreshPositionSymbolFilter();
    trvPositions->clear();
    // Quotes of symbols no position holds any more end here.
    std::set<std::string> held;
    for (int i = 0; i < TradePositions().Count(); ++i)
        held.insert(Upper(Text(TradePositions().GetItem(i)->Data.Symbol)));
    // Names are gathered first and cancelled afterwards: CancelQuotes erases from FQuotes, which
    // would invalidate the loop running over it.
    std::vector<std::string> gone;
    for (const auto& [ident, quote] : FQuotes)
        if (!held.count(ident))
            gone.push_back(ident);
    for (const std::string& ident : gone)
        CancelQuotes(ident);
    for (int i = 0; i < TradePositions().Count(); ++i)
        PositionAdded(TradePositions().GetItem(i));
}

// Adds and deletes only the rows whose state differs, so those that stay keep their selection.
void TOrderBookForm::ApplyPositionFilter()
{
    for (int i = 0; i < TradePositions().Count(); ++i) {
        TTradePositionItem* item = TradePositions().GetItem(i);
        QTreeWidgetItem* row = FindPositionRow(item);
        if (PositionPassesFilter(*item)) {
            if (!row)
                PositionAdded(item);
        } else {
            delete row;
        }
    }
}

// Lists each live symbol once without regard to case: of "abc" and "ABC" the first one met is
// shown. Ids are all -1, since the filter compares the text.
void TOrderBookForm::RefreshPositionSymbolFilter()
{
    std::set<std::string> seen;
    QStringList symbols;
    for (int i = 0; i < TradePositions().Count(); ++i) {
        const TTradePositionItem* p = TradePositions().GetItem(i);
        const std::string s = Text(p->Data.Symbol);
        if (p->Live && seen.insert(Upper(s)).second)
            symbols << Q(s);
    }
    symbols.sort(Qt::CaseInsensitive);
    QList<int> ids(symbols.size() + 1, -1);
    FillBox(cbxPositionFilterSymbol, QStringList{AllText} + symbols, ids);
}

void TOrderBookForm::SubscribeQuotes(const std::string& ident)
{
    // The entry must exist before the requests go out, because ContainerReceiveTick drops ticks of
    // symbols without one. It is cleared so that no old price shows.
    TTickData& q = FQuotes[Upper(ident)];
    ClearTickData(q);
    const std::string feed = OnlineFeedName();
    if (feed.empty())
        return;
    FContainer->RequestSnapshot(feed, ident);
    FContainer->RequestTick(feed, ident);
}

void TOrderBookForm::CancelQuotes(const std::string& ident)
{
    // A symbol without an entry has nothing to cancel. While the form is being destroyed only the
    // entry goes and no request is sent.
    if (!FQuotes.erase(Upper(ident)) || FDestroying)
        return;
    const std::string feed = OnlineFeedName();
    if (!feed.empty())
        FContainer->CancelTick(feed, ident);
}

void TOrderBookForm::ContainerReceiveTick(const std::string& ident, bool exists, const TTickData& data)
{
    auto it = FQuotes.find(Upper(ident));
    // A tick may still arrive for a symbol whose quotes were just cancelled; having no entry, it
    // is ignored and does not create one.
    if (!exists || it == FQuotes.end())
        return;
    TTickData& q = it->second;
    // The record is packed: its fields are copied one by one.
    if (!std::isnan(data.Last))
        q.Last = data.Last;
    // A NaN field carries no news and leaves the stored value alone. With Last at 10.2, a tick of
    // Bid 10.1 and Last NaN leaves both prices known; copying it whole would blank the last price.
    if (!std::isnan(data.Bid))
        q.Bid = data.Bid;
    if (!std::isnan(data.Ask))
        q.Ask = data.Ask;
    for (int i = 0; i < trvPositions->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = trvPositions->topLevelItem(i);
        if (SameTradeText(Text(RowData<TTradePositionItem>(row)->Data.Symbol), ident))
            UpdatePositionRow(row);
    }
}

// ---- orders

bool TOrderBookForm::OrderPassesFilter(const TTradeOrderItem& order, TOrderPage page) const
{
    // An empty symbol, a null account and a negative order type each mean no limit. Dates are
    // compared by whole days with both ends included: an order of 45000.9 passes a filter from
    // 45000 to 45000.
    const TOrdersFilter& f = FFilters[page];
    const TTradeOrder& o = order.Data;
    return (f.Symbol.empty() || SameTradeText(f.Symbol, Text(o.Symbol))) &&
           (f.Account.IsNull() || f.Account == o.AccountGUID) && Day(o.OrderTime) >= Day(f.FromDate) &&
           Day(o.OrderTime) <= Day(f.ToDate) && (f.OrderType < 0 || f.OrderType == o.Side) &&
           InSet(f.Statuses, o.Status);
}

QTreeWidgetItem* TOrderBookForm::FindOrderRow(TOrderPage page, const TTradeOrderItem* order) const
{
    QTreeWidget* grid = FOrderGrids[page];
    for (int i = 0; i < grid->topLevelItemCount(); ++i)
        if (RowData<TTradeOrderItem>(grid->topLevelItem(i)) == order)
            return grid->topLevelItem(i);
    return nullptr;
}

// The row must already be in a grid, since the columns and the default colours are taken from
// there.
void TOrderBookForm::UpdateOrderRow(QTreeWidgetItem* row)
{
    const TTradeOrderItem& item = *RowData<TTradeOrderItem>(row);
    const TTradeOrder& o = item.Data;
    QTreeWidget* grid = row->treeWidget();
    QColor text = grid->palette().color(QPalette::Text);
    QColor back = StatusColor(o.Status, text);
    for (int c = 0; c < grid->columnCount(); ++c) {
        // The key decides the cell, so the same code serves pages that leave out different
        // columns. A key without a branch below gives an empty cell.
        const QString key = grid->headerItem()->data(c, KeyRole).toString();
        QString s;
        if (key == "StartTime")
            s = LocalTimeText(o.OrderTime);
        else if (key == "FinishTime")
            s = LocalTimeText(o.FinishTime);
        else if (key == "Ident")
            s = Q(Text(o.Symbol));
        else if (key == "Exchange")
            s = Q(Text(o.Exchange));
        else if (key == "Action")
            s = Q(TradeName(TradeSideNames, o.Side));
        else if (key == "Quantity")
            s = Q(FormatTradeValue(-1, o.Quantity));
        else if (key == "FilledQuantity")
            s = Q(FormatTradeValue(-1, o.FillQuantity));
        else if (key == "LimitPrice")
            s = Q(FormatTradeValue(2, o.Price));
        else if (key == "FilledPrice")
            s = Q(FormatTradeValue(2, o.FillPrice));
        else if (key == "StopPrice")
            s = Q(FormatTradeValue(2, o.StopPrice));
        else if (key == "PriceType")
            s = Q(TradeName(OrderTypeNames, o.OrderType));
        else if (key == "DurationType")
            s = Q(TradeName(OrderDurationNames, o.Duration));
        else if (key == "Number")
            s = Q(Text(o.Number));
        else if (key == "Status")
            s = Q(TradeName(OrderStatusNames, o.Status));
        else if (key == "Account")
            s = AccountName(o.AccountGUID);
        else if (key == "RejectReason") {
            std::string r;
            item.GetRejectText(r);
            s = Q(r);
        }
        row->setText(c, s);
        row->setTextAlignment(c, Qt::AlignCenter);
        // An empty brush is set on purpose when there is no status colour: it removes the one left
        // from an earlier status.
        row->setBackground(c, back.isValid() ? QBrush(back) : QBrush());
        row->setForeground(c, text);
    }
}

// Updates the order's row if the page has one, without asking the filter again; otherwise adds a
// row if the filter lets the order through. Callers can thus use it for new and for changed
// orders.
void TOrderBookForm::AddOrderRow(TOrderPage page, TTradeOrderItem* order)
{
    if (QTreeWidgetItem* row = FindOrderRow(page, order)) {
        UpdateOrderRow(row);
        return;
    }
    if (!OrderPassesFilter(*order, page))
        return;
    QTreeWidget* grid = FOrderGrids[page];
    QTreeWidgetItem* focused = grid->currentItem();
    // Taken before the insertion, which changes what the last row is. An empty grid has no current
    // row and so does not start following.
    const bool followLast = focused && grid->indexOfTopLevelItem(focused) == grid->topLevelItemCount() - 1;
    auto* row = new QTreeWidgetItem;
    row->setData(0, DataRole, quintptr(order));
    // The address is stored before and the cells are filled after this step, because
    // UpdateOrderRow reads the item from the row and the columns from the row's grid.
    grid->addTopLevelItem(row);
    UpdateOrderRow(row);
    // The grid follows new orders while its focus is on the last row.
    if (followLast && grid->indexOfTopLevelItem(row) == grid->topLevelItemCount() - 1)
        grid->setCurrentItem(row);
}

void TOrderBookForm::DeleteOrderRow(TOrderPage page, const TTradeOrderItem* order)
{
    delete FindOrderRow(page, order);
}

// Logs one line. An execution shows its finish time and a name from TradeFillNames, another change
// shows the present time, and a new order shows its own time. The row keeps texts only and no item
// address, so it can outlive the order.
void TOrderBookForm::AddMessage(const TTradeOrderItem& order, bool changed)
{
    const TTradeOrder& o = order.Data;
    std::string caption;
    GetTradeOrderCaption(order, caption);
    auto* row = new QTreeWidgetItem;
    if (changed && o.Status == osExecuted) {
        row->setText(0, LocalTimeText(o.FinishTime));
        row->setText(2, Q(TradeName(TradeFillNames, o.Side) + " " + caption));
    } else {
        row->setText(0, changed ? Q(FormatTradeDateTime(Now())) : LocalTimeText(o.OrderTime));
        row->setText(2, Q(TradeName(TradeSideNames, o.Side) + " " + caption));
    }
    row->setText(1, Q(TradeName(OrderStatusNames, o.Status)));
    row->setText(3, Q(Text(o.Number)));
    trvMessages->addTopLevelItem(row);
}

// Puts each order on All Orders and on the first other page whose status set contains its status.
// The message is logged even if the filters hide the order.
void TOrderBookForm::AddOrders(const TTradeOrderList& orders)
{
    for (TTradeOrderItem* o : orders) {
        AddOrderRow(opAllOrders, o);
        for (TOrderPage page : {opPending, opExecuted, opCanceled, opParking})
            if (InSet(PageStatuses[page], o->Data.Status)) {
                AddOrderRow(page, o);
                break;
            }
        AddMessage(*o, false);
    }
}

void TOrderBookForm::OrdersChanged(const TTradeOrderList& orders)
{
    // Comes before the rows are touched, since it may reapply a page's filter if the symbol shown
    // there has gone.
    RefreshOrderSymbolFilters();
    for (TTradeOrderItem* o : orders) {
        AddOrderRow(opAllOrders, o);
        const uint8_t s = o->Data.Status;
        // The status now decides the page. An order going from parked to pending loses its Parking
        // row and gains one under Pending, while its All Orders row is updated in place. Deleting
        // a row that is not there does nothing.
        if (InSet(PendingStatuses, s)) {
            DeleteOrderRow(opParking, o);
            AddOrderRow(opPending, o);
        } else if (InSet(ExecutedStatuses, s)) {
            DeleteOrderRow(opPending, o);
            AddOrderRow(opExecuted, o);
        } else if (InSet(CanceledStatuses, s)) {
            DeleteOrderRow(opPending, o);
            DeleteOrderRow(opParking, o);
            AddOrderRow(opCanceled, o);
        } else if (InSet(ParkingStatuses, s)) {
            AddOrderRow(opParking, o);
        }
        AddMessage(*o, true);
    }
}

void TOrderBookForm::OrdersDeleted(const TTradeOrderList& orders)
{
    // Must come first: refreshing the boxes can reapply a filter and so add rows for orders still
    // in the collection. The loop below then removes them again, and no row keeps the address of a
    // deleted order.
    RefreshOrderSymbolFilters();
    for (TTradeOrderItem* o : orders)
        for (int p = 0; p < OrderPageCount; ++p)
            DeleteOrderRow(TOrderPage(p), o);
}

// Empties the grids and fills them from what the collection still holds. It also does the first
// fill when the collection is attached.
void TOrderBookForm::OrdersCleared()
{
    RefreshOrderSymbolFilters();
    for (QTreeWidget* grid : FOrderGrids)
        grid->clear();
    TTradeOrderList all;
    for (int i = 0; i < TradeOrders().Count(); ++i)
        all.push_back(TradeOrders().GetItem(i));
    AddOrders(all);
}

// Brings one page in line with FFilters[page]. Rows that still pass are updated in place, so their
// selection survives.
void TOrderBookForm::ApplyOrdersFilter(TOrderPage page)
{
    for (int i = 0; i < TradeOrders().Count(); ++i) {
        TTradeOrderItem* o = TradeOrders().GetItem(i);
        if (OrderPassesFilter(*o, page))
            AddOrderRow(page, o);
        else
            DeleteOrderRow(page, o);
    }
}

void TOrderBookForm::ReadFilterBar(TOrderPage page)
{
    const TFilterBar& b = FFilterBars[page];
    TOrdersFilter& f = FFilters[page];
    const QDate from = b.From->date(), to = b.To->date();
    f.FromDate = EncodeDate(from.year(), from.month(), from.day());
    f.ToDate = DayLastSecond(EncodeDate(to.year(), to.month(), to.day()));
    // Both tests are needed: FillBox can leave an editable box at index 0 while it shows a symbol
    // that is no longer listed. Going by the index alone would then drop that symbol from the
    // filter.
    const bool all = b.Symbol->currentIndex() == 0 && b.Symbol->currentText() == AllText;
    f.Symbol = all ? std::string() : b.Symbol->currentText().toStdString();
    f.Account = {};
    if (b.Account->currentIndex() > 0)
        if (TTradeAccountItem* a = TradeAccounts().ItemByID(b.Account->currentData().toInt()))
            f.Account = a->GUID();
    const int type = b.OrderType->currentIndex();
    // Undoes the shift made when the box was filled: entry 3 gives side 2, and <All> at 0 or no
    // selection gives -1, no limit.
    f.OrderType = type >= 1 && type <= 4 ? type - 1 : -1;
}

void TOrderBookForm::RefreshOrderSymbolFilters()
{
    std::set<std::string> seen;
    QStringList symbols;
    for (int i = 0; i < TradeOrders().Count(); ++i) {
        const TTradeOrderItem* o = TradeOrders().GetItem(i);
        const std::string s = Text(o->Data.Symbol);
        if (o->Live && seen.insert(s).second)
            symbols << Q(s);
    }
    symbols.sort(Qt::CaseInsensitive);
    QList<int> ids(symbols.size() + 1, -1);
    for (int page = 0; page < OrderPageCount; ++page) {
        TFilterBar& b = FFilterBars[page];
        if (b.Symbol->isEditable() && b.Symbol->currentIndex() < 0)
            continue; // the user's own text stays
        // Kept for comparison because FillBox sends no signals. Only if the shown text has changed
        // are the filter read and the page filtered again.
        const QString shown = b.Symbol->currentText();
        FillBox(b.Symbol, QStringList{AllText} + symbols, ids);
        // A symbol gone from the box leaves the filter on what the box shows.
        if (b.Symbol->currentText() != shown) {
            ReadFilterBar(TOrderPage(page));
            ApplyOrdersFilter(TOrderPage(page));
        }
    }
}

// Enters the account in the positions box and in those of the order pages, unless its ID is there
// already.
void TOrderBookForm::AccountAdded(TTradeAccountItem* account)
{
    std::vector<QComboBox*> boxes{cbxPositionFilterAccount};
    for (TFilterBar& b : FFilterBars)
        boxes.push_back(b.Account);
    for (QComboBox* box : boxes) {
        if (!box || box->findData(account->ID) >= 0)
            continue;
        const QString name = Q(Text(account->Data.Name));
        // Starts behind <All>, which stays on top, and goes past the names that sort before the
        // new one. With <All>, Alpha and Gamma in the box, Beta is inserted at 2.
        int at = 1;
        while (at < box->count() && box->itemText(at).compare(name, Qt::CaseInsensitive) < 0)
            ++at;
        // An insertion ahead of the selected entry moves its index and would fire the change
        // signal, although the same account remains selected.
        const QSignalBlocker block(box);
        box->insertItem(at, name, account->ID);
    }
}

void TOrderBookForm::AccountDeleted(TTradeAccountItem* account)
{
    std::vector<QComboBox*> boxes{cbxPositionFilterAccount};
    for (TFilterBar& b : FFilterBars)
        boxes.push_back(b.Account);
    // Index 0 is <All> and is never removed. Signals stay on here: if the selected account goes,
    // the box moves to another entry and the page is filtered by it.
    for (QComboBox* box : boxes)
        if (const int at = box->findData(account->ID); at > 0)
            box->removeItem(at);
}

// ---- commands

std::vector<TTradeOrderItem*> TOrderBookForm::SelectedOrders() const
{
    std::vector<TTradeOrderItem*> orders;
    const int page = ActiveOrderPage();
    if (page < 0)
        return orders;
    QTreeWidget* grid = FOrderGrids[page];
    // From the last row to the first, as the grid lists them.
    for (int i = grid->topLevelItemCount() - 1; i >= 0; --i)
        if (grid->topLevelItem(i)->isSelected())
            orders.push_back(RowData<TTradeOrderItem>(grid->topLevelItem(i)));
    return orders;
}

// One parked order among the selected ones is enough; IssueOrders skips the others. On pages
// without orders the page number is -1 and the answer is false.
bool TOrderBookForm::CanIssueOrders() const
{
    const int page = ActiveOrderPage();
    if (page != opAllOrders && page != opParking)
        return false;
    for (TTradeOrderItem* o : SelectedOrders())
        if (InSet(ParkingStatuses, o->Data.Status))
            return true;
    return false;
}

// As with issuing, a single pending or parked order in the selection is enough, and CancelOrders
// leaves the rest alone.
bool TOrderBookForm::CanCancelOrders() const
{
    const int page = ActiveOrderPage();
    if (page != opAllOrders && page != opPending && page != opParking)
        return false;
    for (TTradeOrderItem* o : SelectedOrders())
        if (InSet(PendingStatuses | ParkingStatuses, o->Data.Status))
            return true;
    return false;
}

void TOrderBookForm::IssueOrders()
{
    // The condition is tested before the question, so the user is not asked when nothing
    // qualifies. The statuses are read again after the answer, so an order that changed in the
    // meantime is left out.
    if (!CanIssueOrders() || !Confirm(this, "Issue selected orders?"))
        return;
    // Copies first: issuing changes the collection and the grids.
    std::vector<TTradeOrder> records;
    for (TTradeOrderItem* o : SelectedOrders())
        if (InSet(ParkingStatuses, o->Data.Status))
            records.push_back(o->Data);
    for (const TTradeOrder& r : records)
        TradeOrders().IssueOrder(r);
}

void TOrderBookForm::CancelOrders()
{
    if (!CanCancelOrders() || !Confirm(this, "Cancel selected orders?"))
        return;
    // Copied for the same reason as in IssueOrders: cancelling may change the collection and the
    // rows while the loop runs.
    std::vector<TTradeOrder> records;
    for (TTradeOrderItem* o : SelectedOrders())
        if (InSet(PendingStatuses | ParkingStatuses, o->Data.Status))
            records.push_back(o->Data);
    for (const TTradeOrder& r : records)
        TradeOrders().CancelOrder(r);
}

// Without a trading back end the refresh commands only clear what they
// would refill; the requests themselves have nowhere to go.
void TOrderBookForm::RequestAll()
{
    TradePositions().ClearPositions();
    TradeOrders().DeleteByStatus((1u << osSuspended) | (1u << osPreparing) | (1u << osSending), true);
    RequestAccounts();
}

void TOrderBookForm::RequestAccounts()
{
    // Deletes from the end until the collection is empty. AccountDeleted takes each account out of
    // the filter boxes through the listener.
    while (TradeAccounts().Count() > 0)
        TradeAccounts().Delete(TradeAccounts().Count() - 1);
}

void TOrderBookForm::RequestPositions()
{
    TradePositions().ClearPositions();
}

void TOrderBookForm::RequestOrdersByFilter()
{
    // Asks the back end for the orders of the page's filter; none is attached.
}

void TOrderBookForm::RefreshOrdersByFilter()
{
    const int page = ActiveOrderPage();
    if (page < 0)
        return;
    const TOrdersFilter& f = FFilters[page];
    TTradeOrderFilter filter;
    filter.FromTime = DatePart(f.FromDate);
    filter.ToTime = DayLastSecond(f.ToDate);
    // An empty status set would mean every status: a page whose statuses
    // are all kept (Parking) deletes nothing.
    if (f.Account.IsNull()) {
        // Takes bits 1, 2, 3 and 12 out of the page's set, so orders with these statuses are kept:
        // 0x101E becomes 0x0010.
        filter.Statuses = f.Statuses & ~uint16_t(0x100E);
        if (filter.Statuses != 0)
            TradeOrders().DeleteOrders({}, f.Symbol, filter);
    } else {
        // With an account chosen only bits 1 to 3 are taken out and bit 12 stays: 0x101E becomes
        // 0x1010. The loop deletes only if that account is still in the collection.
        filter.Statuses = f.Statuses & ~uint16_t(0x000E);
        for (int i = 0; i < TradeAccounts().Count(); ++i)
            if (filter.Statuses != 0 && TradeAccounts().GetItem(i)->GUID() == f.Account)
                TradeOrders().DeleteOrders(f.Account, f.Symbol, filter);
    }
    RequestOrdersByFilter();
}

void TOrderBookForm::ShowTradingObjectProperties()
{
    // Statistics and Messages have no objects with properties and give nullptr, which ends the
    // command below.
    QTreeWidget* grid = PageIndex() == 0         ? trvPositions
                        : ActiveOrderPage() >= 0 ? FOrderGrids[ActiveOrderPage()]
                                                 : nullptr;
    if (!grid || !grid->currentItem())
        return;
    // A position row holds another type of item, so the grid is checked before the cast; the
    // dialog accepts null in its place.
    const TTradeOrderItem* order = grid == trvPositions ? nullptr : RowData<TTradeOrderItem>(grid->currentItem());
    TTradingObjectPropertiesForm dialog(this, order);
    dialog.exec();
}

// ---- symbols and workspace

int TOrderBookForm::GetSelectedCount()
{
    // Only the positions page offers symbols to the caller, here and in the two methods below.
    return PageIndex() == 0 ? int(trvPositions->selectedItems().size()) : 0;
}

int TOrderBookForm::GetSymbolCount()
{
    return PageIndex() == 0 ? TradePositions().Count() : 0;
}

void TOrderBookForm::GetSelectedSymbols(TSymbols& symbols)
{
    if (PageIndex() != 0)
        return;
    for (QTreeWidgetItem* row : trvPositions->selectedItems()) {
        // Appends to the caller's list without clearing it, one entry per selected row, so two
        // positions in one symbol give it twice.
        TSymbol& s = symbols.Add();
        s.Ident = Text(RowData<TTradePositionItem>(row)->Data.Symbol);
        s.DataFeed = OnlineFeedName();
    }
}

void TOrderBookForm::resizeEvent(QResizeEvent* event)
{
    TWorkspaceForm::resizeEvent(event);
    // Size, position and page changes each mark the form as modified.
    FModified = true;
}

void TOrderBookForm::moveEvent(QMoveEvent* event)
{
    TWorkspaceForm::moveEvent(event);
    FModified = true;
}

void TOrderBookForm::SaveToStream(TStream& stream)
{
    // The page index is copied into FProps just before writing. LoadFromStream must read in the
    // same order, first the base class part and then FProps.
    FProps.ActivePageIndex = PageIndex();
    TWorkspaceForm::SaveToStream(stream);
    WritePersistent(stream, &FProps);
}

void TOrderBookForm::LoadFromStream(TStream& stream)
{
    TWorkspaceForm::LoadFromStream(stream);
    ReadPersistent(stream, &FProps);
    // A stored index outside the strip is brought back into it: with eight tabs, 9 becomes 7 and
    // -1 becomes 0.
    SetPageIndex(std::clamp(FProps.ActivePageIndex, 0, TabSet->count() - 1));
}
