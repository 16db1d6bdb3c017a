#pragma once
// "Strategy reports": the back-test report window of one strategy, with the
// grid pages of TStrategyReportPages and a "Graphs" page of 21 graphs in
// four categories. It listens to its strategy: a recalculation refreshes
// the shown page and graph, the strategy's destruction closes the window.
// A workspace keeps its 16-byte bounds and the strategy's 16-byte GUID; a
// window whose strategy is not found shows empty pages.
#include "core/WindowIntf.h"
#include "indicators/strategy/Strategy.h"
#include "platform/Guid.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QTreeWidget;
class TStrategyGraphView;

class QChart;

// One graph of the "Graphs" page; entry 0 of the table is no graph.
struct TStrategyChartInfo {
    int Category;
    const char* Name;
    const char* VerticalAxis;
    const char* HorizontalAxis;
};
extern const TStrategyChartInfo StrategyCharts[22];

class TfrmStratReport : public QWidget, public IWorkspaceWindow, public IStrategyListener {
    Q_OBJECT
public:
    explicit TfrmStratReport(QWidget* owner = nullptr);
    ~TfrmStratReport() override;

    static void Register();
    // The open report of Strategy; nullptr when none.
    static TfrmStratReport* Find(const TStrategy* Strategy);

    void SetStrategy(TStrategy* Strategy);
    TStrategy* Strategy() const { return FStrategy; }

    enum TTab {
        tabSummary,
        tabTrades,
        tabAnalysis,
        tabYearly,
        tabMonthly,
        tabWeekly,
        tabDaily,
        tabWinLoss,
        tabGraphs,
        tabSettings
    };
    void ShowTab(int Tab);
    int CurrentTab() const;
    QTreeWidget* Grid(int Tab) const;
    // Draws graph Index (1..21) of the table, selecting its category.
    void ShowGraph(int Index);
    int CurrentGraph() const;
    QChart* Chart() const;
    // The foot line's text for the point at Pos (chart view coordinates).
    QString HintAt(const QPointF& Pos) const;

    QTabBar* tsPages = nullptr;
    QStackedWidget* nbPages = nullptr;
    QComboBox *cmbChartCategory = nullptr, *cmbChart = nullptr;
    QCheckBox* chbShowMarks = nullptr;
    QRadioButton *rbXValue = nullptr, *rbYValue = nullptr;
    QLabel* lblFoot = nullptr;
    QToolButton *btnFirst = nullptr, *btnPrior = nullptr, *btnNext = nullptr, *btnLast = nullptr;

    // IWorkspaceWindow
    void GetWindowClassName(std::string& name) override { name = "TfrmStratReport"; }
    bool IsModified() override { return FModified; }
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void ClearModified() override { FModified = false; }
    void AfterLoad() override;

    // IStrategyListener
    void StrategyRecalculated(TStrategy* Strategy) override;
    void StrategyDestroyed(TStrategy* Strategy) override;

protected:
    // The chart window of its strategy becomes the active window again, not
    // whichever window the area would pick next.
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void FillPage(int Tab);
    void DrawGraph();
    void FillCategory(int Category);
    void UpdateButtons();
    void UpdateCaption();
    QString TradeText(int TradeNumber) const;

    TStrategy* FStrategy = nullptr;
    std::vector<QTreeWidget*> FGrids;
    std::vector<bool> FFilled;
    TStrategyGraphView* FView = nullptr;
    TGUID FLoadedID{};
    bool FModified = false;
};
