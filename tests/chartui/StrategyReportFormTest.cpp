// The report window on a back-tested strategy: its pages and graphs
// painted offscreen, following its strategy's recalculation and
// destruction, and coming back from its workspace record.
#include "chartui/StrategyReportForm.h"
#include "chartui/StrategyReportPages.h"
#include "platform/Stream.h"
#include "tests/chartui/TestMainWindow.h"
#include "tests/strategy/StrategyFixture.h"

#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QXYSeries>
#include <gtest/gtest.h>

namespace {

// Shared back-test: channel breakout entries and a ten-bar exit, on both sides, over 700 bars. The
// tests read positions right after construction, and rule 1, the exit, is the one whose period a
// later test shortens, so the order of the two Add calls matters.
struct ReportChart : StrategyChart {
    ReportChart()
    {
        strategy->FMaxBarsBack = 30;
        strategy->SetStrategyName("Breakout");
        Add("TChanBrkOutIntraBar", etBuy | etSell, {{"Periods", 20}});
        Add("TFixedBarExit", etExitLong | etExitShort, {{"Periods", 10}});
        Feed(WalkBars(700, 4311));
    }
};

QString Value(QTreeWidget* grid, const QString& caption)
{
    const auto found = grid->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive, 0);
    return found.isEmpty() ? QStringLiteral("<none>") : found.front()->text(1);
}

} // namespace

TEST(StrategyReportForm, PagesAndGraphsOfAStrategy)
{
    ReportChart c;
    ASSERT_GT(c.strategy->GetPositionCount(), 10);
    // Must exist before the form: the form asks the main window for its icon while being
    // constructed, as the next check shows.
    TTestMainWindow main;
    TfrmStratReport w;
    EXPECT_EQ(main.IconsAsked, std::vector<int>{ChartWindowIconIndex}) << "the icon of the chart windows";
    EXPECT_EQ(w.windowIcon().cacheKey(), main.Icon.cacheKey());
    w.SetStrategy(c.strategy);
    w.resize(900, 600);
    w.show();
    EXPECT_EQ(TfrmStratReport::Find(c.strategy), &w);
    EXPECT_EQ(w.windowTitle(), "Strategy reports - Breakout (" + c.series->GetCaption() + ")");

    // A second set of pages built from the same strategy, used to format the expected money text.
    const TStrategyReportPages pages(ReportInputOf(*c.strategy));
    QTreeWidget* summary = w.Grid(TfrmStratReport::tabSummary);
    EXPECT_EQ(summary->topLevelItemCount(), 3);
    EXPECT_EQ(Value(summary, "Total Net Profit"), pages.Money(c.strategy->GetNetProfit(0)));
    // Tab 9 is visited last, and the check after the loop that Next is disabled relies on that.
    for (int t = 0; t < 10; ++t) {
        w.ShowTab(t);
        EXPECT_EQ(w.CurrentTab(), t);
        if (t == TfrmStratReport::tabSummary || t == TfrmStratReport::tabTrades || t == TfrmStratReport::tabMonthly)
            w.grab().save(QDir::currentPath() + QString("/report_page_%1.png").arg(t));
        if (t != TfrmStratReport::tabGraphs) {
            EXPECT_GT(w.Grid(t)->topLevelItemCount(), 0) << t;
        }
    }
    EXPECT_FALSE(w.btnNext->isEnabled()) << "on the last tab";
    // Each position takes two rows, one for its entry and one for its exit.
    EXPECT_EQ(w.Grid(TfrmStratReport::tabTrades)->topLevelItemCount(), c.strategy->GetPositionCount() * 2);

    w.ShowTab(TfrmStratReport::tabGraphs);
    const QString shots = QDir::currentPath();
    // Graph numbers start at 1 and double as indexes into StrategyCharts.
    for (int g = 1; g <= 21; ++g) {
        SCOPED_TRACE(StrategyCharts[g].Name);
        w.ShowGraph(g);
        ASSERT_EQ(w.CurrentGraph(), g);
        EXPECT_TRUE(w.Chart()->title().startsWith(StrategyCharts[g].Name));
        ASSERT_FALSE(w.Chart()->series().isEmpty());
        if (g == 1 || g == 3 || g == 4 || g == 15 || g == 20) {
            ProcessUntil([] { return false; }, 50); // the chart lays out on the next events
            w.findChild<QChartView*>("StrategyChartView")->grab().save(shots + QString("/report_graph_%1.png").arg(g));
        }
    }

    // Underwater curve: every peak bar one fifteenth of the deepest drawdown.
    w.ShowGraph(4);
    // Drawdowns are plotted below zero, so negating y gives a positive depth and the maximum is
    // the deepest. Bars at zero mark no peak and are skipped. With a deepest drawdown of 1500,
    // every peak bar would have to be 100 high.
    double deepest = 0;
    std::vector<double> peaks;
    for (QAbstractSeries* s : w.Chart()->series()) {
        if (auto* xy = qobject_cast<QXYSeries*>(s))
            for (const QPointF& p : xy->points())
                deepest = std::max(deepest, -p.y());
        if (auto* bars = qobject_cast<QAbstractBarSeries*>(s))
            for (int i = 0; i < bars->barSets()[0]->count(); ++i)
                if (bars->barSets()[0]->at(i) > 0)
                    peaks.push_back(bars->barSets()[0]->at(i));
    }
    // Without this, the loop below would pass on an empty list.
    ASSERT_FALSE(peaks.empty());
    for (double p : peaks)
        EXPECT_DOUBLE_EQ(p, deepest / 15);

    // Away from every point the foot line names the axes' values.
    w.ShowGraph(8);
    // One pixel inside the corner of the plot area, so the position is still over the axes but
    // away from the points.
    const QRectF area = w.Chart()->plotArea();
    const QString foot = w.HintAt(area.topLeft() + QPointF(1, 1));
    EXPECT_TRUE(foot.startsWith("(X: ") && foot.contains("; Y: ") && foot.endsWith(")")) << foot.toStdString();
    const auto* points = qobject_cast<QXYSeries*>(w.Chart()->series().front());
    ASSERT_GT(points->count(), 0);
    // Converts the first data point to chart coordinates, the ones HintAt was given above, so the
    // hint is asked for exactly on the point.
    const QPointF first = w.Chart()->mapToPosition(points->at(0), w.Chart()->series().front());
    EXPECT_TRUE(w.HintAt(first).contains("during trade 1 from")) << w.HintAt(first).toStdString();
}

TEST(StrategyReportForm, FollowsItsStrategyAndItsWorkspaceRecord)
{
    ReportChart c;
    // On the heap, because the window is destroyed when its strategy goes; the QPointer then turns
    // null and lets the test see it.
    QPointer<TfrmStratReport> w = new TfrmStratReport;
    w->SetStrategy(c.strategy);
    w->show();
    QTreeWidget* summary = w->Grid(TfrmStratReport::tabSummary);
    const QString before = Value(summary, "Total # of trades");

    // A recalculation refreshes the shown page at once.
    c.strategy->GetRule(1)->ParamByName("Periods")->SetNumber(3);
    c.strategy->Calculate(0);
    const TStrategyReportPages pages(ReportInputOf(*c.strategy));
    EXPECT_EQ(Value(summary, "Total # of trades"), QString::number(c.strategy->Figures().TradeCount(0)));
    EXPECT_NE(Value(summary, "Total # of trades"), before);

    // The workspace record: bounds, then the strategy's GUID.
    TMemoryStream data;
    w->SaveToStream(data);
    // Four 32-bit bounds make 16 bytes and the GUID another 16.
    ASSERT_EQ(data.GetSize(), 32);
    QPointer<TfrmStratReport> restored = new TfrmStratReport;
    data.SetPosition(0);
    restored->LoadFromStream(data);
    restored->AfterLoad();
    EXPECT_EQ(restored->Strategy(), c.strategy);
    EXPECT_EQ(Value(restored->Grid(TfrmStratReport::tabSummary), "Total # of trades"),
              Value(summary, "Total # of trades"));
    EXPECT_EQ(restored->cmbChartCategory->count(), 4);

    // Deleting the strategy closes its report; a record whose strategy is
    // gone gives an empty window.
    delete c.strategy;
    // Leaves no dangling pointer in the fixture. The form must drop its own pointer at once, while
    // the window itself goes later, when events are processed.
    c.strategy = nullptr;
    EXPECT_EQ(restored->Strategy(), nullptr);
    ProcessUntil([&] { return w.isNull() && restored.isNull(); }, 5000);
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(restored.isNull());
    TfrmStratReport orphan;
    data.SetPosition(0);
    orphan.LoadFromStream(data);
    orphan.AfterLoad();
    EXPECT_EQ(orphan.Strategy(), nullptr);
    EXPECT_EQ(orphan.Grid(TfrmStratReport::tabSummary)->topLevelItemCount(), 0);
    // Nothing is expected of the graph here; drawing without a strategy just has to get through.
    orphan.ShowTab(TfrmStratReport::tabGraphs);
    orphan.ShowGraph(3);
}

TEST(StrategyReportForm, ClosingItMakesItsChartWindowActiveAgain)
{
    ReportChart c;
    QMdiArea area;
    area.resize(800, 600);
    // Plain windows are added before and after the chart's, so the chart is not the report's
    // neighbour in creation order and activating the neighbour would fail the test.
    const auto other = [&area] { area.addSubWindow(new QWidget)->show(); };
    other();
    auto* holder = new QWidget;
    c.chart->setParent(holder);
    QMdiSubWindow* chartWindow = area.addSubWindow(holder);
    chartWindow->show();
    other();
    auto* report = new TfrmStratReport;
    report->SetStrategy(c.strategy);
    QMdiSubWindow* reportWindow = area.addSubWindow(report);
    reportWindow->show();
    area.show();
    // Activating the chart first and the report second sets up the history that closing the report
    // has to follow back.
    area.setActiveSubWindow(chartWindow);
    area.setActiveSubWindow(reportWindow);
    ASSERT_EQ(area.activeSubWindow(), reportWindow);
    reportWindow->close();
    EXPECT_EQ(area.activeSubWindow(), chartWindow) << "the window the report came from";
    // The area is destroyed before the fixture and would delete the holder with all its children,
    // the chart included, leaving the fixture to free it a second time.
    c.chart->setParent(nullptr); // the fixture frees the chart
}

TEST(StrategyReportForm, AWorkspaceRecordsBoundsAreTakenIn64BitsAndClamped)
{
    WidgetTestApp();
    // Fits in 32 bits, but the distance from -Big to Big, 4000000000, does not.
    constexpr int32_t Big = 2000000000;
    // Right and bottom are exclusive: 610 - 10 gives a width of 600. Position and size are clamped
    // separately, and the size comes from the bounds as stored: in the last case both corners lie
    // beyond the limit, yet the size stays 100 by 50.
    const struct {
        const char* why;
        int32_t left, top, right, bottom;
        QRect expected;
    } cases[] = {
        {"plain bounds", 10, 20, 610, 420, QRect(10, 20, 600, 400)},
        {"a width beyond 32 bits", -Big, 0, Big, 400, QRect(-QWIDGETSIZE_MAX, 0, QWIDGETSIZE_MAX, 400)},
        {"a height beyond 32 bits", 0, -Big, 300, Big, QRect(0, -QWIDGETSIZE_MAX, 300, QWIDGETSIZE_MAX)},
        {"far away, of a plain size", Big, Big, Big + 100, Big + 50, QRect(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX, 100, 50)},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.why);
        TMemoryStream data;
        for (int32_t v : {t.left, t.top, t.right, t.bottom})
            data.WriteValue<int32_t>(v);
        // Completes the record to its full length; only the bounds are checked here.
        const TGUID none{};
        data.WriteBuffer(&none, sizeof none);
        data.SetPosition(0);
        TfrmStratReport w;
        w.LoadFromStream(data);
        EXPECT_EQ(w.geometry(), t.expected);
    }
}
