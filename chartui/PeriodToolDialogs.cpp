/*
 * Implements the period tools' dialogs around one base that builds, loads and writes the shared
 * controls. Derived constructors run after the base has built everything, then hide rows or the
 * whole calculation group. Hidden controls still exist and are still loaded, so the base code
 * needs no special cases. The Tirone dialog adds a pair of radio buttons, saved through
 * WriteOwnSettings apart from the shared bits.
 */
#include "chartui/PeriodToolDialogs.h"

#include "base/controls/QvSpinEdit.h"
#include "chart/PeriodTools.h"
#include "chartui/PropertyDialogKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <climits>

TfrmPeriodProperties::TfrmPeriodProperties(QWidget* owner, const char* context, const char* name, const char* caption)
    : TfrmToolProperties(owner, context, name, caption)
{
    QWidget* settings = AddPage("tabSettings", "Settings");
    auto* settingsLayout = new QHBoxLayout(settings);
    // The fields are passed by address so that the helper can store the check boxes it makes;
    // LoadControls and WriteSettings use them later.
    settingsLayout->addWidget(AddCheckGroup(settings, "grpOptions", " Options ",
                                            {{&cbxExtendLeft, "cbxExtendLeft", "Extend &Left", rbExtendLeft},
                                             {&cbxExtendRight, "cbxExtendRight", "Extend &Right", rbExtendRight}}),
                              1);
    grpCalculation = AddGroup(settings, "grpCalculation", " Calculation ");
    auto* grid = new QGridLayout(grpCalculation);
    // The list order matters: the index is cast straight to and from TTrendLinePrice, so "Low",
    // index 2, is written as TTrendLinePrice(2).
    cmbPriceField = AddList(grpCalculation, "cmbPriceField", {"Open", "High", "Low", "Close"}, rbPriceField);
    edtUnits = AddSpin(grpCalculation, "edtUnits", "#,0", 1, 1, INT_MAX, rbUnits);
    AddRow(grid, 0, Tr("&Price Field:"), cmbPriceField);
    AddRow(grid, 1, Tr("&Units:"), edtUnits);
    // An empty row below takes the spare height, which keeps the two editors at the top.
    grid->setRowStretch(3, 1);
    settingsLayout->addWidget(grpCalculation, 1);

    AddPositionPage(rbSource, {"&Begin Date/Time:", "&End Date/Time:"}, false, rbPoints);
    AddStylePage(rbColor, rbStyle, rbWeight);
    AddAlertsPage(rbAlerts);
}

void TfrmPeriodProperties::LoadControls()
{
    // The cast is unchecked, so this dialog and those derived from it may only be given tools
    // based on TCustomPeriodTool.
    auto* period = static_cast<TCustomPeriodTool*>(Tool());
    cbxExtendLeft->setChecked(period->ExtendLeft());
    cbxExtendRight->setChecked(period->ExtendRight());
    cmbPriceField->setCurrentIndex(int(period->PriceField()));
    edtUnits->SetValue(period->Units());
    LoadPoints();
    TfrmToolProperties::LoadControls();
}

// Writes just the properties whose bits are set and leaves the others in the tool alone. Changed
// units and colour arrive as 0x0008 | 0x0040 = 0x0048, and the units are written first.
void TfrmPeriodProperties::WriteSettings(uint16_t bits)
{
    auto* period = static_cast<TCustomPeriodTool*>(Tool());
    if (bits & rbExtendLeft)
        period->SetExtendLeft(cbxExtendLeft->isChecked());
    if (bits & rbExtendRight)
        period->SetExtendRight(cbxExtendRight->isChecked());
    if (bits & rbPriceField)
        period->SetPriceField(TTrendLinePrice(cmbPriceField->currentIndex()));
    if (bits & rbUnits)
        period->SetUnits(edtUnits->IntValue());
    if (bits & rbPoints)
        WritePoints();
    if (bits & rbSource)
        WriteSource();
    if (bits & rbColor)
        WriteColor();
    if (bits & rbStyle)
        WriteStyle();
    if (bits & rbWeight)
        WriteWeight();
    if (bits & rbAlerts)
        WriteAlerts();
}

namespace {

// Hides an editor of a grid of rows together with its label.
void HideRow(QGroupBox* group, QWidget* editor)
{
    // The group must have a grid layout that already holds the editor, since its row is looked up
    // there.
    auto* grid = static_cast<QGridLayout*>(group->layout());
    int row, column, rows, columns;
    grid->getItemPosition(grid->indexOf(editor), &row, &column, &rows, &columns);
    // The label is expected in column 0 of the editor's row; an empty cell, or one without a
    // widget, is skipped.
    if (QLayoutItem* label = grid->itemAtPosition(row, 0); label && label->widget())
        label->widget()->hide();
    editor->hide();
}

} // namespace

TfrmRaffChannelProperties::TfrmRaffChannelProperties(QWidget* owner)
    : TfrmPeriodProperties(owner, "TfrmRaffChannelProperties", "frmRaffChannelProperties", "Raff Channel Properties")
{
    // Only the units go; the price field stays available.
    HideRow(grpCalculation, edtUnits);
}

TfrmStandardDevChannelProperties::TfrmStandardDevChannelProperties(QWidget* owner)
    : TfrmPeriodProperties(owner, "TfrmStandardDevChannelProperties", "frmStandardDevChannelProperties",
                           "Standard Deviation Channel Properties")
{
}

TfrmStandardErrorChannelProperties::TfrmStandardErrorChannelProperties(QWidget* owner)
    : TfrmPeriodProperties(owner, "TfrmStandardErrorChannelProperties", "frmStandardErrorChannelProperties",
                           "Standard Error Channel Properties")
{
}

TfrmQuadrantLinesProperties::TfrmQuadrantLinesProperties(QWidget* owner)
    : TfrmPeriodProperties(owner, "TfrmQuadrantLinesProperties", "frmQuadrantLinesProperties",
                           "Quadrant Lines Properties")
{
    // Hiding the group hides both editors with it, so no single rows need handling.
    grpCalculation->hide();
}

TfrmTironeLevelsProperties::TfrmTironeLevelsProperties(QWidget* owner)
    : TfrmPeriodProperties(owner, "TfrmTironeLevelsProperties", "frmTironeLevelsProperties", "Tirone Levels Properties")
{
    HideRow(grpCalculation, cmbPriceField);
    HideRow(grpCalculation, edtUnits);
    // Both buttons carry the same bit, because together they edit one yes-or-no property.
    rbtMidpointMethod = AddRadio(grpCalculation, "rbtMidpointMethod", "Mid&point Method", tbMeanMethod, true);
    rbtMeanMethod = AddRadio(grpCalculation, "rbtMeanMethod", "&Mean Method", tbMeanMethod, true);
    auto* grid = static_cast<QGridLayout*>(grpCalculation->layout());
    grid->addWidget(rbtMidpointMethod, 2, 0, 1, 2);
    grid->addWidget(rbtMeanMethod, 3, 0, 1, 2);
    // The base gave the spare height to row 3, which now holds a button, so the stretch moves on
    // to the empty row 4.
    grid->setRowStretch(3, 0);
    grid->setRowStretch(4, 1);
}

void TfrmTironeLevelsProperties::LoadControls()
{
    // One flag drives both buttons, so exactly one is marked; the base then loads the shared
    // controls, including the hidden ones.
    const bool mean = static_cast<TTironeLevels*>(Tool())->MeanMethod();
    rbtMeanMethod->setChecked(mean);
    rbtMidpointMethod->setChecked(!mean);
    TfrmPeriodProperties::LoadControls();
}

void TfrmTironeLevelsProperties::WriteOwnSettings(uint8_t bits)
{
    // Reading one button is enough, as the two exclude each other: midpoint is simply "not mean".
    if (bits & tbMeanMethod)
        static_cast<TTironeLevels*>(Tool())->SetMeanMethod(rbtMeanMethod->isChecked());
}
