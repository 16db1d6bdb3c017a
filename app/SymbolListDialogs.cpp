/*
 * Two dialogs that edit or choose from the same TSymbolGroups, with a shared helper that asks for
 * a new group. List entries and tree rows carry plain pointers to groups and items under DataRole,
 * so a row has to go before the object it points to. Edits are made in the groups at once, and the
 * dialogs' OK and Cancel do no more than set the result. The management dialog shows what a feed
 * knows straight away and updates its rows when a fuller answer arrives through Container.
 */
#include "app/SymbolListDialogs.h"

#include "core/ApplicationData.h"
#include "core/host/DataFeedContainer.h"
#include "core/host/FeedRegistry.h"
#include "core/Symbols.h"
#include "marketui/MarketKit.h"
#include "platform/Exception.h"
#include "platform/ExceptionHandler.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

// A replaceable function that both dialogs use to ask for text. It returns false on cancel and
// then leaves value as it was, which its callers rely on.
TInputQuery SymbolListInputQuery = [](QWidget* parent, const QString& caption, const QString& prompt, QString& value) {
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = answer;
    return ok;
};

namespace {

constexpr int DataRole = Qt::UserRole;

// An action that reports its failure on the exception display; the dialog stays.
QAction* NewAction(QObject* owner, const char* name, const QString& caption, std::function<void()> run)
{
    auto* a = new QAction(caption, owner);
    a->setObjectName(name);
    QObject::connect(a, &QAction::triggered, owner, [run = std::move(run)] {
        // Qt does not support exceptions leaving a slot, so whatever an action throws must end
        // here. The group functions below throw freely because of this.
        try {
            run();
        } catch (...) {
            HandleException(std::current_exception());
        }
    });
    return a;
}

QPushButton* ActionButton(QWidget* owner, QAction* action)
{
    auto* b = new QPushButton(action->text(), owner);
    b->setObjectName(QString("btn") + action->objectName());
    // The action is the single source of state: a click triggers it, and its changed signal
    // carries the enabled state back to the button. The dialogs therefore switch actions, not
    // buttons.
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, b, [b, action] { b->setEnabled(action->isEnabled()); });
    b->setEnabled(action->isEnabled());
    return b;
}

// The cast checks nothing, so T must be the very type whose pointer was stored as void*. Data that
// was never set reads as null.
template <class T> T* DataOf(const QVariant& v)
{
    return static_cast<T*>(v.value<void*>());
}

} // namespace

TSymbolGroup* AskNewSymbolGroup(QWidget* parent, TSymbolGroups& groups)
{
    QString name = "New Group";
    if (!SymbolListInputQuery(parent, "New Group", "Input group name", name))
        return nullptr;
    // Tested before Add, so a duplicate name leaves the groups unchanged. The exception is shown
    // by the caller's handler and the dialog stays open.
    if (groups.CaptionExists(name))
        throw Exception("Group " + name.toStdString() + " already exists");
    TSymbolGroup* group = groups.Add();
    group->Caption = name;
    groups.Changed();
    return group;
}

// ---- Symbol List Management

TSymbolListManagementForm::TSymbolListManagementForm(TSymbolGroups& groups, std::function<bool(TSymbols&)> lookup,
                                                     QWidget* parent)
    : QDialog(parent), FGroups(groups), FLookup(std::move(lookup)), Container(new TDataFeedContainer(this))
{
    setObjectName("SymbolListManagementForm");
    setWindowTitle("Symbol List Management");
    auto* pages = new QTabWidget(this);
    auto* page = new QWidget(pages);
    pages->addTab(page, "Symbols");
    lbxGroup = new QListWidget(page);
    lbxGroup->setObjectName("lbxGroup");
    trvSymbol = new QTreeWidget(page);
    trvSymbol->setObjectName("trvSymbol");
    trvSymbol->setHeaderHidden(true);
    trvSymbol->setRootIsDecorated(false);
    trvSymbol->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The actions must exist before the button columns below are built from them.
    actCreateGroup = NewAction(this, "actCreateGroup", "&New...", [this] { CreateGroup(); });
    actRename = NewAction(this, "actRename", "Re&name", [this] { RenameGroup(); });
    actDeleteGroup = NewAction(this, "actDeleteGroup", "&Delete", [this] { DeleteGroup(); });
    actAdd = NewAction(this, "actAdd", "&Add...", [this] { AddSymbols(); });
    actDelete = NewAction(this, "actDelete", "&Remove", [this] { DeleteSymbols(); });

    auto* groupButtons = new QVBoxLayout;
    for (QAction* a : {actCreateGroup, actRename, actDeleteGroup})
        groupButtons->addWidget(ActionButton(page, a));
    groupButtons->addStretch(1);
    auto* symbolButtons = new QVBoxLayout;
    for (QAction* a : {actAdd, actDelete})
        symbolButtons->addWidget(ActionButton(page, a));
    symbolButtons->addStretch(1);
    auto* grid = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel("Groups:", page));
    left->addWidget(lbxGroup);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel("Symbols:", page));
    right->addWidget(trvSymbol);
    grid->addLayout(left, 1);
    grid->addLayout(groupButtons);
    grid->addLayout(right, 1);
    grid->addLayout(symbolButtons);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("OK", QDialogButtonBox::AcceptRole)->setObjectName("btnOk");
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
    buttons->addButton("&Help", QDialogButtonBox::HelpRole)->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* box = new QVBoxLayout(this);
    box->addWidget(pages, 1);
    box->addWidget(buttons);
    resize(520, 360);

    // Answers may come after another group was chosen, so the rows are searched by ident and feed
    // instead of keeping a row pointer from the request. An answer without a matching row has no
    // effect.
    Container->OnReceiveSymbolInfo = [this](TDataFeedContainer*, const std::string& feed, const std::string& ident,
                                            const TSymbolInfo& info) {
        const QString f = QString::fromStdString(feed), i = QString::fromStdString(ident);
        for (int r = 0; r < trvSymbol->topLevelItemCount(); ++r) {
            QTreeWidgetItem* row = trvSymbol->topLevelItem(r);
            TSymbolGroupItem* item = RowItem(row);
            if (item && item->Ident == i && item->DataFeed == f) {
                item->Description = FixedText(info.Description);
                ShowRowText(row);
            }
        }
    };
    connect(lbxGroup, &QListWidget::currentRowChanged, this, [this] { ShowGroup(); });
    connect(lbxGroup, &QListWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(trvSymbol, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    for (int g = 0; g < FGroups.Count(); ++g) {
        auto* entry = new QListWidgetItem(FGroups.GetItem(g)->Caption, lbxGroup);
        entry->setData(DataRole, QVariant::fromValue<void*>(FGroups.GetItem(g)));
    }
    // The signals are connected by now, so choosing the first row also fills the symbol tree
    // through ShowGroup.
    if (lbxGroup->count() > 0)
        lbxGroup->setCurrentRow(0);
    UpdateActions();
}

TSymbolListManagementForm::~TSymbolListManagementForm()
{
    delete Container; // no answer reaches the rows as they go
}

TSymbolGroup* TSymbolListManagementForm::SelectedGroup() const
{
    QListWidgetItem* entry = lbxGroup->currentItem();
    // An entry can stay current after it is deselected; it then counts as no group, and the group
    // actions go off.
    return entry && entry->isSelected() ? DataOf<TSymbolGroup>(entry->data(DataRole)) : nullptr;
}

TSymbolGroupItem* TSymbolListManagementForm::RowItem(const QTreeWidgetItem* row)
{
    return row ? DataOf<TSymbolGroupItem>(row->data(0, DataRole)) : nullptr;
}

void TSymbolListManagementForm::UpdateActions()
{
    const bool group = SelectedGroup() != nullptr;
    actRename->setEnabled(group);
    actDeleteGroup->setEnabled(group);
    actAdd->setEnabled(group);
    // Removal depends on the selected rows alone, not on the selected group.
    actDelete->setEnabled(!trvSymbol->selectedItems().isEmpty());
}

void TSymbolListManagementForm::ShowRowText(QTreeWidgetItem* row)
{
    const TSymbolGroupItem* item = RowItem(row);
    // The name stands in for a missing description, so a symbol whose feed gave no description can
    // still be recognised.
    row->setText(0, item->Description.isEmpty() ? item->Name : item->Description);
}

void TSymbolListManagementForm::AddItemRow(TSymbolGroupItem* item)
{
    auto* row = new QTreeWidgetItem(trvSymbol);
    // The row gets its pointer before the feed is asked, so an answer that comes at once already
    // finds it.
    row->setData(0, DataRole, QVariant::fromValue<void*>(item));
    const std::string feed = item->DataFeed.toStdString(), ident = item->Ident.toStdString();
    // Without the feed the item keeps its stored name and description. With it, the immediate
    // answer overwrites both, and the later one replaces the description.
    if (IDataFeed* f = FindDataFeed(feed)) {
        // Zeroed first, so fields that the feed does not fill read as empty text rather than as
        // leftover memory.
        TSymbolInfo info{};
        f->GetSymbolInfo(ident.c_str(), info);
        item->Name = FixedText(info.Ident);
        item->Description = FixedText(info.Description);
        Container->RequestSymbolInfo(feed, ident);
    }
    ShowRowText(row);
}

void TSymbolListManagementForm::ShowGroup()
{
    // Painting is held back while the rows are rebuilt, which avoids a repaint for each added
    // symbol.
    trvSymbol->setUpdatesEnabled(false);
    trvSymbol->clear();
    if (QListWidgetItem* entry = lbxGroup->currentItem())
        if (auto* group = DataOf<TSymbolGroup>(entry->data(DataRole)))
            for (int i = 0; i < group->Items()->Count(); ++i)
                AddItemRow(group->Items()->GetItem(i));
    trvSymbol->setUpdatesEnabled(true);
    // Called directly so that the actions match the new tree even if no selection signal came.
    UpdateActions();
}

void TSymbolListManagementForm::CreateGroup()
{
    TSymbolGroup* group = AskNewSymbolGroup(this, FGroups);
    if (!group)
        return;
    // The helper has already added the group and reported the change; what remains is the entry
    // and its display.
    auto* entry = new QListWidgetItem(group->Caption, lbxGroup);
    entry->setData(DataRole, QVariant::fromValue<void*>(group));
    lbxGroup->setCurrentItem(entry);
    ShowGroup();
}

void TSymbolListManagementForm::RenameGroup()
{
    TSymbolGroup* group = SelectedGroup();
    if (!group)
        return;
    QString name = group->Caption;
    // The unchanged name is sorted out before the duplicate test, which would find the group's own
    // caption and report it as taken.
    if (!SymbolListInputQuery(this, "Rename Group", "Input group name", name) || name == group->Caption)
        return;
    // Two groups of one caption could not be told apart in the lists.
    if (FGroups.CaptionExists(name))
        throw Exception("Group " + name.toStdString() + " already exists");
    group->Caption = name;
    // There is a current entry here, because SelectedGroup found the group through it.
    lbxGroup->currentItem()->setText(name);
    FGroups.Changed();
}

void TSymbolListManagementForm::DeleteGroup()
{
    TSymbolGroup* group = SelectedGroup();
    if (!group)
        return;
    trvSymbol->clear(); // its rows point into the group
    // takeItem hands over ownership of the entry, hence the delete. The entry goes before the
    // group does, so nothing in the list points to a destroyed group.
    delete lbxGroup->takeItem(lbxGroup->currentRow());
    FGroups.Delete(group->Index());
    // Fills the tree for the entry that is now current, or leaves it empty after the last group
    // has gone.
    ShowGroup();
}

void TSymbolListManagementForm::AddSymbols()
{
    TSymbolGroup* group = SelectedGroup();
    if (!group || !FLookup)
        return;
    TSymbols chosen;
    if (!FLookup(chosen))
        return;
    for (int i = 0; i < chosen.Count(); ++i) {
        const QString ident = QString::fromStdString(chosen.GetItem(i).Ident);
        const QString feed = QString::fromStdString(chosen.GetItem(i).DataFeed);
        // A duplicate is the same ident from the same feed, so one ident from two feeds gives two
        // items. Choosing a listed symbol again changes nothing.
        if (group->Items()->IndexOf(ident, feed) >= 0)
            continue;
        TSymbolGroupItem* item = group->Items()->Add();
        // Both fields must be set before the row is added, as AddItemRow uses them to find the
        // feed and ask for the symbol.
        item->Ident = ident;
        item->DataFeed = feed;
        AddItemRow(item);
    }
    // Reported once for the whole batch rather than for each symbol.
    FGroups.Changed();
}

void TSymbolListManagementForm::DeleteSymbols()
{
    // The selection is copied first, since deleting rows changes it.
    const QList<QTreeWidgetItem*> rows = trvSymbol->selectedItems();
    for (QTreeWidgetItem* row : rows) {
        // The item is read from the row before the row is deleted, and the item itself goes last,
        // so no row is left pointing to a destroyed item.
        TSymbolGroupItem* item = RowItem(row);
        delete row;
        if (auto* items = qobject_cast<TSymbolGroupItems*>(item->Collection()))
            items->Delete(item->Index());
    }
    FGroups.Changed();
    UpdateActions();
}

// ---- Add to Symbol List

TSymbolListForm::TSymbolListForm(TSymbolGroups& groups, QWidget* parent) : QDialog(parent), FGroups(groups)
{
    setObjectName("SymbolListForm");
    setWindowTitle("Add to Symbol List");
    TreeList = new QTreeWidget(this);
    TreeList->setObjectName("TreeList");
    TreeList->setHeaderLabels({"Group"});
    TreeList->setRootIsDecorated(false);
    TreeList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With sorting on, a group added later takes its place by caption instead of going to the end.
    TreeList->setSortingEnabled(true);
    TreeList->sortByColumn(0, Qt::AscendingOrder);
    actOk = new QAction("OK", this);
    actOk->setObjectName("actOk");
    connect(actOk, &QAction::triggered, this, &QDialog::accept);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    // The button goes through the action, so a disabled action also stops the click.
    connect(ok, &QPushButton::clicked, actOk, &QAction::trigger);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("btnCancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    Button3 = new QPushButton("New...", this);
    Button3->setObjectName("Button3");
    connect(Button3, &QPushButton::clicked, this, [this] {
        // This button has no action made by NewAction, so it catches by itself; a duplicate group
        // name ends here.
        try {
            NewGroup();
        } catch (...) {
            HandleException(std::current_exception());
        }
    });
    const auto update = [this, ok] {
        // The button has no link of its own to the action's state, so both are set here whenever
        // the selection changes.
        actOk->setEnabled(!TreeList->selectedItems().isEmpty());
        ok->setEnabled(actOk->isEnabled());
    };
    connect(TreeList, &QTreeWidget::itemSelectionChanged, this, update);
    for (int g = 0; g < FGroups.Count(); ++g)
        AddRow(FGroups.GetItem(g));
    // Sets the state at the start: no row is selected yet, so OK is disabled until the user picks
    // a group.
    update();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel("Select group for the selection", this));
    box->addWidget(TreeList, 1);
    box->addLayout(buttons);
    resize(320, 300);
}

QTreeWidgetItem* TSymbolListForm::AddRow(TSymbolGroup* group)
{
    auto* row = new QTreeWidgetItem(TreeList, {group->Caption});
    // The row may already have been sorted into place, so the pointer is attached through the row
    // object and not by position.
    row->setData(0, DataRole, QVariant::fromValue<void*>(group));
    return row;
}

TSymbolGroup* TSymbolListForm::SelectedGroup() const
{
    const QList<QTreeWidgetItem*> rows = TreeList->selectedItems();
    // The tree allows several rows to be selected, but the result is one group, the first in the
    // list Qt returns. With nothing selected it is null.
    return rows.isEmpty() ? nullptr : DataOf<TSymbolGroup>(rows.first()->data(0, DataRole));
}

void TSymbolListForm::NewGroup()
{
    // A cancelled question gives null and adds no row. A new row is not selected here, so OK still
    // waits for a selection.
    if (TSymbolGroup* group = AskNewSymbolGroup(this, FGroups))
        AddRow(group);
}
