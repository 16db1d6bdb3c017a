#pragma once
// The properties dialog of a price series ("%s Properties"): the data
// request (range, periodicity, interval, time zone, sessions), the chart
// type with its colours and weight, the chart-type parameters (in the
// embedded "Parameters" dialog), the price settings and the user-defined
// session, and the default template of new charts. Built on the base
// property dialog, with a 32-bit modified mask of its own.
#include "chartui/BaseProperties.h"

#include <QDialog>
#include <string>

class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QTimeEdit;
class TDrawnCombo;
class TMainChart;
class TQvColorCombo;
class TQvSpinEdit;

// The chart-type parameters: one group shown at a time.
class TfrmChartParameters : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChartParameters(QWidget* owner);
    // Shows the group of chart type style (5 to 8); false for other types
    // and when cancelled.
    bool ShowFor(int style);

    TQvSpinEdit* edtPFBoxSize;
    TQvSpinEdit* edtPFReversalAmount;
    TQvSpinEdit* edtKagiReversalAmount;
    QComboBox* cmbKagiMethod;
    TQvSpinEdit* edtLinesCount;
    TQvSpinEdit* edtRenkoBoxSize;

private:
    QGroupBox* FGroups[4];
};

class TfrmChartProperties : public TfrmBaseProperties {
    Q_OBJECT
public:
    explicit TfrmChartProperties(QWidget* owner = nullptr);
    ~TfrmChartProperties() override;

    // obj must be a price series (TMainChart).
    bool Execute(TCustomChartGraphics* obj, bool showDialog) override;
    void ApplyChanges(int flag) override;
    bool IsModified() const override;
    void LoadFromObject() override;
    // The dialog closes without a check.
    void Validate() override {}

    // The edited series is symbol index of count (shown in the caption).
    void SetPosition(int index, int count);
    // Shows the "Template" group (for new series of a chart window).
    void ShowTemplate(bool visible);
    // The template chosen in that group; empty for "<None>".
    std::string TemplateName() const;
    // The main window's chart-style menu for styles above 4: loads the
    // series, selects style, runs the parameters dialog and applies it.
    void EditStyleParameters(TMainChart* chart, uint8_t style);

    uint32_t ChartModified() const { return FMask; }
    TfrmChartParameters* Parameters() const { return FParameters; }

private:
    TMainChart* Series() const;
    void MarkChart(uint32_t bits);
    void SetMask(uint32_t value);
    void FillPeriodicity();
    void FillTimeZoneAndSessions();
    void UpdateControls();
    void UpdateSample();
    void ApplyPriceScaleFormat();
    void RefreshInformation();
    int SelectedPeriodicity() const;
    int SelectedTimeZone() const;

    QWidget* tabSettings;
    QDateTimeEdit* edtFirstDate;
    QDateTimeEdit* edtLastDate;
    QRadioButton* rbtLastAvailable;
    TQvSpinEdit* edtLastBars;
    QRadioButton* rbtDateInterval;
    QComboBox* cmbTimeZone;
    QComboBox* cmbSessions;
    QComboBox* cmbPeriodicity;
    TQvSpinEdit* edtInterval;
    QGroupBox* grpTemplate;
    QComboBox* cbxDefaultTemple;
    QWidget* tabStyle;
    QListWidget* lbxBarType;
    QLabel* imgSample;
    QPushButton* btnParameters;
    TQvColorCombo* cmbUpColor;
    TQvColorCombo* cmbDownColor;
    TDrawnCombo* cmbWeight;
    TQvColorCombo* cmbWickColor;
    TQvColorCombo* cmbUnchangedColor;
    QWidget* tabAdditional;
    QComboBox* cmbPriceScale;
    TQvSpinEdit* edtPointValue;
    TQvSpinEdit* edtMinMovement;
    QPushButton* btnRevertPriceSetting;
    QRadioButton* rbtServerDefault;
    QRadioButton* rbtUserDefinedSession;
    QTimeEdit* edtSessionStart;
    QTimeEdit* edtSessionFinish;
    TfrmChartParameters* FParameters;

    uint32_t FMask = 0;
    int FPeriodicity = 0;
    int FTimeZone = -1;
    int FSessions = 0;
    bool FPriceScaleChanged = false, FPointValueChanged = false, FMinMovementChanged = false;
    QString FBaseCaption;
    int FIndex = 0, FCount = 0;
};

// Runs the dialog on a series (index and count of a list of symbols, -1
// when none; the template group shown for new series); false when
// cancelled. templateName receives the chosen default template.
bool ExecuteChartProperties(TMainChart* series, int index, int count, bool shown, std::string& templateName,
                            QWidget* owner = nullptr);
