#pragma once
// The property dialogs of the time cycles: the vertical line's dialog with
// its "Alerts" page shown. The standard cycle adds its arcs and spacing in
// a set of its own, and writes pending changes whenever the user comes
// back to it from another window.
#include "chartui/LineToolDialogs.h"

class TfrmFibonacciCycleProperties : public TfrmVLineProperties {
    Q_OBJECT
public:
    explicit TfrmFibonacciCycleProperties(QWidget* owner = nullptr);
};

class TfrmStandartCycleProperties : public TfrmVLineProperties {
    Q_OBJECT
public:
    enum : uint8_t {
        sbArcs = 0x01,
        sbSpacing = 0x02,
    };
    explicit TfrmStandartCycleProperties(QWidget* owner = nullptr);

protected:
    void WriteOwnSettings(uint8_t bits) override;
    void LoadControls() override;
    void UpdateStates() override;
    bool event(QEvent* event) override;

private:
    QCheckBox* cbxArcs;
    TQvSpinEdit* edtSpacing;
};
