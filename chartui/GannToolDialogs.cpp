/*
 * Edits the settings of the Gann grid and the Gann fan. The grid's dialog builds the shared pages,
 * loads them from the tool and writes back the settings whose change bit is set. The fan's dialog
 * derives from it, adds its rays and alerts with bits of their own, and runs the cross-alert test
 * after applying. Both reach the tool through unchecked casts, so each dialog must be given a tool
 * of its own kind.
 */
#include "chartui/GannToolDialogs.h"

#include "base/controls/QvColorCombo.h"
#include "base/controls/QvSpinEdit.h"
#include "chart/GannTools.h"
#include "chartui/PropertyDialogKit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

TfrmGannGridProperties::TfrmGannGridProperties(QWidget* owner, const char* context, const char* name,
                                               const char* caption)
    : TfrmToolProperties(owner, context, name, caption)
{
    tabSettings = AddPage("tabSettings", "Settings");
    // The fan's constructor appends its rays to this layout through a cast to QBoxLayout, so it
    // must stay a box layout.
    auto* settingsLayout = new QHBoxLayout(tabSettings);
    QGroupBox* calculation = AddGroup(tabSettings, "grpCalculation", " Calculation ");
    auto* grid = new QGridLayout(calculation);
    edtRise = AddSpin(calculation, "edtRise", "#,0.00", 1, 0, 0, gbRise);
    edtRun = AddSpin(calculation, "edtRun", "#,0", 1, INT_MIN, INT_MAX, gbRun);
    // The run is never 0: a step that would land there goes one further,
    // and a typed 0 becomes 1.
    edtRun->OnChangeValue = [](TQvSpinEdit*, double& value, const QString&, bool up) {
        // A step down from 1 gives 0 and so -1, and a step up from -1 gives 1. Rounding first
        // keeps the run whole.
        value = std::round(value) + (up ? 1 : -1);
        if (value == 0)
            value = up ? 1 : -1;
    };
    connect(edtRun, &TQvSpinEdit::OnChanged, this, [this] {
        if (edtRun->Value() == 0)
            edtRun->SetValue(1);
    });
    AddRow(grid, 0, Tr("R&ise:"), edtRise);
    AddRow(grid, 1, Tr("Ru&n:"), edtRun);
    grid->setRowStretch(2, 1);
    settingsLayout->addWidget(calculation, 1);
    settingsLayout->addWidget(
        AddCheckGroup(tabSettings, "grpOptions", " Options ",
                      {{&cbxSnapToPrice, "cbxSnapToPrice", "&Snap To Price", gbSnapToPrice},
                       {&cbxPreserveAngle, "cbxPreserveAngle", "&Preserve Angle", gbPreserveAngle}}),
        1);
    AddPositionPage(gbSource, {"&Begin:"}, true, gbBegin);
    AddStylePage(gbColor, gbStyle, gbWeight);
}

void TfrmGannGridProperties::LoadControls()
{
    // The common base class is enough here, which lets the fan's dialog reuse this method.
    auto* gann = static_cast<TCustomGannTool*>(Tool());
    edtRise->SetValue(gann->Rise());
    edtRun->SetValue(gann->Run());
    cbxSnapToPrice->setChecked(gann->SnapToPrice());
    cbxPreserveAngle->setChecked(gann->PreserveAngle());
    LoadPoints();
    TfrmToolProperties::LoadControls();
}

void TfrmGannGridProperties::WriteSettings(uint16_t bits)
{
    auto* gann = static_cast<TCustomGannTool*>(Tool());
    if (bits & gbSnapToPrice)
        gann->SetSnapToPrice(cbxSnapToPrice->isChecked());
    if (bits & gbPreserveAngle)
        gann->SetPreserveAngle(cbxPreserveAngle->isChecked());
    if (bits & gbRise)
        gann->SetRise(edtRise->Value());
    if (bits & gbRun)
        gann->SetRun(edtRun->IntValue());
    if (bits & gbSource)
        WriteSource();
    if (bits & gbColor)
        WriteColor();
    if (bits & gbStyle)
        WriteStyle();
    if (bits & gbWeight)
        WriteWeight();
    if (bits & gbBegin)
        WritePoints();
}

// ---- fan

TfrmGannFanProperties::TfrmGannFanProperties(QWidget* owner)
    : TfrmGannGridProperties(owner, "TfrmGannFanProperties", "frmGannFanProperties", "Gann Fan Properties")
{
    // The box is hidden rather than removed, because the inherited load and write methods still
    // use it.
    cbxPreserveAngle->hide();
    QGroupBox* lines = AddGroup(tabSettings, "grpLines", " Lines ");
    auto* grid = new QGridLayout(lines);
    for (int i = 0; i < TGannFan::RayCount; ++i) {
        const std::string name = std::string("cbxLine") + TGannFan::RayName(i);
        // All rays share one bit, so a change to one of them writes them all. FLines has nine
        // places, filled here as three rows of three: ray 5 goes to row 1, column 2.
        FLines[size_t(i)] = AddCheck(lines, name.c_str(), TGannFan::RayName(i), fbLines, true);
        grid->addWidget(FLines[size_t(i)], i / 3, i % 3);
    }
    static_cast<QBoxLayout*>(tabSettings->layout())->addWidget(lines, 1);

    AddAlertsPage(fbAlerts, true);
}

void TfrmGannFanProperties::LoadControls()
{
    auto* fan = static_cast<TGannFan*>(Tool());
    for (int i = 0; i < TGannFan::RayCount; ++i)
        FLines[size_t(i)]->setChecked(fan->GetLine(i));
    TfrmGannGridProperties::LoadControls();
}

void TfrmGannFanProperties::WriteOwnSettings(uint8_t bits)
{
    auto* fan = static_cast<TGannFan*>(Tool());
    if (bits & fbLines)
        for (int i = 0; i < TGannFan::RayCount; ++i)
            fan->SetLine(i, FLines[size_t(i)]->isChecked());
    if (bits & fbAlerts)
        WriteAlerts();
}

void TfrmGannFanProperties::ApplyChanges()
{
    // The set is taken before the inherited call, which writes the changes, so the test below sees
    // what was pending beforehand.
    const uint8_t own = OwnModified();
    TfrmGannGridProperties::ApplyChanges();
    // Changed rays alone (0x01) run the test; with the alerts bit as well (0x03), or with no own
    // change (0), it is skipped.
    if (own != 0 && !(own & fbAlerts))
        RunCrossAlertTest();
}
