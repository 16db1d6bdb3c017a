#pragma once
// The strategy optimiser: a wizard ("Strategy Optimization") that picks the
// criterion and the parameters to sweep, the exhaustive sweep over a
// private copy of the strategy on a snapshot of its price series, and the
// progress frame shown in the chart window while it runs.
//
// A swept parameter takes the values Start + i * Step toward End for
// i = 0 .. n - 1, n = Trunc(|End - Start| / |Step|) + 1 (a zero step gives
// its Start once); the first record is the outermost loop. Parameters not
// swept keep their current value. The best score starts at none, so any
// number beats it; ties keep the earlier combination.
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TChartIndicator;
class TCustomIndicatorParam;
class TOrvelChart;
class TStrategy;

enum TOptimizeParamKind { okInt, okDouble, okList, okBoolean };

struct TOptimizeParamInfo {
    int RuleIndex = 0; // in the strategy copy
    QString ParamName;
    TOptimizeParamKind Kind = okInt;
    double Start = 0, End = 0, Step = 1, Current = 0;
    bool Optimize = false;
    int NodeIndex = 0;
    bool Recalculate = true;
};
using TOptimizeParams = std::vector<TOptimizeParamInfo>;

// How many values a swept record takes; 1 for one not swept. Counts past
// 64 bits, here and in the product, are the largest 64-bit number.
int64_t SweepCount(const TOptimizeParamInfo& Info);
// The product of the records' sweep counts.
int64_t TotalTests(const TOptimizeParams& Params);

enum TOptimizeCriterion { ocNetProfit, ocGrossProfit, ocGrossLoss };

class TfrmOptParamEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOptParamEdit(QWidget* parent = nullptr);
    QCheckBox* cbOptimize = nullptr;
    QStackedWidget* Pages = nullptr;
    QDoubleSpinBox *edStartNum = nullptr, *edEndNum = nullptr, *edStepNum = nullptr;
    QComboBox *edStartLst = nullptr, *edEndLst = nullptr;
};

class TfrmOptimize : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOptimize(QWidget* parent = nullptr);
    ~TfrmOptimize() override;

    // Copies strategy and its price series, builds the parameter records and
    // shows the wizard; true when it ended ready to sweep.
    bool Execute(TStrategy& Strategy);
    // The same without showing the wizard (callers that set the records).
    void Prepare(TStrategy& Strategy);
    // Runs the sweep; false when it was aborted.
    bool Optimize();
    // Shows the sweep's result on the Finish page; true when the user
    // chose Apply.
    bool ShowResults();
    // Writes the best combination into Strategy, keeping its source, pane
    // and alert setting; false (nothing changed) when no test gave a score
    // or the strategy is gone.
    bool ApplyBestResult(TStrategy& Strategy);

    TOptimizeParams& Params() { return FParams; }
    const TOptimizeParams& BestParams() const { return FBest; }
    bool HasBestScore() const { return FHasBest; }
    double BestScore() const { return FBestScore; }
    int64_t TestCount() const { return FTestCount; }
    bool Aborted() const { return FAborted; }
    bool Busy() const { return FBusy; }
    void Abort() { FAborted = true; }
    TStrategy* StrategyCopy() const { return FCopy; }
    // Recomputes the total and its label after the records changed.
    void UpdateTotal();
    // The chosen criterion's measure: "Net Profit", "Gross Profit", "Gross Loss".
    QString MeasureName() const;

    // Called after every test: (count, stop, total); stop aborts.
    std::function<void(int64_t Count, bool& Stop, int64_t Total)> OnProgress;
    // Called before every test with the values about to be tried; an abort
    // from it skips the test.
    std::function<void(const TOptimizeParams& Params)> OnTest;

    QStackedWidget* nbMain = nullptr;
    QPushButton *btnBack = nullptr, *btnNext = nullptr, *btnCancel = nullptr, *btnEdit = nullptr;
    QComboBox* cbCriteria = nullptr;
    QLabel *lblStrategy = nullptr, *lbTotalTests = nullptr;
    QTreeWidget *lvParams = nullptr, *lvResultParams = nullptr, *lvFinishParams = nullptr;
    QLabel *lblIterr = nullptr, *lbRes = nullptr, *lblResCaption = nullptr, *lblCurrent = nullptr, *lblTime = nullptr,
           *lblLast = nullptr, *lblResult = nullptr;
    QProgressBar* ProgressBar = nullptr;

    enum TPage { pgWelcome, pgGeneral, pgParameters, pgOptimizing, pgFinish };
    void Next();
    void Back();
    // Opens the parameter editor on the selected parameter row.
    void EditParam();

private:
    void SetupParams();
    void Sweep(size_t Level);
    bool PerformTest();
    void RefreshBest();
    void FillParamRows(QTreeWidget* Grid, const TOptimizeParams& Params, bool Results);
    TCustomIndicatorParam* ParamOf(const TOptimizeParamInfo& Info) const;
    QString ValueText(const TOptimizeParamInfo& Info, double Value) const;
    // The Finish page's text: the strategy, the best figure named by its
    // measure, and the swept parameters' best values.
    QString ResultText() const;
    void UpdateButtons();

    std::unique_ptr<TOrvelChart> FChart;
    TStrategy* FCopy = nullptr;
    QPointer<TStrategy> FStrategy;
    TOptimizeParams FParams, FBest;
    double FBestScore = 0;
    bool FHasBest = false;
    int64_t FTestCount = 0, FTotal = 1;
    bool FAborted = false, FBusy = false;
    double FStart = 0;
};

// The frame a chart window shows while its strategy is swept.
class TStraregyOptimizeFrame : public QWidget {
    Q_OBJECT
public:
    TStraregyOptimizeFrame(QWidget* Parent, TfrmOptimize& Optimizer, const QString& ChartCaption);
    ~TStraregyOptimizeFrame() override;

    QLabel *lblChart = nullptr, *lblCurrentTest = nullptr, *lblTotalTest = nullptr, *lblElapsedTime = nullptr,
           *lblEstTime = nullptr, *lblIcon = nullptr;
    // The best result so far, captioned by its measure ("Best Net Profit:").
    QLabel *lblBestCaption = nullptr, *lblBest = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btnAbort = nullptr;

private:
    void Progress(int64_t Count, bool& Stop, int64_t Total);

    TfrmOptimize& FOptimizer;
    QTimer* Timer1 = nullptr;
    double FStart = 0;
    int FFrame = 0;
};

class TfrmChart;

// The whole optimisation of a chart's strategy: the wizard, the sweep with
// its progress frame in the chart window (the window holding the
// strategy's chart when null), its result shown, and the best result
// applied when the user applies it. The user is told when no test gave a
// result. True when a result was applied.
bool OptimizeStrategy(QWidget* Owner, TStrategy& Strategy, TfrmChart* Window = nullptr);

// The strategy of Chart to optimise (ChooseStrategy, asked as "Optimize
// Strategy").
TStrategy* ChooseStrategyToOptimize(QWidget* Owner, TOrvelChart& Chart, const std::function<int(QDialog&)>& Exec = {});
