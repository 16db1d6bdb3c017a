/*
 * Builds the property dialogs of two-point tools: a page for an editable list of percentage
 * levels, the shared position, style and alert pages, and variants that hide or show parts of
 * them. Row i of the list widget shows FLevels[i], so each edit changes both at the same index.
 * Loading copies the tool's levels in, the three buttons edit that copy and set pbLevels, and
 * WriteSettings puts the marked settings back into the tool.
 */
#include "chartui/TwoPointToolDialogs.h"

#include "base/controls/QvColorCombo.h"
#include "base/controls/QvSpinEdit.h"
#include "chart/TwoPointTool.h"
#include "chartui/PropertyDialogKit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A level colour the tool keeps for "its own colour".
constexpr TColor ToolColorLevel = MakeColor(0xFFFFFFFF);

} // namespace

TfrmTwoPointsProperties::TfrmTwoPointsProperties(QWidget* owner, const char* context, const char* name,
                                                 const char* caption)
    : TfrmToolProperties(owner, context, name, caption)
{
    // Settings.
    QWidget* settings = AddPage("tabSettings", "Settings");
    auto* settingsLayout = new QHBoxLayout(settings);
    grpPercents = AddGroup(settings, "grpPercents", " Percents ");
    auto* percents = new QGridLayout(grpPercents);
    lstPercents = new QListWidget(grpPercents);
    lstPercents->setObjectName("lstPercents");
    // Bit 0: typing a percentage marks nothing by itself. It reaches a level only through Append
    // or Replace, which set pbLevels.
    edtPercent = AddSpin(grpPercents, "edtPercent", "#,0.00' %s'", 1, -100000, 100000, 0);
    edtPercent->SetUnitName(QStringLiteral("%"));
    cbxColor = new TQvColorCombo(grpPercents);
    cbxColor->setObjectName("cbxColor");
    cbxColor->SetOptions(cbxColor->Options() | cpShowDefault | cpShowCustom);
    cbxColor->SetDefaultCaption(Tr("Automatic"));
    cbxColor->SetCustomCaption(Tr("More colors..."));
    const auto button = [&](const char* buttonName, const char* buttonCaption) {
        auto* b = new QPushButton(Tr(buttonCaption), grpPercents);
        b->setObjectName(buttonName);
        b->setAutoDefault(false);
        return b;
    };
    btnAppend = button("btnAppend", "A&ppend");
    btnDelete = button("btnDelete", "&Delete");
    btnReplace = button("btnReplace", "&Replace");
    percents->addWidget(lstPercents, 0, 0, 5, 1);
    percents->addWidget(edtPercent, 0, 1);
    percents->addWidget(cbxColor, 1, 1);
    percents->addWidget(btnAppend, 2, 1);
    percents->addWidget(btnDelete, 3, 1);
    percents->addWidget(btnReplace, 4, 1);
    settingsLayout->addWidget(grpPercents, 2);
    connect(btnAppend, &QPushButton::clicked, this, [this] { AppendLevel(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteLevel(); });
    connect(btnReplace, &QPushButton::clicked, this, [this] { ReplaceLevel(); });
    // The current row also changes while the list is loaded or edited by the buttons; showing a
    // level then would overwrite the percentage and colour being entered.
    connect(lstPercents, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!FLoading && !FListChanging)
            ShowLevel(row);
    });
    grpOptions = AddCheckGroup(settings, "grpOptions", " Options ",
                               {{&cbxSnapToPrice, "cbxSnapToPrice", "&Snap To Price", pbSnapToPrice},
                                {&cbxHideLine, "cbxHideLine", "&Hide Line", pbHideLine}});
    settingsLayout->addWidget(grpOptions, 1);
    AddPositionPage(pbSource, {"&Begin:", "&End:"}, true, pbPoints);
    QGridLayout* grid = AddStylePage(pbColor, pbStyle, pbWeight);
    cmbFill = AddColor(grid->parentWidget(), "cmbFill", pbFill);
    cmbFill->SetOptions(cmbFill->Options() | cpShowDefault | cpDefaultNone);
    cmbFill->SetDefaultCaption(Tr("No fill"));
    AddRow(grid, 3, Tr("&Fill:"), cmbFill);
    lblFill = qobject_cast<QLabel*>(grid->itemAtPosition(3, 0)->widget());
    cmbFill->hide();
    lblFill->hide();
    tabAlerts = AddAlertsPage(pbAlerts);
}

void TfrmTwoPointsProperties::LoadControls()
{
    auto* tool = static_cast<TCustomTwoPointTool*>(Tool());
    cbxSnapToPrice->setChecked(tool->SnapToPrice());
    cbxHideLine->setChecked(tool->HideLine());
    FLevels.clear();
    lstPercents->clear();
    for (int i = 0; i < tool->PercentCount(); ++i) {
        FLevels.push_back({tool->GetPercentValue(i), tool->GetPercentColor(i)});
        lstPercents->addItem(edtPercent->FormatValue(edtPercent->UnitName(), FLevels.back().Percent));
    }
    // The row handler is silent during loading, so the first level is shown by a direct call.
    if (!FLevels.empty()) {
        lstPercents->setCurrentRow(0);
        ShowLevel(0);
    }
    LoadPoints();
    cmbFill->SetValue(tool->Fill());
    TfrmToolProperties::LoadControls();
}

void TfrmTwoPointsProperties::UpdateStates()
{
    const bool any = !FLevels.empty();
    btnDelete->setEnabled(any);
    btnReplace->setEnabled(any);
    TfrmToolProperties::UpdateStates();
}

void TfrmTwoPointsProperties::ShowLevel(int index)
{
    if (index < 0 || index >= int(FLevels.size()))
        return;
    edtPercent->SetValue(FLevels[size_t(index)].Percent);
    cbxColor->SetValue(FLevels[size_t(index)].Color);
    edtPercent->setFocus();
}

void TfrmTwoPointsProperties::AppendLevel()
{
    edtPercent->ApplyText();
    const double v = edtPercent->Value();
    // The first level not below v gives the place, which relies on ascending order. With 25, 50,
    // 75 and v = 60 the index is 2, before 75; with v = 50 it is 1, and since that level equals v
    // nothing is inserted and its colour stays.
    const auto at = std::find_if(FLevels.begin(), FLevels.end(), [v](const TLevel& l) { return l.Percent >= v; });
    const int index = int(at - FLevels.begin());
    if (at == FLevels.end() || at->Percent != v) {
        FLevels.insert(at, {v, cbxColor->Value()});
        // Uses index, not at: the insertion above has invalidated the iterator.
        ChangeList([&] { lstPercents->insertItem(index, edtPercent->FormatValue(edtPercent->UnitName(), v)); });
    }
    ChangeList([&] { lstPercents->setCurrentRow(index); });
    Mark(pbLevels);
    UpdateStates();
    edtPercent->setFocus();
}

void TfrmTwoPointsProperties::ChangeList(const std::function<void()>& change)
{
    // Calls must not be nested, as the inner one would clear the flag for the rest of the outer
    // change.
    FListChanging = true;
    change();
    FListChanging = false;
}

void TfrmTwoPointsProperties::DeleteLevel()
{
    const int index = lstPercents->currentRow();
    if (index < 0 || index >= int(FLevels.size()))
        return;
    FLevels.erase(FLevels.begin() + index);
    ChangeList([&] {
        // takeItem hands the item over to the caller, hence the delete.
        delete lstPercents->takeItem(index);
        // FLevels is already one shorter here. Deleting index 1 of 25, 50, 75 selects row 1 again,
        // now 75; deleting index 2 gives 2 < 2, false, and leaves no row selected.
        lstPercents->setCurrentRow(index < int(FLevels.size()) ? index : -1);
    });
    Mark(pbLevels);
    UpdateStates();
    edtPercent->setFocus();
}

void TfrmTwoPointsProperties::ReplaceLevel()
{
    // Deleting comes first so that a level can keep its percentage and change only its colour:
    // appended first, the equal percentage would be found and the new colour dropped. DeleteLevel
    // leaves both edits alone, so AppendLevel still sees the user's input. With no row selected
    // this only appends.
    DeleteLevel();
    AppendLevel();
}

void TfrmTwoPointsProperties::WriteSettings(uint16_t bits)
{
    auto* tool = static_cast<TCustomTwoPointTool*>(Tool());
    if (bits & pbSnapToPrice)
        tool->SetSnapToPrice(cbxSnapToPrice->isChecked());
    if (bits & pbHideLine)
        tool->SetHideLine(cbxHideLine->isChecked());
    if (bits & pbLevels) {
        // The count is set before the values, which are written by index.
        tool->SetPercentCount(int(FLevels.size()));
        for (size_t i = 0; i < FLevels.size(); ++i) {
            tool->SetPercentValue(int(i), FLevels[i].Percent);
            tool->SetPercentColor(int(i), FLevels[i].Color == clDefault ? ToolColorLevel : FLevels[i].Color);
        }
    }
    if (bits & pbPoints)
        WritePoints();
    if (bits & pbSource)
        WriteSource();
    if (bits & pbColor)
        WriteColor();
    if (bits & pbStyle)
        WriteStyle();
    if (bits & pbWeight)
        WriteWeight();
    if (bits & pbFill)
        tool->SetFill(cmbFill->Value());
    if (bits & pbAlerts)
        WriteAlerts();
}

// ---- rectangle and ellipse

TfrmRectangleProperties::TfrmRectangleProperties(QWidget* owner, const char* context, const char* name,
                                                 const char* caption)
    : TfrmTwoPointsProperties(owner, context, name, caption)
{
    // Hidden, not removed: the inherited LoadControls and UpdateStates still use these controls.
    // As the user cannot reach the buttons, pbLevels stays unset and the tool's levels are not
    // rewritten.
    grpPercents->hide();
    cmbFill->show();
    lblFill->show();
    ctlPages->setTabVisible(ctlPages->indexOf(tabAlerts), false);
}

TfrmEllipseProperties::TfrmEllipseProperties(QWidget* owner)
    : TfrmRectangleProperties(owner, "TfrmEllipseProperties", "frmEllipseProperties", "Ellipse Properties")
{
    cbxHideLine->hide();
}
