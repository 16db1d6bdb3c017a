/*
 * Runs the symbol lookup dialog, a single instance built on first use and kept between calls. A
 * side bar lists the lookup pages each data feed supplies, followed by two built-in lists:
 * recently used symbols and the user's symbol groups. Execute shows the dialog modally. OK, a
 * double click in a built-in list and ConfirmSelection all trigger actOk, whose Confirm lets
 * CollectChoice fill FResult from the selected side-bar item, and Execute hands that to the
 * caller. Feed pages are created in the constructor and returned to their feeds in the destructor,
 * which also saves the settings, so the form must go while the feeds and MainDataModule still
 * exist.
 */
#include "app/SymbolLookup.h"

#include "base/VdfTypes.h"
#include "core/ApplicationData.h"
#include "core/host/FeedRegistry.h"
#include "core/MainDataModule.h"
#include "marketui/MarketKit.h"
#include "platform/ExceptionHandler.h"
#include "platform/Guid.h"
#include "platform/HandleTable.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Side-bar item data.
constexpr int FeedRole = Qt::UserRole;      // the feed's GUID text, or "" for an additional item
// Holds a raw pointer as void*. It is null when the feed supplied no page, and unset on the two
// additional items.
constexpr int PageRole = Qt::UserRole + 1;  // the feed page's widget
// For a feed item this is the lookup number passed back to the feed's calls; for an additional
// item it is the page index in Notebook.
constexpr int IndexRole = Qt::UserRole + 2; // the item's index in its group
// Last-used cells keep their stored value here; the shown text may differ.
constexpr int ValueRole = Qt::UserRole;
// Symbol-list rows carry their group or item.
constexpr int GroupRole = Qt::UserRole;
// A row carries only one of the two roles, so RowGroup gives nullptr for a symbol row and RowItem
// gives nullptr for a group row. CollectChoice tells the rows apart by this.
constexpr int ItemRole = Qt::UserRole + 1;

// This array, LastUsedWidthNames and DefaultWidths are all indexed by column number, so a new
// column needs an entry in each. It also changes the stored row format, which holds ColumnCount
// cells per row.
const char* const LastUsedColumns[] = {"Description", "Name", "Category", "Market", "Data Feed", "Ident"};
const char* const LastUsedWidthNames[] = {"ColLastUsedDescription.Width", "ColLastUsedName.Width",
                                          "ColLastUsedCategory.Width",    "ColLastUsedMarket.Width",
                                          "ColLastUsedDataFeed.Width",    "ColLastUsedIdent.Width"};
constexpr int DefaultWidths[] = {160, 80, 80, 70, 110, 80};

// Shows the wait cursor for the life of a scope, early returns and exceptions included. Qt stacks
// override cursors, so nested guards unwind correctly.
class TCursorGuard {
public:
    TCursorGuard() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TCursorGuard() { QApplication::restoreOverrideCursor(); }
};

// A feed that is not registered gives "N/A", so its rows stay in the list instead of failing.
QString FeedCaption(const std::string& name)
{
    IDataFeed* feed = FindDataFeed(name);
    return feed ? QString::fromLocal8Bit(feed->GetCaption()) : QString("N/A");
}

// Empty when there is no data module or no local feed; UpdateTexts then treats no row as local.
std::string LocalFeedName()
{
    IDataFeed* local = MainDataModule ? MainDataModule->LocalFeed() : nullptr;
    return local ? GUIDToString(local->GetIdent()) : std::string();
}

// Appends the value low byte first whatever the machine's byte order: 258 (0x102) becomes the
// bytes 02 01 00 00.
void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

// Reads a little-endian 32-bit value; false past the end.
bool GetU32(const std::string& in, size_t& pos, uint32_t& v)
{
    // The unsigned subtraction cannot wrap, because pos starts at 0 and only moves over bytes
    // already checked to exist. On failure neither pos nor v changes.
    if (in.size() - pos < 4)
        return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(in[pos + i])) << (8 * i);
    pos += 4;
    return true;
}

// A stored list of more rows than this is damaged.
constexpr uint32_t MaxLastUsedRows = 100000;
// Counts UTF-8 bytes, not characters. LoadRows stops at a larger size before it builds a string
// from it.
constexpr uint32_t MaxCellBytes = 4096;

// Set by LookupForm() and cleared by the form's own destructor, so it does not dangle however the
// form is deleted.
TLookupForm* Instance = nullptr;

} // namespace

// ---- TLastUsedFrame

TLastUsedFrame::TLastUsedFrame(QWidget* owner) : QWidget(owner), trvLastUsed(new QTreeWidget(this))
{
    setObjectName("LastUsedFrame");
    trvLastUsed->setObjectName("trvLastUsed");
    trvLastUsed->setColumnCount(ColumnCount);
    QStringList captions;
    for (const char* c : LastUsedColumns)
        captions << c;
    trvLastUsed->setHeaderLabels(captions);
    trvLastUsed->setRootIsDecorated(false);
    trvLastUsed->setSelectionMode(QAbstractItemView::ExtendedSelection);
    trvLastUsed->setSelectionBehavior(QAbstractItemView::SelectRows);
    trvLastUsed->header()->setSectionsMovable(true);
    // Section -1 means no sort column. It has to be set before sorting is enabled, since enabling
    // sorts at once by the current indicator and would lose the most-recent-first order.
    trvLastUsed->header()->setSortIndicator(-1, Qt::AscendingOrder);
    trvLastUsed->setSortingEnabled(true);
    // The hidden column still matters: together with the stored feed name it identifies the row,
    // and the symbol is read back from its text.
    trvLastUsed->setColumnHidden(ColIdent, true);
    for (int c = 0; c < ColumnCount; ++c)
        trvLastUsed->setColumnWidth(c, DefaultWidths[c]);
    auto* clear = new QAction("Clear", this);
    clear->setObjectName("actClearLastUsed");
    connect(clear, &QAction::triggered, this, &TLastUsedFrame::Clear);
    auto* selectAll = new QAction("Select All", this);
    selectAll->setObjectName("actSelectAll");
    selectAll->setShortcut(QKeySequence("Ctrl+A"));
    // Limits Ctrl+A to when the focus is inside this frame, so that it does not take the key from
    // the feeds' pages.
    selectAll->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(selectAll, &QAction::triggered, trvLastUsed, &QTreeWidget::selectAll);
    // A shortcut works only once its action belongs to a widget. Clear has no shortcut and is
    // reached through the context menu alone.
    addAction(selectAll);
    trvLastUsed->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(trvLastUsed, &QWidget::customContextMenuRequested, this, [this, clear](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(clear);
        // The requested position is in viewport coordinates, so it is mapped from the viewport and
        // not from the tree with its header.
        menu.exec(trvLastUsed->viewport()->mapToGlobal(at));
    });
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(trvLastUsed);
}

// Inserts the row before setting its texts, so callers switch sorting off first; otherwise the row
// could move away from index. The feed column gets only its stored value here, and UpdateTexts
// supplies the caption.
QTreeWidgetItem* TLastUsedFrame::NewRow(int index, const std::string& ident, const std::string& dataFeed)
{
    auto* row = new QTreeWidgetItem;
    trvLastUsed->insertTopLevelItem(index, row);
    row->setText(ColIdent, QString::fromStdString(ident));
    row->setData(ColDataFeed, ValueRole, QString::fromStdString(dataFeed));
    return row;
}

// Moves each symbol to the top, dropping its older row first. The last symbol given ends up
// highest: with rows A, B, adding B and then C gives C, B, A.
void TLastUsedFrame::AddToLastUsed(const TSymbols& symbols)
{
    const bool sorting = trvLastUsed->isSortingEnabled();
    trvLastUsed->setSortingEnabled(false); // new rows go to the top, whatever the sort
    for (int i = 0; i < symbols.Count(); ++i) {
        const TSymbol& s = symbols.GetItem(i);
        const QString ident = QString::fromStdString(s.Ident), feed = QString::fromStdString(s.DataFeed);
        for (int r = 0; r < trvLastUsed->topLevelItemCount(); ++r) {
            QTreeWidgetItem* row = trvLastUsed->topLevelItem(r);
            // Both parts must match, so the same ident from two feeds keeps two rows.
            if (row->text(ColIdent) == ident && row->data(ColDataFeed, ValueRole).toString() == feed) {
                // Deleting the item also takes it out of the tree. The loop must end here, as row
                // is now invalid and the later rows have shifted up.
                delete row;
                break;
            }
        }
        QTreeWidgetItem* row = NewRow(0, s.Ident, s.DataFeed);
        // Without its feed the row still gets its ident and feed name, which is enough to choose
        // it again; the descriptive cells stay empty.
        if (IDataFeed* f = FindDataFeed(s.DataFeed)) {
            // Zeroed first, so fields the feed leaves alone read as empty.
            TSymbolInfo info{};
            f->GetSymbolInfo(s.Ident.c_str(), info);
            row->setText(ColName, FixedText(info.Ident));
            const QString description = FixedText(info.Description);
            if (!description.isEmpty())
                row->setText(ColDescription, description);
            row->setText(ColMarket, FixedText(info.Exchange));
            // A category beyond the name table has no name.
            row->setData(ColCategory, ValueRole, QString::fromStdString(SymbolCategoryName(info.Category)));
        }
    }
    // If the user has picked a sort column, this sorts the list again at once; otherwise the new
    // rows stay on top.
    trvLastUsed->setSortingEnabled(sorting);
    UpdateTexts();
}

// Appends to symbols without clearing it, so the caller must pass an empty list to get the
// selection alone.
void TLastUsedFrame::GetSelectedSymbols(TSymbols& symbols) const
{
    // Selection order, as the user picked the rows.
    for (QTreeWidgetItem* row : trvLastUsed->selectedItems()) {
        TSymbol& s = symbols.Add();
        s.Ident = row->text(ColIdent).toStdString();
        // Taken from the stored value, because the cell's text is only the feed's caption, or
        // "N/A".
        s.DataFeed = row->data(ColDataFeed, ValueRole).toString().toStdString();
    }
}

// Rebuilds the shown feed and category from the stored values, so it can run again whenever the
// registered feeds may have changed. Rows of the local feed show no category, but their stored one
// is kept.
void TLastUsedFrame::UpdateTexts()
{
    const QString local = QString::fromStdString(LocalFeedName());
    for (int r = 0; r < trvLastUsed->topLevelItemCount(); ++r) {
        QTreeWidgetItem* row = trvLastUsed->topLevelItem(r);
        const QString feed = row->data(ColDataFeed, ValueRole).toString();
        row->setText(ColDataFeed, FeedCaption(feed.toStdString()));
        // The check for an empty name keeps rows without a feed name from counting as local when
        // there is no local feed. GUID text may differ in letter case, hence the loose comparison.
        const bool isLocal = !local.isEmpty() && feed.compare(local, Qt::CaseInsensitive) == 0;
        row->setText(ColCategory, isLocal ? QString() : row->data(ColCategory, ValueRole).toString());
    }
}

// Deletes by way of the selection, which relies on the extended selection mode set in the
// constructor. selectedItems() returns a separate list, so deleting rows does not disturb the walk
// through it.
void TLastUsedFrame::Clear()
{
    trvLastUsed->setUpdatesEnabled(false);
    trvLastUsed->selectAll();
    qDeleteAll(trvLastUsed->selectedItems());
    trvLastUsed->setUpdatesEnabled(true);
}

// Writes the row count, then ColumnCount cells per row, each as a 32-bit byte length and its UTF-8
// text. A cell "AB" becomes 02 00 00 00 41 42, and an empty cell is four zero bytes. LoadRows must
// read the same layout. Rows go out in their current order, sorted or not.
std::string TLastUsedFrame::SaveRows() const
{
    std::string out;
    PutU32(out, uint32_t(trvLastUsed->topLevelItemCount()));
    for (int r = 0; r < trvLastUsed->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* row = trvLastUsed->topLevelItem(r);
        for (int c = 0; c < ColumnCount; ++c) {
            // These two columns may show something else than they hold, so the stored value is
            // written. Saving the text would replace the feed's name with its caption and lose the
            // category of local rows.
            const bool stored = c == ColDataFeed || c == ColCategory;
            const QByteArray bytes = (stored ? row->data(c, ValueRole).toString() : row->text(c)).toUtf8();
            PutU32(out, uint32_t(bytes.size()));
            out.append(bytes.constData(), size_t(bytes.size()));
        }
    }
    return out;
}

// Replaces the list. Empty data or an implausible count leaves it empty, since the old rows are
// cleared before anything is checked.
void TLastUsedFrame::LoadRows(const std::string& data)
{
    trvLastUsed->clear();
    size_t pos = 0;
    uint32_t count = 0;
    if (!GetU32(data, pos, count) || count > MaxLastUsedRows)
        return;
    const bool sorting = trvLastUsed->isSortingEnabled();
    trvLastUsed->setSortingEnabled(false);
    for (uint32_t r = 0; r < count; ++r) {
        QString cells[ColumnCount];
        // All cells of a row are read before the row is created, so a cut-off row is never added
        // in part.
        for (QString& cell : cells) {
            uint32_t size = 0;
            if (!GetU32(data, pos, size) || size > MaxCellBytes || data.size() - pos < size) {
                // This way out skips UpdateTexts; the rows already loaded get their captions from
                // showEvent.
                trvLastUsed->setSortingEnabled(sorting);
                return; // a damaged tail is dropped; the rows before it stay
            }
            cell = QString::fromUtf8(data.data() + pos, qsizetype(size));
            pos += size;
        }
        // Appends, so the saved order is kept.
        QTreeWidgetItem* row =
            NewRow(trvLastUsed->topLevelItemCount(), cells[ColIdent].toStdString(), cells[ColDataFeed].toStdString());
        for (int c : {ColDescription, ColName, ColMarket})
            row->setText(c, cells[c]);
        row->setData(ColCategory, ValueRole, cells[ColCategory]);
    }
    trvLastUsed->setSortingEnabled(sorting);
    UpdateTexts();
}

// ---- TSymbolListFrame

TSymbolListFrame::TSymbolListFrame(QWidget* owner) : QWidget(owner), trvSymbolList(new QTreeWidget(this))
{
    setObjectName("SymbolListFrame");
    trvSymbolList->setObjectName("trvSymbolList");
    trvSymbolList->setHeaderLabels({"Name", "Total Symbol"});
    trvSymbolList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    trvSymbolList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    trvSymbolList->header()->setStretchLastSection(false);
    trvSymbolList->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(trvSymbolList);
}

// The pointer belongs to the application data, not to the row, and holds good only while that
// group exists.
TSymbolGroup* TSymbolListFrame::RowGroup(const QTreeWidgetItem* row)
{
    return row ? static_cast<TSymbolGroup*>(row->data(0, GroupRole).value<void*>()) : nullptr;
}

TSymbolGroupItem* TSymbolListFrame::RowItem(const QTreeWidgetItem* row)
{
    return row ? static_cast<TSymbolGroupItem*>(row->data(0, ItemRole).value<void*>()) : nullptr;
}

// Rebuilds everything instead of updating rows, because the rows hold raw pointers to groups and
// items that may have been deleted elsewhere. showEvent calls it, so each showing starts with
// fresh pointers.
void TSymbolListFrame::Refresh()
{
    trvSymbolList->setUpdatesEnabled(false);
    trvSymbolList->clear();
    FillGroups();
    trvSymbolList->setUpdatesEnabled(true);
}

void TSymbolListFrame::FillGroups()
{
    if (!MainDataModule)
        return;
    const QIcon groupIcon = QIcon::fromTheme("folder"), symbolIcon = QIcon::fromTheme("text-x-generic");
    TSymbolGroups* groups = MainDataModule->ApplicationData().SymbolList();
    for (int g = 0; g < groups->Count(); ++g) {
        TSymbolGroup* group = groups->GetItem(g);
        auto* row = new QTreeWidgetItem(trvSymbolList, {group->Caption, QString::number(group->Items()->Count())});
        row->setData(0, GroupRole, QVariant::fromValue<void*>(group));
        row->setIcon(0, groupIcon);
        // Renaming here is not stored: the list dialogs rename groups.
        row->setFlags(row->flags() | Qt::ItemIsEditable);
        for (int i = 0; i < group->Items()->Count(); ++i) {
            TSymbolGroupItem* item = group->Items()->GetItem(i);
            // An item "ABC" described as "Some Name" shows as "ABC (Some Name)"; without a
            // description it shows just "ABC".
            const QString text =
                item->Description.isEmpty() ? item->Ident : item->Ident + " (" + item->Description + ")";
            auto* child = new QTreeWidgetItem(row, {text});
            child->setData(0, ItemRole, QVariant::fromValue<void*>(item));
            child->setIcon(0, symbolIcon);
        }
    }
}

// ---- TLookupForm

TLookupForm::TLookupForm(QWidget* parent)
    : QDialog(parent), FSideBar(new QTreeWidget(this)), pnlContainer(new QWidget(this)),
      Notebook(new QStackedWidget(pnlContainer)), FLastUsed(new TLastUsedFrame(Notebook)),
      FSymbolList(new TSymbolListFrame(Notebook)), cbxSeparated(new QCheckBox("Every in a different window", this)),
      btnOk(new QPushButton("OK", this)), actOk(new QAction("OK", this))
{
    setObjectName("LookupForm");
    setWindowTitle("Lookup");
    // Kept apart because SelectedItemChanged builds each new title from it; appending to the
    // current title would make it grow.
    FBaseCaption = windowTitle();
    setMinimumSize(400, 320);
    resize(622, 412);
    FSideBar->setObjectName("SideBar");
    FSideBar->setHeaderHidden(true);
    FSideBar->setRootIsDecorated(false);
    FSideBar->setIconSize(QSize(24, 24));
    FSideBar->setIndentation(8);
    pnlContainer->setObjectName("pnlContainer");
    // The container has no layout, so its resize events are what keep the pages at its size.
    pnlContainer->installEventFilter(this);
    Notebook->setObjectName("Notebook");
    // The order of these two calls must match the order of the "Additional" items, whose index
    // selects the page.
    Notebook->addWidget(FLastUsed);
    Notebook->addWidget(FSymbolList);
    Notebook->hide();
    cbxSeparated->setObjectName("cbxSeparated");
    cbxSeparated->hide();
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    actOk->setObjectName("actOk");
    connect(actOk, &QAction::triggered, this, &TLookupForm::Confirm);
    connect(btnOk, &QPushButton::clicked, actOk, &QAction::trigger);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* split = new QSplitter(this);
    split->addWidget(FSideBar);
    split->addWidget(pnlContainer);
    split->setStretchFactor(1, 1);
    split->setCollapsible(0, false);
    split->setCollapsible(1, false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cbxSeparated);
    bottom->addStretch(1);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    auto* box = new QVBoxLayout(this);
    box->addWidget(split, 1);
    box->addLayout(bottom);

    // Double clicks confirm as OK does.
    connect(FLastUsed->Grid(), &QTreeWidget::itemDoubleClicked, actOk, &QAction::trigger);
    connect(FSymbolList->Grid(), &QTreeWidget::itemDoubleClicked, actOk, &QAction::trigger);

    if (MainDataModule) {
        const TSettingsStore& forms = MainDataModule->stCurrentSettings();
        for (int c = 0; c < TLastUsedFrame::ColumnCount; ++c) {
            // A missing width reads as 0 and leaves the default in place.
            const int w = forms.ReadInteger(std::string("TLookupForm.") + LastUsedWidthNames[c], 0);
            if (w > 0)
                FLastUsed->Grid()->setColumnWidth(c, w);
        }
    }
    // Must come before the size calculation below, as it raises the container's minimum size to
    // fit the pages.
    BuildFeedGroups();
    // The dialog is wide and high enough for the side bar beside the
    // largest page (the explicit minimum size keeps the layout's own out).
    const QMargins margins = box->contentsMargins();
    const int sideBar = 150;
    const QSize wanted(margins.left() + sideBar + split->handleWidth() + pnlContainer->minimumWidth() + margins.right(),
                       margins.top() + pnlContainer->minimumHeight() + box->spacing() + bottom->sizeHint().height() +
                           margins.bottom());
    // Only ever enlarges the dialog: a wanted size of 700 by 380 turns 622 by 412 into 700 by 412.
    resize(size().expandedTo(wanted));
    split->setSizes({sideBar, width() - sideBar});
    // Must stay the last top-level item. The destructor and FitPages stop one short of the end to
    // visit feed groups only.
    FAdditional = new QTreeWidgetItem(FSideBar, {"Additional"});
    // Enabled but not selectable, so a click on a heading leaves the current page as it is.
    FAdditional->setFlags(Qt::ItemIsEnabled);
    for (const auto& [caption, icon] :
         {std::pair{"Last Used", "document-open-recent"}, std::pair{"Symbol List", "view-list-symbolic"}}) {
        auto* item = new QTreeWidgetItem(FAdditional, {caption});
        item->setData(0, FeedRole, QString());
        // The new item is already counted, so the first gets 0 and the second 1.
        item->setData(0, IndexRole, FAdditional->childCount() - 1);
        item->setIcon(0, QIcon::fromTheme(icon));
    }
    QFont bold = FSideBar->font();
    bold.setBold(true);
    for (int g = 0; g < FSideBar->topLevelItemCount(); ++g)
        FSideBar->topLevelItem(g)->setFont(0, bold);
    FSideBar->expandAll();
    // Connected before RestoreSelection, so that restoring the item also shows its page and sets
    // the title.
    connect(FSideBar, &QTreeWidget::itemSelectionChanged, this, &TLookupForm::SelectedItemChanged);
    RestoreSelection();
    if (MainDataModule)
        FLastUsed->LoadRows(MainDataModule->stEnvironment().ReadBinary("Last Used"));
}

TLookupForm::~TLookupForm()
{
    if (Instance == this)
        Instance = nullptr;
    // Runs in the destructor body, while the side bar and the grids it reads still exist.
    SaveSettings();
    // The feed pages go back to the feeds that made them.
    for (int g = 0; g + 1 < FSideBar->topLevelItemCount(); ++g) {
        // This has to happen before the base class deletes the child widgets. A page whose feed is
        // no longer registered stays a child of pnlContainer and is deleted with it.
        QTreeWidgetItem* group = FSideBar->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i)
            if (QWidget* page = ItemPage(group->child(i)))
                if (IDataFeed* feed = FindDataFeed(group->child(i)->data(0, FeedRole).toString().toStdString()))
                    feed->DestroyLookup(page);
    }
}

HRESULT TLookupForm::QueryInterface(const TGUID& iid, void** obj)
{
    // Hands out the pointer without counting a reference, so a holder does not keep the form
    // alive.
    if (iid == ILookupListener::IID) {
        *obj = static_cast<ILookupListener*>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

// Takes the same route as the OK button, so the guard in Confirm against a second run covers it
// too.
void TLookupForm::ConfirmSelection()
{
    actOk->trigger();
}

QWidget* TLookupForm::ItemPage(const QTreeWidgetItem* item)
{
    return item ? static_cast<QWidget*>(item->data(0, PageRole).value<void*>()) : nullptr;
}

// False for the "Additional" heading itself, which has no parent item.
bool TLookupForm::IsAdditional(const QTreeWidgetItem* item) const
{
    return item && item->parent() == FAdditional;
}

void TLookupForm::BuildFeedGroups()
{
    std::vector<std::string> names;
    ListDataFeeds(names);
    // Gives the groups a fixed order that does not depend on registration. It follows the feed
    // names, not the captions shown.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        IDataFeed* feed = FindDataFeed(name);
        if (!feed)
            continue;
        auto* group = new QTreeWidgetItem(FSideBar, {QString::fromLocal8Bit(feed->GetCaption())});
        group->setFlags(Qt::ItemIsEnabled);
        const int count = feed->GetLookupCount();
        for (int i = 0; i < count; ++i) {
            TLookupParams params;
            // A feed may fill only some fields; zeroing makes a missing icon null, which is tested
            // below.
            std::memset(&params, 0, sizeof params);
            feed->GetLookupParams(i, params);
            auto* item = new QTreeWidgetItem(group, {FixedText(params.Caption)});
            item->setData(0, FeedRole, QString::fromStdString(name));
            item->setData(0, IndexRole, i);
            if (params.Icon)
                item->setIcon(0, ValueOfHandle(params.Icon).value<QIcon>());
            // The form passes itself as the listener through which a page can confirm the
            // selection.
            QWidget* page = feed->CreateLookupHandle(pnlContainer, this, i);
            if (page) {
                // Makes the page a plain child of the container even if the feed created it as a
                // window of its own. It stays hidden until its item is selected.
                page->setParent(pnlContainer);
                page->setWindowFlags(Qt::Widget);
                page->setFocusPolicy(Qt::TabFocus);
                page->setGeometry(pnlContainer->rect());
                page->hide();
                // The pages are placed by hand: the container keeps room for
                // the largest, so no page is cut.
                const QSize screen = this->screen() ? this->screen()->availableGeometry().size() : QSize(1024, 768);
                // Grows to the largest page seen so far but leaves room on the screen for the rest
                // of the dialog: with the 1024 by 768 fallback the limit is 824 by 648.
                pnlContainer->setMinimumSize(pnlContainer->minimumSize()
                                                 .expandedTo(page->minimumSizeHint())
                                                 .boundedTo(screen - QSize(200, 120)));
            }
            item->setData(0, PageRole, QVariant::fromValue<void*>(page));
        }
    }
}

// Items are found by caption, so a saved choice whose feed is gone, or whose caption has changed,
// falls back to "Last Used". FAdditional must exist by now.
void TLookupForm::RestoreSelection()
{
    if (MainDataModule) {
        const TSettingsStore& forms = MainDataModule->stCurrentSettings();
        const QString group = QString::fromStdString(forms.ReadString("Selected Group"));
        const QString item = QString::fromStdString(forms.ReadString("Selected Item"));
        if (!group.isEmpty() && SelectItem(group, item))
            return;
    }
    FSideBar->setCurrentItem(FAdditional->child(0));
}

void TLookupForm::SaveSettings()
{
    if (!MainDataModule)
        return;
    TSettingsStore& forms = MainDataModule->stCurrentSettings();
    // Headings have no parent and are not saved, which leaves the earlier choice in the store.
    if (QTreeWidgetItem* item = FSideBar->currentItem(); item && item->parent()) {
        forms.WriteString("Selected Group", item->parent()->text(0).toStdString());
        forms.WriteString("Selected Item", item->text(0).toStdString());
    }
    // A hidden column reports width 0, so the ident column's width is not written.
    for (int c = 0; c < TLastUsedFrame::ColumnCount; ++c)
        if (const int w = FLastUsed->Grid()->columnWidth(c); w > 0)
            forms.WriteInteger(std::string("TLookupForm.") + LastUsedWidthNames[c], w);
    MainDataModule->stEnvironment().WriteBinary("Last Used", FLastUsed->SaveRows());
}

// The search goes on past a group of the right caption that lacks the item, so feeds sharing a
// caption are all tried. The first match wins.
bool TLookupForm::SelectItem(const QString& group, const QString& item)
{
    for (int g = 0; g < FSideBar->topLevelItemCount(); ++g) {
        QTreeWidgetItem* top = FSideBar->topLevelItem(g);
        if (top->text(0) != group)
            continue;
        for (int i = 0; i < top->childCount(); ++i)
            if (top->child(i)->text(0) == item) {
                FSideBar->setCurrentItem(top->child(i));
                return true;
            }
    }
    return false;
}

void TLookupForm::SelectedItemChanged()
{
    QTreeWidgetItem* item = FSideBar->currentItem();
    // With no item, or a heading, the page already showing stays.
    if (!item || !item->parent())
        return;
    // Pages and Notebook lie on top of each other in the container, so the old one is hidden
    // before the next is shown.
    if (FCurrentPage)
        FCurrentPage->hide();
    if (IsAdditional(item)) {
        FCurrentPage = nullptr;
        Notebook->setCurrentIndex(item->data(0, IndexRole).toInt());
        Notebook->setGeometry(pnlContainer->rect());
        Notebook->show();
    } else {
        Notebook->hide();
        FCurrentPage = ItemPage(item);
        // The feed is told before its page appears, and also when the item has no page.
        if (IDataFeed* feed = FindDataFeed(item->data(0, FeedRole).toString().toStdString()))
            feed->ActivateLookup(item->data(0, IndexRole).toInt(), FCategories);
        if (FCurrentPage) {
            FCurrentPage->setGeometry(pnlContainer->rect());
            FCurrentPage->show();
        }
    }
    // Gives for example "Lookup - (Additional : Last Used)". The three texts go in by one arg
    // call, so a "%1" inside a caption is not replaced in turn.
    setWindowTitle(QString("%1 - (%2 : %3)").arg(FBaseCaption, item->parent()->text(0), item->text(0)));
}

// Sizes hidden pages as well, so each one already fits when it is selected.
void TLookupForm::FitPages()
{
    const QRect r = pnlContainer->rect();
    Notebook->setGeometry(r);
    for (int g = 0; g + 1 < FSideBar->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = FSideBar->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i)
            if (QWidget* page = ItemPage(group->child(i)))
                page->setGeometry(r);
    }
}

// While the window is shown it sees every key first: Tab (without Alt or
// Ctrl) moves between all its controls, the feeds' pages and theirs
// included, even where a control would take the key itself (a grid moving
// between its cells, a text box). Enter and Escape go to the focused
// control first and reach OK or Cancel only when it leaves them; the arrow
// keys stay with the focused control.
bool TLookupForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pnlContainer && event->type() == QEvent::Resize)
        FitPages();
    // The filter sits on the whole application and sees the key for several objects. Matching the
    // focused widget handles it once, and the window check leaves other windows' keys alone.
    if (event->type() == QEvent::KeyPress && watched == QApplication::focusWidget() &&
        static_cast<QWidget*>(watched)->window() == this) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Tab usually arrives as Key_Backtab; a Key_Tab with Shift held also counts as
        // backward.
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
            TabKey(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLookupForm::TabKey(bool forward)
{
    focusNextPrevChild(forward);
    // OK shows as the default button wherever the focus lands but on Cancel.
    if (QApplication::focusWidget() != btnCancel)
        btnOk->setDefault(true);
}

void TLookupForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Paired with the removal in hideEvent, so keys are filtered only while the dialog is visible.
    qApp->installEventFilter(this);
    FResult.Name.clear();
    // Reopening the dialog does not change the selection, so SelectedItemChanged does not run; the
    // feed has to be activated again here.
    QTreeWidgetItem* item = FSideBar->currentItem();
    if (item && item->parent() && !IsAdditional(item))
        if (IDataFeed* feed = FindDataFeed(item->data(0, FeedRole).toString().toStdString()))
            feed->ActivateLookup(item->data(0, IndexRole).toInt(), FCategories);
    FSymbolList->Refresh();
    FLastUsed->UpdateTexts();
    FitPages();
}

void TLookupForm::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

// Adds the current item's choice to FResult, which Confirm has cleared. It adds nothing when no
// item is current, nothing is selected or the feed is gone, and the dialog then stays open.
void TLookupForm::CollectChoice()
{
    FHandled = false;
    QTreeWidgetItem* item = FSideBar->currentItem();
    if (!item || !item->parent())
        return;
    if (IsAdditional(item)) {
        if (item->data(0, IndexRole).toInt() == 0) {
            // Tells Confirm to skip AddToLastUsed, which would move the chosen rows to the top.
            FHandled = true; // choices from here keep the list's order
            FLastUsed->GetSelectedSymbols(FResult);
            return;
        }
        cbxSeparated->setChecked(false);
        const QList<QTreeWidgetItem*> rows = FSymbolList->Grid()->selectedItems();
        if (rows.isEmpty())
            return;
        // Only the first selected row decides. If it is a group, the whole group is taken and the
        // other selected rows are ignored; if it is a symbol, the selected symbols are taken and
        // group rows among them are skipped.
        if (TSymbolGroup* group = TSymbolListFrame::RowGroup(rows.first())) {
            for (int i = 0; i < group->Items()->Count(); ++i) {
                TSymbolGroupItem* gi = group->Items()->GetItem(i);
                TSymbol& s = FResult.Add();
                s.Ident = gi->Ident.toStdString();
                s.DataFeed = gi->DataFeed.toStdString();
            }
            FResult.Name = group->Caption.toStdString();
            return;
        }
        for (QTreeWidgetItem* row : rows)
            if (TSymbolGroupItem* gi = TSymbolListFrame::RowItem(row)) {
                TSymbol& s = FResult.Add();
                s.Ident = gi->Ident.toStdString();
                s.DataFeed = gi->DataFeed.toStdString();
            }
        return;
    }
    const std::string feedName = item->data(0, FeedRole).toString().toStdString();
    IDataFeed* feed = FindDataFeed(feedName);
    if (!feed)
        return;
    struct TSink {
        // Matches the feed's plain callback: data is the FResult passed below, and a null text
        // becomes an empty ident.
        static void Add(void* data, const char* text) { static_cast<TSymbols*>(data)->Add().Ident = text ? text : ""; }
    };
    feed->EnumLookupSymbols(item->data(0, IndexRole).toInt(), &TSink::Add, &FResult);
    // The callback receives only the text, so the feed's name is filled in afterwards. FResult
    // holds nothing but this feed's symbols at that point.
    for (int i = 0; i < FResult.Count(); ++i)
        FResult.GetItem(i).DataFeed = feedName;
}

void TLookupForm::Confirm()
{
    // A page's own message loop may confirm again while this runs.
    if (FBusy)
        return;
    TCursorGuard cursor;
    FBusy = true;
    // Clears the flag on every way out, the return after an exception included; a flag left set
    // would block all later confirmations.
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FBusy};
    const std::string name = FResult.Name;
    FResult.Clear();
    FResult.Name = name;
    try {
        CollectChoice();
    } catch (...) {
        // An error from a feed is reported here and the dialog stays open. Symbols collected
        // before it are not used, as the next Confirm starts by clearing them.
        HandleException(std::current_exception());
        return;
    }
    if (!FHandled && FResult.Count() > 0)
        FLastUsed->AddToLastUsed(FResult);
    // With nothing chosen the dialog stays open. It beeps only when the focus is on OK, so a
    // double click or a page's own confirmation fails silently.
    if (FResult.Count() > 0)
        accept();
    else if (btnOk->hasFocus())
        QApplication::beep();
}

// Returns true only when a choice was accepted; on cancel, symbols and separated keep the caller's
// values. The form outlives the call, so the selected page and the list contents are still there
// next time.
bool TLookupForm::Execute(TSymbols& symbols, bool* separated)
{
    FResult.Clear();
    FResult.Name.clear();
    cbxSeparated->hide();
    // A null separated means the caller does not ask about windows; the box is then neither set
    // nor read.
    if (separated)
        cbxSeparated->setChecked(*separated);
    btnOk->setFocus();
    const bool ok = exec() == QDialog::Accepted;
    if (ok) {
        symbols.Assign(FResult);
        if (separated)
            *separated = cbxSeparated->isChecked();
    }
    hide();
    return ok;
}

// The form has no parent, so nothing but FreeLookupForm deletes it. The first call may take a
// while, since the constructor creates the pages of all registered feeds.
TLookupForm& LookupForm()
{
    if (!Instance) {
        TCursorGuard cursor;
        Instance = new TLookupForm;
    }
    return *Instance;
}

// Does nothing if the dialog was never opened. Call it before MainDataModule goes, or the settings
// and the last-used list are not saved.
void FreeLookupForm()
{
    delete Instance;
    Instance = nullptr;
}

bool LookupSymbols(TSymbols& symbols)
{
    return LookupForm().Execute(symbols, nullptr);
}

bool LookupSymbolsSeparated(TSymbols& symbols, bool& separated)
{
    return LookupForm().Execute(symbols, &separated);
}
