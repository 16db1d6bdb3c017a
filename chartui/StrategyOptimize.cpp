/*
 * Searches a strategy's parameter values by trying combinations and keeping the one with the
 * highest figure. Prepare copies the strategy onto a private chart with a snapshot of the bars, so
 * the user's chart is not recalculated during the search. The dialog collects the ranges and
 * closes, Optimize then runs the sweep with a progress frame in the chart window, and the same
 * dialog opens again to show the result. ApplyBestResult finally carries the best values over to
 * the real strategy. FParams holds the combination being tried and FBest the winning one.
 */
#include "chartui/StrategyOptimize.h"

#include "chart/ChartDataSource.h"
#include "chart/ChartWindow.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/SymbolDataList.h"
#include "chartui/ChartForm.h"
#include "chartui/ChooseStrategy.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/IndicatorParams.h"
#include "platform/DateTime.h"

#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// Steps computed in floating point may fall a hair short of End.
constexpr double StepSlack = 1e-9;

// Shows a duration given in days as a clock time: 0.5 days is 43,200,000 ms and reads 12:00:00.
// Negative durations count as 0, and whole days are dropped, which keeps the milliseconds within
// an int.
QString Clock(double Days, const char* Format)
{
    const qint64 ms = std::llround(std::max(0.0, Days) * MSecsPerDay);
    return QTime(0, 0).addMSecs(static_cast<int>(ms % MSecsPerDay)).toString(QString::fromLatin1(Format));
}

QLabel* Value(const char* name)
{
    auto* l = new QLabel;
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// The private chart's price series holds a copy of the real series' bars;
// its data source only answers what the series asks of it and loads nothing.
class TSnapshotDataSource : public TChartDataSource {
public:
    // Prepare fills the bars, the scale and the point value when the chart asks for its data
    // source.
    TSymbolDataList Bars{TSymbolDataList::colAll};
    TPriceScale Scale = psAsIs;
    double PointValue = 1;
    TDateTime GetFirstDate() override { return 0; }
    TDateTime GetLastDate() override { return 0; }
    uint8_t GetInfoByte1105() override { return 0; }
    uint16_t GetInfoWord1103() override { return 0; }
    double GetHigh() override { return 0; }
    double GetInfoDouble1071() override { return 0; }
    double GetLow() override { return 0; }
    double GetOpen() override { return 0; }
    double GetVolume() override { return 0; }
    double GetInfoDouble1095() override { return 0; }
    std::string GetDescription() override { return {}; }
    TDateTime GetExpirationDate() override { return 0; }
    double GetInfoDouble1123() override { return 0; }
    bool GetSymbolFound() override { return true; }
    bool GetQuoteLoaded() override { return true; }
    std::string GetSymbol() override { return {}; }
    int GetDataInterval() override { return 0; }
    double GetLast() override { return 0; }
    double GetInfoDouble1107() override { return 0; }
    TDateTime GetDataFirstDate() override { return 0; }
    TDateTime GetDataLastDate() override { return 0; }
    int GetMinInterval() override { return 0; }
    double GetMinMovement() override { return 0; }
    // Reports intraday as the finest periodicity, so the private chart can be set to the minute
    // periodicity of a real series.
    TChartPeriodicity GetMaxPeriodicity() override { return cpIntraday; }
    bool GetIsCall() override { return false; }
    TChartPeriodicity GetDataPeriodicity() override { return cpDaily; }
    double GetPreviousClose() override { return 0; }
    double GetPointValue() override { return PointValue; }
    TPriceScale GetPriceScale() override { return Scale; }
    std::string GetProvider() override { return {}; }
    bool GetRealTime() override { return false; }
    bool GetSupportsRealTime() override { return false; }
    double GetStrikePrice() override { return 0; }
    std::string GetIdent() override { return {}; }
    bool GetHasTicks() override { return false; }
    int GetExchangeTimeZone() override { return -1; }
    int GetTimeZone() override { return FTimeZone; }
    bool HasSecondSession() override { return false; }
    int GetSecondSessionStart() override { return 0; }
    TChartSessions GetSessions() override { return csBoth; }
    void SetTimeZone(int Value) override { FTimeZone = Value; }
    void SetSessions(TChartSessions) override {}
    // A negative FromDate passes on every bar; otherwise a bar must be later than FromDate, so one
    // dated exactly FromDate is left out. The callback takes the close before the high and the
    // low.
    void EnumBars(bool, TChartPeriodicity, TDateTime FromDate, const TChartBarCallback& Callback, int) override
    {
        for (size_t i = 0; i < static_cast<size_t>(Bars.Count()); ++i)
            if (FromDate < 0 || Bars.Dates[i] > FromDate)
                Callback(Bars.Dates[i], Bars.Open[i], Bars.Close[i], Bars.High[i], Bars.Low[i], Bars.Volume[i],
                         Bars.OpenInterest[i]);
    }
    uint8_t GetDataState() override { return 1; }
    void RequestHistory(const std::string&, const std::string&, bool, int, TDateTime, TDateTime, TChartPeriodicity, int,
                        bool) override
    {
    }
    void SetSymbol(const std::string&, const std::string&) override {}

private:
    int FTimeZone = -1;
};

// The range gives the direction and the sign of Step is ignored: Start 10, End 4 and Step 3 give
// 10, 7, 4. Each value is computed from Start by multiplication, so rounding errors do not add up
// from step to step.
double SweepValue(const TOptimizeParamInfo& Info, int64_t I)
{
    const double direction = Info.End < Info.Start ? -1 : 1;
    const double v = Info.Start + direction * std::fabs(Info.Step) * static_cast<double>(I);
    // Whole numbers, list positions and switches must be whole, so the other kinds are rounded.
    return Info.Kind == okDouble ? v : std::round(v);
}

} // namespace

// Counts the values from Start to End, Start included. Start 1, End 14 and Step 2 make 6.5 steps,
// cut to 6, so there are 7 values and the last is 13. A parameter that is not swept counts as 1,
// and so does a zero step, which could not be divided by.
int64_t SweepCount(const TOptimizeParamInfo& Info)
{
    if (!Info.Optimize || Info.Step == 0)
        return 1;
    // From 0 to 0.3 in steps of 0.1 the division gives slightly less than 3; without the slack the
    // cut would lose the last value, 0.3.
    const double steps = std::fabs(Info.End - Info.Start) / std::fabs(Info.Step) + StepSlack;
    // 2^63 - 1 as a double rounds up to 2^63: a count from there on saturates.
    if (!(steps < 9223372036854775807.0))
        return std::numeric_limits<int64_t>::max();
    // Adding 1 cannot overflow: the largest double below 2^63 lies 1024 under it.
    return static_cast<int64_t>(steps) + 1;
}

// The combinations are the product of the counts: 14 values, 5 values and one fixed parameter make
// 70 tests. A product too large for the type stays at its maximum. With nothing to sweep the
// result is 1, the single test that Sweep then runs.
int64_t TotalTests(const TOptimizeParams& Params)
{
    int64_t total = 1;
    for (const TOptimizeParamInfo& p : Params)
        if (__builtin_mul_overflow(total, SweepCount(p), &total))
            return std::numeric_limits<int64_t>::max();
    return total;
}

TfrmOptParamEdit::TfrmOptParamEdit(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Param Settings"));
    cbOptimize = new QCheckBox(QStringLiteral("Optimize"));
    cbOptimize->setObjectName("cbOptimize");
    const auto spin = [](const char* name) {
        auto* s = new QDoubleSpinBox;
        s->setObjectName(QString::fromLatin1(name));
        // A spin box would otherwise clamp values to its small default range; EditParam narrows
        // this one to the parameter's own limits where it has them.
        s->setRange(-1e12, 1e12);
        s->setSingleStep(1);
        return s;
    };
    edStartNum = spin("edStartNum");
    edEndNum = spin("edEndNum");
    edStepNum = spin("edStepNum");
    auto* numbers = new QWidget;
    auto* nf = new QFormLayout(numbers);
    nf->addRow(QStringLiteral("Start:"), edStartNum);
    nf->addRow(QStringLiteral("End:"), edEndNum);
    nf->addRow(QStringLiteral("Step:"), edStepNum);
    edStartLst = new QComboBox;
    edStartLst->setObjectName("edStartLst");
    edEndLst = new QComboBox;
    edEndLst->setObjectName("edEndLst");
    auto* lists = new QWidget;
    auto* lf = new QFormLayout(lists);
    lf->addRow(QStringLiteral("Start:"), edStartLst);
    lf->addRow(QStringLiteral("End:"), edEndLst);
    Pages = new QStackedWidget;
    // EditParam picks the page by index: 0 for the numbers, 1 for the lists.
    Pages->addWidget(numbers);
    Pages->addWidget(lists);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbOptimize);
    layout->addWidget(Pages);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

// Builds all pages at once and connects them; no strategy is needed until Prepare.
TfrmOptimize::TfrmOptimize(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Strategy Optimization"));
    nbMain = new QStackedWidget;
    // Pages are numbered in the order of these calls, and the pg constants are used as page
    // indexes, so the order must not change on one side alone.
    const auto page = [this](const QString& heading) {
        auto* w = new QWidget;
        auto* l = new QVBoxLayout(w);
        auto* h = new QLabel(heading);
        QFont bold = h->font();
        bold.setBold(true);
        h->setFont(bold);
        l->addWidget(h);
        nbMain->addWidget(w);
        return l;
    };
    const auto grid = [](const char* name, const QStringList& columns) {
        auto* g = new QTreeWidget;
        g->setObjectName(QString::fromLatin1(name));
        g->setHeaderLabels(columns);
        // The numbers take what they need; the names get the rest.
        g->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        g->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        g->header()->setStretchLastSection(false);
        return g;
    };

    // Welcome
    auto* welcome = page(QStringLiteral("Welcome"));
    auto* text = new QLabel(QStringLiteral("This wizard searches the parameter values that give the strategy its best "
                                           "result. Choose the criterion and the parameters to sweep."));
    text->setWordWrap(true);
    welcome->addWidget(text);
    welcome->addStretch();

    // General
    auto* general = page(QStringLiteral("General"));
    cbCriteria = new QComboBox;
    cbCriteria->setObjectName("cbCriteria");
    cbCriteria->addItems(
        {QStringLiteral("Best Net Profit"), QStringLiteral("Gross Profit"), QStringLiteral("Gross Loss")});
    auto* gf = new QFormLayout;
    // Which of the chart's strategies is optimised.
    lblStrategy = new QLabel;
    lblStrategy->setObjectName("lblStrategy");
    gf->addRow(QStringLiteral("Strategy:"), lblStrategy);
    gf->addRow(QStringLiteral("Criteria:"), cbCriteria);
    general->addLayout(gf);
    general->addStretch();

    // Parameters
    auto* parameters = page(QStringLiteral("Parameters"));
    lbTotalTests = Value("lbTotalTests");
    auto* total = new QHBoxLayout;
    total->addWidget(new QLabel(QStringLiteral("Total number of tests:")));
    total->addWidget(lbTotalTests, 1);
    parameters->addLayout(total);
    lvParams = grid("lvParams", {"Parameter", "Start", "End", "Step", "Opt"});
    parameters->addWidget(lvParams, 1);
    btnEdit = new QPushButton(QStringLiteral("Edit..."));
    btnEdit->setObjectName("btnEdit");
    btnEdit->setEnabled(false);
    auto* editRow = new QHBoxLayout;
    editRow->addStretch();
    editRow->addWidget(btnEdit);
    parameters->addLayout(editRow);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmOptimize::EditParam);
    // The lambda drops the row and column that the signal passes.
    connect(lvParams, &QTreeWidget::itemDoubleClicked, this, [this] { EditParam(); });
    connect(lvParams, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* row) { btnEdit->setEnabled(row && row->parent()); });
    // The Opt column switches a parameter's sweep on and off.
    connect(lvParams, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
        // Rule headings have no parent row and no check box; changes in the other columns do not
        // concern the sweep.
        if (column != 4 || !row->parent())
            return;
        // The row carries its index in FParams, which FillParamRows put there.
        const int i = row->data(0, Qt::UserRole).toInt();
        if (i < 0 || i >= static_cast<int>(FParams.size()))
            return;
        const bool on = row->checkState(4) == Qt::Checked;
        if (FParams[size_t(i)].Optimize != on) {
            FParams[size_t(i)].Optimize = on;
            UpdateTotal();
        }
    });

    // Optimizing
    auto* optimizing = page(QStringLiteral("Optimizing"));
    lblIterr = Value("lblIterr");
    lbRes = Value("lbRes");
    lblCurrent = Value("lblCurrent");
    lblTime = Value("lblTime");
    lblLast = Value("lblLast");
    auto* of = new QFormLayout;
    of->addRow(QStringLiteral("Iterations:"), lblIterr);
    lblResCaption = new QLabel(QStringLiteral("Best Net Profit:"));
    lblResCaption->setObjectName("lblResCaption");
    of->addRow(lblResCaption, lbRes);
    // The best figure is named by the measure chosen.
    connect(cbCriteria, &QComboBox::currentIndexChanged, this,
            [this] { lblResCaption->setText(QStringLiteral("Best %1:").arg(MeasureName())); });
    of->addRow(QStringLiteral("Current:"), lblCurrent);
    of->addRow(QStringLiteral("Time:"), lblTime);
    of->addRow(QStringLiteral("Last:"), lblLast);
    optimizing->addLayout(of);
    ProgressBar = new QProgressBar;
    ProgressBar->setRange(0, 100);
    optimizing->addWidget(ProgressBar);
    lvResultParams = grid("lvResultParams", {"Best Settings", "Value"});
    optimizing->addWidget(lvResultParams, 1);

    // Finish
    auto* finish = page(QStringLiteral("Finish"));
    lblResult = Value("lblResult");
    finish->addWidget(lblResult);
    lvFinishParams = grid("lvFinishParams", {"Best Settings", "Value"});
    finish->addWidget(lvFinishParams, 1);

    btnBack = new QPushButton(QStringLiteral("< Back"));
    btnBack->setObjectName("btnBack");
    btnNext = new QPushButton(QStringLiteral("Next >"));
    btnNext->setObjectName("btnNext");
    btnNext->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"));
    btnCancel->setObjectName("btnCancel");
    connect(btnBack, &QPushButton::clicked, this, &TfrmOptimize::Back);
    connect(btnNext, &QPushButton::clicked, this, &TfrmOptimize::Next);
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // During a sweep the click only raises a flag, which Sweep tests between combinations;
        // closing the dialog is for the idle state.
        if (FBusy)
            FAborted = true;
        else
            reject();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nbMain, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    nbMain->setCurrentIndex(pgGeneral);
    UpdateButtons();
    resize(520, 420);
}

TfrmOptimize::~TfrmOptimize() = default;

// Must follow each page change, because the captions and states depend on the current page alone.
void TfrmOptimize::UpdateButtons()
{
    const int p = nbMain->currentIndex();
    btnBack->setVisible(p != pgWelcome && p != pgFinish);
    btnNext->setText(p == pgFinish ? QStringLiteral("Apply") : QStringLiteral("Next >"));
    // The wizard opens on General: there is nothing to go back to.
    btnBack->setEnabled(p != pgOptimizing && p != pgGeneral);
    btnNext->setEnabled(p != pgOptimizing);
}

// The dialog is accepted at two places: leaving Parameters ends Execute and lets the caller start
// the sweep, and Apply on Finish ends ShowResults. On the other pages it moves one page on.
void TfrmOptimize::Next()
{
    const int p = nbMain->currentIndex();
    if (p == pgParameters) {
        nbMain->setCurrentIndex(pgOptimizing);
        UpdateButtons();
        accept();
        return;
    }
    if (p == pgFinish) {
        accept();
        return;
    }
    nbMain->setCurrentIndex(p + 1);
    UpdateButtons();
}

void TfrmOptimize::Back()
{
    const int p = nbMain->currentIndex();
    // While optimizing, going back means asking the sweep to stop; the page stays.
    if (p == pgOptimizing) {
        FAborted = true;
        return;
    }
    if (p > 0)
        nbMain->setCurrentIndex(p - 1);
    UpdateButtons();
}

// Sets up everything the sweep needs: the private chart, a price series on the snapshot, the copy
// of the strategy and the parameter list. It must run before Optimize, which does nothing without
// the copy.
void TfrmOptimize::Prepare(TStrategy& Strategy)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FStrategy = &Strategy;
    lblStrategy->setText(Strategy.GetName());
    FChart = std::make_unique<TOrvelChart>();
    FChart->setObjectName("OptimSource");
    const TMainChart* real = Strategy.PriceSeries();
    TSnapshotDataSource* snapshot = nullptr;
    // The chart calls this when it needs a data source. It fills a local variable by reference, so
    // it must be removed again before this function returns.
    FChart->OnCreateChartDataSource = [real, &snapshot](QObject*, TChartDataSource*& source) {
        snapshot = new TSnapshotDataSource;
        // A strategy without a price series gets an empty snapshot with the default scale and
        // point value.
        if (real) {
            snapshot->Bars = real->Data();
            snapshot->Scale = real->GetPriceScale();
            snapshot->PointValue = real->BigPointValue();
        }
        source = snapshot;
    };
    // The copy runs on a snapshot of the strategy's bars.
    auto* series = new TMainChart(FChart.get());
    FChart->SetMainChart(series);
    series->SetWindow(FChart->AddWindow(false));
    series->SetLastBars(INT32_MAX); // every bar of the snapshot
    if (real) {
        FChart->SetPeriodicity(real->Periodicity());
        series->SetBigPointValue(real->BigPointValue());
    }
    // The copy is a child of the private chart and goes with it.
    FCopy = new TStrategy(FChart.get());
    FCopy->Assign(Strategy);
    // Set after Assign, which brings along the source of the real strategy; the copy has to read
    // the snapshot series instead.
    FCopy->SetSource(0, series);
    FCopy->SetWindow(series->Window());
    // The load is announced once the series and the copy are connected. The pointer stays null if
    // the chart did not ask for a source.
    if (snapshot)
        snapshot->DoDataLoaded(-1);
    FChart->OnCreateChartDataSource = nullptr;
    // Reads the parameters from the copy, so the copy must be complete by now.
    SetupParams();
    QApplication::restoreOverrideCursor();
}

// Returns true when the user went through to the start of the sweep; the sweep itself is left to a
// later call of Optimize.
bool TfrmOptimize::Execute(TStrategy& Strategy)
{
    Prepare(Strategy);
    nbMain->setCurrentIndex(pgGeneral);
    UpdateButtons();
    return exec() == QDialog::Accepted;
}

// Finds the parameter on the copy, not on the user's strategy, by rule index and name. The result
// is null before Prepare or for a rule index out of range, so callers test it.
TCustomIndicatorParam* TfrmOptimize::ParamOf(const TOptimizeParamInfo& Info) const
{
    if (!FCopy || Info.RuleIndex < 0 || Info.RuleIndex >= FCopy->GetRuleCount())
        return nullptr;
    return FCopy->GetRule(Info.RuleIndex)->ParamByName(Info.ParamName);
}

// Writes a value as the user knows it: a list position as the item's text, a switch as True or
// False, and a double with the parameter's own digits, so 1.5 with two digits reads 1.50. If the
// parameter is not found, or is an integer, the plain number is used.
QString TfrmOptimize::ValueText(const TOptimizeParamInfo& Info, double Value) const
{
    const TCustomIndicatorParam* p = ParamOf(Info);
    switch (Info.Kind) {
    case okList:
        if (auto* l = qobject_cast<const TListIndicatorParam*>(p))
            return l->GetItem(static_cast<int>(Value));
        break;
    case okBoolean: return Value != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case okDouble:
        if (auto* d = qobject_cast<const TDoubleIndicatorParam*>(p))
            return QString::number(Value, 'f', d->Digits());
        break;
    case okInt: break;
    }
    return QString::number(Value, 'g', 12);
}

// The choices here must match those in PerformTest, or the result would be shown under the wrong
// name. Anything but the two gross figures counts as net profit.
QString TfrmOptimize::MeasureName() const
{
    switch (cbCriteria->currentIndex()) {
    case ocGrossProfit: return QStringLiteral("Gross Profit");
    case ocGrossLoss: return QStringLiteral("Gross Loss");
    default: return QStringLiteral("Net Profit");
    }
}

QString TfrmOptimize::ResultText() const
{
    // The strategy, the best figure by its measure, and the values of the
    // swept parameters that gave it, rule by rule.
    QString text = QStringLiteral("Strategy: ") + (FStrategy ? FStrategy->GetName() : FCopy->GetName()) +
                   QStringLiteral("\nBest ") + MeasureName() + QStringLiteral(": ") +
                   QString::number(FBestScore, 'f', 2);
    int lastRule = -1;
    QStringList values;
    // Writes out the line of the rule just finished. On the first call lastRule is still -1, but
    // values is empty then, so no rule is looked up.
    const auto flush = [&] {
        if (!values.isEmpty())
            text += QStringLiteral("\n") + FCopy->GetRule(lastRule)->GetName() + QStringLiteral(": ") +
                    values.join(QStringLiteral(", "));
        values.clear();
    };
    for (const TOptimizeParamInfo& info : FBest) {
        if (!info.Optimize)
            continue;
        if (info.RuleIndex != lastRule) {
            flush();
            lastRule = info.RuleIndex;
        }
        const TCustomIndicatorParam* p = ParamOf(info);
        values << (p ? p->DisplayName() : info.ParamName) + QStringLiteral(" = ") + ValueText(info, info.Current);
    }
    // The last rule has no successor that would trigger its output.
    flush();
    return text;
}

// Lists the parameters rule by rule, which the grids and the result text rely on for their
// grouping. The type of a parameter decides its kind and its first range.
void TfrmOptimize::SetupParams()
{
    FParams.clear();
    for (int r = 0; r < FCopy->GetRuleCount(); ++r) {
        const TChartIndicator* rule = FCopy->GetRule(r);
        for (int i = 0; i < rule->GetParamCount(); ++i) {
            const TCustomIndicatorParam* p = rule->GetParam(i);
            // Parameters not marked for use in strategies stay out of the sweep.
            if (!p->Visibility().testFlag(pvStrategy))
                continue;
            TOptimizeParamInfo info;
            info.RuleIndex = r;
            info.ParamName = p->ParamName();
            info.NodeIndex = r + i + 1;
            info.Recalculate = p->Recalculate();
            info.Current = p->Number();
            if (auto* l = qobject_cast<const TListIndicatorParam*>(p)) {
                info.Kind = okList;
                // A list runs from its present item to its last: item 2 of a list of 5 gives
                // positions 2 to 4.
                info.Start = l->ItemIndex();
                info.End = l->GetCount() - 1;
            } else if (auto* n = qobject_cast<const TIntIndicatorParam*>(p)) {
                info.Kind = okInt;
                // A number runs from 1 to its present value in steps of its own increment: 14 with
                // an increment of 1 gives 14 values. A present value of 0 starts with the sweep
                // switched off.
                info.Start = 1;
                info.End = n->Value();
                info.Step = n->Increment();
                info.Optimize = info.End != 0;
            } else if (auto* d = qobject_cast<const TDoubleIndicatorParam*>(p)) {
                info.Kind = okDouble;
                info.Start = 1;
                info.End = d->Value();
                info.Step = d->Increment();
                info.Optimize = info.End != 0;
            } else if (qobject_cast<const TBooleanIndicatorParam*>(p)) {
                info.Kind = okBoolean;
                // A switch starts at True (1) and ends at False (0), which SweepValue walks
                // downwards.
                info.Start = 1;
                info.End = 0;
            } else {
                // A parameter of another type gets no entry, so the row indexes still match the
                // positions in FParams.
                continue;
            }
            FParams.push_back(info);
        }
    }
    FillParamRows(lvParams, FParams, false);
    UpdateTotal();
}

// Shows the parameters under a bold row per rule. With Results set, the rows hold the name and the
// current value; otherwise they hold the range, the step and the check box. Parameters of one rule
// must stand together, since a new heading starts at each change of the rule index.
void TfrmOptimize::FillParamRows(QTreeWidget* Grid, const TOptimizeParams& Params, bool Results)
{
    // Setting the check states would otherwise run the itemChanged handler while the rows are
    // still being built.
    const QSignalBlocker block(Grid);
    Grid->clear();
    QTreeWidgetItem* ruleRow = nullptr;
    int lastRule = -1;
    for (size_t i = 0; i < Params.size(); ++i) {
        const TOptimizeParamInfo& info = Params[i];
        if (info.RuleIndex != lastRule) {
            lastRule = info.RuleIndex;
            ruleRow = new QTreeWidgetItem(Grid, {FCopy->GetRule(info.RuleIndex)->GetName()});
            QFont bold = ruleRow->font(0);
            bold.setBold(true);
            ruleRow->setFont(0, bold);
        }
        const TCustomIndicatorParam* p = ParamOf(info);
        const QString name = p ? p->DisplayName() : info.ParamName;
        QTreeWidgetItem* row;
        if (Results) {
            row = new QTreeWidgetItem(ruleRow, {name, ValueText(info, info.Current)});
        } else {
            // A list's or a switch's step counts items, not an item.
            const QString step =
                info.Kind == okList || info.Kind == okBoolean ? QString::number(info.Step) : ValueText(info, info.Step);
            row = new QTreeWidgetItem(ruleRow, {name, ValueText(info, info.Start), ValueText(info, info.End), step});
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(4, info.Optimize ? Qt::Checked : Qt::Unchecked);
        }
        // This index leads back from a row to its parameter in the check box handler and in
        // EditParam.
        row->setData(0, Qt::UserRole, static_cast<int>(i));
    }
    Grid->expandAll();
}

void TfrmOptimize::UpdateTotal()
{
    // Kept as a member because Sweep reports its progress against it.
    FTotal = TotalTests(FParams);
    lbTotalTests->setText(QString::number(FTotal));
}

void TfrmOptimize::EditParam()
{
    QTreeWidgetItem* row = lvParams->currentItem();
    // A rule heading has nothing to edit, and after a refill there may be no current row.
    if (!row || !row->parent())
        return;
    const int index = row->data(0, Qt::UserRole).toInt();
    // A reference into FParams: the values typed by the user go straight into the list once the
    // dialog is accepted.
    TOptimizeParamInfo& info = FParams[static_cast<size_t>(index)];
    const TCustomIndicatorParam* p = ParamOf(info);
    TfrmOptParamEdit edit(this);
    edit.cbOptimize->setChecked(info.Optimize);
    if (info.Kind == okList) {
        if (auto* l = qobject_cast<const TListIndicatorParam*>(p))
            for (int k = 0; k < l->GetCount(); ++k) {
                edit.edStartLst->addItem(l->GetItem(k));
                edit.edEndLst->addItem(l->GetItem(k));
            }
        edit.edStartLst->setCurrentIndex(static_cast<int>(info.Start));
        edit.edEndLst->setCurrentIndex(static_cast<int>(info.End));
        edit.Pages->setCurrentIndex(1);
    } else {
        const int decimals = info.Kind == okDouble ? qobject_cast<const TDoubleIndicatorParam*>(p)->Digits() : 0;
        // The digits and the limits must be set before the values, because a spin box rounds and
        // clamps a value when it is set.
        for (QDoubleSpinBox* s : {edit.edStartNum, edit.edEndNum, edit.edStepNum})
            s->setDecimals(decimals);
        if (auto* n = qobject_cast<const TIntIndicatorParam*>(p)) {
            edit.edStartNum->setMinimum(n->MinValue());
            edit.edEndNum->setMinimum(n->MinValue());
        } else if (auto* d = qobject_cast<const TDoubleIndicatorParam*>(p)) {
            for (QDoubleSpinBox* s : {edit.edStartNum, edit.edEndNum})
                s->setRange(std::max(d->MinValue(), -1e12), std::min(d->MaxValue(), 1e12));
        }
        edit.edStartNum->setValue(info.Start);
        edit.edEndNum->setValue(info.End);
        edit.edStepNum->setValue(info.Step);
        edit.Pages->setCurrentIndex(0);
    }
    // Runs once the dialog's event loop has started, and puts the focus on the first field of the
    // page in use. With the dialog as context, the call is dropped if the dialog goes first.
    QTimer::singleShot(0, &edit, [&edit] {
        if (QWidget* first = edit.Pages->currentIndex() == 0 ? static_cast<QWidget*>(edit.edStartNum)
                                                             : static_cast<QWidget*>(edit.edStartLst))
            first->setFocus();
    });
    // Up to here nothing has been written to the parameter, so cancelling needs no undoing.
    if (edit.exec() != QDialog::Accepted)
        return;
    info.Optimize = edit.cbOptimize->isChecked();
    if (info.Kind == okList) {
        info.Start = edit.edStartLst->currentIndex();
        info.End = edit.edEndLst->currentIndex();
    } else {
        info.Start = edit.edStartNum->value();
        info.End = edit.edEndNum->value();
        info.Step = edit.edStepNum->value();
        if (info.End == 0)
            info.Optimize = false;
    }
    // The rows are rebuilt rather than patched, as a changed range can affect several columns.
    FillParamRows(lvParams, FParams, false);
    UpdateTotal();
}

// Until a test has given a result the figure stays blank, so that the starting score of 0 does not
// look like one.
void TfrmOptimize::RefreshBest()
{
    FillParamRows(lvResultParams, FBest, true);
    lbRes->setText(FHasBest ? QString::number(FBestScore, 'f', 2) : QString());
}

// Runs the copy with the values in FParams and returns true when the result is a new best. On an
// error it returns false and the labels keep the figures of the test before.
bool TfrmOptimize::PerformTest()
{
    QElapsedTimer took;
    took.start();
    double score = NaN;
    try {
        // Parameters that are not swept keep the values they got from the real strategy.
        for (const TOptimizeParamInfo& info : FParams)
            if (info.Optimize)
                if (TCustomIndicatorParam* p = ParamOf(info))
                    p->SetNumber(info.Current);
        FCopy->ClearFailed();
        FCopy->Calculate(0);
        const TStrategyFigures figures = FCopy->Figures();
        switch (cbCriteria->currentIndex()) {
        case ocGrossProfit: score = figures.GrossProfit(0); break;
        case ocGrossLoss: score = figures.GrossLoss(0); break;
        default: score = figures.NetProfit(0); break;
        }
    } catch (...) {
        // A combination the strategy cannot run scores nothing.
        return false;
    }
    if (cbCriteria->currentIndex() == ocNetProfit)
        lblCurrent->setText(QString::number(score, 'f', 2));
    // Shows the time this one test took and the number of positions it opened.
    lblLast->setText(QTime(0, 0).addMSecs(static_cast<int>(took.elapsed())).toString("mm:ss.zzz") +
                     QStringLiteral(" / ") + QString::number(FCopy->GetPositionCount()));
    // The first valid score is taken even if it is negative; after that a score must be strictly
    // higher. Scores of -50, -20 and -20 leave the second as best, so the earliest of equal
    // combinations wins.
    if (std::isnan(score) || (FHasBest && !(score > FBestScore)))
        return false;
    FBestScore = score;
    FHasBest = true;
    // The Current values in the copied list are the winning combination.
    FBest = FParams;
    return true;
}

// Each level of the recursion is one parameter, and the last one changes fastest: 1 to 2 combined
// with 10 and 20 runs (1, 10), (1, 20), (2, 10), (2, 20). Below the last parameter the combination
// is complete and gets tested. The abort flag is tested on entry and in the loop, so every level
// unwinds quickly.
void TfrmOptimize::Sweep(size_t Level)
{
    if (FAborted)
        return;
    if (Level < FParams.size()) {
        TOptimizeParamInfo& info = FParams[Level];
        // A fixed parameter uses up its level without a loop.
        if (!info.Optimize) {
            Sweep(Level + 1);
            return;
        }
        const int64_t n = SweepCount(info);
        for (int64_t i = 0; i < n && !FAborted; ++i) {
            info.Current = SweepValue(info, i);
            Sweep(Level + 1);
        }
        return;
    }
    // Counted before the test runs, so combinations that fail count as well.
    ++FTestCount;
    if (OnTest)
        OnTest(FParams);
    // The handler just called may have ended the sweep or removed the strategy.
    if (FAborted || !FStrategy) {
        FAborted = true;
        return;
    }
    if (PerformTest())
        RefreshBest();
    // The progress handler asks for a stop through this argument; the progress frame sets it after
    // Abort.
    bool stop = false;
    if (OnProgress)
        OnProgress(FTestCount, stop, FTotal);
    if (stop)
        FAborted = true;
    // With 1 added to the total the bar stays below 100 even after the last test: 4 of 4 gives 80.
    // The sum is made in doubles, where a total at the integer maximum cannot overflow.
    ProgressBar->setValue(
        static_cast<int>(100.0 * static_cast<double>(FTestCount) / (static_cast<double>(FTotal) + 1)));
    lblIterr->setText(QStringLiteral("%1 of %2").arg(FTestCount).arg(FTotal));
    lblTime->setText(Clock(Now() - FStart, "hh:mm:ss"));
    // The sweep runs in the user interface thread, so this is where clicks on Abort or Cancel and
    // repaints get their turn. It can also run other code that closes windows.
    QCoreApplication::processEvents();
    // The strategy deleted meanwhile: nothing left to optimise.
    if (!FStrategy)
        FAborted = true;
}

// Runs all combinations and returns false if the sweep was aborted or Prepare has not been called.
// The best values stay in FBest and are not applied here.
bool TfrmOptimize::Optimize()
{
    if (!FCopy)
        return false;
    // The tests would otherwise be able to raise alerts for trades of trial runs.
    FCopy->SetGenerateAlert(false);
    FStart = Now();
    FTestCount = 0;
    FAborted = false;
    FBusy = true;
    FHasBest = false;
    FBestScore = 0;
    // Gives the grid its rows before the first result; FHasBest tells that they are not a result
    // yet.
    FBest = FParams;
    RefreshBest();
    // One Calculate per combination: setting a parameter must not run it.
    for (TOptimizeParamInfo& info : FParams)
        if (TCustomIndicatorParam* p = ParamOf(info)) {
            // The parameter's own setting is kept in its entry and put back after the sweep.
            info.Recalculate = p->Recalculate();
            p->SetRecalculate(false);
        }
    UpdateTotal();
    Sweep(0);
    // An aborted sweep comes through here as well, so the settings are restored in that case too.
    for (const TOptimizeParamInfo& info : FParams)
        if (TCustomIndicatorParam* p = ParamOf(info))
            p->SetRecalculate(info.Recalculate);
    FBusy = false;
    // An aborted sweep may still have a best result, and the text then describes it.
    lblResult->setText(FHasBest ? ResultText() : QStringLiteral("No test gave a result."));
    FillParamRows(lvFinishParams, FBest, true);
    return !FAborted;
}

// Opens the dialog a second time, now on the last page; true means the user chose Apply.
bool TfrmOptimize::ShowResults()
{
    nbMain->setCurrentIndex(pgFinish);
    UpdateButtons();
    return exec() == QDialog::Accepted;
}

// Takes only the strategy that Prepare was given, and needs a best result. Otherwise it returns
// false and leaves the strategy unchanged.
bool TfrmOptimize::ApplyBestResult(TStrategy& Strategy)
{
    if (!FHasBest || !FStrategy || FStrategy != &Strategy || !FCopy)
        return false;
    // After the sweep the copy holds the values of the last test, so the best ones have to be set
    // again.
    for (const TOptimizeParamInfo& info : FBest)
        if (info.Optimize)
            if (TCustomIndicatorParam* p = ParamOf(info))
                p->SetNumber(info.Current);
    // The copy's source is the snapshot: it must not travel with Assign.
    TCustomChartGraphics* snapshot = FCopy->GetSource(0);
    TCustomChartGraphics* source = Strategy.GetSource(0);
    // Optimize switched alerts off on the copy, and Assign would carry that over; the strategy's
    // own setting is saved here and put back below.
    const bool alert = Strategy.GenerateAlert();
    FCopy->SetSource(0, nullptr);
    Strategy.SetSource(0, nullptr);
    Strategy.Assign(*FCopy);
    // The copy gets its snapshot back, so it remains usable after the transfer.
    FCopy->SetSource(0, snapshot);
    Strategy.SetGenerateAlert(alert);
    Strategy.SetSource(0, source);
    if (source)
        Strategy.SetWindow(source->Window());
    // Comes last, so that the strategy is recalculated with its own source and window in place.
    Strategy.Refresh();
    return true;
}

// Reports a running sweep inside the chart window. It keeps a reference to the optimizer and
// registers itself for its progress calls, so the optimizer must outlive the frame.
TStraregyOptimizeFrame::TStraregyOptimizeFrame(QWidget* Parent, TfrmOptimize& Optimizer, const QString& ChartCaption)
    : QWidget(Parent), FOptimizer(Optimizer)
{
    setObjectName("StraregyOptimizeFrame");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    // The frame measures from its own creation, apart from the start time that Optimize takes.
    FStart = Now();
    auto* text = new QLabel(QStringLiteral("Application is now executing the strategy's optimization. The following "
                                           "information describes the optimization process."));
    text->setWordWrap(true);
    lblChart = Value("lblChart");
    lblChart->setText(ChartCaption);
    lblCurrentTest = Value("lblCurrentTest");
    lblTotalTest = Value("lblTotalTest");
    lblElapsedTime = Value("lblElapsedTime");
    lblEstTime = Value("lblEstTime");
    lblIcon = Value("lblIcon");
    lblBest = Value("lblBest");
    lblBestCaption = new QLabel(QStringLiteral("Best %1:").arg(FOptimizer.MeasureName()));
    lblBestCaption->setObjectName("lblBestCaption");
    ProgressBar = new QProgressBar;
    ProgressBar->setRange(0, 100);
    btnAbort = new QPushButton(QStringLiteral("Abort"));
    btnAbort->setObjectName("btnAbort");
    // The disabled button is itself the stop request: Progress reads its state after the next
    // test.
    connect(btnAbort, &QPushButton::clicked, btnAbort, [this] { btnAbort->setEnabled(false); });
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Current Test:"), lblCurrentTest);
    form->addRow(QStringLiteral("Total Tests:"), lblTotalTest);
    form->addRow(QStringLiteral("Elapsed Time:"), lblElapsedTime);
    form->addRow(QStringLiteral("Est. Time:"), lblEstTime);
    form->addRow(lblBestCaption, lblBest);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(lblIcon);
    top->addWidget(text, 1);
    layout->addLayout(top);
    layout->addWidget(lblChart);
    layout->addLayout(form);
    layout->addWidget(ProgressBar);
    auto* abortRow = new QHBoxLayout;
    abortRow->addStretch();
    abortRow->addWidget(btnAbort);
    layout->addLayout(abortRow);
    layout->addStretch();
    // The busy animation: a turning mark every 100 ms.
    Timer1 = new QTimer(this);
    connect(Timer1, &QTimer::timeout, this, [this] {
        static const QString Frames[] = {"|", "/", "-", "\\"};
        FFrame = (FFrame + 1) % 4;
        lblIcon->setText(Frames[FFrame]);
    });
    // The timer fires when events are processed, which happens between tests during a sweep, so a
    // long test holds the mark still.
    Timer1->start(100);
    FOptimizer.OnProgress = [this](int64_t Count, bool& Stop, int64_t Total) { Progress(Count, Stop, Total); };
}

TStraregyOptimizeFrame::~TStraregyOptimizeFrame()
{
    // The registered handler refers to this frame and must not be called after it is gone.
    FOptimizer.OnProgress = nullptr;
}

// Called by Sweep after each test; its answer in Stop decides whether the sweep goes on.
void TStraregyOptimizeFrame::Progress(int64_t Count, bool& Stop, int64_t Total)
{
    const double elapsed = Now() - FStart;
    ProgressBar->setValue(Total > 0 ? static_cast<int>(std::llround(double(Count) / double(Total) * 100)) : 0);
    lblCurrentTest->setText(QString::number(Count));
    lblTotalTest->setText(QString::number(Total));
    lblElapsedTime->setText(Clock(elapsed, "hh:mm:ss"));
    // Assumes that the remaining tests take as long as the average so far: 10 seconds for 20 of
    // 100 tests leave 80 tests, or 40 seconds.
    lblEstTime->setText(Count > 0 ? Clock(elapsed / double(Count) * double(Total - Count), "hh:mm:ss") : QString());
    lblBest->setText(FOptimizer.HasBestScore() ? QString::number(FOptimizer.BestScore(), 'f', 2) : QString());
    // A frame without a parent is no longer held by a chart window, so the sweep stops as if Abort
    // had been clicked.
    Stop = !btnAbort->isEnabled() || !parentWidget();
}

// Leads through the whole run: ask for the settings, sweep, show the result, apply it. It returns
// true only if the strategy was changed.
bool OptimizeStrategy(QWidget* Owner, TStrategy& Strategy, TfrmChart* Window)
{
    // Without a given window, the nearest chart window among the strategy's parents is used; if
    // there is none, the sweep runs without a progress frame.
    if (!Window)
        for (QObject* o = Strategy.parent(); o && !Window; o = o->parent())
            Window = qobject_cast<TfrmChart*>(o);
    TfrmOptimize dialog(Owner);
    if (!dialog.Execute(Strategy))
        return false;
    // Events are processed during the sweep, so the strategy, the window or the frame may be
    // deleted meanwhile; these pointers then become null.
    const QPointer<TStrategy> strategy(&Strategy);
    const QPointer<TfrmChart> window(Window);
    QPointer<TStraregyOptimizeFrame> frame;
    if (window) {
        frame = new TStraregyOptimizeFrame(nullptr, dialog, window->windowTitle());
        window->SetOptimizeFrame(frame);
    }
    const bool done = dialog.Optimize();
    // The window lets go of the frame before the frame is deleted. If the window took the frame
    // with it, the pointer is null and deleting it does nothing.
    if (window)
        window->SetOptimizeFrame(nullptr);
    delete frame.data();
    if (!done || !strategy)
        return false;
    // Without a best result the last page is skipped and the message below tells the user. The
    // strategy is tested once more because the dialog ran an event loop of its own.
    if (dialog.HasBestScore() && (!dialog.ShowResults() || !strategy))
        return false;
    if (!dialog.ApplyBestResult(*strategy)) {
        QMessageBox::information(
            Owner, QStringLiteral("Strategy Optimization"),
            QStringLiteral("No test of the optimization gave a result: the strategy is unchanged."));
        return false;
    }
    return true;
}

// Leaves the choice to ChooseStrategy and passes Exec on to it; only the two texts belong to the
// optimization.
TStrategy* ChooseStrategyToOptimize(QWidget* Owner, TOrvelChart& Chart, const std::function<int(QDialog&)>& Exec)
{
    return ChooseStrategy(Owner, Chart, QStringLiteral("Optimize Strategy"),
                          QStringLiteral("The chart holds several strategies. Optimize:"), Exec);
}
