/*
 * Builds a tabbed dialog that edits a tree view's columns and its window's colour scheme on
 * copies, and writes them back on request. The constructor creates the pages, connects the change
 * signals and calls Fill last, which loads the grid and scheme into the controls. Edits reach
 * SetModifiedTo, which enables the Apply button; font edits go into three TFont copies owned by
 * the dialog. Apply is the way back: grid columns first, then the scheme, then the optional
 * defaults. Fill and Apply mirror each other, so a setting added to one needs its counterpart in
 * the other. A second, small dialog has just OK and Cancel.
 */
#include "app/GridOptionsForm.h"

#include "base/controls/QvColorCombo.h"
#include "core/ColorSchemes.h"
#include "core/GridSettings.h"
#include "core/WindowIntf.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

// Returns true and overwrites font when the user confirms; on cancel the font stays untouched. A
// replacement must keep this contract, since EditFont relies on the result to decide whether
// anything changed.
std::function<bool(QWidget*, QFont&)> TGridOptionsForm::FontDialog = [](QWidget* parent, QFont& font) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, parent);
    if (ok)
        font = chosen;
    return ok;
};

namespace {

// The check column's texts (translatable), used as its values.
const QString TrueText = "True", FalseText = "False";
enum { ColName, ColVisible, ColWidth };
// Role on the name cell that holds the model's column number. Rows are listed in the header's
// visual order, so the row number cannot stand in for it.
constexpr int ColumnRole = Qt::UserRole;

// Fill and Apply cast directly between the box index and TGridColorScheme::TAlignment, so the
// entries must keep the order of that enumeration.
QComboBox* AlignmentBox(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems({"Left", "Right", "Center"}); // the scheme's alignment order
    return box;
}

// With noneEntry the box also offers a default entry captioned "None"; the blink colours and the
// positive and negative value colours use it.
TQvColorCombo* ColorBox(QWidget* parent, const char* name, bool noneEntry = false)
{
    auto* box = new TQvColorCombo(parent);
    box->setObjectName(name);
    if (noneEntry) {
        box->SetOptions(cpShowCustom | cpShowDefault | cpDefaultNone);
        box->SetDefaultCaption("None");
    }
    return box;
}

QFont ToQFont(const TFont& f)
{
    return f.ToQFont();
}

// Writes name, size and style into f and leaves the rest of it alone.
void FromQFont(const QFont& q, TFont& f)
{
    f.Name = q.family();
    // QFont reports -1 points when its size was given in pixels; the old size is kept then.
    if (q.pointSize() > 0)
        f.SetSize(q.pointSize());
    // Starting from an empty set lets a style the user switched off disappear, instead of merging
    // with the old one.
    TFont::TFontStyles style;
    if (q.bold())
        style |= TFont::fsBold;
    if (q.italic())
        style |= TFont::fsItalic;
    if (q.underline())
        style |= TFont::fsUnderline;
    if (q.strikeOut())
        style |= TFont::fsStrikeOut;
    f.Style = style;
}

// A framed group of labelled controls.
QGroupBox* FormGroup(QWidget* parent, const QString& caption, std::initializer_list<std::pair<QString, QWidget*>> rows)
{
    auto* group = new QGroupBox(caption, parent);
    auto* form = new QFormLayout(group);
    // An empty label gives the control the full width of the form; the font buttons are placed
    // this way.
    for (const auto& [label, control] : rows)
        if (label.isEmpty())
            form->addRow(control);
        else
            form->addRow(label, control);
    return group;
}

// The object name matters beyond styling: Fill finds the pages it hides by it, so a renamed page
// must be renamed there too.
QWidget* Page(QTabWidget* pages, const char* name, const QString& caption)
{
    auto* page = new QWidget(pages);
    page->setObjectName(name);
    pages->addTab(page, caption);
    return page;
}

} // namespace

// Neither the scheme, the grid nor the stores are owned; the dialog keeps the plain pointers and
// uses them until it is destroyed. The connections are made before Fill runs, which is why Fill
// has to suppress the modified flag.
TGridOptionsForm::TGridOptionsForm(QWidget* owner, IGridColorSchemeForm* scheme, QTreeView* grid,
                                   TSettingsStore* schemeStore, TSettingsStore* columnStore)
    : QDialog(owner), FScheme(scheme), FGrid(grid), FSchemeStore(schemeStore), FColumnStore(columnStore),
      FPages(new QTabWidget(this)), FHeaderFont(std::make_unique<TFont>()), FDataFont(std::make_unique<TFont>()),
      FGroupFont(std::make_unique<TFont>())
{
    setObjectName("GridOptionsForm");
    setWindowTitle("Grid Options");

    // "Columns"
    QWidget* columns = Page(FPages, "tsColumns", "Columns");
    trvColumns = new QTreeWidget(columns);
    trvColumns->setObjectName("trvColumns");
    trvColumns->setHeaderLabels({"Name", "Visible", "Width"});
    trvColumns->setRootIsDecorated(false);
    // Widths are edited in place in the tree. Text typed into the name cell has no effect on the
    // grid, because Apply does not read it.
    trvColumns->setEditTriggers(QAbstractItemView::AllEditTriggers);
    cbxShowGrid = new QCheckBox("Show Grid", columns);
    cbxShowGrid->setObjectName("cbxShowGrid");
    auto* showHeader = new QCheckBox("Show Header", columns);
    showHeader->setChecked(true);
    showHeader->setEnabled(false);
    auto* common = new QGroupBox("Common", columns);
    auto* commonBox = new QVBoxLayout(common);
    commonBox->addWidget(cbxShowGrid);
    commonBox->addWidget(showHeader);
    auto* columnsBox = new QVBoxLayout(columns);
    columnsBox->addWidget(new QLabel("&Columns:", columns));
    columnsBox->addWidget(trvColumns, 1);
    columnsBox->addWidget(common);

    // "Header"
    QWidget* header = Page(FPages, "tsHeader", "Header");
    cbxHeaderColor = ColorBox(header, "cbxHeaderColor");
    cbxHeaderAlignment = AlignmentBox(header, "cbxHeaderAlignment");
    btnHeaderFont = new QPushButton("Header Font...", header);
    cbxGroupColor = ColorBox(header, "cbxGroupColor");
    btnGroupFont = new QPushButton("Group Font...", header);
    auto* headerBox = new QVBoxLayout(header);
    headerBox->addWidget(FormGroup(
        header, " Header ", {{"Color:", cbxHeaderColor}, {"Alignment:", cbxHeaderAlignment}, {"", btnHeaderFont}}));
    headerBox->addWidget(FormGroup(header, " Group ", {{"Color:", cbxGroupColor}, {"", btnGroupFont}}));
    headerBox->addStretch(1);

    // "Data"
    QWidget* data = Page(FPages, "tsData", "Data");
    cbxSelectionColor = ColorBox(data, "cbxSelectionColor");
    cbxSelectionTextColor = ColorBox(data, "cbxSelectionTextColor");
    cbxHidenSelectionColor = ColorBox(data, "cbxHidenSelectionColor");
    cbxHidenSelectionTextColor = ColorBox(data, "cbxHidenSelectionTextColor");
    btnDataFont = new QPushButton("Data Font...", data);
    cbxFirstColor = ColorBox(data, "cbxFirstColor");
    cbxSecondColor = ColorBox(data, "cbxSecondColor");
    cbxDataAlignment = AlignmentBox(data, "cbxDataAlignment");
    cbxBackground = ColorBox(data, "cbxBackground");
    auto* dataBox = new QVBoxLayout(data);
    dataBox->addWidget(FormGroup(data, " Selection Color ",
                                 {{"&Active Cell:", cbxSelectionColor},
                                  {"&Active Text:", cbxSelectionTextColor},
                                  {"Inactive Cell:", cbxHidenSelectionColor},
                                  {"Inactive Text:", cbxHidenSelectionTextColor}}));
    dataBox->addWidget(btnDataFont);
    dataBox->addWidget(FormGroup(data, " Data ",
                                 {{"First Color:", cbxFirstColor},
                                  {"Second Color:", cbxSecondColor},
                                  {"Alignment:", cbxDataAlignment},
                                  {"Background Color:", cbxBackground}}));
    dataBox->addStretch(1);

    // "Blinks"
    QWidget* blinks = Page(FPages, "tsBlinks", "Blinks");
    const char* const blinkNames[] = {"cbxCanvasUp", "cbxCanvasDown", "cbxCanvasUnchanged",
                                      "cbxTextUp",   "cbxTextDown",   "cbxTextUnchanged"};
    auto* blinksBox = new QVBoxLayout(blinks);
    for (int g = 0; g < 2; ++g) {
        auto* group = new QGroupBox(g == 0 ? " Canvas " : " Text ", blinks);
        auto* f = new QFormLayout(group);
        for (int i = 0; i < 3; ++i) {
            // The boxes lie in two blocks of three, canvas at 0 to 2 and text at 3 to 5. For g = 1
            // and i = 2 the index is 5, "cbxTextUnchanged". Fill and Apply use the same
            // arithmetic.
            cbxBlinks[g * 3 + i] = ColorBox(group, blinkNames[g * 3 + i], true);
            f->addRow(i == 0   ? "Move Up Color:"
                      : i == 1 ? "Move Down Color:"
                               : "Unchanged Color:",
                      cbxBlinks[g * 3 + i]);
        }
        blinksBox->addWidget(group);
    }
    auto* blinkGroup = new QGroupBox("Blinks", blinks);
    auto* bg = new QVBoxLayout(blinkGroup);
    rgBlinks = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(i == 0 ? "Don't use blink system" : "Use blink system", blinkGroup);
        b->setObjectName(i == 0 ? "rbNoBlinks" : "rbBlinks");
        // The ids 0 and 1 carry the meaning: UpdateBlinkControls and Apply test for id 1, and Fill
        // picks the button by id.
        rgBlinks->addButton(b, i);
        bg->addWidget(b);
    }
    blinksBox->addWidget(blinkGroup);
    blinksBox->addStretch(1);

    // "Additional"
    QWidget* additional = Page(FPages, "tsAdditional", "Additional");
    cbxPositiveColor = ColorBox(additional, "cbxPositiveColor", true);
    cbxNegativeColor = ColorBox(additional, "cbxNegativeColor", true);
    auto* additionalBox = new QVBoxLayout(additional);
    additionalBox->addWidget(FormGroup(additional, " Values ",
                                       {{"Positive Color:", cbxPositiveColor}, {"Negative Color:", cbxNegativeColor}}));
    additionalBox->addStretch(1);

    cbxUseAsDefault = new QCheckBox("Use as Default", this);
    cbxUseAsDefault->setObjectName("cbxUseAsDefault");
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
    btnApply = buttons->addButton("Apply", QDialogButtonBox::ApplyRole);
    btnApply->setObjectName("btnApply");
    buttons->addButton("&Help", QDialogButtonBox::HelpRole)->setEnabled(false);
    // OK applies without looking at the modified flag, so ticking "Use as Default" and pressing OK
    // stores the defaults even when nothing else was edited. Cancel closes the dialog but does not
    // take back what an earlier Apply wrote.
    connect(ok, &QPushButton::clicked, this, [this] {
        Apply();
        accept();
    });
    connect(btnApply, &QPushButton::clicked, this, &TGridOptionsForm::Apply);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cbxUseAsDefault);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    auto* box = new QVBoxLayout(this);
    box->addWidget(FPages, 1);
    box->addLayout(bottom);
    resize(420, 440);

    // Every edit sets the modified flag.
    for (TQvColorCombo* c :
         {cbxHeaderColor, cbxGroupColor, cbxSelectionColor, cbxSelectionTextColor, cbxHidenSelectionColor,
          cbxHidenSelectionTextColor, cbxFirstColor, cbxSecondColor, cbxBackground, cbxPositiveColor, cbxNegativeColor})
        connect(c, &TQvColorCombo::OnChanged, this, &TGridOptionsForm::SetModified);
    for (TQvColorCombo* c : cbxBlinks)
        connect(c, &TQvColorCombo::OnChanged, this, &TGridOptionsForm::SetModified);
    for (QComboBox* c : {cbxHeaderAlignment, cbxDataAlignment})
        connect(c, &QComboBox::currentIndexChanged, this, &TGridOptionsForm::SetModified);
    connect(cbxShowGrid, &QCheckBox::toggled, this, &TGridOptionsForm::SetModified);
    // Switching the choice fires this for the button going off and the one going on. Running twice
    // does no harm, as both calls just set a state from the current choice.
    connect(rgBlinks, &QButtonGroup::idToggled, this, [this] {
        SetModified();
        UpdateBlinkControls();
    });
    // The check box leads and the text follows, so text typed into the Visible cell is replaced by
    // the one matching the check state. setText raises itemChanged again from within this handler;
    // that ends by itself, because setting an equal text raises no further signal.
    connect(trvColumns, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
        if (column == ColVisible) {
            const bool visible = row->checkState(ColVisible) == Qt::Checked;
            row->setText(ColVisible, visible ? TrueText : FalseText);
            // A column hidden before has no width; shown again it gets a usable one.
            if (visible && row->data(ColWidth, Qt::EditRole).toInt() <= 0 && FGrid)
                row->setData(ColWidth, Qt::EditRole, FGrid->header()->defaultSectionSize());
        }
        SetModified();
    });
    connect(btnHeaderFont, &QPushButton::clicked, this, [this] { EditFont(*FHeaderFont); });
    connect(btnDataFont, &QPushButton::clicked, this, [this] { EditFont(*FDataFont); });
    connect(btnGroupFont, &QPushButton::clicked, this, [this] { EditFont(*FGroupFont); });
    Fill();
}

// Defined here because the header only forward-declares TFont, and unique_ptr needs the complete
// type to delete it.
TGridOptionsForm::~TGridOptionsForm() = default;

void TGridOptionsForm::SetModifiedTo(bool value)
{
    // Ignores clearing as well as setting while Fill is loading, so Fill must lower FFilling
    // before its final call.
    if (FFilling)
        return;
    FModified = value;
    btnApply->setEnabled(value);
}

void TGridOptionsForm::UpdateBlinkControls()
{
    // checkedId() is -1 when no button is checked, which counts as blinking off.
    const bool on = rgBlinks->checkedId() == 1;
    for (TQvColorCombo* c : cbxBlinks)
        c->setEnabled(on);
}

// Changes one of the dialog's own font copies; the scheme sees the result when Apply runs. A
// cancelled font dialog leaves both the copy and the modified flag alone.
void TGridOptionsForm::EditFont(TFont& font)
{
    QFont q = ToQFont(font);
    if (!FontDialog(this, q))
        return;
    FromQFont(q, font);
    SetModified();
}

void TGridOptionsForm::Fill()
{
    // The signals are already connected, so loading a control looks like a user's edit; this flag
    // keeps such changes from marking the dialog modified.
    FFilling = true;
    if (FGrid && FGrid->model()) {
        QAbstractItemModel* model = FGrid->model();
        QHeaderView* header = FGrid->header();
        // Walks visual positions so that the list shows the columns in the order the user sees,
        // and translates each to the logical index the model and the grid work with.
        for (int visual = 0; visual < header->count(); ++visual) {
            const int c = header->logicalIndex(visual);
            // A header without a value under this role converts to 0 and is therefore offered.
            if (model->headerData(c, Qt::Horizontal, GridColumnTagRole).toInt() != 0)
                continue;
            auto* row = new QTreeWidgetItem(trvColumns);
            row->setText(ColName, model->headerData(c, Qt::Horizontal).toString());
            const bool visible = !FGrid->isColumnHidden(c);
            row->setCheckState(ColVisible, visible ? Qt::Checked : Qt::Unchecked);
            row->setText(ColVisible, visible ? TrueText : FalseText);
            // Comes after the check state: that call already ran the itemChanged handler, which
            // gives a visible row without a width the default section size. The real width
            // replaces it here. A hidden column reports 0.
            row->setData(ColWidth, Qt::EditRole, FGrid->columnWidth(c));
            row->setData(ColName, ColumnRole, c);
            row->setFlags((row->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable));
        }
    }
    // A null scheme and a window that currently has no colour scheme are treated alike.
    if (FScheme && FScheme->HasGridColorScheme()) {
        TGridColorScheme s;
        FScheme->GetColorScheme(s);
        FHeaderFont->Assign(s.HeaderFont);
        FDataFont->Assign(s.DataFont);
        FGroupFont->Assign(s.GroupFont);
        cbxHeaderColor->SetValue(s.HeaderColor);
        cbxHeaderAlignment->setCurrentIndex(int(s.HeaderAlignment));
        cbxGroupColor->SetValue(s.GroupColor);
        cbxSelectionColor->SetValue(s.SelectionColor);
        cbxSelectionTextColor->SetValue(s.SelectionTextColor);
        cbxHidenSelectionColor->SetValue(s.HideSelectionColor);
        cbxHidenSelectionTextColor->SetValue(s.HideSelectionTextColor);
        cbxFirstColor->SetValue(s.FirstColor);
        cbxSecondColor->SetValue(s.SecondColor);
        cbxDataAlignment->setCurrentIndex(int(s.DataAlignment));
        cbxBackground->SetValue(s.Background);
        // The pointer order, canvas then text, must match the two blocks of cbxBlinks.
        const TBlinkPattern* patterns[] = {&s.CanvasPattern, &s.TextPattern};
        for (int g = 0; g < 2; ++g) {
            cbxBlinks[g * 3]->SetValue(patterns[g]->MoveUpColor);
            cbxBlinks[g * 3 + 1]->SetValue(patterns[g]->MoveDownColor);
            cbxBlinks[g * 3 + 2]->SetValue(patterns[g]->UnchangedColor);
        }
        // The group is exclusive, so checking one button clears the other.
        rgBlinks->button(s.EnabledBlinks ? 1 : 0)->setChecked(true);
        cbxPositiveColor->SetValue(s.PositiveColor);
        cbxNegativeColor->SetValue(s.NegativeColor);
        cbxShowGrid->setChecked(s.ShowGrid);
    } else {
        // Remembers that there is no scheme to write, so Apply ends after the grid's columns.
        FScheme = nullptr;
        for (const char* name : {"tsHeader", "tsData", "tsBlinks"})
            FPages->setTabVisible(FPages->indexOf(FPages->findChild<QWidget*>(name)), false);
        rgBlinks->button(0)->setChecked(true);
    }
    // Needed for both branches, so that the colour boxes match the loaded choice before the dialog
    // is shown.
    UpdateBlinkControls();
    // Lowered before the call below, which would otherwise be ignored and leave the Apply button
    // enabled in a fresh dialog.
    FFilling = false;
    SetModifiedTo(false);
}

// Can run many times while the dialog stays open, as it reads the controls afresh and leaves them
// unchanged. The grid is updated first because the defaults stored at the end are taken from it.
void TGridOptionsForm::Apply()
{
    if (FGrid)
        for (int r = 0; r < trvColumns->topLevelItemCount(); ++r) {
            const QTreeWidgetItem* row = trvColumns->topLevelItem(r);
            // The column number Fill stored, not the row number: if the header shows column 3
            // first, row 0 yields 3.
            const int c = row->data(ColName, ColumnRole).toInt();
            FGrid->setColumnWidth(c, row->data(ColWidth, Qt::EditRole).toInt());
            // Comparing the text works because the itemChanged handler keeps it in step with the
            // check box; a text other than TrueText hides the column.
            FGrid->setColumnHidden(c, row->text(ColVisible) != TrueText);
        }
    if (!FScheme)
        return;
    TGridColorScheme s;
    FScheme->GetColorScheme(s); // what the dialog does not edit stays
    s.HeaderFont.Assign(*FHeaderFont);
    s.DataFont.Assign(*FDataFont);
    s.GroupFont.Assign(*FGroupFont);
    s.HeaderColor = cbxHeaderColor->Value();
    // The index goes back through the same cast Fill used in the other direction.
    s.HeaderAlignment = TGridColorScheme::TAlignment(cbxHeaderAlignment->currentIndex());
    s.GroupColor = cbxGroupColor->Value();
    s.SelectionColor = cbxSelectionColor->Value();
    s.SelectionTextColor = cbxSelectionTextColor->Value();
    s.HideSelectionColor = cbxHidenSelectionColor->Value();
    s.HideSelectionTextColor = cbxHidenSelectionTextColor->Value();
    s.FirstColor = cbxFirstColor->Value();
    s.SecondColor = cbxSecondColor->Value();
    s.DataAlignment = TGridColorScheme::TAlignment(cbxDataAlignment->currentIndex());
    s.Background = cbxBackground->Value();
    // Points into s, so the loop writes straight into the scheme passed on below. Index 3, for
    // example, lands in TextPattern.MoveUpColor.
    TBlinkPattern* patterns[] = {&s.CanvasPattern, &s.TextPattern};
    for (int g = 0; g < 2; ++g) {
        patterns[g]->MoveUpColor = cbxBlinks[g * 3]->Value();
        patterns[g]->MoveDownColor = cbxBlinks[g * 3 + 1]->Value();
        patterns[g]->UnchangedColor = cbxBlinks[g * 3 + 2]->Value();
    }
    s.EnabledBlinks = rgBlinks->checkedId() == 1;
    s.PositiveColor = cbxPositiveColor->Value();
    s.NegativeColor = cbxNegativeColor->Value();
    s.ShowGrid = cbxShowGrid->isChecked();
    FScheme->SetColorScheme(s);
    // Defaults are stored after the window itself has taken the new scheme. Each store is
    // optional, and a missing one just skips its part.
    if (cbxUseAsDefault->isChecked()) {
        std::string key;
        FScheme->GetDefaultsKey(key);
        if (FSchemeStore)
            SaveGridColorScheme(*FSchemeStore, key, s);
        // The column layout is read from the grid, which the loop at the top has already updated.
        // Its key adds the grid's object name to the scheme's key: key "K" and grid "G" give "KG",
        // so grids with different names in one window keep separate layouts.
        if (FColumnStore && FGrid)
            SaveGridColumns(*FColumnStore, key + FGrid->objectName().toStdString(), FGrid);
    }
    // Controls and scheme agree again, so the Apply button is disabled until the next edit.
    SetModifiedTo(false);
}

// Both buttons merely close the dialog; the caller can tell them apart by the dialog's result,
// accepted or rejected.
TWorkspacePropertiesForm::TWorkspacePropertiesForm(QWidget* owner) : QDialog(owner)
{
    setObjectName("WorkspacePropertiesForm");
    setWindowTitle("Workspace Properties");
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("OK", QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* box = new QVBoxLayout(this);
    // The stretch fills the space above and holds the buttons at the bottom edge.
    box->addStretch(1);
    box->addWidget(buttons);
    resize(320, 240);
}
