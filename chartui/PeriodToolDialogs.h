/*
 * Splits the work between a base dialog, which owns the shared controls and their ten bits, and
 * thin derived dialogs that adapt it in their constructors. Most add no state; the Tirone dialog
 * alone extends loading and writing, with a separate mask for its method.
 */
#pragma once
// The property dialogs of the period tools: one base dialog (extensions,
// price field, units, the two dates, style, alerts) whose derived dialogs
// hide what their tool does not use; the Tirone levels add their method.
#include "chartui/ToolProperties.h"

class TfrmPeriodProperties : public TfrmToolProperties {
    Q_OBJECT
public:
    // The alerts bit, 0x0200, no longer fits eight bits, hence uint16_t.
    enum : uint16_t {
        rbExtendLeft = 0x0001,
        rbExtendRight = 0x0002,
        rbPriceField = 0x0004,
        rbUnits = 0x0008,
        rbPoints = 0x0010,
        rbSource = 0x0020,
        rbColor = 0x0040,
        rbStyle = 0x0080,
        rbWeight = 0x0100,
        rbAlerts = 0x0200,
    };
    explicit TfrmPeriodProperties(QWidget* owner = nullptr, const char* context = "TfrmPeriodProperties",
                                  const char* name = "frmPeriodProperties", const char* caption = " Properties");

protected:
    void WriteSettings(uint16_t bits) override;
    void LoadControls() override;
    uint16_t AlertBit() const override { return rbAlerts; }

    // Protected because derived constructors hide these or add to the group.
    QGroupBox* grpCalculation;
    QComboBox* cmbPriceField;
    TQvSpinEdit* edtUnits;

private:
    // Private, as only the base loads and writes the two extensions.
    QCheckBox* cbxExtendLeft;
    QCheckBox* cbxExtendRight;
};

class TfrmRaffChannelProperties : public TfrmPeriodProperties {
    Q_OBJECT
public:
    explicit TfrmRaffChannelProperties(QWidget* owner = nullptr);
};

class TfrmStandardDevChannelProperties : public TfrmPeriodProperties {
    Q_OBJECT
public:
    explicit TfrmStandardDevChannelProperties(QWidget* owner = nullptr);
};

class TfrmStandardErrorChannelProperties : public TfrmPeriodProperties {
    Q_OBJECT
public:
    explicit TfrmStandardErrorChannelProperties(QWidget* owner = nullptr);
};

class TfrmQuadrantLinesProperties : public TfrmPeriodProperties {
    Q_OBJECT
public:
    explicit TfrmQuadrantLinesProperties(QWidget* owner = nullptr);
};

class TfrmTironeLevelsProperties : public TfrmPeriodProperties {
    Q_OBJECT
public:
    // Has the same value as rbExtendLeft, so it may be tested only in WriteOwnSettings, never
    // against the mask of WriteSettings.
    enum : uint8_t { tbMeanMethod = 0x01 };
    explicit TfrmTironeLevelsProperties(QWidget* owner = nullptr);

protected:
    void WriteOwnSettings(uint8_t bits) override;
    void LoadControls() override;

private:
    QRadioButton* rbtMidpointMethod;
    QRadioButton* rbtMeanMethod;
};
