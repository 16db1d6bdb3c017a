// Every tool of the Gann, cycle, level and period families on one chart:
// painted on the screen (the picture is kept for a look) and in the black
// print pass, and each hit where it draws.
#include "ToolChart.h"

#include "chart/CycleTools.h"
#include "chart/GannTools.h"
#include "chart/LevelTools.h"
#include "chart/PeriodTools.h"

#include <gtest/gtest.h>

// Puts thirteen tools on one series, paints the chart twice and checks both images. The helper put
// gives a new tool its series, its nodes as pairs of bar and price, and its colour; settings of a
// single tool follow through a cast pointer. The screen image is probed at points worked out from
// the nodes or asked of the tools, and two of these points serve again for hit tests. The last
// pass paints the same chart for black print, where neither the tools nor the dark blue background
// may leave a coloured pixel.
TEST(ToolFamiliesRender, EveryToolOnTheScreenAndInTheBlackPrintPass)
{
    ToolChart c;
    c.chart->resize(900, 560);
    c.chart->AlignControls();
    c.chart->SetColor(MakeColor(0x2A1A10)); // dark blue, BGR
    c.Render();
    // Source and nodes are set before SaveNodes, so that it finds the tool complete. The result is
    // the base class pointer, hence the casts where a tool has setters of its own.
    auto put = [&](TCustomChartTool* tool, TColor color, std::vector<std::pair<int, double>> nodes) {
        tool->SetSource(c.series);
        c.SetNodes(tool, nodes);
        tool->SetColor(color);
        tool->SaveNodes();
        return tool;
    };
    auto* grid = static_cast<TGannGrid*>(put(new TGannGrid(c.chart.get()), clGray, {{2, 12}, {2, 12}}));
    grid->SetRun(6);
    grid->SetRise(4);
    grid->SetStyle(ctsDot);
    auto* fan = static_cast<TGannFan*>(put(new TGannFan(c.chart.get()), clYellow, {{4, 60}, {14, 55}}));
    // A run of 10 bars with a rise of -5 is half a point down per bar: from 60 at bar 4 the 1x1
    // ray reaches 60 - 5 * 0.5 = 57.5 at bar 9, the point probed and hit below.
    fan->SetRun(10);
    fan->SetRise(-5);
    put(new TFibonacciCycle(c.chart.get()), clAqua, {{3, 0}});
    auto* standard =
        static_cast<TStandartCycle*>(put(new TStandartCycle(c.chart.get()), clFuchsia, {{40, 0}, {46, 0}}));
    standard->SetSpacing(6);
    standard->SetArcs(true);
    put(new TSupportResistanceLines(c.chart.get()), clLime, {{20, 25}, {28, 40}});
    put(new TSpeedResistanceFan(c.chart.get()), clSilver, {{44, 30}, {52, 20}});
    put(new TFibonacciArcs(c.chart.get()), clOlive, {{36, 60}, {44, 70}});
    // White is not the colour of the 0% line: the probe below expects red at price 55, at bar 50,
    // to the right of node 1.
    put(new TFibonacciRetracement(c.chart.get()), clWhite, {{30, 75}, {38, 55}});
    auto* raff = static_cast<TCustomPeriodTool*>(put(new TRaffChannel(c.chart.get()), clRed, {{8, 0}, {18, 0}}));
    raff->UpdateNodes();
    auto* sd = static_cast<TCustomPeriodTool*>(put(new TStandardDevChannel(c.chart.get()), clBlue, {{46, 0}, {58, 0}}));
    sd->UpdateNodes();
    auto* se =
        static_cast<TCustomPeriodTool*>(put(new TStandardErrorChannel(c.chart.get()), clTeal, {{22, 0}, {30, 0}}));
    se->UpdateNodes();
    auto* quadrant =
        static_cast<TCustomPeriodTool*>(put(new TQuadrantLines(c.chart.get()), clMaroon, {{50, 0}, {58, 0}}));
    quadrant->UpdateNodes();
    auto* tirone =
        static_cast<TTironeLevels*>(put(new TTironeLevels(c.chart.get()), MakeColor(0x0080FF), {{10, 0}, {16, 0}}));
    tirone->SetMeanMethod(true);
    tirone->UpdateNodes();
    ASSERT_EQ(c.series->GetToolCount(), 13);

    const QImage screen = c.Render();
    // Saved ahead of the pixel checks, so the picture is there to look at when one of them fails.
    screen.save(ScreenshotPath(QStringLiteral("chart_tool_families.png")));
    // Wants the exact colour but takes it anywhere in the 5 x 5 pixels around the point: a line
    // one or two pixels off still counts, a blended shade does not.
    auto colourNear = [&](const QImage& image, QPoint at, QRgb want) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (image.pixel(at + QPoint(dx, dy)) == want)
                    return true;
        return false;
    };
    const QRect lower = c.chart->GetWindow(1)->PlotRect();
    const struct {
        const char* why;
        QPoint at;
        QRgb want;
    } pixels[] = {
        {"the fan's 1x1 ray at bar 9", c.At(9, 57.5), qRgb(255, 255, 0)},
        {"the Fibonacci cycle at bar 10, in the lower pane too",
         {c.At(10, 0).x(), lower.center().y()},
         qRgb(0, 255, 255)},
        {"the support line at node 0's price", c.At(24, 25), qRgb(0, 255, 0)},
        {"the retracement's 0% line at node 1's price", c.At(50, 55), qRgb(255, 0, 0)},
        {"the Raff channel's top at bar 13", c.At(13, raff->GetValueAt(0, c.series->GetDate(13))), qRgb(255, 0, 0)},
        {"the deviation channel's bottom at bar 52", c.At(52, sd->GetValueAt(1, c.series->GetDate(52))),
         qRgb(0, 0, 255)},
        {"the quadrant's highest high", c.At(54, quadrant->GetValueAt(0, c.series->GetDate(54))), qRgb(128, 0, 0)},
    };
    for (const auto& k : pixels)
        EXPECT_TRUE(colourNear(screen, k.at, k.want)) << k.why << " at " << k.at.x() << "," << k.at.y();

    // Each tool is hit on a pixel it draws.
    const struct {
        TCustomChartTool* tool;
        QPoint at;
    } hits[] = {{fan, c.At(9, 57.5)}, {raff, c.At(13, raff->GetValueAt(0, c.series->GetDate(13)))}};
    // One row either way allows for the rounding of a price to a row.
    for (const auto& k : hits) {
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
            found = c.Hits(k.tool, k.at + QPoint(0, dy));
        EXPECT_TRUE(found) << k.tool->metaObject()->className();
    }

    const QImage print = c.Render(pmPrintBlack);
    print.save(ScreenshotPath(QStringLiteral("chart_tool_families_black.png")));
    EXPECT_EQ(ColouredPixels(print), 0) << "the black print pass has no colour";
}
