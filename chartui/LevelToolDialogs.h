#pragma once
// The property dialogs of the percentage-level tools: the two-point dialog
// with the levels, plus each tool's check boxes in a set of their own,
// written before the two-point settings.
#include "chartui/TwoPointToolDialogs.h"

#include <vector>

// A two-point dialog whose tool adds Boolean settings, one own bit each in
// the order given.
class TfrmLevelToolProperties : public TfrmTwoPointsProperties {
    Q_OBJECT
public:
    struct TOption {
        const char* Name;
        const char* Caption;
        bool (*Get)(const TCustomChartTool& tool);
        void (*Set)(TCustomChartTool& tool, bool value);
    };
    TfrmLevelToolProperties(QWidget* owner, const char* context, const char* name, const char* caption,
                            const std::vector<TOption>& options);

protected:
    void WriteOwnSettings(uint8_t bits) override;
    void LoadControls() override;

    std::vector<TOption> FOptions;
    std::vector<QCheckBox*> FBoxes;
};

class TfrmFibonacciArcsProperties : public TfrmLevelToolProperties {
    Q_OBJECT
public:
    explicit TfrmFibonacciArcsProperties(QWidget* owner = nullptr);
};

class TfrmSupportResistanceProperties : public TfrmLevelToolProperties {
    Q_OBJECT
public:
    explicit TfrmSupportResistanceProperties(QWidget* owner = nullptr);
};

class TfrmSpeedResistanceProperties : public TfrmLevelToolProperties {
    Q_OBJECT
public:
    explicit TfrmSpeedResistanceProperties(QWidget* owner = nullptr);

protected:
    // "H&ide Price" only while "Di&vide Price", "Hide Ti&me" only while
    // "Divide &Time".
    void UpdateStates() override;
};

class TfrmFibonacciRetracementProperties : public TfrmLevelToolProperties {
    Q_OBJECT
public:
    explicit TfrmFibonacciRetracementProperties(QWidget* owner = nullptr);
};
