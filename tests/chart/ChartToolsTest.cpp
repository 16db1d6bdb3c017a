// The drawing tools through the chart's real pane mouse: placement, handle
// and whole-tool drags, snapping, hit tests within 2 pixels, selection and
// deletion; the trend line's node methods, extension and values.
#include "ToolChart.h"

#include "chart/ChartFonts.h"
#include "chart/CycleTools.h"
#include "chart/GannTools.h"
#include "chart/LevelTools.h"
#include "chart/LineTools.h"
#include "chart/PeriodTools.h"
#include "chart/RectTools.h"
#include "chart/TrendLine.h"

#include <QPointer>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <gtest/gtest.h>

TEST(ChartTools, EachToolIsPlacedByTheMouseOnThePanesObject)
{
    ToolChart c;
    // p is where the mouse goes down and q where it comes up, at bars 10 and 25 and near the
    // values 30 and 40.
    const QPoint p = c.At(10, 30), q = c.At(25, 40);
    struct Case {
        const char* why;
        // Called inside the loop, so a tool is placed, checked and deleted before the next press;
        // a tool left in place could be under the mouse.
        std::function<TCustomChartTool*()> place;
        // The bar and value of each node afterwards.
        std::vector<std::pair<int, double>> nodes;
    };
    // A pixel row stands for a value near 30 or 40, not exactly for it, so the expected values are
    // read back from the rows the mouse used.
    const double vp = c.ValueAxis()->YToValue(p.y()), vq = c.ValueAxis()->YToValue(q.y());
    const Case cases[] = {
        {"a trend line: the press is node 0, the drag pulls node 1",
         [&] { return c.Place<TTrendLine>(p, q); },
         {{10, vp}, {25, vq}}},
        {"a horizontal line: the drag takes its one node along",
         [&] { return c.Place<THorizontalLine>(p, q); },
         {{25, vq}}},
        {"a vertical line likewise", [&] { return c.Place<TVerticalLine>(p, q); }, {{25, vq}}},
        {"a rectangle: opposite corners, and the two derived from them",
         [&] { return c.Place<TRectTool>(p, q); },
         {{10, vp}, {25, vq}, {10, vq}, {25, vp}}},
        {"an ellipse likewise", [&] { return c.Place<TEllipseTool>(p, q); }, {{10, vp}, {25, vq}, {10, vq}, {25, vp}}},
    };
    for (const Case& k : cases) {
        TCustomChartTool* tool = k.place();
        EXPECT_EQ(tool->Source(), c.series) << k.why;
        EXPECT_EQ(c.chart->SelectedTool(), tool) << k.why;
        EXPECT_EQ(c.chart->GetMouseMode(), mmNormal) << k.why;
        ASSERT_EQ(tool->NodeCount(), int(k.nodes.size())) << k.why;
        // The node count is asserted first because the expected list is indexed by it.
        for (int i = 0; i < tool->NodeCount(); ++i) {
            EXPECT_EQ(c.BarOf(tool->GetNodeDate(i)), k.nodes[size_t(i)].first) << k.why << " node " << i;
            EXPECT_NEAR(tool->GetNodeValue(i), k.nodes[size_t(i)].second, 1e-9) << k.why << " node " << i;
        }
        delete tool;
    }

    // A text opens its properties at once and stays where it was pressed.
    auto* text = new TChartText(c.chart.get());
    // Press and release at the same point, as a text has one anchor and nothing to pull.
    c.chart->BeginToolPlacement(text);
    c.Press(p);
    c.Release(p);
    EXPECT_EQ(c.propertiesShown, 1);
    EXPECT_EQ(c.chart->GetMouseMode(), mmNormal);
    EXPECT_EQ(c.BarOf(text->GetNodeDate(0)), 10);
    EXPECT_EQ(text->Source(), c.series);

    // A vertical line placed by the user is drawn in every pane; switching
    // that off limits it to its own pane.
    auto* vertical = c.Place<TVerticalLine>(p, q);
    EXPECT_TRUE(vertical->GetDrawInAllWindows());
    // The list holds the line while the flag is on, and is checked again once the flag is off and
    // after the line is freed with the flag back on.
    EXPECT_EQ(c.chart->AllPaneLines().size(), 1u);
    vertical->SetDrawInAllWindows(false);
    EXPECT_TRUE(c.chart->AllPaneLines().empty());
    vertical->SetDrawInAllWindows(true);
    delete vertical;
    EXPECT_TRUE(c.chart->AllPaneLines().empty()) << "a freed line leaves the all-pane list";
}

TEST(ChartTools, EachToolIsHitWithinTwoPixelsOfWhatItDraws)
{
    ToolChart c;
    // Sets nodes directly, without the mouse, and attaches the tool to the series last. Rectangle
    // and ellipse get two corners and work out the other two.
    auto place = [&](TCustomChartTool* tool, std::vector<std::pair<int, double>> nodes) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            tool->SetNodeDate(int(i), c.series->GetDate(nodes[i].first));
            tool->SetNodeValue(int(i), nodes[i].second);
        }
        tool->SetSource(c.series);
        return tool;
    };
    auto* level = place(new THorizontalLine(c.chart.get()), {{30, 20}});
    auto* trend = place(new TTrendLine(c.chart.get()), {{20, 45}, {40, 45}});
    auto* vertical = place(new TVerticalLine(c.chart.get()), {{50, 30}});
    auto* rect = place(new TRectTool(c.chart.get()), {{5, 60}, {15, 50}});
    auto* ellipse = place(new TEllipseTool(c.chart.get()), {{20, 65}, {30, 55}});
    auto* text = static_cast<TChartText*>(place(new TChartText(c.chart.get()), {{45, 62}}));
    // Painting lays out the axes, and the points below are computed from them.
    c.Render();

    const int y20 = c.ValueAxis()->ValueToY(20), y45 = c.ValueAxis()->ValueToY(45);
    const int xv = c.Axis()->IndexToX(50);
    const QPoint r0 = c.At(5, 60), r1 = c.At(15, 50);
    const QPoint e0 = c.At(20, 65), e1 = c.At(30, 55);
    const int eMidY = (e0.y() + e1.y()) / 2;
    QPoint origin;
    // Measuring text needs a painter, but nothing on this small image is looked at. GetTextRect
    // also fills origin, which is not used here.
    QImage scratch(10, 10, QImage::Format_RGB32);
    QPainter canvas(&scratch);
    const QRect box = text->GetTextRect(canvas, c.ValueAxis(), c.Axis(), origin);
    struct Case {
        const char* why;
        TCustomChartTool* tool;
        QPoint at;
        bool hit;
    };
    // The cases come in pairs around the limit: two pixels away still hits and three do not.
    // Others pick spots that belong to the shape but not to its line, such as the inside of a
    // filled rectangle.
    const Case cases[] = {
        {"on the level", level, {300, y20}, true},
        {"2 pixels below the level", level, {300, y20 + 2}, true},
        {"3 pixels below the level", level, {300, y20 - 3}, false},
        {"the level reaches the pane's left edge", level, {c.chart->GetWindow(0)->PlotRect().left() + 1, y20}, true},
        {"on the trend line", trend, {c.Axis()->IndexToX(30), y45}, true},
        {"2 pixels above it", trend, {c.Axis()->IndexToX(30), y45 - 2}, true},
        {"3 pixels above it", trend, {c.Axis()->IndexToX(30), y45 - 3}, false},
        {"beyond its end, not extended", trend, {c.Axis()->IndexToX(45), y45}, false},
        {"2 pixels beside the vertical line", vertical, {xv + 2, 100}, true},
        {"3 pixels beside it", vertical, {xv - 3, 100}, false},
        {"the vertical line in the lower pane too",
         vertical,
         {xv, c.chart->GetWindow(1)->PlotRect().center().y()},
         true},
        {"2 pixels above the rectangle's top edge", rect, {(r0.x() + r1.x()) / 2, r0.y() - 2}, true},
        {"3 pixels above it", rect, {(r0.x() + r1.x()) / 2, r0.y() - 3}, false},
        {"inside the filled rectangle, away from the outline",
         rect,
         {(r0.x() + r1.x()) / 2, (r0.y() + r1.y()) / 2},
         false},
        {"2 pixels left of the ellipse", ellipse, {e0.x() - 2, eMidY}, true},
        {"3 pixels left of it", ellipse, {e0.x() - 3, eMidY}, false},
        {"the ellipse's centre", ellipse, {(e0.x() + e1.x()) / 2, eMidY}, false},
        {"inside the text box", text, box.center(), true},
        {"3 pixels left of the text box", text, {box.left() - 3, box.center().y()}, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.Hits(k.tool, k.at), k.hit) << k.why;

    // A press selects the tool under the mouse; Delete frees it.
    QPointer<TCustomChartTool> watch(level);
    // One pixel beside the line, so the selection works with the same tolerance as the hit test.
    c.Press({300, y20 + 1});
    c.Release({300, y20 + 1});
    EXPECT_EQ(c.chart->SelectedTool(), level);
    c.Key(Qt::Key_Delete);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(c.chart->SelectedTool(), nullptr);
    // Six tools were placed and one is gone.
    EXPECT_EQ(c.series->GetToolCount(), 5);
}

TEST(ChartTools, HandlesMoveTheirNodesAndAPressElsewhereMovesTheWholeTool)
{
    ToolChart c;
    // The width of one bar in pixels; a drag by a multiple of it moves a tool by that many whole
    // bars.
    const int slot = c.Axis()->IndexToX(1) - c.Axis()->IndexToX(0);
    auto* rect = c.Place<TRectTool>(c.At(10, 30), c.At(20, 40));
    // Corner 2 (node 0's date, node 1's value) dragged 3 bars right and to 45.
    c.Drag(c.NodePoint(rect, 2), c.At(13, 45));
    EXPECT_EQ(c.BarOf(rect->GetNodeDate(0)), 13) << "node 0 takes the date";
    EXPECT_NEAR(rect->GetNodeValue(1), c.ValueAxis()->YToValue(c.At(13, 45).y()), 1e-9) << "node 1 the value";
    EXPECT_EQ(c.BarOf(rect->GetNodeDate(1)), 20) << "node 1's date stays";
    EXPECT_NEAR(rect->GetNodeValue(0), c.ValueAxis()->YToValue(c.At(10, 30).y()), 1e-9) << "node 0's value stays";
    EXPECT_EQ(rect->GetNodeDate(2), rect->GetNodeDate(0));
    EXPECT_EQ(rect->GetNodeValue(3), rect->GetNodeValue(0));
    // Corner 1 moves the corners that share its date and its value.
    c.Drag(c.NodePoint(rect, 1), c.At(25, 35));
    EXPECT_EQ(c.BarOf(rect->GetNodeDate(3)), 25);
    EXPECT_EQ(rect->GetNodeValue(2), rect->GetNodeValue(1));

    // The whole rectangle by its outline: every node by the same bars.
    std::vector<int> bars;
    for (int i = 0; i < 4; ++i)
        bars.push_back(c.BarOf(rect->GetNodeDate(i)));
    // Nodes 0 and 3 have the same value, so their midpoint lies on a horizontal edge, well away
    // from the corner handles; a press on a handle would move one corner instead.
    const QPoint edge((c.NodePoint(rect, 0).x() + c.NodePoint(rect, 3).x()) / 2, c.NodePoint(rect, 0).y());
    c.Drag(edge, edge + QPoint(4 * slot, 0));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c.BarOf(rect->GetNodeDate(i)), bars[size_t(i)] + 4) << "node " << i;

    // A whole move toward the first bar stops there; nodes keep their distance.
    auto* trend = c.Place<TTrendLine>(c.At(5, 20), c.At(15, 25));
    // The middle of the line again keeps clear of the handles. Twelve bars to the left would put
    // node 0 at bar -7; the move is cut to five bars, giving 0 and 10.
    const QPoint mid = (c.NodePoint(trend, 0) + c.NodePoint(trend, 1)) / 2;
    c.Drag(mid, mid - QPoint(12 * slot, 0));
    EXPECT_EQ(c.BarOf(trend->GetNodeDate(0)), 0);
    EXPECT_EQ(c.BarOf(trend->GetNodeDate(1)), 10);

    // Each node of the trend line by its handle.
    c.Drag(c.NodePoint(trend, 1), c.At(30, 50));
    EXPECT_EQ(c.BarOf(trend->GetNodeDate(1)), 30);
    EXPECT_EQ(c.BarOf(trend->GetNodeDate(0)), 0);
    // Node 1 was just moved to bar 30 and has to stay there while node 0 goes to bar 3.
    c.Drag(c.NodePoint(trend, 0), c.At(3, 12));
    EXPECT_EQ(c.BarOf(trend->GetNodeDate(0)), 3);
    EXPECT_EQ(c.BarOf(trend->GetNodeDate(1)), 30);

    // The horizontal line's handle sits mid-pane; a drag changes its level.
    auto* level = c.Place<THorizontalLine>(c.At(30, 20), c.At(30, 20));
    // The drag starts from the handle's own point, which differs from the place where the line was
    // put down; just the 30 rows upwards count for the level.
    c.Drag(c.NodePoint(level, 0), c.NodePoint(level, 0) + QPoint(0, -30));
    EXPECT_NEAR(level->GetNodeValue(0), c.ValueAxis()->YToValue(c.At(30, 20).y() - 30), 1e-9);
    // The text by its anchor.
    auto* text = new TChartText(c.chart.get());
    c.chart->BeginToolPlacement(text);
    c.Press(c.At(40, 60));
    c.Release(c.At(40, 60));
    // A handle can be dragged on a selected tool, so the text is selected by hand and painted
    // before its anchor is picked up.
    c.chart->SetSelectedTool(text);
    c.Render();
    c.Drag(c.NodePoint(text, 0), c.At(44, 62));
    EXPECT_EQ(c.BarOf(text->GetNodeDate(0)), 44);
}

TEST(ChartTools, SnappingTakesTheNearestPriceOfTheBar)
{
    ToolChart c;
    // Bar 20: open 30, high 31, low 29.5, close 30.5.
    c.source->bars[20] = {c.source->bars[20].date, 30, 30.5, 31, 29.5, 100};
    c.source->DoDataLoaded(-1);
    c.Render();
    auto* trend = new TTrendLine(c.chart.get());
    // The prices to snap to come from the bars of the source, so the tool needs one before a node
    // is moved.
    trend->SetSource(c.series);
    trend->SetSnapToPrice(true);
    const TDateTime date = c.series->GetDate(20);
    struct Case {
        const char* why;
        double dropped, taken;
    };
    // The nearest of the four prices wins: 30.4 is 0.1 from the close and 0.4 from the open, 30.7
    // is 0.2 from the close and 0.3 from the high. 30.25 is exactly 0.25 from both open and close,
    // values a double holds exactly, so the tie is real.
    const Case cases[] = {
        {"nearest is the close", 30.4, 30.5},
        {"between close and high, the close is nearer", 30.7, 30.5},
        {"a tie of open and close keeps the open", 30.25, 30},
        {"above the high", 35, 31},
        {"below the low", 20, 29.5},
    };
    for (const Case& k : cases) {
        trend->MoveNode(1, c.ValueAxis(), date, date, k.dropped, k.dropped);
        EXPECT_EQ(trend->GetNodeValue(1), k.taken) << k.why;
    }
    trend->SetSnapToPrice(false);
    // With snapping this value would become 30.5, which is 0.2 away against 0.3 for the open.
    trend->MoveNode(1, c.ValueAxis(), date, date, 30.3, 30.3);
    EXPECT_EQ(trend->GetNodeValue(1), 30.3) << "no snapping";

    // Through the mouse: a rectangle with snapping lands on prices.
    auto* rect = new TRectTool(c.chart.get());
    rect->SetSnapToPrice(true);
    c.chart->BeginToolPlacement(rect);
    // At bar 20 the close of 30.5 is nearest to 30.6. Bar 25 has a high of 36, below the drop at
    // 36.2. The corner derived from node 1 takes the snapped value too.
    c.Drag(c.At(20, 30.6), c.At(25, 36.2));
    EXPECT_EQ(rect->GetNodeValue(0), 30.5);
    EXPECT_EQ(rect->GetNodeValue(1), 36) << "bar 25's high";
    EXPECT_EQ(rect->GetNodeValue(2), 36);
}

TEST(ChartTools, TrendLineMethodsPlaceTheirNodes)
{
    ToolChart c;
    auto* line = new TTrendLine(c.chart.get());
    // Bar i opens at 10 + i and closes at 10.5 + i, between a low of 9 + i and a high of 11 + i;
    // the expected values below follow from bars 10 and 19.
    line->SetNodeDate(0, c.series->GetDate(10));
    line->SetNodeValue(0, 15);
    line->SetNodeDate(1, c.series->GetDate(19));
    line->SetNodeValue(1, 30);
    line->SetSource(c.series);
    struct Case {
        const char* why;
        TTrendLineMethod method;
        TTrendLinePrice field;
        double v0, v1;
    };
    const Case cases[] = {
        {"extremes of a rising line: low, then high", tlmExtreme, ToolPrices::ptClose, 19, 30},
        {"a fixed field: the closes", tlmFixedField, ToolPrices::ptClose, 20.5, 29.5},
        {"a fixed field: the opens", tlmFixedField, ToolPrices::ptOpen, 20, 29},
        {"regression of closes rising by 1: the closes", tlmRegression, ToolPrices::ptClose, 20.5, 29.5},
    };
    for (const Case& k : cases) {
        // Both fields are set because the method decides which of them is used.
        line->SetFixedField(k.field);
        line->SetRegressionField(k.field);
        line->SetMethod(k.method);
        EXPECT_NEAR(line->GetNodeValue(0), k.v0, 1e-9) << k.why;
        EXPECT_NEAR(line->GetNodeValue(1), k.v1, 1e-9) << k.why;
        // Back to a free line, so that the next SetMethod is a real change even when two cases in
        // a row use the same method.
        line->SetMethod(tlmFreeStyle);
    }
    // Extremes swap roles when node 1 goes below node 0.
    line->SetMethod(tlmExtreme);
    // The direction is judged by the values before the move. The line still ran from 19 up to 30,
    // so node 1 takes the high of bar 5, which is 16.
    line->MoveNode(1, c.ValueAxis(), 0, c.series->GetDate(5), 0, 0);
    EXPECT_EQ(line->GetNodeValue(1), 16) << "still rising when moved: the high of bar 5";
    // Now node 1 is at 16 and node 0 at 19, a falling line. The same move again gives node 0 the
    // high and node 1 the low.
    line->MoveNode(1, c.ValueAxis(), 0, c.series->GetDate(5), 0, 0);
    EXPECT_EQ(line->GetNodeValue(0), 21) << "falling now: the high of bar 10";
    EXPECT_EQ(line->GetNodeValue(1), 14) << "the low of bar 5";
    line->SetMethod(tlmFreeStyle);

    // Angles: node 1 dragged straight above, below, and down-right at 45 degrees.
    line->SetMethod(tlmAngle);
    line->SetPreserveAngles(false);
    // Node 0 stays put through the moves below, so its point serves as the centre of the angles.
    const QPoint p0 = c.NodePoint(line, 0);
    // Four bars wide, so that the diagonal target falls on a bar and not between two.
    const int dx = c.Axis()->IndexToX(c.BarOf(line->GetNodeDate(0)) + 4) - p0.x();
    const struct {
        QPoint to;
        // Angles run counterclockwise from the right, while rows grow downwards: 40 rows less is
        // straight up, 90 degrees, and equal steps right and down are 315.
        double angle;
    } angles[] = {{p0 + QPoint(0, -40), 90}, {p0 + QPoint(0, 40), 270}, {p0 + QPoint(dx, dx), 315}};
    for (const auto& a : angles) {
        // A move works from the saved nodes, so they are saved again before the next one, as at
        // the start of a drag.
        line->SaveNodes();
        line->MoveNode(1, c.ValueAxis(), 0, c.Axis()->XToDate(a.to.x()), 0, c.ValueAxis()->YToValue(a.to.y()));
        // The tolerance takes up the rounding of the target to whole pixels and bars.
        EXPECT_NEAR(line->Angle(), a.angle, 1.5) << a.angle;
    }
    // Angle 90 while preserving angles: node 1 straight above node 0.
    line->SetPreserveAngles(true);
    line->SetAngle(90);
    EXPECT_EQ(c.NodePoint(line, 1).x(), p0.x());
    EXPECT_LT(c.NodePoint(line, 1).y(), p0.y());

    // Gann angles: the run follows node 1, the rise keeps the slope rounded.
    line->SetMethod(tlmGannAngle);
    // A slope of 10 over 10 dragged to 20 bars gives 20 over 20. The slope 0.25 over 10 at 6 bars
    // gives 0.15, which rounds to 0.
    const struct {
        double rise;
        int run, dragBars;
        double wantRise;
        int wantRun;
    } ganns[] = {{10, 10, 20, 20, 20}, {0.25, 10, 6, 0, 6}};
    for (const auto& g : ganns) {
        line->SetGannRise(g.rise);
        line->SetGannRun(g.run);
        line->MoveNode(1, c.ValueAxis(), 0, c.series->GetDate(c.BarOf(line->GetNodeDate(0)) + g.dragBars), 0, 20);
        EXPECT_EQ(line->GannRun(), g.wantRun);
        EXPECT_EQ(line->GannRise(), g.wantRise);
    }
}

TEST(ChartTools, TrendLineExtensionAndValues)
{
    // The extension rule within the rectangle (0, 0, 400, 300).
    const QRect r(0, 0, 400, 300);
    struct Ext {
        const char* why;
        QLine segment;
        bool left, right;
        QLine want;
    };
    // The first segment falls one row for a column. Going left from (100, 50) it reaches row 0
    // after 50 columns, at x = 50; going right from (200, 150) it reaches row 300 after 150, at x
    // = 350.
    const Ext exts[] = {
        {"not extended", {100, 50, 200, 150}, false, false, {100, 50, 200, 150}},
        {"to the left: it meets the top", {100, 50, 200, 150}, true, false, {50, 0, 200, 150}},
        {"to the right: it meets the bottom", {100, 50, 200, 150}, false, true, {100, 50, 350, 300}},
        {"the flags are the screen's sides, not the node order", {200, 150, 100, 50}, true, false, {50, 0, 200, 150}},
        {"a flat line to both edges", {100, 80, 200, 80}, true, true, {0, 80, 400, 80}},
        {"a vertical line: up and down", {120, 50, 120, 100}, true, true, {120, 0, 120, 300}},
    };
    for (const Ext& k : exts) {
        int x0 = k.segment.x1(), y0 = k.segment.y1(), x1 = k.segment.x2(), y1 = k.segment.y2();
        // The end points are changed in place, so they are copied into plain ints first.
        ClipSegmentToRect(x0, y0, x1, y1, r, false, k.left, k.right);
        EXPECT_EQ(QLine(x0, y0, x1, y1), k.want) << k.why;
    }

    ToolChart c;
    auto* line = new TTrendLine(c.chart.get());
    line->SetNodeDate(0, c.series->GetDate(10));
    line->SetNodeValue(0, 20);
    line->SetNodeDate(1, c.series->GetDate(20));
    line->SetNodeValue(1, 30);
    line->SetSource(c.series);
    struct Val {
        const char* why;
        bool left, right;
        int bar;
        double want; // NaN: no value
    };
    // The line rises by 1 for a bar, from 20 at bar 10 to 30 at bar 20, so bar 25 gives 35 and bar
    // 5 gives 15 where the extension allows it.
    const Val vals[] = {
        {"between the nodes", false, false, 15, 25},
        {"at node 1", false, false, 20, 30},
        {"after node 1, not extended", false, false, 25, NaN},
        {"after node 1, extended right", false, true, 25, 35},
        {"before node 0, extended right only", false, true, 5, NaN},
        {"before node 0, extended left", true, false, 5, 15},
    };
    for (const Val& k : vals) {
        line->SetExtendLeft(k.left);
        line->SetExtendRight(k.right);
        const double v = line->GetValueAt(0, c.series->GetDate(k.bar));
        // NaN is unequal to itself and no tolerance helps, so a missing value needs its own check.
        if (IsNan(k.want))
            EXPECT_TRUE(IsNan(v)) << k.why;
        else
            EXPECT_NEAR(v, k.want, 1e-9) << k.why;
    }
    EXPECT_FALSE(line->IsLevel(0));
    EXPECT_EQ(line->GetValueCount(), 1);
    line->SetMethod(tlmAngle);
    EXPECT_EQ(line->GetValueCount(), 0) << "an angle line has no values";
    line->SetMethod(tlmGannAngle);
    line->SetGannRise(5);
    line->SetGannRun(10);
    // Bar 15 is five bars after node 0: 20 + 5 * 5 / 10 = 22.5. The value of node 1 plays no part.
    EXPECT_NEAR(line->GetValueAt(0, c.series->GetDate(15)), 22.5, 1e-9) << "the Gann slope, 5 over 10 bars";
    line->SetMethod(tlmFreeStyle);
    line->SetNodeDate(1, line->GetNodeDate(0));
    // Without a distance between the nodes there is no slope to compute a value from.
    EXPECT_TRUE(IsNan(line->GetValueAt(0, c.series->GetDate(10)))) << "both nodes on one bar: no value";

    auto* level = new THorizontalLine(c.chart.get());
    level->SetNodeValue(0, 42);
    level->SetSource(c.series);
    EXPECT_EQ(level->GetValueAt(0, c.series->GetDate(0)), 42) << "a level has its value at any date";
    EXPECT_EQ(level->GetValueAt(0, c.series->GetDate(59)), 42);
    EXPECT_TRUE(level->IsLevel(0));
    // The pointer is first made a plain QObject, so the cast is answered at run time, in the way
    // the chart meets its tools.
    EXPECT_EQ(dynamic_cast<IChartValuesProvider*>(static_cast<QObject*>(new TChartText(c.chart.get()))), nullptr)
        << "a text has no values";
}

TEST(ChartTools, ACrossAlertFiresOncePerCrossingOnTicks)
{
    ToolChart c;
    std::vector<TCrossAlert> alerts;
    // The handler is global and refers to a local vector, so it has to be cleared before the test
    // returns.
    CrossAlertHandler = [&alerts](const TCrossAlert& alert, int) { alerts.push_back(alert); };
    // Bar 58 closes at 68.5; the line stands at 69 over the last bars.
    auto* line = new TTrendLine(c.chart.get());
    line->SetNodeDate(0, c.series->GetDate(50));
    line->SetNodeValue(0, 69);
    line->SetNodeDate(1, c.series->GetDate(59));
    line->SetNodeValue(1, 69);
    line->SetSource(c.series);
    // Changes the last bar, reports it as loaded and then announces the tick. The alert test looks
    // at the series' own data, so the load has to come before DoNewTick.
    auto tick = [&c](double close) {
        c.source->bars.back().close = close;
        c.source->DoDataLoaded(c.source->bars.back().date);
        c.source->DoNewTick();
    };
    // Takes the last close from 69.5 to below the line before alerts are on. At 69.5, after a
    // previous close of 68.5, switching them on would find a crossing at once.
    tick(68.7);
    line->SetEventsMode(emOnEveryTick);
    EXPECT_TRUE(alerts.empty()) << "switching alerts on tests at once: below the line";
    tick(68.8);
    EXPECT_TRUE(alerts.empty()) << "still below the line";
    // The previous bar closed at 68.5, under the line at 69, and the last price is now above it: a
    // crossing.
    tick(69.2);
    ASSERT_EQ(alerts.size(), 1u) << "the price crosses up";
    EXPECT_EQ(alerts[0].OtherName, "TrendLine");
    tick(69.4);
    tick(69.3);
    EXPECT_EQ(alerts.size(), 1u) << "further ticks above the line are the same crossing";
    // A crossing is judged against the previous bar's close and not against the last tick, so
    // returning over the line on the same bar reports nothing new.
    tick(68.9);
    tick(69.5);
    EXPECT_EQ(alerts.size(), 1u) << "back below and up again on one bar crosses from the same previous close";
    line->SetEventsMode(emDisabled);
    CrossAlertHandler = nullptr;
}

namespace {

// The cross-alert test of a tick computed pair by pair over every value of
// every object's group, as "moving name direction|other name" lines, with
// its record of the crossings reported on the last bar.
struct TPairByPairAlerts {
    TDateTime bar = -1;
    // Keys of the crossings already reported on the bar in the field above; a new last bar empties
    // it.
    std::set<std::string> reported;

    // Needs a series of at least two bars. Gathers the values of a plotted object, its tools and
    // its dependents, compares them in pairs and returns the lines in the order found, which the
    // calling test compares as well.
    std::vector<std::string> Tick(TOrvelChart* chart, TMainChart* series)
    {
        struct TItem {
            QString name;
            uint8_t kind;
            int index;
            bool level;
            double last, previous;
        };
        const int n = series->GetBarCount();
        const TDateTime last = series->GetDate(n - 1), previous = series->GetDate(n - 2);
        if (last != bar) {
            bar = last;
            reported.clear();
        }
        std::vector<std::string> fired;
        for (int p = 0; p < chart->GetWindowCount(); ++p)
            for (int o = 0; o < chart->GetWindow(p)->GetGraphicsCount(); ++o) {
                TCustomChartGraphics* obj = chart->GetWindow(p)->GetGraphics(o);
                std::vector<TItem> items;
                // Takes an object without values as nothing to add, and leaves out those whose
                // alert mode does not accept this event. Values are read for the last two bars at
                // once.
                auto add = [&](QObject* x) {
                    auto* v = dynamic_cast<IChartValuesProvider*>(x);
                    if (v && TMainChart::AcceptsAlertEvent(x, v, 0))
                        for (int i = 0; i < v->GetValueCount(); ++i)
                            items.push_back({v->GetValueName(i), v->GetValueKind(i), i, v->IsLevel(i),
                                             v->GetValueAt(i, last), v->GetValueAt(i, previous)});
                };
                add(obj);
                for (int t = 0; t < obj->GetToolCount(); ++t)
                    add(obj->GetTool(t));
                // A dependent joins the group if it is drawn in the same pane as its first source;
                // in another pane it has another scale and no crossing to see.
                for (int d = 0; d < obj->GetDependentCount(); ++d) {
                    TCustomChartGraphics* dependent = obj->GetDependent(d);
                    TCustomChartGraphics* source = dependent->GetSource(0);
                    if (dependent->Window() && source && dependent->Window() == source->Window())
                        add(dependent);
                }
                // Starting the second index after the first takes a pair once and keeps a value
                // from being compared with itself.
                for (size_t k = 0; k < items.size(); ++k)
                    for (size_t l = k + 1; l < items.size(); ++l) {
                        const TItem &a = items[k], &b = items[l];
                        // Two levels stand still and cannot cross. NaN carries through a sum, so
                        // one test finds a missing value among the four.
                        if ((a.level && b.level) || std::isnan(a.last + a.previous + b.last + b.previous))
                            continue;
                        // x is the side that moves and y the one that is crossed. A drawing tool
                        // in front goes second, and so does a price series paired with an
                        // indicator line.
                        const bool swap =
                            a.kind == vkDrawingTool || (a.kind == vkPriceSeries && b.kind == vkIndicatorLine);
                        const TItem &x = swap ? b : a, &y = swap ? a : b;
                        const bool price = a.kind == vkPriceSeries || b.kind == vkPriceSeries;
                        // Both comparisons are strict, so values that merely touch are no
                        // crossing. From 68.5 to 69.2 against a line at 69 the result is 1; the
                        // way down counts just when a price series takes part.
                        const int dir = x.last > y.last && x.previous < y.previous            ? 1
                                        : price && x.last < y.last && x.previous > y.previous ? -1
                                                                                              : 0;
                        // The direction and the value indexes are part of the key, so crossings up
                        // and down, or of two levels of one tool, are reported separately.
                        const std::string key = (x.name + '|' + QString::number(x.index) + '|' + y.name + '|' +
                                                 QString::number(y.index) + '|' + QString::number(dir))
                                                    .toStdString();
                        // insert tells whether the key is new. The test for 0 comes first, so a
                        // pair that does not cross leaves no record.
                        if (dir == 0 || !reported.insert(key).second)
                            continue;
                        // Describes how x itself went since the previous bar, whatever the
                        // direction of the crossing.
                        const char* move = x.last > x.previous    ? "moving up"
                                           : x.last == x.previous ? "staying"
                                                                  : "moving down";
                        fired.push_back((x.name + ' ' + move + '|' + y.name).toStdString());
                    }
            }
        return fired;
    }
};

} // namespace

TEST(ChartTools, TickAlertsAreThoseOfThePairByPairTest)
{
    ToolChart c;
    std::vector<std::string> alerts;
    CrossAlertHandler = [&alerts](const TCrossAlert& alert, int) {
        // Puts the alert into the same form as the lines of the reference, so the two lists can be
        // compared as they are.
        alerts.push_back(alert.Text.toStdString() + '|' + alert.OtherName);
    };
    // Levels and lines around the last closes (69.5 and 68.5), most of them
    // tested on every tick, one on new periods only.
    auto place = [&c](TCustomChartTool* tool, std::vector<std::pair<int, double>> nodes, TEventsMode mode) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            tool->SetNodeDate(int(i), c.series->GetDate(nodes[i].first));
            tool->SetNodeValue(int(i), nodes[i].second);
        }
        tool->SetSource(c.series);
        tool->UpdateNodes();
        // The mode comes last because switching alerts on tests at once, and by then nodes and
        // source should be in place. The cast is used unchecked, so this helper is for tools that
        // provide values.
        dynamic_cast<IChartValuesProvider*>(static_cast<QObject*>(tool))->SetEventsMode(mode);
        return tool;
    };
    auto* h1 = place(new THorizontalLine(c.chart.get()), {{40, 69.1}}, emOnEveryTick);
    place(new THorizontalLine(c.chart.get()), {{40, 69.7}}, emOnEveryTick);
    place(new THorizontalLine(c.chart.get()), {{40, 69.3}}, emOnNewPeriod);
    place(new TTrendLine(c.chart.get()), {{50, 67}, {59, 70}}, emOnEveryTick);
    auto* falling =
        static_cast<TTrendLine*>(place(new TTrendLine(c.chart.get()), {{50, 72}, {59, 69.2}}, emOnEveryTick));
    falling->SetExtendRight(true);
    place(new TFibonacciRetracement(c.chart.get()), {{45, 68.2}, {55, 70.4}}, emOnEveryTick);
    place(new TSupportResistanceLines(c.chart.get()), {{45, 68.6}, {59, 70.2}}, emOnEveryTick);
    place(new TSpeedResistanceFan(c.chart.get()), {{40, 55}, {59, 72}}, emOnEveryTick);
    auto* cycle = new TStandartCycle(c.chart.get());
    place(cycle, {{52, 0}, {54, 0}}, emOnEveryTick);
    cycle->SetSpacing(2);
    place(new TTironeLevels(c.chart.get()), {{50, 0}, {59, 0}}, emOnEveryTick);
    place(new TGannFan(c.chart.get()), {{55, 68.5}, {59, 69.5}}, emOnEveryTick);

    TPairByPairAlerts reference;
    // A fixed seed repeats the same sequence of random numbers on the next run, so a failing step
    // can be found again.
    std::mt19937 rng(40);
    // The range spans the levels above, so random closes fall on both sides of them.
    std::uniform_real_distribution<double> close(68.4, 70.6);
    int fired = 0;
    for (int step = 0; step < 240; ++step) {
        SCOPED_TRACE(step);
        // Ten new bars over 240 steps, the first at step 0. Their range of 68 to 71 covers the
        // random closes, and the last close of the old bar becomes the previous one that crossings
        // are judged by.
        if (step % 24 == 0) { // a new bar
            const TDateTime date = c.source->bars.back().date + 1;
            c.source->bars.push_back({date, 69.5, 69.5, 71, 68, 100});
            c.source->DoDataLoaded(date);
        }
        // Between ticks the user moves, switches off, removes and adds tools.
        if (step == 30)
            h1->SetNodeValue(0, 69.9);
        if (step == 50)
            falling->SetEventsMode(emDisabled);
        if (step == 70)
            falling->SetEventsMode(emOnEveryTick);
        // h1 was last used at step 30 and must not be touched from here on.
        if (step == 90)
            delete h1;
        if (step == 110)
            place(new THorizontalLine(c.chart.get()), {{40, 69.5}}, emOnEveryTick);
        c.source->bars.back().close = close(rng);
        c.source->DoDataLoaded(c.source->bars.back().date);
        // The reference looks at the same data, before the tick is announced.
        const std::vector<std::string> expected = reference.Tick(c.chart.get(), c.series);
        // Loading and the changes above may raise alerts of their own; clearing here leaves those
        // of the tick.
        alerts.clear();
        c.source->DoNewTick();
        EXPECT_EQ(alerts, expected);
        fired += int(expected.size());
    }
    // Two empty lists are equal too, so the run has to produce a fair number of crossings to mean
    // something.
    EXPECT_GT(fired, 40) << "the ticks cross the tools often";
    CrossAlertHandler = nullptr;
}

TEST(ChartTools, EveryToolIsPaintedOnTheScreenAndInTheBlackPrintPass)
{
    ToolChart c;
    // Read as blue 42, green 26 and red 16, this is the qRgb(16, 26, 42) expected inside the
    // unfilled ellipse.
    c.chart->SetColor(MakeColor(0x2A1A10)); // dark blue, BGR
    auto place = [&](TCustomChartTool* tool, TColor color, std::vector<std::pair<int, double>> nodes) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            tool->SetNodeDate(int(i), c.series->GetDate(nodes[i].first));
            tool->SetNodeValue(int(i), nodes[i].second);
        }
        tool->SetColor(color);
        tool->SetSource(c.series);
        return tool;
    };
    auto* rect = static_cast<TRectTool*>(place(new TRectTool(c.chart.get()), clRed, {{5, 62}, {18, 50}}));
    place(new TTrendLine(c.chart.get()), clYellow, {{2, 56}, {12, 56}});
    place(new THorizontalLine(c.chart.get()), clLime, {{30, 35}});
    place(new TVerticalLine(c.chart.get()), clAqua, {{40, 30}});
    auto* ellipse = place(new TEllipseTool(c.chart.get()), clFuchsia, {{22, 66}, {34, 52}});
    static_cast<TEllipseTool*>(ellipse)->SetFill(clNone);
    auto* text = static_cast<TChartText*>(place(new TChartText(c.chart.get()), clWhite, {{12, 48}}));
    text->SetStrings({"Breakout"});
    text->SetFillColor(clTeal);
    text->SetFrame(true);
    TFont font;
    // Starts from the text's own font, so that nothing but the colour changes.
    font.Assign(*text->Font());
    font.Color = clWhite;
    text->SetFont(font);
    text->SetPaintSymbol(true);
    text->SetSymbolColor(clYellow);
    const QImage screen = c.Render();
    screen.save(ScreenshotPath(QStringLiteral("chart_tools.png")));

    const QPoint r0 = c.At(5, 62), r1 = c.At(18, 50);
    const int y35 = c.ValueAxis()->ValueToY(35), xv = c.Axis()->IndexToX(40);
    const QPoint e0 = c.At(22, 66), e1 = c.At(34, 52);
    const QRect lower = c.chart->GetWindow(1)->PlotRect();
    QPoint origin;
    QImage scratch(10, 10, QImage::Format_RGB32);
    QPainter canvas(&scratch);
    const QRect box = text->GetTextRect(canvas, c.ValueAxis(), c.Axis(), origin);
    // Sample points keep clear of other tools and of corners: the outline three rows below its
    // corner, the fill five rows above the bottom edge. Bar 9 at 56 lies both on the trend line
    // and inside the rectangle.
    const struct {
        const char* why;
        QPoint at;
        QRgb want;
    } pixels[] = {
        {"the rectangle's outline", {r0.x(), r0.y() + 3}, qRgb(255, 0, 0)},
        {"its fill", {(r0.x() + r1.x()) / 2, r1.y() - 5}, qRgb(0, 0, 128)},
        {"the trend line over the fill", {c.Axis()->IndexToX(9), c.ValueAxis()->ValueToY(56)}, qRgb(255, 255, 0)},
        {"the horizontal line", {c.Axis()->IndexToX(30), y35}, qRgb(0, 255, 0)},
        {"the vertical line in the price pane", {xv, c.ValueAxis()->ValueToY(20)}, qRgb(0, 255, 255)},
        {"the vertical line in the lower pane", {xv, lower.center().y()}, qRgb(0, 255, 255)},
        {"the ellipse's left end", {e0.x(), (e0.y() + e1.y()) / 2}, qRgb(255, 0, 255)},
        {"the unfilled ellipse's inside", {(e0.x() + e1.x()) / 2, (e0.y() + e1.y()) / 2}, qRgb(16, 26, 42)},
        {"the text box's frame", {box.left(), box.center().y()}, qRgb(255, 255, 255)},
        {"the text box's fill", {box.left() + 2, box.bottom() - 1}, qRgb(0, 128, 128)},
    };
    for (const auto& k : pixels)
        EXPECT_EQ(screen.pixel(k.at), k.want) << k.why << " at " << k.at.x() << "," << k.at.y();

    // A selected tool shows its handles over the picture, in the inverse of
    // the background.
    c.chart->SetSelectedTool(rect);
    // Takes the widget as it is shown on the screen, with the handles over the picture.
    const QImage shown = c.chart->grab().toImage();
    shown.save(ScreenshotPath(QStringLiteral("chart_tools_selected.png")));
    // Two pixels right and down of the node is off the outline but inside the handle. The inverse
    // of 16, 26, 42 is 239, 229, 213.
    EXPECT_EQ(shown.pixel(r1 + QPoint(2, 2)), qRgb(255 - 16, 255 - 26, 255 - 42)) << "node 1's handle";
    EXPECT_EQ(shown.pixel(r0 + QPoint(2, 2)), qRgb(255 - 16, 255 - 26, 255 - 42)) << "node 0's handle";
    c.chart->SetSelectedTool(nullptr);

    const QImage print = c.Render(pmPrintBlack);
    print.save(ScreenshotPath(QStringLiteral("chart_tools_black.png")));
    EXPECT_EQ(ColouredPixels(print), 0) << "the black print pass has no colour";
    // Paper has its own layout: the axes now map the printed panes.
    const QPoint p0 = c.At(5, 62), p1 = c.At(18, 50);
    EXPECT_EQ(print.pixel(p0.x(), p0.y() + 3), qRgb(0, 0, 0)) << "the outline in black";
    // The same spot that showed the fill on the screen is white on paper.
    EXPECT_EQ(print.pixel((p0.x() + p1.x()) / 2, p1.y() - 5), qRgb(255, 255, 255)) << "printed unfilled";
    EXPECT_EQ(rect->GetPaintLayer(), 0);
}

TEST(ChartTools, ParallelCopiesOfStraightToolsAreTrendLines)
{
    ToolChart c;
    auto* line = new TTrendLine(c.chart.get());
    line->SetNodeDate(0, c.series->GetDate(10));
    line->SetNodeValue(0, 20);
    line->SetNodeDate(1, c.series->GetDate(20));
    line->SetNodeValue(1, 30);
    line->SetColor(clBlue);
    line->SetExtendRight(true);
    // A method other than the free one, so that the copy's free style is seen to be set and not
    // merely inherited.
    line->SetMethod(tlmFixedField);
    line->SetSource(c.series);
    c.Render();
    ASSERT_TRUE(line->IsStraightLine());
    // The copy is set off by a tenth of the visible range: an axis from 0 to 80 would move it up
    // by 8. Both nodes get the same offset, which keeps the lines parallel.
    const double d = (c.ValueAxis()->Max() - c.ValueAxis()->Min()) / 10;
    TTrendLine* copy = line->CreateParallelLine(true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Source(), c.series);
    EXPECT_EQ(c.chart->SelectedTool(), copy);
    EXPECT_EQ(copy->Method(), tlmFreeStyle) << "a copy is a free line";
    EXPECT_TRUE(copy->ExtendRight());
    EXPECT_EQ(copy->Color(), clBlue);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(copy->GetNodeDate(i), line->GetNodeDate(i));
        EXPECT_NEAR(copy->GetNodeValue(i), line->GetNodeValue(i) + d, 1e-9);
    }

    const struct {
        const char* why;
        TCustomChartTool* tool;
        bool straight;
    } kinds[] = {
        {"a horizontal line has one node", new THorizontalLine(c.chart.get()), false},
        {"a vertical line", new TVerticalLine(c.chart.get()), false},
        {"a rectangle", new TRectTool(c.chart.get()), false},
        {"a text", new TChartText(c.chart.get()), false},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(k.tool->IsStraightLine(), k.straight) << k.why;
    TCustomChartTool* target = new TTrendLine(c.chart.get());
    QPointer<TCustomChartTool> watch(target);
    // The pointer is passed by reference: when no copy can be made the target is freed and the
    // caller's pointer set to null. watch shows that the object is really gone.
    kinds[3].tool->CopyAppearanceTo(target);
    EXPECT_EQ(target, nullptr) << "no copy of a text is made";
    EXPECT_TRUE(watch.isNull());
}

TEST(ChartTools, MissingFontsMapThroughOneTableAndSymbolCodesStay)
{
    EXPECT_EQ(ChartFontFamily(QStringLiteral("Tahoma")), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(ChartFontFamily(QStringLiteral("wingdings")), QStringLiteral("DejaVu Sans")) << "names ignore case";
    EXPECT_EQ(ChartFontFamily(QStringLiteral("Noto Sans")), QStringLiteral("Noto Sans")) << "others as they are";
    EXPECT_EQ(SymbolFontText(QStringLiteral("WingDings"), 233), QString(QChar(0x2B06))) << "the default arrow";
    // Codes of a symbol font are turned into the Unicode signs they looked like, since the
    // replacement font would show a letter for the bare code. A text font's codes are read as
    // Windows-1252, where 0x80 is the euro sign.
    EXPECT_EQ(SymbolFontText(QStringLiteral("WingDings"), 0xFC), QString(QChar(0x2713))) << "a tick mark";
    EXPECT_EQ(SymbolFontText(QStringLiteral("Tahoma"), 0x80), QString(QChar(0x20AC))) << "Windows-1252 text";
    // The text tool keeps the code it was given.
    ToolChart c;
    TChartText text(c.chart.get());
    text.SetSymbol(0xFC);
    // The tool keeps the code and not the mapped sign, so the value it reports is the one it was
    // given.
    EXPECT_EQ(text.Symbol(), 0xFC);
}
