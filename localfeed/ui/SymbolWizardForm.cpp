/*
 * Runs a four-page dialog that ends with a set of symbols from one folder. The radio buttons
 * decide the format, ChooseFormat fills the folder box from it, and ListFolder fills the symbol
 * list from the box. The list thus belongs to the format and folder shown, and SelectedSymbols
 * relies on that when it stamps both on each selected row. Next and Back move through the page
 * stack and call UpdateActions, which sets the header and buttons to match. Folders found by a
 * scan stay in this dialog's box.
 */
#include "localfeed/ui/SymbolWizardForm.h"

#include "localfeed/ui/FolderListing.h"
#include "localfeed/ui/ScanForm.h"

#include "platform/CodePage.h"
#include "platform/ExceptionHandler.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace localfeed {

namespace {

// In the order the pages are added to FPages, whose index looks names up here; they serve as
// object names, header text and PageName.
const char* const kPageNames[] = {"Welcome", "Format", "Databases", "Finish"};
// Must equal the length of kPageNames: the last page is recognized by it.
constexpr int kPageCount = 4;

// The page is made without a parent; adding it to the stack gives it one, which then owns it.
QWidget* TextPage(const char* name, std::initializer_list<const char*> lines)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    for (const char* line : lines) {
        auto* label = new QLabel(LocalText(line), page);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    layout->addStretch();
    return page;
}

} // namespace

TSymbolWizardForm::TSymbolWizardForm(QWidget* parent, ILocalFeedServices& feed) : QDialog(parent), FFeed(feed)
{
    setObjectName("SymbolWizardForm");
    setWindowTitle(LocalText("Symbol Wizard"));
    auto* layout = new QVBoxLayout(this);
    FTop = new QWidget(this);
    FTop->setObjectName("pnlTop");
    auto* top = new QHBoxLayout(FTop);
    FPageLabel = new QLabel(FTop);
    FPageLabel->setObjectName("lblPage");
    QFont bold = FPageLabel->font();
    bold.setBold(true);
    FPageLabel->setFont(bold);
    top->addWidget(FPageLabel);
    layout->addWidget(FTop);

    FPages = new QStackedWidget(this);
    FPages->setObjectName("Notebook1");
    FPages->addWidget(TextPage(kPageNames[0], {"This wizard will help you to insert new symbols to existing "
                                               "collection.",
                                               "Click Next for continue. Click Cancel for abort the application."}));

    auto* format = new QWidget;
    format->setObjectName(kPageNames[1]);
    auto* f = new QVBoxLayout(format);
    f->addWidget(new QLabel(LocalText("Select the source format for symbol selection."), format));
    FMetaStock = new QRadioButton(LocalText("MetaStock or CompuTrac"), format);
    FMetaStock->setObjectName("radMetaStock");
    FMetaStock->setChecked(true);
    FCSI = new QRadioButton(LocalText("CSI"), format);
    FCSI->setObjectName("radCSI");
    f->addWidget(FMetaStock);
    f->addWidget(FCSI);
    f->addStretch();
    FPages->addWidget(format);

    auto* databases = new QWidget;
    databases->setObjectName(kPageNames[2]);
    auto* d = new QVBoxLayout(databases);
    // AddSourceRow makes the button and hands it back through this variable; it is connected
    // further down.
    QToolButton* more = nullptr;
    FFolders = AddSourceRow(databases, d, more);
    FList = CreateSymbolList(databases, false);
    d->addWidget(FList);
    FPages->addWidget(databases);

    FPages->addWidget(TextPage(kPageNames[3], {"You finished selection and now can insert selected symbols to "
                                               "current collection.",
                                               "Click on Finish for continue."}));
    layout->addWidget(FPages);

    auto* buttons = new QHBoxLayout;
    FBack = new QPushButton(LocalText("< Back"), this);
    FBack->setObjectName("btnBack");
    FNext = new QPushButton(LocalText("Next >"), this);
    FNext->setObjectName("btnNext");
    FNext->setDefault(true);
    auto* cancel = new QPushButton(LocalText("Cancel"), this);
    cancel->setObjectName("btnCancel");
    buttons->addStretch();
    buttons->addWidget(FBack);
    buttons->addWidget(FNext);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(FBack, &QPushButton::clicked, this, &TSymbolWizardForm::Back);
    connect(FNext, &QPushButton::clicked, this, &TSymbolWizardForm::Next);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // clicked fires once for the button the user picks, while toggled would fire for both buttons
    // of a switch and load the folders twice.
    connect(FMetaStock, &QRadioButton::clicked, this, &TSymbolWizardForm::ChooseFormat);
    connect(FCSI, &QRadioButton::clicked, this, &TSymbolWizardForm::ChooseFormat);
    connect(FFolders, &QComboBox::currentIndexChanged, this, &TSymbolWizardForm::ListFolder);
    connect(more, &QToolButton::clicked, this, &TSymbolWizardForm::ScanFolders);

    resize(640, 440);
    FPages->setCurrentIndex(1);
    // The radio button was checked before its signal was connected, and checking by code sends no
    // clicked, so the first fill is called for here.
    ChooseFormat();
    UpdateActions();
}

int TSymbolWizardForm::PageIndex() const
{
    return FPages->currentIndex();
}

QString TSymbolWizardForm::PageName() const
{
    return kPageNames[PageIndex()];
}

void TSymbolWizardForm::UpdateActions()
{
    const int page = PageIndex();
    FPageLabel->setText(LocalText(kPageNames[page]));
    // Pages 1 and 2 have the header; the text pages 0 and 3 go without.
    FTop->setVisible(page > 0 && page < kPageCount - 1);
    FBack->setEnabled(page > 0);
    FNext->setText(LocalText(page == kPageCount - 1 ? "Finish" : "Next >"));
}

void TSymbolWizardForm::Next()
{
    if (PageIndex() == kPageCount - 1) {
        accept();
        return;
    }
    FPages->setCurrentIndex(PageIndex() + 1);
    UpdateActions();
}

void TSymbolWizardForm::Back()
{
    if (PageIndex() > 0)
        FPages->setCurrentIndex(PageIndex() - 1);
    UpdateActions();
}

TLocalSymbolFormat TSymbolWizardForm::Format() const
{
    return FCSI->isChecked() ? lsfCSI : lsfMetaStock;
}

void TSymbolWizardForm::ChooseFormat()
{
    std::vector<std::string> folders;
    // After a failed load folders is empty, so the box and the list are emptied too instead of
    // keeping the other format's entries.
    try {
        folders = FFeed.LoadFolders(Format());
    } catch (...) {
        HandleException(std::current_exception());
    }
    std::sort(folders.begin(), folders.end());
    {
        // Blocked because a change of the index would call ListFolder; it is called once below
        // when there is a folder.
        const QSignalBlocker block(FFolders);
        FFolders->clear();
        FList->clear();
        for (const std::string& f : folders)
            FFolders->addItem(FolderText(f));
        FFolders->setCurrentIndex(FFolders->count() > 0 ? 0 : -1);
    }
    if (FFolders->count() > 0)
        ListFolder();
}

void TSymbolWizardForm::ListFolder()
{
    const std::string folder = FolderOf(FFolders->currentText());
    try {
        if (Format() == lsfCSI)
            ListCSIFolder(FList, folder);
        else
            ListMetaStockFolder(FList, folder, true, true);
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TSymbolWizardForm::ScanFolders()
{
    // Copied into the check, so the scan tests for the format chosen when it began.
    const TLocalSymbolFormat format = Format();
    TScanForm scan(this, [format](const std::string& f) { return IsDataFolder(format, f); });
    if (scan.exec() != QDialog::Accepted)
        return;
    // Kept as text, since sorting moves the indexes: with B shown and A found, B goes from 0 to 1
    // and is found again by name.
    const QString selected = FFolders->currentText();
    {
        const QSignalBlocker block(FFolders);
        // Folders already in the box are not added twice.
        for (const std::string& f : scan.CheckedFolders())
            if (FFolders->findText(FolderText(f)) < 0)
                FFolders->addItem(FolderText(f));
        FFolders->model()->sort(0);
        const int at = FFolders->findText(selected);
        FFolders->setCurrentIndex(at >= 0 ? at : (FFolders->count() > 0 ? 0 : -1));
    }
    ListFolder();
}

std::vector<TLocalSymbol> TSymbolWizardForm::SelectedSymbols() const
{
    std::vector<TLocalSymbol> symbols;
    // Format and folder come from the controls, not from the rows; this holds because changing
    // either control refills or empties the list.
    for (QTreeWidgetItem* row : SelectedRows(FList))
        symbols.push_back(
            {RowSymbol(row), QStringToCodePage(row->text(lcDescription)), Format(), FolderOf(FFolders->currentText())});
    return symbols;
}

} // namespace localfeed
