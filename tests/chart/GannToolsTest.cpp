// The Gann grid and fan: placement by the mouse, node 1's run and rise,
// whole drags, the grid's minimum step, and the fan's rays and values.
#include "ToolChart.h"

#include "chart/GannTools.h"

#include <gtest/gtest.h>

namespace {

// One step of a new Gann tool: a tenth of the shown bars and of the axis.
int FirstRun(ToolChart& c)
{
    return std::max((c.chart->LastIndex() - c.chart->FirstIndex()) / 10, 1);
}
double FirstRise(ToolChart& c)
{
    return (c.ValueAxis()->Max() - c.ValueAxis()->Min()) / 10;
}

} // namespace

TEST(GannTools, PlacedByTheMouseAndDragged)
{
    ToolChart c;
    const QPoint p = c.At(20, 30), q = c.At(32, 40);
    const double vp = c.ValueAxis()->YToValue(p.y()), vq = c.ValueAxis()->YToValue(q.y());
    const int run = FirstRun(c);
    const double rise = FirstRise(c);

    // The grid's node 0 lands one step before and below the press; node 1
    // is dragged from the press and gives the run and rise.
    auto* grid = c.Place<TGannGrid>(p, q);
    EXPECT_EQ(c.BarOf(grid->GetNodeDate(0)), 20 - run);
    EXPECT_NEAR(grid->GetNodeValue(0), vp - rise, 1e-9);
    EXPECT_EQ(grid->Run(), 32 - (20 - run));
    EXPECT_NEAR(grid->Rise(), vq - (vp - rise), 1e-9);
    EXPECT_EQ(c.NodePoint(grid, 1), c.At(32, vq)) << "node 1 is node 0 moved by the run and rise";

    // The fan is anchored at the press; the drag pulls its 1x1 ray through
    // the point where it ends.
    auto* fan = c.Place<TGannFan>(p, q);
    EXPECT_EQ(c.BarOf(fan->GetNodeDate(0)), 20);
    EXPECT_NEAR(fan->GetNodeValue(0), vp, 1e-9);
    EXPECT_EQ(c.BarOf(fan->GetNodeDate(1)), 32);
    EXPECT_EQ(fan->Run(), 12);
    EXPECT_NEAR(fan->Rise(), vq - vp, 1e-9);
    // Placed by a click, it stays at the click while a second click sets
    // its ray.
    auto* clicked = c.Place<TGannFan>(p, p);
    EXPECT_EQ(c.chart->GetMouseMode(), mmDragHandle) << "node 1 is still to be pulled";
    c.Move(q);
    c.Press(q);
    c.Release(q);
    EXPECT_EQ(c.chart->GetMouseMode(), mmNormal);
    EXPECT_EQ(c.BarOf(clicked->GetNodeDate(0)), 20);
    EXPECT_NEAR(clicked->GetNodeValue(0), vp, 1e-9);
    EXPECT_EQ(clicked->Run(), 12);
    EXPECT_NEAR(clicked->Rise(), vq - vp, 1e-9);

    // Node 0 carries the whole figure; a whole drag shifts both nodes.
    c.chart->SetSelectedTool(grid);
    c.Render();
    const QPoint n0 = c.NodePoint(grid, 0);
    c.Drag(n0, n0 + QPoint(c.At(5, 0).x() - c.At(0, 0).x(), 0));
    EXPECT_EQ(c.BarOf(grid->GetNodeDate(0)), 20 - run + 5);
    EXPECT_EQ(c.BarOf(grid->GetNodeDate(1)), 32 + 5);
    EXPECT_EQ(grid->Run(), 32 - (20 - run)) << "the run stays";
}

TEST(GannTools, NodeOneSetsTheRunAndRise)
{
    ToolChart c;
    auto* grid = new TGannGrid(c.chart.get());
    grid->SetSource(c.series);
    TChartAxis* axis = c.ValueAxis();
    struct Case {
        const char* why;
        bool preserve;
        double rise;
        int run;
        int toBar;
        double toValue;
        double wantRise;
        int wantRun;
    };
    const Case cases[] = {
        {"free: the run and rise of node 1", false, 10, 10, 14, 27, 7, 4},
        {"preserved: the slope of 10 over 5 kept", true, 10, 5, 16, 99, 12, 6},
        {"run 0 with the angle kept: slope 1", true, 3, 0, 14, 99, 4, 4},
        {"onto node 0's bar: nothing changes", false, 3, 7, 10, 50, 3, 7},
        {"left of node 0: a negative run", false, 10, 10, 6, 16, -4, -4},
    };
    for (const Case& k : cases) {
        c.SetNodes(grid, {{10, 20}, {20, 30}});
        grid->SetPreserveAngle(k.preserve);
        grid->SetRise(k.rise);
        grid->SetRun(k.run);
        grid->MoveNode(1, axis, 0, c.series->GetDate(k.toBar), 0, k.toValue);
        EXPECT_EQ(grid->Run(), k.wantRun) << k.why;
        EXPECT_NEAR(grid->Rise(), k.wantRise, 1e-9) << k.why;
    }
    // Snapping applies to node 0 only.
    grid->SetSnapToPrice(true);
    EXPECT_TRUE(grid->CanSnapToPrice(0));
    EXPECT_FALSE(grid->CanSnapToPrice(1));
}

TEST(GannTools, AGridOfNodesCloserThanFivePixelsIsDrawnInFivePixelSteps)
{
    ToolChart c;
    auto* grid = new TGannGrid(c.chart.get());
    grid->SetSource(c.series);
    c.SetNodes(grid, {{30, 40}, {30, 40}});
    grid->SetRun(0);
    // Node 1 three pixels above node 0.
    const int y0 = c.ValueAxis()->ValueToY(40);
    grid->SetRise(c.ValueAxis()->YToValue(y0 - 3) - 40);
    const QPoint n0 = c.NodePoint(grid, 0), n1 = c.NodePoint(grid, 1);
    ASSERT_EQ(n1 - n0, QPoint(0, -3));
    const QImage image = c.PaintAlone(grid);
    // Both families cross node 0's row every 5 pixels: lines of slope 1.
    for (int m = -4; m <= 4; ++m) {
        EXPECT_EQ(image.pixel(n0.x() + 5 * m, n0.y()), qRgb(0, 0, 0)) << m;
        EXPECT_EQ(image.pixel(n0.x() + 5 * m + 2, n0.y()), qRgb(255, 255, 255)) << m;
    }
    EXPECT_EQ(image.pixel(n0.x() + 10, n0.y() - 10), qRgb(0, 0, 0)) << "a rising diagonal";
    EXPECT_EQ(image.pixel(n0.x() + 10, n0.y() + 10), qRgb(0, 0, 0)) << "a falling diagonal";
}

TEST(GannTools, TheFansRaysAndTheirValues)
{
    ToolChart c;
    auto* fan = new TGannFan(c.chart.get());
    fan->SetSource(c.series);
    c.SetNodes(fan, {{10, 20}, {10, 20}});
    fan->SaveNodes();
    fan->MoveNode(1, c.ValueAxis(), 0, c.series->GetDate(20), 0, 25);
    ASSERT_EQ(fan->Run(), 10);
    ASSERT_NEAR(fan->Rise(), 5, 1e-9);
    EXPECT_EQ(fan->GetValueCount(), 9);
    struct Case {
        int ray;
        const char* name;
        int bar;
        double want; // NaN: none
    };
    const Case cases[] = {
        {4, "Gann Fan (1x1)", 15, 22.5}, {0, "Gann Fan (8x1)", 15, 40}, {8, "Gann Fan (1x8)", 15, 20.3125},
        {5, "Gann Fan (1x2)", 30, 25},   {2, "Gann Fan (3x1)", 10, 20}, {4, "Gann Fan (1x1)", 9, NaN},
        {3, "Gann Fan (2x1)", 59, 69},   {6, "Gann Fan (1x3)", 40, 25},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(fan->GetValueName(k.ray).toStdString(), k.name);
        const double v = c.ValueAt(fan, k.ray, k.bar);
        if (IsNan(k.want))
            EXPECT_TRUE(IsNan(v)) << k.name << " before node 0";
        else
            EXPECT_NEAR(v, k.want, 1e-9) << k.name << " at bar " << k.bar;
    }
    EXPECT_TRUE(fan->GetValueName(9).isEmpty());
    EXPECT_TRUE(IsNan(fan->GetValueAt(9, c.series->GetDate(15))));

    // Only the 1x1 ray on: one ray drawn, the other eight have no values.
    for (int i = 0; i < 9; ++i)
        fan->SetLine(i, i == 4);
    EXPECT_TRUE(fan->Line1x1());
    EXPECT_FALSE(fan->Line8x1());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(IsNan(c.ValueAt(fan, i, 15)), i != 4) << i;
    const QRect plot = c.chart->GetWindow(0)->PlotRect();
    QImage image = c.PaintAlone(fan);
    auto nearBlack = [&](QPoint at) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (image.pixel(at + QPoint(dx, dy)) == qRgb(0, 0, 0))
                    return true;
        return false;
    };
    auto blackInColumn = [&](int x) {
        int n = 0;
        for (int y = plot.top(); y < plot.bottom(); ++y)
            n += image.pixel(x, y) == qRgb(0, 0, 0);
        return n;
    };
    EXPECT_GE(blackInColumn(c.At(30, 0).x()), 1);
    EXPECT_LE(blackInColumn(c.At(30, 0).x()), 2) << "one ray";
    EXPECT_TRUE(nearBlack(c.At(30, 30))) << "the 1x1 ray at bar 30 stands at 30";
    EXPECT_EQ(blackInColumn(c.At(5, 0).x()), 0) << "nothing before node 0";

    // Node 1 before node 0: the fan opens to the left; still no values
    // before node 0's bar, and the ray's values after it.
    for (int i = 0; i < 9; ++i)
        fan->SetLine(i, true);
    c.SetNodes(fan, {{30, 20}, {30, 20}});
    fan->MoveNode(1, c.ValueAxis(), 0, c.series->GetDate(20), 0, 25);
    ASSERT_EQ(fan->Run(), -10);
    EXPECT_TRUE(IsNan(c.ValueAt(fan, 4, 25)));
    EXPECT_NEAR(c.ValueAt(fan, 4, 35), 17.5, 1e-9);
    image = c.PaintAlone(fan);
    EXPECT_TRUE(nearBlack(c.At(20, 25))) << "the 1x1 ray through node 1";
    EXPECT_EQ(blackInColumn(c.At(40, 0).x()), 0) << "nothing right of node 0";
}
