/*
 * Builds the dialog that edits a quote ticker's appearance and symbol list on its own copies,
 * FAttributes and FSymbols, beside a small running ticker that previews the edits. The controls
 * are filled before their signals are connected. After that, an edit goes through a setter that
 * updates the copy, the control and, for most settings, the preview, and ends in SetModified,
 * which drives the Apply button. The symbol grid is a second view of FSymbols, matched by symbol
 * and feed and not by row number. Descriptions arrive later through the dialog's own data feed
 * container. ApplySettings hands the copies to the owning frame.
 */
#include "marketui/TickerScrollPropertiesForm.h"

#include "base/controls/QvColorCombo.h"
#include "core/MainDataModule.h"
#include "core/MainWindowLink.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/MarketKit.h"
#include "marketui/NewsKit.h"
#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Ties a colour's name, as SetColor and Combo take it, to its combo's object name, its caption and
// the attribute it edits. The constructor and both lookups run over this one table, but the
// preview's colours are set by a separate chain in SetColor, so a new colour needs an entry here
// and a branch there.
struct TColorField {
    const char* Name;
    const char* Combo;
    const char* Caption;
    TColor TTickerScrollAttributes::*Field;
};

const TColorField ColorFields[] = {
    {"BkgColor", "cmbBkgColor", "&Background:", &TTickerScrollAttributes::BkgColor},
    {"SymColor", "cmbSymbolColor", "&Symbol:", &TTickerScrollAttributes::SymColor},
    {"VolColor", "cmbVolumeColor", "&Volume:", &TTickerScrollAttributes::VolColor},
    {"UpColor", "cmbUpColor", "&Up:", &TTickerScrollAttributes::UpColor},
    {"DownColor", "cmbDownColor", "&Down:", &TTickerScrollAttributes::DownColor},
    {"StayColor", "cmbStayColor", "&Unchg:", &TTickerScrollAttributes::StayColor},
};

// Here Name is the check box's object name, which SetVisible uses to find the box again, and Field
// is the ticker's flag for the same value.
struct TVisibleField {
    const char* Name;
    const char* Caption;
    TQuoteTickerField Field;
    bool TTickerScrollAttributes::*Visible;
};

// The order is the layout: two boxes to a row, so Last and Volume come first and Net Change and %
// Change below them.
const TVisibleField VisibleFields[] = {
    {"chbLast", "Last", qtfPrice, &TTickerScrollAttributes::LastVisible},
    {"chbVolume", "Volume", qtfVolume, &TTickerScrollAttributes::VolumeVisible},
    {"chbNetChange", "Net Change", qtfNetChange, &TTickerScrollAttributes::NetChgVisible},
    {"chbNetPercent", "% Change", qtfNetChangePercent, &TTickerScrollAttributes::NetPerVisible},
};

} // namespace

// The owner matters beyond window stacking: ApplySettings hands its result to the parent when that
// is a TTickerScrollFrame. Attributes and symbols are copied, so Cancel needs no undo for edits
// that were not applied.
TTickerScrollPropertiesForm::TTickerScrollPropertiesForm(QWidget* owner, const TSymbols& symbols,
                                                         const TTickerScrollAttributes& attributes)
    : QDialog(owner), FRows(new QStandardItemModel(0, 3, this)), FContainer(new TDataFeedContainer(this))
{
    setObjectName("TickerScrollPropertiesForm");
    setWindowTitle("Quotes Ticker Properties");
    resize(333, 423);
    FAttributes.Assign(attributes);
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    pages->setObjectName("PageControl1");
    layout->addWidget(pages, 1);

    // General
    auto* general = new QWidget(pages);
    general->setObjectName("tsGeneral");
    pages->addTab(general, "General");
    auto* page = new QVBoxLayout(general);
    auto* colors = new QGroupBox(" Colors ", general);
    colors->setObjectName("grpParams");
    auto* colorForm = new QFormLayout(colors);
    for (const TColorField& c : ColorFields) {
        auto* combo = new TQvColorCombo(colors);
        combo->setObjectName(c.Combo);
        combo->SetCustomCaption("Custom color...");
        combo->SetCustomHint("Custom colors");
        combo->SetShowNames(false);
        // Set before OnChanged is connected, so filling the combos does not run SetColor.
        combo->SetValue(FAttributes.*c.Field);
        colorForm->addRow(c.Caption, combo);
        const QString name = c.Name;
        connect(combo, &TQvColorCombo::OnChanged, this, [this, name, combo] { SetColor(name, combo->Value()); });
    }
    page->addWidget(colors);
    auto* visibility = new QGroupBox(" Visibility ", general);
    visibility->setObjectName("grbVisible");
    auto* visibleRow = new QGridLayout(visibility);
    int n = 0;
    for (const TVisibleField& v : VisibleFields) {
        auto* box = new QCheckBox(v.Caption, visibility);
        box->setObjectName(v.Name);
        box->setChecked(FAttributes.*v.Visible);
        // The box number is split into row and column: the third box, n = 2, lands in row 1,
        // column 0.
        visibleRow->addWidget(box, n / 2, n % 2);
        ++n;
        const TQuoteTickerField field = v.Field;
        // clicked comes from the user and not from setChecked, so SetVisible can set the box
        // itself without being called again.
        connect(box, &QCheckBox::clicked, this, [this, field](bool on) { SetVisible(field, on); });
    }
    page->addWidget(visibility);
    auto* scroll = new QGroupBox(" Advanced", general);
    scroll->setObjectName("grbScroll");
    auto* scrollForm = new QFormLayout(scroll);
    edtScrollSpeed = new QSpinBox(scroll);
    edtScrollSpeed->setObjectName("edtScrollSpeed");
    // Out-of-range values are clamped by SetSpeed, so the box takes them.
    edtScrollSpeed->setRange(0, 1000);
    // Clamped to the same 1 to 100 that SetSpeed keeps, so a stored 0 is shown as 1.
    edtScrollSpeed->setValue(std::clamp(int(FAttributes.ScrollSpeed), 1, 100));
    // The speed can be edited in continuous scrolling alone; in the interrupted mode the box shows
    // it greyed out.
    edtScrollSpeed->setEnabled(FAttributes.ScrollMode == TTickerScrollAttributes::smContinuous);
    scrollForm->addRow("&Speed:", edtScrollSpeed);
    cbCommonColor = new QCheckBox("One Color for whole ticker", scroll);
    cbCommonColor->setObjectName("cbCommonColor");
    cbCommonColor->setChecked(FAttributes.CommonColor);
    scrollForm->addRow(cbCommonColor);
    page->addWidget(scroll);

    XvScrollLabel = new TQuoteTicker(general);
    XvScrollLabel->setObjectName("XvScrollLabel");
    XvScrollLabel->SetColor(clBlack);
    XvScrollLabel->ScrollSpeed = 5;
    XvScrollLabel->SetTickerFont(FAttributes.Font.ToQFont());
    XvScrollLabel->ScrollSpeed = FAttributes.ScrollSpeed;
    // Room for two lines of text and a margin: a font 13 pixels high gives 30.
    XvScrollLabel->setMinimumHeight(2 * QFontMetrics(XvScrollLabel->font()).height() + 4);
    XvScrollLabel->SetActive(true);
    page->addWidget(XvScrollLabel);
    auto* row = new QHBoxLayout();
    cbxUseAsDefaults = new QCheckBox("Use as default", general);
    cbxUseAsDefaults->setObjectName("cbxUseAsDefaults");
    row->addWidget(cbxUseAsDefaults);
    row->addStretch();
    auto* font = new QPushButton("Set Font...", general);
    font->setObjectName("btnFont");
    row->addWidget(font);
    page->addLayout(row);
    page->addStretch();

    // Symbols
    auto* symbolsPage = new QWidget(pages);
    symbolsPage->setObjectName("tsSymbols");
    pages->addTab(symbolsPage, "Symbols");
    auto* symbolsLayout = new QVBoxLayout(symbolsPage);
    FRows->setHorizontalHeaderLabels({"Symbol", "Description", "Data Feed"});
    TreeList = new QTreeView(symbolsPage);
    TreeList->setObjectName("TreeList");
    TreeList->setModel(FRows);
    TreeList->setRootIsDecorated(false);
    TreeList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeList->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting rearranges the rows of FRows and leaves FSymbols as it is, so a row number must not
    // be used as an index into FSymbols.
    TreeList->setSortingEnabled(true);
    TreeList->setColumnWidth(0, 72);
    TreeList->setColumnWidth(1, 214);
    // The feed is hidden but needed: with the symbol it identifies a row, both when a description
    // arrives and when rows are removed.
    TreeList->setColumnHidden(2, true);
    symbolsLayout->addWidget(TreeList, 1);
    auto* symbolButtons = new QHBoxLayout();
    auto* add = new QPushButton("Add...", symbolsPage);
    add->setObjectName("btnAddSymbols");
    auto* remove = new QPushButton("Remove", symbolsPage);
    remove->setObjectName("btnDeleteSymbols");
    symbolButtons->addStretch();
    symbolButtons->addWidget(add);
    symbolButtons->addWidget(remove);
    symbolsLayout->addLayout(symbolButtons);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Ok)->setObjectName("btnOk");
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
    btnApply = buttons->addButton(QDialogButtonBox::Apply);
    btnApply->setObjectName("btnApply");
    layout->addWidget(buttons);
    // OK just closes the dialog as accepted; it does not run ApplySettings, so "Use as default"
    // takes effect through Apply.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnApply, &QPushButton::clicked, this, &TTickerScrollPropertiesForm::ApplySettings);
    connect(edtScrollSpeed, &QSpinBox::valueChanged, this, &TTickerScrollPropertiesForm::SetSpeed);
    connect(cbCommonColor, &QCheckBox::clicked, this, &TTickerScrollPropertiesForm::SetCommonColor);
    connect(font, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, FAttributes.Font.ToQFont(), this);
        // A cancelled font dialog leaves ok false, and the font stays as it was.
        if (ok)
            SetTickerFont(f);
    });
    connect(add, &QPushButton::clicked, this, [this] {
        // Without a main data module or a main window there is nobody to look symbols up, and the
        // button does nothing.
        IMainWindowLink* m = MainDataModule ? MainDataModule->MainWindow() : nullptr;
        TSymbols chosen;
        if (m && m->LookupSymbols(chosen)) {
            QCoreApplication::processEvents();
            AddSymbols(chosen);
        }
    });
    connect(remove, &QPushButton::clicked, this, &TTickerScrollPropertiesForm::RemoveSelected);
    // Fills in the description of the row whose symbol and feed match, ignoring case. An answer
    // for a symbol removed in the meantime matches no row and is dropped. It must be set before
    // AddSymbols below, which sends the first requests.
    FContainer->OnReceiveSymbolInfo = [this](TDataFeedContainer*, const std::string& feed, const std::string& ident,
                                             const TSymbolInfo& info) {
        for (int r = 0; r < FRows->rowCount(); ++r)
            if (FRows->item(r, 0)->text().compare(QString::fromStdString(ident), Qt::CaseInsensitive) == 0 &&
                FRows->item(r, 2)->text().compare(QString::fromStdString(feed), Qt::CaseInsensitive) == 0)
                FRows->item(r, 1)->setText(FixedText(info.Description));
    };
    AddSymbols(symbols);
    // AddSymbols marks the dialog as modified, but the initial list is not an edit.
    SetModified(false);
}

TTickerScrollPropertiesForm::~TTickerScrollPropertiesForm()
{
    // The container is a child and would be deleted by the base class, but only after FSymbols and
    // FAttributes are gone. Deleting it here ends it while the dialog its handler captured is
    // still whole.
    delete FContainer;
}

// Showing the dialog returns it to a clean start: nothing modified, the first page open and the
// focus on the background colour. The sample quote is added just when the preview is empty, so
// showing the dialog again does not pile up copies.
void TTickerScrollPropertiesForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    SetModified(false);
    if (auto* pages = findChild<QTabWidget*>("PageControl1"))
        pages->setCurrentIndex(0);
    if (TQvColorCombo* c = Combo("BkgColor"))
        c->setFocus();
    if (XvScrollLabel->GetItemCount() == 0) {
        auto item = std::make_unique<TTextItem>("IBM", 80.12, 1.23, 3.00, ps100th);
        item->SetVolume(10000);
        XvScrollLabel->AddItem(std::move(item));
    }
}

// Flag and Apply button change together here, so the button is enabled exactly while there are
// edits to apply. Set FModified through this method alone.
void TTickerScrollPropertiesForm::SetModified(bool modified)
{
    FModified = modified;
    btnApply->setEnabled(modified);
}

// Goes from the attribute's name to the combo's object name and finds the widget by that, so the
// two must agree with what the constructor set. An unknown name gives null, which callers check.
TQvColorCombo* TTickerScrollPropertiesForm::Combo(const QString& name) const
{
    for (const TColorField& c : ColorFields)
        if (name == c.Name)
            return findChild<TQvColorCombo*>(c.Combo);
    return nullptr;
}

// Works the same whether the combo or other code calls it: the attribute and the preview are set
// first, then the combo if it shows another colour. An unknown name changes no colour but still
// marks the dialog as modified.
void TTickerScrollPropertiesForm::SetColor(const QString& name, TColor color)
{
    for (const TColorField& c : ColorFields)
        if (name == c.Name)
            FAttributes.*c.Field = color;
    TQuoteTicker& t = *XvScrollLabel;
    if (name == "BkgColor")
        t.SetColor(color);
    else if (name == "SymColor")
        t.SymbolColor = color;
    else if (name == "VolColor")
        t.VolumeColor = color;
    else if (name == "UpColor")
        t.UpColor = color;
    else if (name == "DownColor")
        t.DownColor = color;
    else if (name == "StayColor")
        t.StayColor = color;
    // When the change came from the combo its value is already equal, and it is not written back.
    if (TQvColorCombo* c = Combo(name); c && c->Value() != color)
        c->SetValue(color);
    SetModified(true);
}

// Sets the attribute and the box, then switches one flag of the preview's fields and leaves the
// others: turning Volume off keeps Last and both changes visible.
void TTickerScrollPropertiesForm::SetVisible(TQuoteTickerField field, bool visible)
{
    for (const TVisibleField& v : VisibleFields)
        if (v.Field == field) {
            FAttributes.*v.Visible = visible;
            if (auto* box = findChild<QCheckBox*>(v.Name))
                box->setChecked(visible);
        }
    XvScrollLabel->SetFields(visible ? XvScrollLabel->Fields() | field : XvScrollLabel->Fields() & ~field);
    SetModified(true);
}

// The spin box is the entry point even for calls from code. If it shows another value it is
// corrected first, and its valueChanged signal brings the call back with the right one. Typing 250
// sets the box to 100, the nested call stores 100, and the outer call returns without storing
// anything.
void TTickerScrollPropertiesForm::SetSpeed(int speed)
{
    speed = std::clamp(speed, 1, 100);
    if (edtScrollSpeed->value() != speed) {
        edtScrollSpeed->setValue(speed); // comes back here once
        return;
    }
    XvScrollLabel->ScrollSpeed = speed;
    // The clamp above keeps the value within 100, so the cast to a byte loses nothing.
    FAttributes.ScrollSpeed = uint8_t(speed);
    SetModified(true);
}

void TTickerScrollPropertiesForm::SetCommonColor(bool common)
{
    FAttributes.CommonColor = common;
    cbCommonColor->setChecked(common);
    SetModified(true);
}

// The font goes into the attributes first and the preview takes it back from there, so the preview
// shows the font as the attributes hold it.
void TTickerScrollPropertiesForm::SetTickerFont(const QFont& font)
{
    FontFromQFont(FAttributes.Font, font);
    XvScrollLabel->SetActive(false);
    XvScrollLabel->Clear();
    XvScrollLabel->SetTickerFont(FAttributes.Font.ToQFont());
    XvScrollLabel->SetActive(true);
    SetModified(true);
}

// FSymbols and the grid grow together, one row for each new pair of symbol and feed. A pair
// already listed is skipped, so the same symbol may stand twice only with different feeds. The
// description cell starts empty and is filled when the requested symbol information arrives.
void TTickerScrollPropertiesForm::AddSymbols(const TSymbols& symbols)
{
    for (int i = 0; i < symbols.Count(); ++i) {
        const TSymbol& s = symbols.GetItem(i);
        if (FSymbols.IndexOf(s.Ident, s.DataFeed) >= 0)
            continue;
        FSymbols.Add() = s;
        FRows->appendRow({new QStandardItem(QString::fromStdString(s.Ident)), new QStandardItem(),
                          new QStandardItem(QString::fromStdString(s.DataFeed))});
        FContainer->RequestSymbolInfo(s.DataFeed, s.Ident);
    }
    SetModified(true);
}

int TTickerScrollPropertiesForm::GetSelectedCount()
{
    return int(TreeList->selectionModel()->selectedRows().size());
}

// The indexes are plain row positions, so rows are removed from the bottom up: with rows 2 and 5
// selected, removing 5 first leaves 2 where it was, while the other order would make 5 point at
// the wrong row.
void TTickerScrollPropertiesForm::RemoveSelected()
{
    QModelIndexList rows = TreeList->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() > b.row(); });
    for (const QModelIndex& r : rows) {
        // The symbol is read from the row's cells, so this must come before removeRow.
        const int at = FSymbols.IndexOf(FRows->item(r.row(), 0)->text().toStdString(),
                                        FRows->item(r.row(), 2)->text().toStdString());
        if (at >= 0)
            FSymbols.Delete(at);
        FRows->removeRow(r.row());
    }
    SetModified(true);
}

// With a parent that is not a ticker frame nothing is handed over, though the defaults can still
// be stored. The dialog stays open with the same copies, so later edits build on what was applied.
void TTickerScrollPropertiesForm::ApplySettings()
{
    if (auto* frame = qobject_cast<TTickerScrollFrame*>(parent()))
        frame->ApplySettings(FAttributes, FSymbols);
    if (cbxUseAsDefaults->isChecked())
        FAttributes.WriteDefaults(*MarketDefaults());
    SetModified(false);
}
