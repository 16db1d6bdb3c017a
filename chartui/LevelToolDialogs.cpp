/*
 * Builds the property dialogs of four percentage-level tools from short tables of yes/no options.
 * Option() turns a tool's getter and setter into two plain functions, and the shared constructor
 * makes one check box from each table entry. LoadControls copies the tool's values into the boxes,
 * and WriteOwnSettings copies back those whose bit is set. Position ties it together: option i,
 * FBoxes[i] and bit 1 << i belong to each other, so reordering a table also moves its bits and the
 * box indexes used in UpdateStates.
 */
#include "chartui/LevelToolDialogs.h"

#include "chart/LevelTools.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QTabWidget>

namespace {

// An option of a tool class through its getter and setter.
template <class T, bool (T::*Get)() const, void (T::*Set)(bool)>
TfrmLevelToolProperties::TOption Option(const char* name, const char* caption)
{
    // The member pointers are template arguments, so neither lambda captures anything and both
    // convert to the plain function pointers of TOption. The casts are unchecked: the dialog must
    // run on a tool that really is a T.
    return {name, caption, [](const TCustomChartTool& tool) { return (static_cast<const T&>(tool).*Get)(); },
            [](TCustomChartTool& tool, bool value) { (static_cast<T&>(tool).*Set)(value); }};
}

} // namespace

TfrmLevelToolProperties::TfrmLevelToolProperties(QWidget* owner, const char* context, const char* name,
                                                 const char* caption, const std::vector<TOption>& options)
    : TfrmTwoPointsProperties(owner, context, name, caption), FOptions(options)
{
    // Entry 0 gets bit 1, entry 1 bit 2, entry 4 bit 16. WriteOwnSettings receives the bits as
    // uint8_t, so a table can hold at most eight options.
    for (size_t i = 0; i < FOptions.size(); ++i) {
        QCheckBox* box = AddCheck(grpOptions, FOptions[i].Name, FOptions[i].Caption, uint16_t(1u << i), true);
        AddToColumn(grpOptions, box);
        FBoxes.push_back(box);
    }
}

void TfrmLevelToolProperties::LoadControls()
{
    // FBoxes was filled in the same order as FOptions, so one index serves both.
    for (size_t i = 0; i < FOptions.size(); ++i)
        FBoxes[i]->setChecked(FOptions[i].Get(*Tool()));
    TfrmTwoPointsProperties::LoadControls();
}

void TfrmLevelToolProperties::WriteOwnSettings(uint8_t bits)
{
    // Boxes whose bit is clear are skipped, so their settings stay as they are in the tool. With
    // bits 5 (binary 101) options 0 and 2 are written and option 1 is not.
    for (size_t i = 0; i < FOptions.size(); ++i)
        if (bits & (1u << i))
            FOptions[i].Set(*Tool(), FBoxes[i]->isChecked());
}

TfrmFibonacciArcsProperties::TfrmFibonacciArcsProperties(QWidget* owner)
    : TfrmLevelToolProperties(
          owner, "TfrmFibonacciArcsProperties", "frmFibonacciArcsProperties", "Fibonacci Arcs Properties",
          {Option<TFibonacciArcs, &TFibonacciArcs::FullArc, &TFibonacciArcs::SetFullArc>("cbxFullArc", "&Full Arc"),
           Option<TFibonacciArcs, &TFibonacciArcs::Separate, &TFibonacciArcs::SetSeparate>("cbxSeparate",
                                                                                           "S&eparate Price")})
{
    // Only the tab is hidden; the page and its controls still exist for the inherited code.
    ctlPages->setTabVisible(ctlPages->indexOf(tabAlerts), false);
}

TfrmSupportResistanceProperties::TfrmSupportResistanceProperties(QWidget* owner)
    : TfrmLevelToolProperties(owner, "TfrmSupportResistanceProperties", "frmSupportResistanceProperties",
                              "Support/Resistance Lines Properties",
                              {Option<TSupportResistanceLines, &TSupportResistanceLines::ExtendLeft,
                                      &TSupportResistanceLines::SetExtendLeft>("cbxExtendLeft", "Expand &Left"),
                               Option<TSupportResistanceLines, &TSupportResistanceLines::ExtendRight,
                                      &TSupportResistanceLines::SetExtendRight>("cbxExtendRight", "&Expand Right")})
{
}

TfrmSpeedResistanceProperties::TfrmSpeedResistanceProperties(QWidget* owner)
    : TfrmLevelToolProperties(
          owner, "TfrmSpeedResistanceProperties", "frmSpeedResistanceProperties", "Speed/Resistance Properties",
          {Option<TSpeedResistanceFan, &TSpeedResistanceFan::DivideTime, &TSpeedResistanceFan::SetDivideTime>(
               "cbxDivideTime", "Divide &Time"),
           Option<TSpeedResistanceFan, &TSpeedResistanceFan::DividePrice, &TSpeedResistanceFan::SetDividePrice>(
               "cbxDividePrice", "Di&vide Price"),
           Option<TSpeedResistanceFan, &TSpeedResistanceFan::HideTime, &TSpeedResistanceFan::SetHideTime>("cbxHideTime",
                                                                                                          "Hide Ti&me"),
           Option<TSpeedResistanceFan, &TSpeedResistanceFan::HidePrice, &TSpeedResistanceFan::SetHidePrice>(
               "cbxHidePrice", "H&ide Price"),
           Option<TSpeedResistanceFan, &TSpeedResistanceFan::ShowSquares, &TSpeedResistanceFan::SetShowSquares>(
               "cbxShowSquares", "Show S&quares")})
{
}

void TfrmSpeedResistanceProperties::UpdateStates()
{
    // Indexes follow the table in the constructor: 0 "Divide Time" governs 2 "Hide Time", and 1
    // "Divide Price" governs 3 "Hide Price". A disabled box keeps its check mark.
    FBoxes[2]->setEnabled(FBoxes[0]->isChecked());
    FBoxes[3]->setEnabled(FBoxes[1]->isChecked());
    TfrmLevelToolProperties::UpdateStates();
}

TfrmFibonacciRetracementProperties::TfrmFibonacciRetracementProperties(QWidget* owner)
    : TfrmLevelToolProperties(
          owner, "TfrmFibonacciRetracementProperties", "frmFibonacciRetracementProperties",
          "Fibonacci Retracement Properties",
          {Option<TFibonacciRetracement, &TFibonacciRetracement::ShowLabels, &TFibonacciRetracement::SetShowLabels>(
              "cbxShowLabels", "Show &Labels")})
{
}
