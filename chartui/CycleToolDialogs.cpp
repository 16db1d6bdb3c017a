/*
 * Adapts the vertical line's property dialog to the two time cycles. Both constructors show the
 * inherited alerts page; the standard cycle also adds arcs and spacing, loads them from the tool
 * and writes them back through its own set of change bits.
 */
#include "chartui/CycleToolDialogs.h"

#include "base/controls/QvSpinEdit.h"
#include "chart/CycleTools.h"
#include "chartui/PropertyDialogKit.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>

#include <climits>

TfrmFibonacciCycleProperties::TfrmFibonacciCycleProperties(QWidget* owner)
    : TfrmVLineProperties(owner, "TfrmFibonacciCycleProperties", "frmFibonacciCycleProperties",
                          "Fibonacci Cycle Properties")
{
    ctlPages->setTabVisible(ctlPages->indexOf(tabAlerts), true);
    FDateLabels[0]->setText(Tr("Begin &Date/Time:"));
}

// ---- standard cycle

// The caption is one backquote character; translations may replace it.
TfrmStandartCycleProperties::TfrmStandartCycleProperties(QWidget* owner)
    : TfrmVLineProperties(owner, "TfrmStandartCycleProperties", "frmStandartCycleProperties", "`")
{
    ctlPages->setTabVisible(ctlPages->indexOf(tabAlerts), true);
    cbxArcs = AddCheck(grpOptions, "cbxArcs", "&Arcs Style", sbArcs, true);
    AddToColumn(grpOptions, cbxArcs);
    // Arcs stay in their own pane.
    connect(cbxArcs, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked)
            cbxDrawInAllWindows->setChecked(false);
        UpdateStates();
    });
    edtSpacing = AddSpin(grpPosition, "edtSpacing", "#,0", 1, 1, INT_MAX, sbSpacing, true);
    AddRow(static_cast<QGridLayout*>(grpPosition->layout()), 2, Tr("S&pacing:"), edtSpacing);
}

void TfrmStandartCycleProperties::LoadControls()
{
    // The cast is unchecked, so this dialog must be given a TStandartCycle.
    auto* cycle = static_cast<TStandartCycle*>(Tool());
    cbxArcs->setChecked(cycle->Arcs());
    edtSpacing->SetValue(cycle->Spacing());
    TfrmVLineProperties::LoadControls();
}

void TfrmStandartCycleProperties::UpdateStates()
{
    // Together with the click handler this keeps the box for all windows cleared and locked once
    // the user turns arcs on.
    cbxDrawInAllWindows->setEnabled(!cbxArcs->isChecked());
    TfrmVLineProperties::UpdateStates();
}

void TfrmStandartCycleProperties::WriteOwnSettings(uint8_t bits)
{
    auto* cycle = static_cast<TStandartCycle*>(Tool());
    // Only settings whose bit is set reach the tool: 0x02 writes the spacing and leaves the arcs
    // alone.
    if (bits & sbArcs)
        cycle->SetArcs(cbxArcs->isChecked());
    if (bits & sbSpacing)
        cycle->SetSpacing(edtSpacing->IntValue());
}

bool TfrmStandartCycleProperties::event(QEvent* event)
{
    // Coming back from another window writes what was edited.
    if (event->type() == QEvent::WindowActivate && isVisible() && Tool() && IsModified())
        ApplyChanges();
    return TfrmVLineProperties::event(event);
}
