/*
 * Shows the user's named symbol collections, one at a time, and edits them in memory. FCollections
 * holds the data; the box and the list are only views of it, so edits change FCollections first
 * and then call FillBox or RefreshSymbols to rebuild what is shown. The index of the box is the
 * index of the collection, and rows carry their entry's position because sorting moves them about.
 * The file is read in the constructor and written by Save, which the destructor calls too.
 */
#include "localfeed/ui/SymbolForm.h"

#include "localfeed/ui/FolderListing.h"

#include "localfeed/ui/SymbolWizardForm.h"

#include "core/contract/DataFeedIntf.h"

#include "platform/CodePage.h"
#include "platform/ExceptionHandler.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace localfeed {

namespace {

// Column numbers, in the order of the header labels set in the constructor.
enum { scDescription, scName, scFormat, scSource };
constexpr int kEntryRole = Qt::UserRole; // the entry's position in its collection

} // namespace

// FFileName is declared before FCollections, so it is ready when the file is loaded. A load that
// raises does so before AddRef, so no reference to the listener is left behind.
TSymbolForm::TSymbolForm(QWidget* parent, ILocalFeedServices& feed, ILookupListener* listener)
    : QWidget(parent), FFeed(feed), FListener(listener), FFileName(feed.CollectionFile()),
      FCollections(TLocalCollections::LoadFromFile(FFileName))
{
    if (FListener)
        FListener->AddRef();
    setObjectName("SymbolForm");
    auto* layout = new QVBoxLayout(this);
    auto* panel = new QWidget(this);
    panel->setObjectName("Panel3");
    auto* top = new QHBoxLayout(panel);
    top->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(LocalText("Collection:"), panel);
    label->setObjectName("Label1");
    FBox = new QComboBox(panel);
    FBox->setObjectName("cbxCollection");
    FBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* more = new QPushButton("...", panel);
    more->setObjectName("Button3");
    more->setVisible(false);
    top->addWidget(label);
    top->addWidget(FBox);
    top->addWidget(more);
    layout->addWidget(panel);

    FList = new QTreeWidget(this);
    FList->setObjectName("trvSymbols");
    FList->setRootIsDecorated(false);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FList->setHeaderLabels({LocalText("Description"), LocalText("Symbol"), LocalText("Format"), LocalText("Source")});
    FList->header()->resizeSection(scDescription, 200);
    FList->sortByColumn(scDescription, Qt::AscendingOrder);
    FList->setSortingEnabled(true);
    layout->addWidget(FList);

    auto* buttons = new QHBoxLayout;
    FAdd = NamedButton(this, "btnAdd", LocalText("Add Symbols"));
    FDelete = NamedButton(this, "btnDelete", LocalText("Delete"));
    FDelete->setEnabled(false);
    auto* newList = NamedButton(this, "Button1", LocalText("New List"));
    auto* deleteList = NamedButton(this, "Button2", LocalText("Delete List"));
    buttons->addWidget(FAdd);
    buttons->addWidget(FDelete);
    buttons->addStretch();
    buttons->addWidget(newList);
    buttons->addWidget(deleteList);
    layout->addLayout(buttons);

    connect(FBox, &QComboBox::currentIndexChanged, this, &TSymbolForm::RefreshSymbols);
    connect(FList, &QTreeWidget::itemSelectionChanged, this,
            [this] { FDelete->setEnabled(!FList->selectedItems().isEmpty()); });
    connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (FListener && !FList->selectedItems().isEmpty())
            FListener->ConfirmSelection();
    });
    connect(FAdd, &QPushButton::clicked, this, &TSymbolForm::RunWizard);
    connect(FDelete, &QPushButton::clicked, this, &TSymbolForm::DeleteSymbols);
    connect(newList, &QPushButton::clicked, this, &TSymbolForm::AskNewList);
    connect(more, &QPushButton::clicked, this, &TSymbolForm::AskNewList);
    connect(deleteList, &QPushButton::clicked, this, &TSymbolForm::DeleteList);

    FillBox(FCollections.Count() > 0 ? 0 : -1);
}

// An exception must not leave a destructor, so a failed save is shown and the listener is still
// released.
TSymbolForm::~TSymbolForm()
{
    try {
        Save();
    } catch (...) {
        HandleException(std::current_exception());
    }
    if (FListener)
        FListener->Release();
}

void TSymbolForm::Save() const
{
    FCollections.SaveToFile(FFileName);
}

int TSymbolForm::Current() const
{
    return FBox->currentIndex();
}

void TSymbolForm::SelectCollection(int index)
{
    FBox->setCurrentIndex(index);
}

// Rebuilds the box from FCollections and shows the collection at select, -1 for none.
void TSymbolForm::FillBox(int select)
{
    {
        // Clearing and filling the box would fire currentIndexChanged and list symbols for passing
        // states. With the signals blocked, the one RefreshSymbols below does it, even when the
        // index ends up the same as before.
        const QSignalBlocker block(FBox);
        FBox->clear();
        for (int i = 0; i < FCollections.Count(); ++i)
            FBox->addItem(CodePageToQString(FCollections.Items(i).Name));
        FBox->setCurrentIndex(select);
    }
    RefreshSymbols();
}

void TSymbolForm::RefreshSymbols()
{
    const int current = Current();
    FAdd->setEnabled(current >= 0);
    FList->setUpdatesEnabled(false);
    // With sorting on, a new row could move while its texts are being set.
    FList->setSortingEnabled(false);
    FList->clear();
    if (current >= 0) {
        const auto& symbols = FCollections.Items(current).Symbols;
        for (size_t i = 0; i < symbols.size(); ++i) {
            const TLocalSymbol& s = symbols[i];
            auto* row = new QTreeWidgetItem(FList);
            row->setText(scDescription, CodePageToQString(s.Description));
            row->setText(scName, CodePageToQString(s.Name));
            row->setText(scFormat, LocalSymbolFormatName(s.Format));
            row->setText(scSource, QString::fromLocal8Bit(s.Source.c_str()));
            // After sorting, row 0 may be entry 5 of the collection; deleting and
            // GetSelectedIdents go by this number.
            row->setData(scDescription, kEntryRole, int(i));
        }
    }
    FList->setSortingEnabled(true);
    FList->setUpdatesEnabled(true);
    FDelete->setEnabled(!FList->selectedItems().isEmpty());
}

void TSymbolForm::AskNewList()
{
    bool ok = false;
    const QString name = QInputDialog::getText(this, LocalText("Collection"), LocalText("Type collection name"),
                                               QLineEdit::Normal, QString(), &ok);
    // Cancel ends here; an empty name confirmed with OK goes on to NewList.
    if (!ok)
        return;
    try {
        NewList(QStringToCodePage(name));
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TSymbolForm::NewList(const std::string& name)
{
    // Add returns the position of the new collection. If it raises, FillBox is not reached and the
    // page stays as it was.
    FillBox(FCollections.Add(name));
}

void TSymbolForm::DeleteList()
{
    if (FCollections.Count() == 0)
        return;
    if (Current() >= 0)
        FCollections.Delete(Current());
    FillBox(FCollections.Count() > 0 ? 0 : -1);
}

void TSymbolForm::RunWizard()
{
    // The wizard lives until the end of this method, so its selection can still be read after exec
    // has returned.
    TSymbolWizardForm wizard(this, FFeed);
    if (wizard.exec() == QDialog::Accepted)
        AddSymbols(wizard.SelectedSymbols());
}

void TSymbolForm::AddSymbols(const std::vector<TLocalSymbol>& symbols)
{
    const int current = Current();
    if (current < 0)
        return;
    for (const TLocalSymbol& s : symbols)
        FCollections.AddSymbol(current, s);
    RefreshSymbols();
}

// Entry positions in the order of the rows on screen, which need not be ascending.
std::vector<int> TSymbolForm::SelectedEntries() const
{
    std::vector<int> entries;
    for (int i = 0; i < FList->topLevelItemCount(); ++i)
        if (FList->topLevelItem(i)->isSelected())
            entries.push_back(FList->topLevelItem(i)->data(scDescription, kEntryRole).toInt());
    return entries;
}

void TSymbolForm::DeleteSymbols()
{
    const int current = Current();
    if (current < 0)
        return;
    std::vector<int> entries = SelectedEntries();
    // Highest position first, since each removal shifts the entries behind it. For 1 and 3,
    // deleting 1 first would turn the old 4 into 3 and the wrong symbol would go.
    std::sort(entries.begin(), entries.end(), std::greater<>());
    for (int i : entries)
        FCollections.DeleteSymbol(current, i);
    RefreshSymbols();
}

std::vector<std::string> TSymbolForm::GetSelectedIdents() const
{
    std::vector<std::string> idents;
    const int current = Current();
    if (current < 0)
        return idents;
    const auto& symbols = FCollections.Items(current).Symbols;
    // The identifiers come out in screen order, not in the order of the collection.
    for (int i : SelectedEntries())
        idents.push_back(CollectionSymbolIdent(symbols[size_t(i)]));
    return idents;
}

} // namespace localfeed
