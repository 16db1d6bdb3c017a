#pragma once
// The property dialogs of the Gann grid and the Gann fan. The fan's dialog
// is the grid's without "&Preserve Angle", with its rays and an alerts page
// in a set of its own.
#include "chartui/ToolProperties.h"

class TfrmGannGridProperties : public TfrmToolProperties {
    Q_OBJECT
public:
    enum : uint16_t {
        gbSnapToPrice = 0x0001,
        gbPreserveAngle = 0x0002,
        gbRise = 0x0004,
        gbRun = 0x0008,
        gbBegin = 0x0010,
        gbSource = 0x0020,
        gbColor = 0x0040,
        gbStyle = 0x0080,
        gbWeight = 0x0100,
    };
    explicit TfrmGannGridProperties(QWidget* owner = nullptr, const char* context = "TfrmGannGridProperties",
                                    const char* name = "frmGannGridProperties",
                                    const char* caption = "Gann Grid Properties");

protected:
    void WriteSettings(uint16_t bits) override;
    void LoadControls() override;

    QWidget* tabSettings;
    QCheckBox* cbxPreserveAngle;
    TQvSpinEdit* edtRise;
    TQvSpinEdit* edtRun;
};

class TfrmGannFanProperties : public TfrmGannGridProperties {
    Q_OBJECT
public:
    enum : uint8_t {
        fbLines = 0x01,
        fbAlerts = 0x02,
    };
    explicit TfrmGannFanProperties(QWidget* owner = nullptr);

    // The grid's writes, then the cross-alert test when the fan's own
    // settings other than its alert condition changed.
    void ApplyChanges() override;

protected:
    void WriteOwnSettings(uint8_t bits) override;
    void LoadControls() override;

private:
    std::array<QCheckBox*, 9> FLines{};
};
