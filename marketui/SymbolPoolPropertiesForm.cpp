/*
 * Builds and runs a modal dialog that edits private copies of a chart window's attributes and
 * symbol list, then hands both back in a single call. Control handlers write straight into
 * FAttributes, while AddSymbols and RemoveSelected keep FSymbols and the tree rows in step. These
 * edits end in SetChanged, which enables the Apply button; Apply clears that state again, so
 * Accept can tell whether anything is still pending. Descriptions of symbols come later, through
 * the callback set on FContainer. The constructor fills the controls first and resets the changed
 * state last, so a freshly opened dialog counts as unchanged.
 */
#include "marketui/SymbolPoolPropertiesForm.h"

#include "base/controls/QvColorCombo.h"
#include "core/Symbols.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/MarketKit.h"
#include "marketui/SymbolPoolChartForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

// Starts out empty. An empty function tests as false, which is how the constructor decides whether
// "Add..." can be used; it has to be set before the dialog is built.
std::function<bool(TSymbols&)> TSymbolPoolPropertiesForm::LookupSymbols;

TSymbolPoolPropertiesForm::TSymbolPoolPropertiesForm(TSymbolPoolChartForm& owner)
    : QDialog(&owner), FOwner(owner), FAttributes(std::make_unique<TSPCAttributes>()),
      FSymbols(std::make_unique<TSPCSymbols>()), FContainer(new TDataFeedContainer(this))
{
    setObjectName("SymbolPoolPropertiesForm");
    setWindowTitle("Symbol Pool Properties");
    // The edits work on this copy, so Cancel needs no undo: what was not applied simply goes with
    // the dialog.
    FAttributes->Assign(owner.Attributes());
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    pages->setObjectName("PageControl");
    layout->addWidget(pages, 1);

    auto* general = new QWidget(pages);
    auto* gl = new QVBoxLayout(general);
    auto* colors = new QGroupBox(" Colors ", general);
    auto* cf = new QFormLayout(colors);
    // One table row per colour, with a pointer to the attribute it edits, so that a single loop
    // both fills the combo and writes its choice back.
    struct TPicker {
        const char* Caption;
        const char* Name;
        TColor TSPCAttributes::*Field;
    };
    for (const TPicker& p : {TPicker{"&Up:", "cmbUpColor", &TSPCAttributes::UpColor},
                             TPicker{"&Down:", "cmbDownColor", &TSPCAttributes::DownColor},
                             TPicker{"&Background:", "cmbBkgColor", &TSPCAttributes::BkgColor},
                             TPicker{"&Axes text:", "cmbAxisLabelsColor", &TSPCAttributes::AxisLabelsColor},
                             TPicker{"&Grid:", "cmbGridColor", &TSPCAttributes::GridColor}}) {
        auto* combo = new TQvColorCombo(colors);
        combo->setObjectName(p.Name);
        combo->SetCustomCaption("Custom color...");
        combo->SetCustomHint("Custom colors");
        // Set before the signal is connected, so the initial value does not pass through the
        // change handler.
        combo->SetValue(FAttributes.get()->*p.Field);
        // The member pointer is captured by value because p refers to a list that is gone once the
        // loop ends, while the handler runs much later.
        connect(combo, &TQvColorCombo::OnChanged, this, [this, combo, field = p.Field] {
            FAttributes.get()->*field = combo->Value();
            SetChanged();
        });
        cf->addRow(p.Caption, combo);
    }
    gl->addWidget(colors);
    auto* options = new QGroupBox(" Options ", general);
    auto* of = new QFormLayout(options);
    cmbValueType = new QComboBox(options);
    cmbValueType->setObjectName("cmbValueType");
    cmbValueType->addItems({"Net change", "Percent change", "Last price", "Total volume", "Trade volume"});
    // The index is the enum value cast to int, and the handler below casts it back, so the order
    // of the items must follow the order of TSPCValueType.
    cmbValueType->setCurrentIndex(int(FAttributes->ValueType));
    of->addRow("Value type:", cmbValueType);
    gl->addWidget(options);
    auto* types = new QGroupBox("Types", general);
    auto* tl = new QVBoxLayout(types);
    chbLogarithmicScale = new QCheckBox("Logarithm scale", types);
    chbLogarithmicScale->setObjectName("chbLogarithmicScale");
    chbLogarithmicScale->setChecked(FAttributes->LogarithmicScale);
    chbVerticalMargins = new QCheckBox("Vertical margins", types);
    chbVerticalMargins->setObjectName("chbVerticalMargins");
    chbVerticalMargins->setChecked(FAttributes->VerticalMargins);
    tl->addWidget(chbLogarithmicScale);
    tl->addWidget(chbVerticalMargins);
    gl->addWidget(types);
    gl->addStretch(1);
    pages->addTab(general, "General");

    auto* symbols = new QWidget(pages);
    auto* sl = new QVBoxLayout(symbols);
    TreeList = new QTreeWidget(symbols);
    TreeList->setObjectName("TreeList");
    TreeList->setHeaderLabels({"Symbol", "Description", "DataFeed"});
    // The feed is hidden from the user but must stay in the row: RemoveSelected reads columns 0
    // and 2 together to find the matching entry in FSymbols.
    TreeList->setColumnHidden(2, true);
    TreeList->setRootIsDecorated(false);
    TreeList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    sl->addWidget(TreeList, 1);
    auto* sb = new QHBoxLayout;
    auto* add = new QPushButton("Add...", symbols);
    add->setObjectName("btnAddSymbols");
    add->setEnabled(static_cast<bool>(LookupSymbols));
    auto* remove = new QPushButton("Remove", symbols);
    remove->setObjectName("btnDeleteSymbols");
    sb->addWidget(add);
    sb->addWidget(remove);
    sb->addStretch(1);
    sl->addLayout(sb);
    pages->addTab(symbols, "Symbols");

    auto* buttons = new QHBoxLayout;
    chbDefault = new QCheckBox("Use as default", this);
    chbDefault->setObjectName("chbDefault");
    buttons->addWidget(chbDefault);
    buttons->addStretch(1);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    btnApply = new QPushButton("Apply", this);
    btnApply->setObjectName("btnApply");
    auto* help = new QPushButton("Help", this);
    help->setEnabled(false); // no help topic for the dialog
    for (QPushButton* b : {ok, cancel, btnApply, help})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(cmbValueType, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Keeps the cast within the five items: an index of -1, which Qt sends when nothing is
        // selected, becomes 0.
        FAttributes->ValueType = TSPCAttributes::TSPCValueType(std::clamp(i, 0, 4));
        SetChanged();
    });
    connect(chbLogarithmicScale, &QCheckBox::toggled, this, [this](bool on) {
        FAttributes->LogarithmicScale = on;
        SetChanged();
    });
    connect(chbVerticalMargins, &QCheckBox::toggled, this, [this](bool on) {
        FAttributes->VerticalMargins = on;
        SetChanged();
    });
    connect(add, &QPushButton::clicked, this, [this] {
        TSymbols chosen;
        if (LookupSymbols && LookupSymbols(chosen)) {
            QCoreApplication::processEvents();
            AddSymbols(chosen);
        }
    });
    connect(remove, &QPushButton::clicked, this, &TSymbolPoolPropertiesForm::RemoveSelected);
    connect(btnApply, &QPushButton::clicked, this, &TSymbolPoolPropertiesForm::Apply);
    connect(ok, &QPushButton::clicked, this, &TSymbolPoolPropertiesForm::Accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Fills the description column that AddSymbols leaves blank. It is set before the first
    // AddSymbols call below, so no answer can come while there is no handler.
    FContainer->OnReceiveSymbolInfo = [this](TDataFeedContainer*, const std::string&, const std::string& ident,
                                             const TSymbolInfo& info) {
        for (int i = 0; i < TreeList->topLevelItemCount(); ++i)
            if (TreeList->topLevelItem(i)->text(0).compare(QString::fromStdString(ident), Qt::CaseInsensitive) == 0)
                TreeList->topLevelItem(i)->setText(1, FixedText(info.Description));
    };

    TSymbols current;
    owner.GetSelectedSymbols(current);
    // The window's symbols take the same path as added ones, which gives them rows and requests
    // their descriptions.
    AddSymbols(current);
    pages->setCurrentIndex(0);
    // AddSymbols has just marked the dialog as changed, so this reset has to come after it.
    FChanged = false;
    btnApply->setEnabled(false);
}

TSymbolPoolPropertiesForm::~TSymbolPoolPropertiesForm()
{
    // Deleted while the tree still exists, since the container's callback writes into TreeList.
    // The child widgets go only later, in the base class destructor.
    delete FContainer;
}

void TSymbolPoolPropertiesForm::SetChanged()
{
    FChanged = true;
    btnApply->setEnabled(true);
}

// Identity is the pair of ident and feed, so the same ident from two feeds gives two rows. Pairs
// already held are skipped, which makes repeated adding harmless to the list.
void TSymbolPoolPropertiesForm::AddSymbols(const TSymbols& symbols)
{
    for (int i = 0; i < symbols.Count(); ++i) {
        const QString ident = QString::fromStdString(symbols.GetItem(i).Ident);
        const QString feed = QString::fromStdString(symbols.GetItem(i).DataFeed);
        if (FSymbols->IndexOf(ident, feed) >= 0)
            continue;
        FSymbols->Add(ident, feed);
        // The tree owns the new row. Its empty description is filled when the symbol info
        // requested below arrives.
        new QTreeWidgetItem(TreeList, {ident, QString(), feed});
        FContainer->RequestSymbolInfo(feed.toStdString(), ident.toStdString());
    }
    SetChanged();
}

void TSymbolPoolPropertiesForm::RemoveSelected()
{
    // selectedItems returns a separate list, so deleting rows inside the loop does not disturb the
    // iteration. Deleting an item also takes it out of the tree, so its texts are read first.
    for (QTreeWidgetItem* row : TreeList->selectedItems()) {
        const int at = FSymbols->IndexOf(row->text(0), row->text(2));
        if (at >= 0)
            FSymbols->Delete(at);
        delete row;
    }
    SetChanged();
}

// Leaves the dialog open and its copies intact, so editing can go on and be applied again.
void TSymbolPoolPropertiesForm::Apply()
{
    FOwner.ApplyAttributesAndSymbols(*FAttributes, *FSymbols);
    FChanged = false;
    btnApply->setEnabled(false);
}

// After Apply and no further edit, FChanged is false and OK does not hand the data over a second
// time. The defaults are stored whether or not anything changed.
void TSymbolPoolPropertiesForm::Accept()
{
    if (FChanged)
        Apply();
    if (chbDefault->isChecked())
        TSymbolPoolChartForm::StoreDefaults(*FAttributes);
    accept();
}

// Blocks until the dialog closes. The result tells only how it was closed: OK without edits gives
// true, and Cancel gives false even if Apply was pressed before.
bool TSymbolPoolPropertiesForm::Execute(TSymbolPoolChartForm& form)
{
    TSymbolPoolPropertiesForm dialog(form);
    return dialog.exec() == QDialog::Accepted;
}
