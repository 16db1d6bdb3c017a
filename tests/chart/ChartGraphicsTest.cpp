/*
 * Tests the objects plotted in a chart's panes: how they link to the sources they compute from,
 * pick a scale axis, adjust a value range, answer hit tests and offer their values to others. Each
 * test builds its own chart and calls the objects directly, without mouse events. Links are
 * observed through a log written by a study double, and hit tests through a line painted at a
 * known column.
 */
#include "ChartFakes.h"

#include "chart/ChartSources.h"
#include "chart/ChartWindow.h"

#include <QImage>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// A study that records its notifications in a shared log.
class TLoggingStudy : public TCustomChartGraphics {
public:
    TLoggingStudy(QObject* Owner, std::vector<std::string>* Log, std::string Name, bool Strategy = false)
        : TCustomChartGraphics(Owner), log(Log), name(std::move(Name)), strategy(Strategy)
    {
    }
    std::vector<std::string>* log;
    std::string name;
    bool strategy;
    bool IsStrategy() const override { return strategy; }
    void DataChanged(int FromBar) override
    {
        // Logs before the base class handles the change, so a source's entry would precede
        // anything the base call sets off.
        log->push_back(name + ":" + std::to_string(FromBar));
        TCustomChartGraphics::DataChanged(FromBar);
    }
    // Replaces the base refresh, so the log shows when a recalculation is asked for while nothing
    // is computed.
    void Refresh() override { log->push_back(name + ":refresh"); }
};

// Paints a one-pixel vertical line at column 50 of its rectangle.
class TLineObject : public TCustomChartGraphics {
public:
    using TCustomChartGraphics::TCustomChartGraphics;
    void Paint(QPainter& Canvas, const QRect& Rect, int Pass, TDateTime First, TDateTime Last, TChartAxis* Axis,
        TDateAxis* DateAxis) override
    {
        TCustomChartGraphics::Paint(Canvas, Rect, Pass, First, Last, Axis, DateAxis);
        // The hit-map pass draws the same line in black, so the column that counts as hit is the
        // one seen in green.
        Canvas.setPen(QPen(Pass == pmHitMap ? Qt::black : Qt::green, 1));
        Canvas.drawLine(Rect.left() + 50, Rect.top(), Rect.left() + 50, Rect.bottom());
    }
};

} // namespace

TEST(PlottedObjects, SourcesAndDependents)
{
    ChartApp();
    TOrvelChart chart;
    std::vector<std::string> log;
    auto* a = new TLoggingStudy(&chart, &log, "a");
    auto* b = new TLoggingStudy(&chart, &log, "b");
    auto* c = new TLoggingStudy(&chart, &log, "c");
    // Counts slots, not linked sources: nothing has been set yet.
    EXPECT_EQ(a->GetSourceCount(), 1);
    EXPECT_EQ(a->GetBarCount(), 0) << "no source: no bars";
    EXPECT_EQ(a->GetDate(5), 0);
    EXPECT_EQ(a->DateToBar(true, 45000), 0);

    b->SetSource(0, a);
    EXPECT_EQ(a->GetDependentCount(), 1);
    EXPECT_EQ(b->GetSource(0), a);
    EXPECT_EQ(log, (std::vector<std::string>{"b:refresh"})) << "a new dependent recalculates";
    b->SetSource(0, c);
    EXPECT_EQ(a->GetDependentCount(), 0) << "moved to the new source";
    EXPECT_EQ(c->GetDependentCount(), 1);

    auto* strategy = new TLoggingStudy(&chart, &log, "strategy", true);
    auto* d = new TLoggingStudy(&chart, &log, "d");
    strategy->SetSource(0, c);
    d->SetSource(0, c);
    // SetSource logs a refresh for a new dependent, so the log is emptied to leave only the
    // notifications that follow.
    log.clear();
    c->NotifyDataChanged(7);
    // The links were made in the order b, strategy, d, so this order shows that strategies are
    // held back until the studies are done. The sender c gets no entry of its own.
    EXPECT_EQ(log, (std::vector<std::string>{"b:7", "d:7", "strategy:7"})) << "studies first, strategies after";
    EXPECT_EQ(chart.FindStrategy(), nullptr) << "only objects in panes count";
    strategy->SetWindow(chart.AddWindow(false));
    EXPECT_EQ(chart.FindStrategy(), strategy);

    d->SetSourceSlots(3, skPriceSeries);
    EXPECT_EQ(d->GetSourceCount(), 3);
    EXPECT_EQ(d->SourceKinds(), skPriceSeries);
    d->SetSource(3, a);
    EXPECT_EQ(d->GetSourceCount(), 4) << "setting the slot after the last adds one";
    // Shrinking to one slot drops slot 3 with a but keeps slot 0, which still holds c; that is why
    // d is freed along with c below.
    d->SetSourceSlots(1, skPriceSeries | skIndicator);
    EXPECT_EQ(a->GetDependentCount(), 0) << "a removed slot leaves its source";

    // Freeing a source frees what is computed from it and the tools attached to it.
    auto* tool = new TTestTool(&chart);
    tool->SetSource(c);
    // A QPointer turns null when its object is destroyed, so these can be read after the delete,
    // where raw pointers would dangle.
    QPointer<TCustomChartGraphics> wb(b), wd(d), ws(strategy);
    QPointer<TCustomChartTool> wt(tool);
    delete c;
    EXPECT_TRUE(wb.isNull());
    EXPECT_TRUE(wd.isNull());
    EXPECT_TRUE(ws.isNull());
    EXPECT_TRUE(wt.isNull());
    EXPECT_FALSE(QPointer<TCustomChartGraphics>(a).isNull());
}

TEST(PlottedObjects, ScaleRangeAdjustment)
{
    ChartApp();
    TOrvelChart chart;
    TCustomChartGraphics obj(&chart);
    struct Case {
        const char* why;
        TScaleType type;
        double min, max;
        double expectedMin, expectedMax;
    };
    const Case cases[] = {
        {"a flat range is widened by a hundredth", stScreen, 5, 5, 4.95, 5.05},
        {"around 0 by a tenth", stScreen, 0, 0, -0.1, 0.1},
        {"an inverted range becomes 1 and is widened", stDataSeties, 3, 2, 0.99, 1.01},
        {"a missing bound too", stScreen, NAN, 4, 0.99, 1.01},
        {"a real range stays", stScreen, 2, 8, 2, 8},
        {"as source: stored, not widened", stAsSource, 5, 5, 5, 5},
    };
    for (const Case& c : cases) {
        obj.SetScaleType(c.type);
        // The bounds go in and come back through the same two variables. A flat 5 is widened by 5
        // / 100 to 4.95 and 5.05; a hundredth of 0 would widen nothing, so there a fixed 0.1 is
        // expected.
        double mn = c.min, mx = c.max;
        obj.AdjustScaleRange(mn, mx);
        EXPECT_DOUBLE_EQ(mn, c.expectedMin) << c.why;
        EXPECT_DOUBLE_EQ(mx, c.expectedMax) << c.why;
        EXPECT_DOUBLE_EQ(obj.ScaleMin(), c.expectedMin) << c.why << ": stored";
        EXPECT_DOUBLE_EQ(obj.ScaleMax(), c.expectedMax) << c.why << ": stored";
    }
    obj.SetScaleType(stManual);
    obj.SetScaleMin(10);
    obj.SetScaleMax(20);
    // Equal bounds would be widened under stScreen, so their staying at 3 shows that manual
    // scaling skips the adjustment.
    double mn = 3, mx = 3;
    obj.AdjustScaleRange(mn, mx);
    EXPECT_EQ(mn, 3) << "manual: nothing changes";
    EXPECT_EQ(obj.ScaleMin(), 10) << "manual: nothing is stored";
    mn = 0;
    mx = 0;
    obj.GetValueRange(mn, mx, 0, 0);
    EXPECT_EQ(mn, 10);
    EXPECT_EQ(mx, 20);
}

TEST(PlottedObjects, AxesFollowTheScalePosition)
{
    ChartApp();
    TOrvelChart chart;
    TChartWindow* pane = chart.AddWindow(false);
    auto* obj = new TTestGraphics(&chart);
    obj->SetWindow(pane);
    EXPECT_EQ(obj->GetScaleAxis(), pane->RightAxis());
    obj->SetScalePosition(spBothSide);
    EXPECT_TRUE(pane->LeftAxisVisible());
    EXPECT_TRUE(pane->RightAxisVisible());
    obj->SetScalePosition(spAutomatic);
    EXPECT_FALSE(pane->LeftAxisVisible());
    EXPECT_FALSE(pane->RightAxisVisible());
    EXPECT_EQ(obj->GetScaleAxis(), obj->OwnAxis());
    auto* follower = new TTestGraphics(&chart);
    follower->SetScalePosition(spAsSource);
    follower->SetSource(0, obj);
    follower->SetWindow(pane);
    EXPECT_EQ(follower->GetScaleAxis(), obj->OwnAxis()) << "the source's axis";
    // Only the source is changed here; the follower must report the new axis without being set
    // again.
    obj->SetScalePosition(spLeftSide);
    EXPECT_EQ(follower->GetScaleAxis(), pane->LeftAxis());
}

TEST(PlottedObjects, HitTestThroughTheHitMap)
{
    ChartApp();
    TOrvelChart chart;
    chart.resize(300, 200);
    auto* line = new TLineObject(&chart);
    line->SetWindow(chart.AddWindow(false));
    QImage image(chart.size(), QImage::Format_RGB32);
    {
        // Painting comes before the first hit test, which works from the hit map. The inner block
        // ends the painter while its image still exists.
        QPainter painter(&image);
        chart.PaintChart(painter, chart.rect(), pmScreen);
    }
    const QRect plot = chart.GetWindow(0)->PlotRect();
    const int x = plot.left() + 50;
    const int y = plot.top() + plot.height() / 2;
    struct Case {
        const char* why;
        int dx, dy;
        bool hit;
    };
    const Case cases[] = {
        {"on the line", 0, 0, true},
        {"one pixel beside", 1, 0, true},
        {"two pixels beside", -2, 0, true},
        {"two pixels diagonally", 2, 2, true},
        {"three pixels beside", 3, 0, false},
        {"three pixels left", -3, 5, false},
    };
    // The line is vertical, so dx alone decides: 2 pixels to either side still hit, 3 do not,
    // whatever dy is.
    for (const Case& c : cases)
        EXPECT_EQ(line->HitTest(x + c.dx, y + c.dy), c.hit) << c.why;
}

TEST(PlottedObjects, PriceSeriesValuesAndProvider)
{
    SeriesChart s;
    s.chart->SetPeriodicity(cpDaily);
    // Day 45002 is left out, so a lookup there has to choose a side: bar 2 when rounding up, bar 1
    // when rounding down.
    s.Load({45000, 45001, 45003});
    TMainChart* series = s.series;
    EXPECT_EQ(series->GetBarCount(), 3);
    EXPECT_EQ(series->GetValue(1, 3), 11.5) << "close";
    EXPECT_EQ(series->GetValue(1, 1), 12.0) << "high";
    // Three bars have the indexes 0 to 2, so 3 is the first one past the end, and the answer is
    // NaN rather than a price.
    EXPECT_TRUE(std::isnan(series->GetValue(3, 3))) << "outside the bars";
    EXPECT_EQ(series->DateToBar(true, 45002), 2);
    EXPECT_EQ(series->DateToBar(false, 45002), 1);
    EXPECT_EQ(series->GetValueAt(3, 45002), 12.5) << "the bar found rounding up";
    EXPECT_FALSE(series->GetHint(45001).isEmpty());

    IChartValuesProvider* provider = Supports<IChartValuesProvider>(series);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->GetEventsMode(), emOnEveryTick);
    provider->SetEventsMode(emDisabled);
    EXPECT_EQ(provider->GetEventsMode(), emOnEveryTick) << "a price series always takes part";
    EXPECT_EQ(provider->GetValueCount(), 1);
    EXPECT_EQ(provider->GetValueKind(0), vkPriceSeries);
    EXPECT_EQ(provider->GetValueAt(0, 45003), 12.5);
    EXPECT_FALSE(provider->IsLevel(0));
}
