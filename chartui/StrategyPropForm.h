#pragma once
// The strategy editors: "Strategy Properties" (a tabbed dialog on an
// existing strategy) and the wizard that makes a new one, with the same
// controls on pages walked with "< Back" and "Next >". Both edit a private
// copy of the strategy, owned by a hidden chart, and write it back only on
// OK, Finish or Apply. "Add signals" lists the rule classes to add.
#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TApplicationStreams;
class TChartIndicator;
class TCustomChartGraphics;
class TOrvelChart;
class TQvColorCombo;
class TStrategy;

// Whether name can be stored as a strategy: not empty, no control
// characters or "/", short enough for a storage stream name. Answers the
// reason it cannot, empty when it can.
QString StrategyNameFault(const QString& name);

class TfrmAddIndicators : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddIndicators(QWidget* parent = nullptr);
    QTreeWidget* lvAvailIndicators = nullptr;
};

class TStratPropForm : public QDialog {
    Q_OBJECT
public:
    explicit TStratPropForm(QWidget* parent = nullptr) : TStratPropForm(parent, false) {}
    ~TStratPropForm() override;

    // Edits strategy; on OK writes the copy back and, when store (or "Use as
    // default") and the strategy is no seasonal-cycle strategy, stores it in
    // streams (the main data module's store when null). AllowRename enables
    // the name box and checks the name against the store on OK.
    bool Execute(TStrategy& strategy, bool store, bool allowRename, TApplicationStreams* streams = nullptr);

    TStrategy& Copy() const { return *FCopy; }

    // "General"
    QLineEdit* edStratName = nullptr;
    QComboBox* cbxAvailibility = nullptr;
    QSpinBox* edmaxPerPos = nullptr;
    QSpinBox* edtMaxBarBack = nullptr;
    QComboBox* cbxAlert = nullptr;
    QComboBox* cbSources = nullptr;
    // "Signals"
    QTreeWidget* lvIndicators = nullptr;
    QPushButton *btnAdd = nullptr, *btnRemove = nullptr, *btnUp = nullptr, *btnDown = nullptr;
    // "Parameters": one bold row per rule, under it one row per strategy
    // parameter with its editor (check, spin or pick box) in column 1.
    QTreeWidget* ParamsList = nullptr;
    // The editor of the parameter of that name of rule index rule.
    QWidget* ParamEditor(int rule, const QString& name) const;
    // "Costs"
    QComboBox *cbxCommType = nullptr, *cbxSlippType = nullptr, *cbxTradeAmType = nullptr;
    QDoubleSpinBox *edCommValue = nullptr, *edSlippValue = nullptr, *edTradeAmValue = nullptr,
                   *edTradeAmMinLot = nullptr;
    // "Additional"
    QListWidget *lbEvents = nullptr, *lstSymbols = nullptr;
    TQvColorCombo *cpEntryColor = nullptr, *cpEntryColorShort = nullptr, *cpExitColor = nullptr,
                  *cpExitColorShort = nullptr, *cbxTextColor = nullptr;
    QSpinBox* edCharSize = nullptr;
    QComboBox *cbxDisplayLabels = nullptr, *cbxLines = nullptr;
    // "Mervan cycle"
    QComboBox* cbxMCType = nullptr;
    QDoubleSpinBox *seCriticalIndex = nullptr, *seSaveProfit = nullptr;
    QCheckBox* cbSaveProfitStatus = nullptr;

    QCheckBox *cbAsDefault = nullptr, *cbOptimize = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnApply = nullptr, *btnHelp = nullptr;

    // Adds the rule classes chosen in "Add signals" (the dialog is shown
    // modally; the rows selected on OK are added in selection order).
    void AddSignals();
    void RemoveSignals();
    void MoveSignal(bool up);

protected:
    TStratPropForm(QWidget* parent, bool wizard);

    void ApplyChanges(bool save);
    void TryAccept();
    QWidget* Page(int index) const;
    int PageCount() const;

    bool FWizard;
    QTabWidget* FTabs = nullptr;
    QStackedWidget* FPages = nullptr;
    QWidget* FMervanPage = nullptr;
    QStackedWidget* FParamsPages = nullptr;

private:
    void SetupSources(TOrvelChart* chart);
    void SetupSignals();
    void SetupParams();
    void AddSignalRow(TChartIndicator* rule);
    void ReadFromStrategy();
    void WriteToStrategy();
    void Changed();
    void UpdateEnabling();
    void ShowSign();

    std::unique_ptr<TOrvelChart> FChart;
    TStrategy* FCopy = nullptr;
    TStrategy* FStrategy = nullptr;
    TApplicationStreams* FStreams = nullptr;
    bool FAllowRename = false;
    bool FLoaded = false;
    bool FFilling = false;
};

class TStratWizardForm : public TStratPropForm {
    Q_OBJECT
public:
    explicit TStratWizardForm(QWidget* parent = nullptr);

    QPushButton *btnBack = nullptr, *btnNext = nullptr;
    int CurrentPage() const;
    void Go(int delta);

private:
    void UpdateButtons();
};
