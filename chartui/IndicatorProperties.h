#pragma once
// The property dialog of one study on a chart ("%s Properties"): editors
// built at run time from the study's parameters, its sources among the other
// objects of the chart, colour, style and weight of each output line, the
// alert condition, and the base pages (scaling, subgraph). The candlestick
// pattern study's dialog ("Pattern Properties") adds the patterns to mark.
#include "chartui/BaseProperties.h"
#include "platform/Colors.h"

#include <vector>

class QGroupBox;
class QListWidget;
class QRadioButton;
class TChartIndicator;
class TDrawnCombo;
class TQvColorCombo;

class TfrmIndicatorProperties : public TfrmBaseProperties {
    Q_OBJECT
public:
    // Indicator modified bits, apart from the base's.
    enum : uint8_t {
        ibParameters = 0x01,
        ibColor = 0x02,
        ibStyle = 0x04,
        ibWeight = 0x08,
        ibSources = 0x20,
        ibAlerts = 0x40,
    };

    explicit TfrmIndicatorProperties(QWidget* owner = nullptr);
    ~TfrmIndicatorProperties() override;

    // obj must be a study (TChartIndicator).
    bool Execute(TCustomChartGraphics* obj, bool showDialog) override;
    void ApplyChanges(int flag) override;
    // Every source slot must have a selection.
    void Validate() override;
    bool IsModified() const override;
    void LoadFromObject() override;

    uint8_t IndicatorModified() const { return FIndicatorModified; }
    TChartIndicator* Study() const;
    // The editor of parameter i and the source list of slot i.
    QWidget* ParamEditor(int i) const { return FEditors[size_t(i)]; }
    QComboBox* SourceList(int i) const { return FSources[size_t(i)]; }

protected:
    void MarkIndicator(uint8_t bits);
    void SetIndicatorModified(uint8_t value);

private:
    struct TElementParams {
        TColor Color;
        uint8_t Style;
        uint8_t Weight;
        bool Editable;
    };
    void BuildParameters();
    void BuildSources();
    void FillSourceList(QComboBox* list);
    void LoadParameters();
    void WriteParameters();
    void StoreElement();
    void ShowElement(int index);

    QWidget* tabSettings;
    QGroupBox* grpParameters;
    QGroupBox* grpSources;
    QWidget* tabStyle;
    QListWidget* lstElements;
    QGroupBox* grpParams;
    TQvColorCombo* cmbColor;
    TDrawnCombo* cmbStyle;
    TDrawnCombo* cmbWeight;
    QWidget* tabAlerts;
    QGroupBox* grpAlerts;
    QRadioButton* FAlertButtons[3];
    QGroupBox* grpSpecific;
    class TQvSpinEdit* edtMaxBarBack;
    std::vector<QWidget*> FEditors;
    std::vector<QComboBox*> FSources;
    std::vector<TElementParams> FElements;
    int FShownElement = -1;
    uint8_t FIndicatorModified = 0;
    bool FBuilt = false;
};

// "Pattern Properties": the study's dialog and the page "Filter" of the 40
// candlestick patterns it marks.
class TfrmCSPatternProperties : public TfrmIndicatorProperties {
    Q_OBJECT
public:
    explicit TfrmCSPatternProperties(QWidget* owner = nullptr);
    bool Execute(TCustomChartGraphics* obj, bool showDialog) override;
    void ApplyChanges(int flag) override;
    bool IsModified() const override;
    QListWidget* Filter() const { return cbxFilter; }

private:
    QListWidget* cbxFilter;
    bool FFilterChanged = false;
};

// Runs the dialog that fits the study (the pattern dialog for the
// candlestick pattern study); false when cancelled.
bool ExecuteIndicatorProperties(TChartIndicator* study, bool showDialog, QWidget* owner = nullptr);
