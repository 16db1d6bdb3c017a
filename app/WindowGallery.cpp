/*
 * Offers the kinds of new windows in a dialog with three pages of icons and maps each kind to the
 * command names that create it. The constructor fills the lists from GalleryItems and stores the
 * kind number in each entry; SelectedKind reads it back after the dialog is accepted. FCurrent
 * points to the list of the page on show, and PageChanged must update it before UpdateOk or
 * SelectedKind can answer for that page. The dialog itself creates no window.
 */
#include "app/WindowGallery.h"

#include "app/WindowIcons.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

const std::vector<TGalleryItem>& GalleryItems()
{
    // The page texts must match those in the TNewForm constructor, since an entry with another
    // page text appears on no page. Within a page the entries keep this order.
    static const std::vector<TGalleryItem> items = {
        {"General", "Quotes", 1},
        {"General", "Chart", 3},
        {"General", "Market Depth", 8},
        {"General", "News Monitor", 6},
        {"General", "HeadLines", 4},
        {"General", "News Manager", 22},
        {"General", "Times & Sales", 9},
        {"General", "Web Browser", 5},
        {"Additional", "Quote Ticker", 10},
        {"Additional", "News Ticker", 11},
        {"Additional", "Option Chain", 12},
        {"Additional", "Future Chain", 17},
        {"Additional", "Leaders", 13},
        {"Additional", "Symbol Details", 18},
        {"Additional", "Symbol Chain", 19},
        {"Additional", "Symbol Pool", 16},
        {"Additional", "Activity Profile", 20},
        {"Workspace", "Blank Workspace", BlankWorkspaceKind},
    };
    return items;
}

// Returns the names under which a kind's command may be registered, or an empty list for an
// unknown kind such as 14. Kinds 0, 2, 7 and 21 are answered here although the gallery has no
// entry for them.
QStringList NewWindowKindCommands(int kind)
{
    // The main window's menus and bars name some of these commands by
    // their captions; a window unit may register either name.
    switch (kind) {
    case 0:
    case BlankWorkspaceKind: return {"actNewWorkspace"};
    case 1: return {"actNewQuotes"};
    case 2: return {"actNewPortfolio", "New Portfolio"};
    case 3: return {"New Chart", "actNewChart"};
    case 4: return {"HeadLines", "actNewHeadLines"};
    case 5: return {"actNewWebBrowser", "Web Browser"};
    case 6: return {"News Monitor", "actNewNewsMonitor"};
    case 7: return {"actNewMarketScanner"};
    case 8: return {"actNewMarketBook"};
    case 9: return {"actNewHistory"};
    case 10: return {"New Quote Ticker", "actNewTickerScroll"};
    case 11: return {"actNewNewsScroll", "New Ticker Scroll...", "New Ticker Scroll"};
    case 12: return {"actNewOptionChain", "New Option Chain"};
    case 13: return {"Leaders", "actNewGainerLooser"};
    case 16: return {"actNewSymbolPool", "New Symbol Pool"};
    case 17: return {"actNewFutureChain", "New Future Chain"};
    case 18: return {"actNewSymbolInfo"};
    case 19: return {"actNewSymbolChain", "New Symbol Chain...", "New Symbol Chain"};
    case 20: return {"actNewActivityProfile", "New Activity Profile"};
    case 21: return {"actNewOrderBook", "New Order Book"};
    case 22: return {"News Manager", "actNewNewsArchive"};
    default: return {};
    }
}

TNewForm::TNewForm(QWidget* owner, const std::function<bool(int)>& offered, bool leaders, bool hasWorkspace)
    : QDialog(owner), PageControl1(new QTabWidget(this)),
      cbxNewWorkspace(new QCheckBox("Insert into new workspace", this)), btnOk(new QPushButton("OK", this))
{
    setObjectName("NewForm");
    setWindowTitle("New");
    setMinimumSize(200, 200);
    resize(460, 330);
    PageControl1->setObjectName("PageControl1");
    const char* const pages[] = {"General", "Additional", "Workspace"};
    const char* const lists[] = {"NewList", "lstAdditional", "ListView1"};
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget(PageControl1);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(new QLabel("Select an item:", page));
        auto* list = new QListWidget(page);
        list->setObjectName(lists[i]);
        list->setViewMode(QListView::IconMode);
        list->setIconSize(QSize(32, 32));
        list->setGridSize(QSize(104, 64));
        list->setResizeMode(QListView::Adjust);
        list->setMovement(QListView::Static);
        list->setWordWrap(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        layout->addWidget(list);
        PageControl1->addTab(page, pages[i]);
        for (const TGalleryItem& item : GalleryItems()) {
            // Kind 13 is left out altogether when leaders is false, whereas a kind that is not
            // offered still appears, but disabled. The page text is compared as a QString because
            // comparing two char pointers would compare addresses.
            if (QString(item.Page) != pages[i] || (item.Kind == 13 && !leaders))
                continue;
            auto* entry = new QListWidgetItem(GetNewWindowIcon(item.Kind), item.Text, list);
            // The number kept here is what SelectedKind returns, so the entry's text can change
            // without affecting the choice.
            entry->setData(Qt::UserRole, item.Kind);
            // A kind that cannot be made now is shown as a disabled command is.
            if (!offered(item.Kind))
                entry->setFlags(entry->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        }
        connect(list, &QListWidget::itemSelectionChanged, this, &TNewForm::UpdateOk);
        // A double click accepts only while OK is enabled, so it cannot close the dialog without a
        // selected entry.
        connect(list, &QListWidget::itemDoubleClicked, this, [this] {
            if (btnOk->isEnabled())
                accept();
        });
    }
    cbxNewWorkspace->setObjectName("cbxNewWorkspace");
    // Without a workspace there is nothing to insert into, so the box is checked and locked, and
    // InsertIntoNewWorkspace then returns true.
    if (!hasWorkspace) {
        cbxNewWorkspace->setChecked(true);
        cbxNewWorkspace->setEnabled(false);
    }
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    auto* help = new QPushButton("&Help", this);
    help->setEnabled(false); // no help topic for the gallery
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cbxNewWorkspace);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TNewForm::PageChanged);
    PageControl1->setCurrentIndex(0);
    // The first tab added is already the current one, so setCurrentIndex(0) emits no signal;
    // without this call FCurrent would not point to the first list.
    PageChanged();
}

QListWidget* TNewForm::List(int page) const
{
    QWidget* w = PageControl1->widget(page);
    // Each page holds exactly one list, so the search needs no name. An index without a page, such
    // as -1, gives nullptr.
    return w ? w->findChild<QListWidget*>() : nullptr;
}

void TNewForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    PageControl1->setCurrentIndex(0);
    // Called directly because currentChanged is not emitted when the first page was already on
    // show.
    PageChanged();
    // Preselects the first entry that can be chosen. If the first is disabled and the second is
    // not, row 1 is taken; if all are disabled, nothing gets selected here.
    for (int i = 0; i < FCurrent->count(); ++i)
        if (FCurrent->item(i)->flags() & Qt::ItemIsEnabled) {
            FCurrent->setCurrentRow(i);
            FCurrent->item(i)->setSelected(true);
            break;
        }
    FCurrent->setFocus();
}

void TNewForm::PageChanged()
{
    FCurrent = List(PageControl1->currentIndex());
    // A blank workspace is always a new one.
    cbxNewWorkspace->setVisible(PageControl1->currentIndex() != 2);
    UpdateOk();
}

void TNewForm::UpdateOk()
{
    // Only the list on show counts. An entry selected on the first page stays selected there, but
    // after a switch to a page without a selection OK is disabled.
    btnOk->setEnabled(FCurrent && !FCurrent->selectedItems().isEmpty());
}

int TNewForm::SelectedKind() const
{
    // -1 means no choice, which keeps it apart from the kind numbers, where 0 is in use.
    if (!FCurrent || FCurrent->selectedItems().isEmpty())
        return -1;
    return FCurrent->selectedItems().front()->data(Qt::UserRole).toInt();
}

bool TNewForm::InsertIntoNewWorkspace() const
{
    return cbxNewWorkspace->isChecked();
}
