// The percentage-level tools: placement and drags, the levels drawn and
// valued (support and resistance lines, the speed fan, the arcs, the
// retracement with its labels), and the level lists in the component stream.
#include "ToolChart.h"

#include "chart/LevelTools.h"
#include "platform/ComponentStream.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

// NaN compares unequal even to itself, so a NaN expectation needs its own branch. A NaN result
// against a number still fails, because a NaN difference is never within 1e-9.
void ExpectValue(double got, double want, const std::string& why)
{
    if (IsNan(want))
        EXPECT_TRUE(IsNan(got)) << why << ": " << got;
    else
        EXPECT_NEAR(got, want, 1e-9) << why;
}

} // namespace

// Takes four tool kinds through the same steps: placing by press and drag, pulling node 1, moving
// the whole tool and reading its hint. The expected bars add up along the way: node 1 goes from 25
// to 28 to 31.
TEST(LevelTools, PlacedByTheMouseAndDraggedWhole)
{
    ToolChart c;
    const QPoint p = c.At(10, 30), q = c.At(25, 45);
    // The expected values are read back from the pixel rows, because a row stands for a rounded
    // value that need not be exactly 30 or 45.
    const double vp = c.ValueAxis()->YToValue(p.y()), vq = c.ValueAxis()->YToValue(q.y());
    // Each entry places its tool when it is called, so the chart holds one of these tools at a
    // time. The common base pointer lets one loop body check the four kinds.
    const std::function<TCustomTwoPointTool*()> kinds[] = {
        [&] { return c.Place<TSupportResistanceLines>(p, q); }, [&] { return c.Place<TSpeedResistanceFan>(p, q); },
        [&] { return c.Place<TFibonacciArcs>(p, q); }, [&] { return c.Place<TFibonacciRetracement>(p, q); }};
    for (const auto& place : kinds) {
        TCustomTwoPointTool* tool = place();
        SCOPED_TRACE(tool->metaObject()->className());
        EXPECT_EQ(c.BarOf(tool->GetNodeDate(0)), 10);
        EXPECT_NEAR(tool->GetNodeValue(0), vp, 1e-9);
        EXPECT_EQ(c.BarOf(tool->GetNodeDate(1)), 25);
        EXPECT_NEAR(tool->GetNodeValue(1), vq, 1e-9);
        // Node 1 by its handle, then the whole tool by a press on the
        // segment between the nodes' columns away from the handles.
        c.Drag(c.NodePoint(tool, 1), c.At(28, 45));
        EXPECT_EQ(c.BarOf(tool->GetNodeDate(1)), 28);
        tool->SaveNodes();
        // Index -1 moves both nodes by the distance between the two dates and the two values. From
        // bar 15 to 18 is three bars, so node 0 goes from 10 to 13 and node 1 from 28 to 31.
        tool->MoveNode(-1, c.ValueAxis(), c.series->GetDate(15), c.series->GetDate(18), 30, 32);
        EXPECT_EQ(c.BarOf(tool->GetNodeDate(0)), 13);
        EXPECT_EQ(c.BarOf(tool->GetNodeDate(1)), 31);
        // The drag to bar 28 ended on the same pixel row as q, so node 1 still had the value vq
        // before the whole move. Shifting both nodes equally must keep the difference.
        EXPECT_NEAR(tool->GetNodeValue(1) - tool->GetNodeValue(0), vq - vp, 1e-9);
        QString hint;
        tool->GetHint(hint);
        QString name;
        tool->GetToolName(name);
        EXPECT_TRUE(hint.startsWith(name + QStringLiteral("\r\nBegin: "))) << hint.toStdString();
        // The next kind is placed with the same press and release points, so this tool has to be
        // gone from under the mouse first.
        delete tool;
    }
}

// Checks the values first, against nodes at 100 and 200, where a level of L percent lies at 100 +
// L. The painted colours follow, with nodes at 20 and 60.
TEST(LevelTools, SupportAndResistanceLines)
{
    ToolChart c;
    auto* lines = new TSupportResistanceLines(c.chart.get());
    lines->SetSource(c.series);
    c.SetNodes(lines, {{10, 100}, {20, 200}});
    ASSERT_EQ(lines->PercentCount(), 9);
    // Nine levels plus the two node prices. Value 0 is node 0's price, values 1 to 9 are levels 0
    // to 8, and value 10 is node 1's price, so value 6 is level 5, the 60% one.
    EXPECT_EQ(lines->GetValueCount(), 11);
    struct Case {
        const char* why;
        int index, bar;
        bool left, right;
        double want;
        const char* name;
    };
    // Values 1 and 9 would repeat the node prices at 0% and 100%, so they give NaN and an empty
    // name. A level out of its date range also gives NaN but keeps its name.
    const Case cases[] = {
        {"node 0's price at any date", 0, 40, false, false, 100, "Support/Resistance Lines (0%)"},
        {"node 1's price at any date", 10, 2, false, false, 200, "Support/Resistance Lines (100%)"},
        {"level 0 has no value of its own", 1, 15, false, false, NaN, ""},
        {"level 60 between the nodes", 6, 15, false, false, 160, "Support/Resistance Lines (60.00%)"},
        {"level 60 after node 1", 6, 25, false, false, NaN, "Support/Resistance Lines (60.00%)"},
        {"level 60 extended right", 6, 25, false, true, 160, "Support/Resistance Lines (60.00%)"},
        {"level 33.3 extended left", 2, 3, true, false, 133.3, "Support/Resistance Lines (33.30%)"},
        {"level 100 has no value of its own", 9, 15, false, false, NaN, ""},
        {"beyond the list", 11, 15, false, false, NaN, ""},
    };
    for (const Case& k : cases) {
        // Both flags are set for each row, so no row depends on the one before it.
        lines->SetExtendLeft(k.left);
        lines->SetExtendRight(k.right);
        ExpectValue(c.ValueAt(lines, k.index, k.bar), k.want, k.why);
        EXPECT_EQ(lines->GetValueName(k.index).toStdString(), k.name) << k.why;
    }

    // Drawn: levels 0 and 100 in their own colours at the node prices; a
    // list without them adds the node prices in the tool's colour.
    lines->SetExtendLeft(false);
    lines->SetExtendRight(false);
    // With nodes at 20 and 60 the 50% level lies at 20 + 0.5 * 40 = 40. Bar 20 is between the
    // nodes, and bars 35 and 45 are to the right of node 1.
    c.SetNodes(lines, {{10, 20}, {30, 60}});
    lines->SetColor(clRed);
    lines->SetPercentColor(0, clBlue);
    lines->SetPercentColor(4, clGreen); // 50
    lines->SetPercentColor(8, clFuchsia);
    const int x = c.At(20, 0).x();
    // The colour checks paint with pmScreen. The checks elsewhere that use PaintAlone's default
    // mode look for black ink instead.
    QImage image = c.PaintAlone(lines, pmScreen);
    EXPECT_EQ(image.pixel(x, c.ValueAxis()->ValueToY(20)), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(x, c.ValueAxis()->ValueToY(60)), qRgb(255, 0, 255));
    EXPECT_EQ(image.pixel(x, c.ValueAxis()->ValueToY(40)), qRgb(0, 128, 0));
    EXPECT_EQ(image.pixel(c.At(35, 0).x(), c.ValueAxis()->ValueToY(40)), qRgb(255, 255, 255)) << "not extended";
    // The shortened list holds neither 0 nor 100, so the lines at 20 and 60 now come from the
    // nodes and turn red.
    lines->SetPercentCount(1);
    lines->SetPercentValue(0, 50);
    image = c.PaintAlone(lines, pmScreen);
    EXPECT_EQ(image.pixel(x, c.ValueAxis()->ValueToY(20)), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(x, c.ValueAxis()->ValueToY(60)), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(x, c.ValueAxis()->ValueToY(40)), qRgb(0, 0, 255)) << "level 0's colour stays with index 0";
    lines->SetExtendRight(true);
    image = c.PaintAlone(lines, pmScreen);
    EXPECT_EQ(image.pixel(c.At(45, 0).x(), c.ValueAxis()->ValueToY(40)), qRgb(0, 0, 255)) << "extended right";
}

// The fan's levels divide node 1's column between the two node prices, and each ray runs from node
// 0 through its division. The values are checked first, then the drawing with the price, time and
// square settings switched in turn.
TEST(LevelTools, SpeedResistanceFan)
{
    ToolChart c;
    auto* fan = new TSpeedResistanceFan(c.chart.get());
    fan->SetSource(c.series);
    c.SetNodes(fan, {{10, 20}, {20, 40}});
    const struct {
        int index, bar;
        double want;
    } values[] = {{1, 30, 40}, {0, 20, 25}, {2, 14, 26}, {1, 9, NaN}, {3, 15, NaN}};
    // The 50% ray passes 30 at bar 20, so it climbs 1 a bar and stands at 40 at bar 30. Level 2
    // climbs 1.5 a bar: 20 + 4 * 1.5 = 26 at bar 14. Bar 9 is before node 0, and index 3 is past
    // the last level.
    for (const auto& k : values)
        ExpectValue(c.ValueAt(fan, k.index, k.bar), k.want, "level " + std::to_string(k.index));
    EXPECT_EQ(fan->GetValueName(1).toStdString(), "Speed/Resistance Fan (50.00%)");
    // With both nodes on bar 10 there is no run to divide the rise by, so a ray has no slope to
    // take a value from.
    c.SetNodes(fan, {{10, 20}, {10, 40}});
    EXPECT_TRUE(IsNan(c.ValueAt(fan, 1, 15))) << "nodes on one bar: no values";

    // Price rays through the divisions of node 1's column, to the edge.
    c.SetNodes(fan, {{10, 20}, {20, 40}});
    QImage image = c.PaintAlone(fan);
    // Looks one pixel above and below as well, because a sloping ray may round to a neighbouring
    // row.
    auto inkNear = [&](QPoint at) {
        for (int dy = -1; dy <= 1; ++dy)
            if (image.pixel(at + QPoint(0, dy)) == qRgb(0, 0, 0))
                return true;
        return false;
    };
    EXPECT_TRUE(inkNear(c.At(30, 40))) << "the 50% ray at bar 30";
    EXPECT_TRUE(inkNear(c.At(15, 25))) << "the square's level line at 25";
    // No divisions, squares on: the box around the nodes and no rays.
    fan->SetDividePrice(false);
    fan->SetDivideTime(false);
    image = c.PaintAlone(fan);
    EXPECT_TRUE(inkNear(c.At(15, 20)));
    EXPECT_TRUE(inkNear(c.At(15, 40)));
    // The box's upright sides stand in the node columns at bars 10 and 20. Value 30 is halfway up,
    // clear of the top and bottom edges.
    EXPECT_EQ(image.pixel(c.At(10, 30)), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(c.At(20, 30)), qRgb(0, 0, 0));
    EXPECT_FALSE(inkNear(c.At(30, 40))) << "no ray";
    // Time divisions: rays from node 0 through node 1's row.
    fan->SetDivideTime(true);
    fan->SetShowSquares(false);
    image = c.PaintAlone(fan);
    EXPECT_TRUE(inkNear(c.At(15, 40))) << "the 50% time ray reaches node 1's row at bar 15";
    EXPECT_FALSE(inkNear(c.At(15, 20))) << "no squares";
}

// Looks for ink at the top and bottom points of the circle around node 0 to tell which half is
// drawn. With a single level of 100% the radius is the full distance between the nodes.
TEST(LevelTools, FibonacciArcsOpenTowardNodeOne)
{
    ToolChart c;
    auto* arcs = new TFibonacciArcs(c.chart.get());
    arcs->SetSource(c.series);
    arcs->SetPercentCount(1);
    arcs->SetPercentValue(0, 100);
    EXPECT_EQ(arcs->GetValueCount(), 0) << "arcs have no values";
    struct Case {
        const char* why;
        int bar1;
        double value1;
        bool full, above, below;
    };
    // Node 0 stays at bar 30 and value 30. Node 1's value decides the half, 50 giving the upper
    // and 10 the lower, while its side, bar 24 or 36, makes no difference.
    const Case cases[] = {
        {"node 1 above and right: the upper half", 36, 50, false, true, false},
        {"node 1 above and left: still the upper half", 24, 50, false, true, false},
        {"node 1 below: the lower half", 36, 10, false, false, true},
        {"full arcs: the whole circle", 36, 10, true, true, true},
    };
    for (const Case& k : cases) {
        c.SetNodes(arcs, {{30, 30}, {k.bar1, k.value1}});
        arcs->SetFullArc(k.full);
        arcs->SetHideLine(true);
        const QImage image = c.PaintAlone(arcs);
        const QPoint n0 = c.NodePoint(arcs, 0), n1 = c.NodePoint(arcs, 1);
        // The radius is measured in pixels, not in bars and prices, since the arc is a circle on
        // the image. Rounding it can be a pixel off, which inkAround allows for.
        const int r = static_cast<int>(std::lround(std::hypot(double(n1.x() - n0.x()), double(n1.y() - n0.y()))));
        auto inkAround = [&](QPoint at) {
            for (int dy = -1; dy <= 1; ++dy)
                if (image.pixel(at + QPoint(0, dy)) == qRgb(0, 0, 0))
                    return true;
            return false;
        };
        // Comparing with the expected flag also fails a case that draws the half it should leave
        // out.
        EXPECT_EQ(inkAround(n0 - QPoint(0, r)), k.above) << k.why;
        EXPECT_EQ(inkAround(n0 + QPoint(0, r)), k.below) << k.why;
    }
    // Separate: an ellipse of the horizontal and vertical distances.
    c.SetNodes(arcs, {{30, 30}, {36, 50}});
    arcs->SetFullArc(true);
    arcs->SetSeparate(true);
    const QImage image = c.PaintAlone(arcs);
    const QPoint n0 = c.NodePoint(arcs, 0), n1 = c.NodePoint(arcs, 1);
    EXPECT_EQ(image.pixel(n0.x(), n1.y()), qRgb(0, 0, 0)) << "top at node 1's row";
    bool side = false;
    // The outline runs almost upright at its side, so the search goes a few pixels left and right
    // instead of up and down.
    for (int dx = -2; dx <= 2; ++dx)
        side |= image.pixel(n1.x() + dx, n0.y()) == qRgb(0, 0, 0);
    EXPECT_TRUE(side) << "side at node 1's column";
}

// Percentages count from node 1 back to node 0. With node 0 at 200 and node 1 at 100, a level of L
// percent has the value 100 + L, so 161.8% gives 261.8.
TEST(LevelTools, FibonacciRetracementLevelsLabelsAndValues)
{
    ToolChart c;
    auto* fib = new TFibonacciRetracement(c.chart.get());
    fib->SetSource(c.series);
    EXPECT_TRUE(fib->HideLine());
    c.SetNodes(fib, {{10, 200}, {20, 100}});
    // The levels have values past node 1's bar 20, as at bars 50 and 59, but none before node 0's
    // bar, as at bar 9.
    const struct {
        int index, bar;
        double want;
        const char* name;
    } values[] = {
        {0, 15, 100, "Fibonacci Retracement (0.00%)"},     {5, 15, 200, "Fibonacci Retracement (100.00%)"},
        {6, 50, 261.8, "Fibonacci Retracement (161.80%)"}, {1, 59, 123.6, "Fibonacci Retracement (23.60%)"},
        {3, 9, NaN, "Fibonacci Retracement (50.00%)"},
    };
    for (const auto& k : values) {
        ExpectValue(c.ValueAt(fib, k.index, k.bar), k.want, k.name);
        EXPECT_EQ(fib->GetValueName(k.index).toStdString(), k.name);
        EXPECT_TRUE(fib->IsLevel(k.index));
    }

    // Drawn from the earlier node to the right edge, 0% at node 1 and 100%
    // at node 0, inner levels dotted, labels left of the levels.
    c.SetNodes(fib, {{20, 30}, {30, 50}});
    QImage image = c.PaintAlone(fib, pmScreen);
    const int right = c.At(50, 0).x();
    EXPECT_EQ(image.pixel(right, c.ValueAxis()->ValueToY(50)), qRgb(255, 0, 0)) << "0% in red at node 1";
    EXPECT_EQ(image.pixel(right, c.ValueAxis()->ValueToY(30)), qRgb(0, 255, 0)) << "100% in lime at node 0";
    // Halfway between 30 and 50 is 40, the row of the 50% level.
    const int y50 = c.ValueAxis()->ValueToY(40);
    int gaps = 0;
    // A solid line would leave no white pixel in this row, so the white ones are the gaps between
    // dots.
    for (int x = c.At(30, 0).x(); x < right; ++x)
        gaps += image.pixel(x, y50) == qRgb(255, 255, 255);
    EXPECT_GT(gaps, 5) << "the 50% level is dotted";
    auto labelInk = [&](const QImage& img) {
        int n = 0;
        // The strip ends short of node 0's column so that the level line itself is not counted.
        // Its left end is held at 0 to stay within the image.
        const int xl = c.At(20, 0).x();
        for (int y = y50 - 4; y <= y50 + 4; ++y)
            for (int x = std::max(xl - 60, 0); x < xl - 2; ++x)
                n += img.pixel(x, y) != qRgb(255, 255, 255);
        return n;
    };
    EXPECT_GT(labelInk(image), 5) << "a label left of the 50% level";
    fib->SetShowLabels(false);
    EXPECT_EQ(labelInk(c.PaintAlone(fib, pmScreen)), 0);

    // Nodes in one column: the segment only, no levels.
    c.SetNodes(fib, {{20, 30}, {20, 50}});
    image = c.PaintAlone(fib);
    EXPECT_EQ(image.pixel(c.At(20, 40)), qRgb(0, 0, 0)) << "the segment";
    EXPECT_EQ(image.pixel(right, c.ValueAxis()->ValueToY(50)), qRgb(255, 255, 255)) << "no levels";
}

// Writes a retracement, compares the bytes with the reference file, reads them back, and then
// swaps in other colour payloads to see which are accepted.
TEST(LevelTools, LevelListsInTheStream)
{
    ChartApp();
    TOrvelChart chart;
    // Our bytes against those of the reference streaming (data/leveltools.pas).
    QFile f(QStringLiteral(HV_TEST_DATA_DIR "/retracement.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string reference = f.readAll().toStdString();
    // Declared after the chart, so it is destroyed before the chart it was given.
    TFibonacciRetracement written(&chart);
    written.SetColor(clBlue);
    written.SetNodeDate(0, 44256);
    written.SetNodeValue(0, 200);
    written.SetNodeDate(1, 44270);
    written.SetNodeValue(1, 100);
    written.SetPercentCount(3);
    const double levels[] = {0, 61.8, 161.8};
    // The -1 in the middle stands for no colour of its own. It reads back as blue because the
    // tool's colour was set to blue above.
    const TColor colors[] = {clRed, TColor(-1), TColor(0x00C0FF)};
    for (int i = 0; i < 3; ++i) {
        written.SetPercentValue(i, levels[i]);
        written.SetPercentColor(i, colors[i]);
    }
    EXPECT_EQ(WrittenComponent(written), reference);
    TFibonacciRetracement read(&chart);
    ReadComponent(reference, read);
    ASSERT_EQ(read.PercentCount(), 3);
    EXPECT_EQ(read.GetPercentValue(1), 61.8);
    EXPECT_EQ(read.GetPercentColor(0), clRed);
    EXPECT_EQ(read.GetPercentColor(1), clBlue) << "-1: the tool's colour";
    EXPECT_EQ(read.GetPercentColor(2), TColor(0x00C0FF));

    // "PercentColors" as a payload: count and colours, nothing more or less.
    const size_t at = reference.find("PercentColors");
    ASSERT_NE(at, std::string::npos);
    const size_t payload = at + 13 + 1 + 4; // name, value type, length
    // The expected string needs its length spelled out, because the zero bytes would otherwise end
    // it after the first character.
    ASSERT_EQ(reference.substr(payload, 4), std::string("\x03\x00\x00\x00", 4));
    // Keeps the reference up to the end of the name, then adds a binary value's type byte, its
    // length with the low byte first, the payload, and two zero bytes that close the property list
    // and the child list.
    auto withColors = [&](const std::string& bytes) {
        std::string s = reference.substr(0, at + 13);
        const uint32_t n = static_cast<uint32_t>(bytes.size());
        s += '\x0A';
        s += std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
        return s + bytes + std::string("\x00\x00", 2);
    };
    auto le = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const struct {
        const char* why;
        std::string bytes;
        bool accepted;
    } payloads[] = {
        {"count and colours", le(2) + le(clRed) + le(clGreen), true},
        {"two bytes more than the colours", le(2) + le(clRed) + le(clGreen) + "xx", false},
        {"a colour short", le(2) + le(clRed), false},
        {"less than a count", std::string("\x01\x00", 2), false},
        {"no colours at all", le(0), true},
    };
    for (const auto& k : payloads) {
        TFibonacciRetracement tool(&chart);
        if (k.accepted) {
            EXPECT_NO_THROW(ReadComponent(withColors(k.bytes), tool)) << k.why;
            // Fewer colours than levels: the rest take the tool's colour, and
            // the list is written back as long as the levels.
            EXPECT_EQ(tool.PercentCount(), 3) << k.why;
            EXPECT_EQ(tool.GetPercentColor(2), clBlue) << k.why;
            // The bytes ahead of the colour list are those of the reference, so the payload offset
            // found there also fits the rewritten component.
            const std::string again = WrittenComponent(tool);
            EXPECT_EQ(again.substr(payload, 4), le(3)) << k.why;
        } else {
            EXPECT_THROW(ReadComponent(withColors(k.bytes), tool), EReadError) << k.why;
        }
    }
}
