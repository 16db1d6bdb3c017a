/*
 * Shows the application's alerts in two views, an editable list window and a compact page, both
 * filled from the same TAlerts collection. In the list window each row stores its alert's
 * collection index, and RowAlert turns a row back into an alert, so a change in the collection's
 * order or size must be followed by Reload. Reload also requests symbol information for each
 * alert, and the answers come back through Container2ReceiveSymbolInfo, which fills in the
 * descriptions. Edits made directly on an alert are announced with FAlerts.Changed. The compact
 * page registers a listener with the collection's notifier and rebuilds itself on each
 * notification.
 */
#include "marketui/AlertListForm.h"

#include "base/UpdateNotifier.h"
#include "core/alerts/Alerts.h"
#include "core/host/DataFeedContainer.h"
#include "core/MainDataModule.h"
#include "core/Symbols.h"
#include "marketui/AlertPropertiesForm.h"
#include "marketui/MarketKit.h"
#include "marketui/SchemeGrid.h"
#include "marketui/SymbolDrop.h"
#include "platform/CodePage.h"

#include <QHeaderView>
#include <QPointer>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Column numbers of the list window's model, in the order of its header labels.
enum { colDescription, colExpression, colLastFound };
// Holds the alert's collection index, stored on the row's first cell.
constexpr int AlertRole = Qt::UserRole + 1;

// A QPointer turns null by itself when the window is destroyed, so Instance gives nullptr after
// the list closes without any reset in the destructor.
QPointer<TAlert2Form>& TheList()
{
    static QPointer<TAlert2Form> list;
    return list;
}

// An alert shows its symbol's identifier until a description is known for it.
QString DescriptionOf(const TAlert& a)
{
    return a.SymbolDescription.isEmpty() ? a.SymbolIdent : a.SymbolDescription;
}

} // namespace

QString AlertConditionText(const TAlert& alert)
{
    std::string text;
    GetAlertConditionText(alert, text);
    return CodePageToQString(text);
}

QString AlertFoundText(const TAlert& alert)
{
    return alert.LastFound == 0 ? QString() : DateToStr(alert.LastFound) + " " + TimeToStr(alert.LastFound);
}

// These hooks start empty and are tested before each call here, because calling an empty
// std::function throws.
std::function<void(TAlert2Form* form, QPoint at)> TAlert2Form::ShowPopup;
std::function<void(const TSymbols& symbols)> TAlert2Form::AddAlerts;
std::function<void()> TAlert2Form::StopSound;

TAlert2Form* TAlert2Form::Instance()
{
    return TheList();
}

TAlert2Form::TAlert2Form(QWidget* owner, TAlerts& alerts)
    : QWidget(owner), FAlerts(alerts), FContainer(new TDataFeedContainer(this))
{
    setObjectName("Alert2Form");
    setWindowTitle("Alert List");
    // Closing deletes the window, so it must be created on the heap and pointers to it must not be
    // kept past the close.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(579, 367);
    FData.ColorScheme.FirstColor = MakeColor(12905215);
    FData.ColorScheme.SecondColor = MakeColor(0xA4DFFF);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FModel = new QStandardItemModel(0, 3, this);
    FModel->setHorizontalHeaderLabels({"Description", "Expression", "Last Found"});
    FGrid = MakeSchemeGrid(this, FModel, FData.ColorScheme, &FDelegate);
    FGrid->setObjectName("TreeList");
    FGrid->setColumnWidth(colDescription, 200);
    FGrid->setColumnWidth(colExpression, 200);
    FGrid->setColumnWidth(colLastFound, 150);
    FGrid->header()->setDefaultAlignment(Qt::AlignCenter);
    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area Qt gives this point in viewport coordinates, hence the mapping through the
    // viewport and not through the grid, whose origin also covers the header.
    connect(FGrid, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        if (ShowPopup)
            ShowPopup(this, FGrid->viewport()->mapToGlobal(at));
    });
    connect(FGrid, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) { EditAlert(i.row()); });
    layout->addWidget(FGrid);
    FDrop = new TSymbolDropFilter(FGrid, this, [this](const TSymbols& s) { AddSymbols(s); });
    // Must be set before the Reload below, which sends the first requests.
    FContainer->OnReceiveSymbolInfo = [this](TDataFeedContainer*, const std::string& feed, const std::string& ident,
                                             const TSymbolInfo& info) {
        Container2ReceiveSymbolInfo(feed, ident, info);
    };
    TheList() = this;
    Reload();
}

TAlert2Form::~TAlert2Form()
{
    // The container is a child and would be deleted by the QWidget destructor anyway, but by then
    // this class's members are gone. Deleting it here removes its callback, which captures this,
    // while they still exist.
    delete FContainer;
}

// The stored index is checked against the current count, so a row left over after the collection
// shrank gives nullptr. The check can't notice an index that now belongs to another alert.
TAlert* TAlert2Form::RowAlert(int row) const
{
    const int index = FModel->index(row, 0).data(AlertRole).toInt();
    return index >= 0 && index < FAlerts.Count() ? FAlerts.GetItem(index) : nullptr;
}

void TAlert2Form::Reload()
{
    FModel->removeRows(0, FModel->rowCount());
    for (int i = 0; i < FAlerts.Count(); ++i) {
        const TAlert* a = FAlerts.GetItem(i);
        FModel->insertRow(i);
        // The index goes in before the request, so that an answer can already be matched to this
        // row.
        FModel->setData(FModel->index(i, 0), i, AlertRole);
        FContainer->RequestSymbolInfo(QStringToCodePage(a->DataFeed), QStringToCodePage(a->SymbolIdent));
    }
    RefreshRows();
}

// Rewrites the texts through the indexes already stored; it neither adds nor removes rows. After
// alerts are added or deleted, Reload is needed instead.
void TAlert2Form::RefreshRows()
{
    for (int r = 0; r < FModel->rowCount(); ++r)
        if (const TAlert* a = RowAlert(r)) {
            FModel->setData(FModel->index(r, colDescription), DescriptionOf(*a));
            FModel->setData(FModel->index(r, colExpression), AlertConditionText(*a));
            FModel->setData(FModel->index(r, colLastFound), AlertFoundText(*a));
        }
    FGrid->viewport()->update();
}

void TAlert2Form::EditAlert(int row)
{
    TAlert* a = RowAlert(row);
    if (!a)
        return;
    TAlertPropertiesForm dialog(this);
    dialog.setWindowTitle(QString("%1 (%2) Properties").arg(a->SymbolDescription, a->SymbolIdent));
    dialog.ReadFromAlert(*a);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The alert is written only after OK, so cancelling leaves it as it was. The collection can't
    // see a change made inside one of its items, hence the explicit Changed call.
    dialog.WriteToAlert(*a);
    FAlerts.Changed();
    RefreshRows();
}

void TAlert2Form::FormatSelection()
{
    // Only one alert is edited even if several rows are selected: the first that the selection
    // model returns, which need not be the topmost.
    const QModelIndexList rows = FGrid->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        EditAlert(rows.first().row());
}

void TAlert2Form::AddSymbols(const TSymbols& symbols)
{
    if (AddAlerts)
        AddAlerts(symbols);
    Reload();
}

int TAlert2Form::GetSelectedCount()
{
    return int(FGrid->selectionModel()->selectedRows().size());
}

void TAlert2Form::DeleteSelected()
{
    // The alerts are collected as pointers first, because each deletion shifts the indexes after
    // it. With rows 1 and 2 selected, deleting index 1 moves the second alert to index 1, and its
    // row's stored 2 would then be wrong. IndexOf looks up the current position each time.
    std::vector<TAlert*> doomed;
    for (const QModelIndex& i : FGrid->selectionModel()->selectedRows())
        if (TAlert* a = RowAlert(i.row()))
            doomed.push_back(a);
    {
        // The inner block ends this object's lifetime before Reload reads the collection again.
        TCollectionUpdate update(FAlerts);
        for (TAlert* a : doomed)
            FAlerts.Delete(FAlerts.IndexOf(a));
    }
    Reload();
}

void TAlert2Form::Container2ReceiveSymbolInfo(const std::string& dataFeed, const std::string& ident,
                                              const TSymbolInfo& info)
{
    const QString feed = CodePageToQString(dataFeed), id = CodePageToQString(ident);
    const QString description = FixedText(info.Description);
    // An answer without a description must not wipe out one that is already known.
    if (description.isEmpty())
        return;
    bool changed = false;
    // Several alerts can be set on the same symbol, so the loop goes through all rows and doesn't
    // stop at the first match. Feed and identifier must both agree.
    for (int r = 0; r < FModel->rowCount(); ++r)
        if (TAlert* a = RowAlert(r); a && a->SymbolIdent == id && a->DataFeed == feed) {
            // Compared before the assignment below, so that an answer repeating the known
            // description causes no notification.
            changed = changed || a->SymbolDescription != description;
            a->SymbolDescription = description;
            FModel->setData(FModel->index(r, colDescription), description);
        }
    if (changed)
        FAlerts.Changed(); // the Active Alerts page shows it too
}

void TAlert2Form::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (StopSound)
        StopSound();
}

// ---- Active Alerts page

struct TAlertFrame::TListener : IUpdateListener {
    explicit TListener(TAlertFrame* frame) : Frame(frame) {}
    void UpdateNotify() override
    {
        if (Frame)
            Frame->Reload();
    }
    // Set to null by the frame's destructor; a notification that still reaches the listener then
    // does nothing.
    TAlertFrame* Frame;
};

TAlertFrame::TAlertFrame(QWidget* owner, TAlerts& alerts)
    : QWidget(owner), FAlerts(alerts), FListener(std::make_shared<TListener>(this))
{
    setObjectName("AlertFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FModel = new QStandardItemModel(0, 4, this);
    FModel->setHorizontalHeaderLabels({"Description", "Symbol", "Expression", "Found"});
    FGrid = new QTreeView(this);
    FGrid->setObjectName("trvAlert");
    FGrid->setModel(FModel);
    FGrid->setRootIsDecorated(false);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Expression and Found are filled in by Reload but not displayed; their texts can still be
    // read from the model.
    FGrid->setColumnHidden(2, true);
    FGrid->setColumnHidden(3, true);
    FGrid->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    FGrid->header()->setStretchLastSection(false);
    layout->addWidget(FGrid);
    // Registered once the model and grid exist, since a notification runs Reload at once.
    FAlerts.Notifier().AddListener(FListener);
    Reload();
}

TAlertFrame::~TAlertFrame()
{
    // The link is cut before the listener is removed, so even a listener that someone else still
    // holds can't reach the dying frame.
    FListener->Frame = nullptr;
    FAlerts.Notifier().RemoveListener(FListener.get());
}

void TAlertFrame::Reload()
{
    FModel->removeRows(0, FModel->rowCount());
    const QIcon active = style()->standardIcon(QStyle::SP_DialogApplyButton);
    const QIcon inactive = style()->standardIcon(QStyle::SP_DialogCancelButton);
    for (int i = 0; i < FAlerts.Count(); ++i) {
        const TAlert* a = FAlerts.GetItem(i);
        // Only the first letter is kept as a capital: "GOLD FUTURES" becomes "Gold futures". An
        // empty description has no first character to change, hence the check, and it stays empty
        // here because the identifier has its own column.
        QString description = a->SymbolDescription.toLower();
        if (!description.isEmpty())
            description[0] = description[0].toUpper();
        auto* first = new QStandardItem(a->Detecting ? active : inactive, description);
        // Keeps the state shown by the icon as a number too: 0 while the alert is detecting,
        // otherwise 1.
        first->setData(a->Detecting ? 0 : 1, Qt::UserRole);
        FModel->appendRow({first, new QStandardItem(a->SymbolIdent), new QStandardItem(AlertConditionText(*a)),
                           new QStandardItem(AlertFoundText(*a))});
    }
}
