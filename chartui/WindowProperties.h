#pragma once
// "Chart Window Properties": the settings of a whole chart control (the
// displayed range, margin and axis width, the axis font and colours, the
// background colour and picture, grid lines and session breaks, pane
// captions), with a 32-bit set of modified bits; "Use As Default" stores
// the chart's settings as the defaults of new chart windows.
#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TDrawnCombo;
class TOrvelChart;
class TQvColorCombo;
class TQvFontCombo;
class TQvSpinEdit;

class TfrmWindowProperties : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWindowProperties(QWidget* owner = nullptr);
    ~TfrmWindowProperties() override;

    // Loads the chart, shows the dialog, applies what was touched on OK and
    // stores the defaults with "Use As Default"; true exactly on OK.
    bool Execute(TOrvelChart* chart);
    // Writes the touched settings, then loads the dialog again.
    void ApplyChanges();
    void EnableApply();
    bool IsModified() const { return FModified != 0; }
    void LoadFromTool();
    uint32_t Modified() const { return FModified; }

    // Takes the picture file path chosen with "&Browse...": it must lie in
    // the data folder or its Workspaces folder and be within the size caps;
    // otherwise the error is shown and nothing changes. True when taken.
    bool ChoosePicture(const QString& path);
    void ClearPicture();

private:
    void Mark(uint32_t bits);
    void SetModified(uint32_t value);
    void UpdateStates();
    void ShowPicture(const QString& name);
    QString Tr(const char* text) const;

    TOrvelChart* FChart = nullptr;
    uint32_t FModified = 0;
    bool FLoading = false;
    bool FTicksKept = true;
    // The chart's last displayed date, which may lie in the empty slots of
    // its right margin, and the last bar's date the picker shows for it.
    double FDisplayedLast = 0, FShownLast = 0;
    QTabWidget* ctlPages;
    QDateTimeEdit* edtFirstDate;
    QDateTimeEdit* edtLastDate;
    TQvSpinEdit* edtMargin;
    TQvSpinEdit* edtAxisWidth;
    QGroupBox* grpPeriodicity;
    QComboBox* cmbPeriodicity;
    TQvSpinEdit* edtInterval;
    TQvFontCombo* cmbFont;
    QComboBox* cmbSize;
    TQvColorCombo* cmbColor;
    QComboBox* cmbStyle;
    TQvColorCombo* cmbTimeColor;
    TQvColorCombo* cmbPriceColor;
    TQvColorCombo* cmbAxisLines;
    QCheckBox* cbxSwimmingBar;
    TQvColorCombo* cmbBackground;
    QLabel* lblFileName;
    QLabel* imgSample;
    QRadioButton* rbtCenter;
    QRadioButton* rbtTile;
    QPushButton* btnBrowse;
    QPushButton* btnClear;
    QCheckBox* cbxVLines;
    TQvColorCombo* cmbVColor;
    TDrawnCombo* cmbVStyle;
    QCheckBox* cbxHLines;
    TQvColorCombo* cmbHColor;
    TDrawnCombo* cmbHStyle;
    QCheckBox* cbxSessionBreaks;
    TQvColorCombo* cmbSessionColor;
    TDrawnCombo* cmbSessionStyle;
    QComboBox* cmbSessionMode;
    QListWidget* lstFields;
    QCheckBox* cbxShowCaptions;
    QCheckBox* cbxShowSplitters;
    QCheckBox* cbxUseColors;
    QCheckBox* cbxUseAsDefaults;
    QPushButton* btnOk;
    QPushButton* btnApply;
};
