/*
 * Places, moves and draws the Gann grid and fan from one step, a run in bars and a rise in value,
 * kept beside two node positions. SetSource sizes a first step, lets the concrete tool lay it
 * through PlaceFirstStep, then reads the step back from the nodes. After that MoveNode rewrites
 * the step when node 1 is dragged, and GetNodePoint derives node 1's pixel from node 0 plus the
 * step, so painting does not use node 1's stored position for it. Moves of node 0 or of the whole
 * figure work from saved positions, which must have been taken beforehand.
 */
#include "chart/GannTools.h"

#include "chart/ChartAxis.h"
#include "chart/ChartRoutines.h"
#include "chart/DateAxis.h"
#include "chart/OrvelChart.h"
#include "chart/TrendLine.h"
#include "platform/Numeric.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The axis date at Index, kept on the axis.
TDateTime SlotDate(const TDateAxis* Axis, int Index)
{
    // With 100 dates, index 105 becomes 99 and -3 becomes 0. An empty axis would still ask for
    // date 0, so the paths that lead here check GetDateCount first.
    return Axis->GetDate(std::clamp(Index, 0, std::max(Axis->GetDateCount() - 1, 0)));
}

// The row of the line through (X0, Y0) and (X1, Y1) at column X, truncated
// toward zero as the segment extension rule computes it.
long long RowAt(long long X0, long long Y0, long long X1, long long Y1, long long X)
{
    // The line through (0, 100) and (10, 90) is at row 90 + (-10 * 15) / 10 = 75 in column 25. X0
    // and X1 must differ, and the wide type keeps the product from overflowing far from the line.
    return Y1 + (Y1 - Y0) * (X - X1) / (X1 - X0);
}

} // namespace

TCustomGannTool::TCustomGannTool(QObject* Owner) : TCustomChartTool(Owner)
{
    SetNodeCount(2);
}

void TCustomGannTool::GetNodePoint(TDateAxis* DateAxis, TChartAxis* ValueAxis, int Index, int& X, int& Y) const
{
    TCustomChartTool::GetNodePoint(DateAxis, ValueAxis, Index, X, Y);
    if (Index != 1 || !DateAxis || !ValueAxis || DateAxis->GetDateCount() == 0)
        return;
    // The run is counted in axis slots from node 0's bar, so gaps in the calendar do not stretch
    // it. The slot is clamped to the axis, the rise is not.
    X = DateAxis->DateToX(false, SlotDate(DateAxis, DateAxis->DateToIndex(true, GetNodeDate(0)) + FRun));
    Y = ValueAxis->ValueToY(GetNodeValue(0) + FRise);
}

// A negative Index moves the whole figure, 1 changes the step, and anything else drags the figure
// along with node 0. Only the node 1 branch touches FRun and FRise.
void TCustomGannTool::MoveNode(int Index, TChartAxis* ValueAxis, TDateTime OldDate, TDateTime NewDate, double OldValue,
                               double NewValue)
{
    TDateAxis* axis = ChartDateAxis();
    if (!axis || axis->GetDateCount() == 0)
        return;
    if (Index < 0) {
        int shift;
        double delta;
        GetMoveDelta(shift, delta, OldDate, NewDate, OldValue, NewValue);
        // The shift is subtracted, as is the value delta below. Starting from the saved date
        // rather than the current one keeps repeated calls during one drag from adding up.
        auto shifted = [&](int i) { return axis->GetDate(axis->DateToIndex(true, SavedDate(i)) - shift); };
        SetNodePosition(0, ValueAxis, SavedDate(0), shifted(0), SavedValue(0), SavedValue(0) - delta);
        // Node 1 moves by the distance node 0 really covered, which SetNodePosition may have
        // changed. If node 0 was saved at 100 and landed on 103, a node 1 saved at 110 goes to
        // 113.
        PutNode(1, shifted(1), SavedValue(1) - (SavedValue(0) - GetNodeValue(0)));
    } else if (Index == 1) {
        SetNodePosition(1, ValueAxis, OldDate, NewDate, OldValue, NewValue);
        const int m = axis->DateToIndex(true, GetNodeDate(1)), o = axis->DateToIndex(true, GetNodeDate(0));
        // On node 0's own bar the run would be zero and give no slope, so the last step stays in
        // force.
        if (m != o) {
            // The slope must be read before FRun is overwritten. With run 10 and rise 5 it is 0.5,
            // so dragging node 1 to 20 bars with the angle preserved gives rise 10, whatever value
            // node 1 was dropped at.
            const double slope = FRun != 0 ? FRise / FRun : 1;
            FRun = m - o;
            FRise = FPreserveAngle ? FRun * slope : GetNodeValue(1) - GetNodeValue(0);
        }
    } else {
        // The whole figure follows node 0.
        SetNodePosition(0, ValueAxis, OldDate, NewDate, OldValue, NewValue);
        // The other nodes get the date and value where node 0 actually landed, not the requested
        // ones, so the figure keeps its shape.
        MoveAllNodes(ValueAxis, false, OldDate, GetNodeDate(0), SavedValue(0), GetNodeValue(0));
    }
}

void TCustomGannTool::GetHint(QString& Text) const
{
    QString name;
    // The multi-argument arg fills every placeholder in one pass, so a percent sign inside an
    // inserted text is not taken for another placeholder.
    GetToolName(name);
    Text = QCoreApplication::translate("Chart", "%1\r\nBegin: %2%3 %4\r\nRise: %5\r\nRun: %6")
               .arg(name, ToolDateText(GetNodeDate(0)), ListSeparator(), ToolValueText(GetNodeValue(0)),
                    ToolValueText(FRise), QLocale().toString(double(FRun), 'f', 2));
}

void TCustomGannTool::SetSource(TCustomChartGraphics* Value)
{
    // The pressed point is read before the base class attaches the source, and the first step is
    // laid from these copies.
    const TDateTime d = GetNodeDate(0);
    const double v = GetNodeValue(0);
    TCustomChartTool::SetSource(Value);
    TDateAxis* axis = ChartDateAxis();
    if (Loading() || !Value || !axis || axis->GetDateCount() == 0)
        return;
    TChartAxis* values = Value->GetScaleAxis();
    FRise = values ? (values->Max() - values->Min()) / 10 : 0;
    // Integer division: bars 0 to 119 give a run of 11, and fewer than ten bars give 0, which is
    // raised to 1 below.
    FRun = Chart() ? (Chart()->LastIndex() - Chart()->FirstIndex()) / 10 : 0;
    if (FRun == 0)
        FRun = 1;
    PlaceFirstStep(d, v);
    // The step is read back because clamping at the end of the axis, or an adjustment of a node,
    // can make it differ from the one asked for. The run can end up 0 here; MoveNode and both
    // Paint methods allow for that.
    FRun = axis->DateToIndex(true, GetNodeDate(1)) - axis->DateToIndex(true, GetNodeDate(0));
    FRise = GetNodeValue(1) - GetNodeValue(0);
}

// Grid --------------------------------------------------------------------------------

TGannGrid::TGannGrid(QObject* Owner) : TCustomGannTool(Owner)
{
    NameAfterClass();
}

void TGannGrid::GetToolName(QString& Name) const
{
    Name = QCoreApplication::translate("Chart", "Gann Grid");
}

void TGannGrid::PlaceFirstStep(TDateTime D, double V)
{
    TDateAxis* axis = ChartDateAxis();
    // MoveNode for node 0 reads the saved value, so the nodes have to be saved first.
    SaveNodes();
    MoveNode(0, Source()->GetScaleAxis(), GetNodeDate(0), SlotDate(axis, axis->DateToIndex(true, D) - Run()),
             GetNodeValue(0), V - Rise());
}

void TGannGrid::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis)
{
    TCustomGannTool::Paint(Canvas, Rect, Mode, Axis, DateAxis);
    if (Mode == pmSelection || !Axis || !DateAxis || DateAxis->GetDateCount() == 0)
        return;
    int x0, y0, x1, y1;
    GetNodePoint(DateAxis, Axis, 0, x0, y0);
    GetNodePoint(DateAxis, Axis, 1, x1, y1);
    // The floor of 5 pixels bounds the number of lines on a tiny step and keeps dx and dy from
    // being zero divisors below. Taking absolute values makes the grid independent of which side
    // node 1 is on.
    const int dx = std::max(std::abs(x1 - x0), 5), dy = std::max(std::abs(y1 - y0), 5);
    const int left = Rect.left(), top = Rect.top();
    const int right = Rect.left() + Rect.width(), bottom = Rect.top() + Rect.height();
    Canvas.save();
    Canvas.setPen(ToolPen(Canvas, Mode, Color()));
    Canvas.setBrush(Qt::NoBrush);
    // The line through (x0, ya) and (x0 + run, ya - dy), across the pane.
    std::vector<QLine> lines;
    // Both ends are extended to the pane. Lines are collected first so that they can be drawn in
    // one call.
    auto draw = [&](long long ya, int run) {
        int ax = x0, ay = static_cast<int>(ya), bx = x0 + run, by = static_cast<int>(ya - dy);
        ClipSegmentToRect(ax, ay, bx, by, Rect, false, true, true);
        lines.emplace_back(ax, ay, bx, by);
    };
    // Line k of a family passes through (x0, y0 + k * dy); its row at an
    // edge grows by dy per step of k. Each family is drawn from node 0's row
    // downwards while it still meets the pane above the bottom, then upwards
    // while it meets it below the top; lines wholly outside the pane on the
    // far side of node 0 are skipped, not walked.
    for (const int run : {dx, -dx}) {
        // A line is lowest on screen at lowEdge and highest at highEdge, so it meets the pane when
        // its lowEdge row is below the top and its highEdge row above the bottom.
        const int lowEdge = run > 0 ? left : right, highEdge = run > 0 ? right : left;
        auto row = [&](long long k, int X) {
            return RowAt(x0, y0, x0 + run, y0 - dy, X) + k * static_cast<long long>(dy);
        };
        long long k = 0;
        // Jumps straight to the first line near the pane. With row -95, top 0 and dy 10, k starts
        // at 9, whose row is -5, and the next line at 5 is inside.
        if (row(0, lowEdge) < top)
            k = (top - row(0, lowEdge)) / dy;
        for (; row(k, highEdge) < bottom; ++k)
            draw(y0 + k * dy, run);
        k = -1;
        // The same jump upwards: row 295, bottom 200 and dy 10 give k = -1 - 9 = -10, whose row is
        // 205, just below the pane.
        if (row(-1, highEdge) > bottom)
            k = -1 - (row(-1, highEdge) - bottom) / dy;
        for (; row(k, lowEdge) > top; --k)
            draw(y0 + k * dy, run);
    }
    // Solid lines in one call; a dash pattern starts afresh on each line.
    if (Canvas.pen().style() == Qt::SolidLine)
        Canvas.drawLines(lines.data(), static_cast<int>(lines.size()));
    else
        for (const QLine& line : lines)
            Canvas.drawLine(line);
    Canvas.restore();
}

// Fan ---------------------------------------------------------------------------------

TGannFan::TGannFan(QObject* Owner) : TCustomGannTool(Owner)
{
    NameAfterClass();
    // The array has no initial value in the class, so it must be filled before a ray is asked for.
    FLines.fill(true);
}

double TGannFan::RayFactor(int Index)
{
    // The order must match RayName and the indices behind the Line properties. The index is not
    // checked here; callers keep it within RayCount.
    static const double factors[RayCount] = {8, 4, 3, 2, 1, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 8};
    return factors[Index];
}

const char* TGannFan::RayName(int Index)
{
    static const char* const names[RayCount] = {"8x1", "4x1", "3x1", "2x1", "1x1", "1x2", "1x3", "1x4", "1x8"};
    return names[Index];
}

bool TGannFan::GetLine(int Index) const
{
    // An index out of range reads as a hidden ray, and GetValueAt relies on this as its range
    // check.
    return Index >= 0 && Index < RayCount && FLines[static_cast<size_t>(Index)];
}

void TGannFan::SetLine(int Index, bool Value)
{
    if (Index >= 0 && Index < RayCount)
        Store(FLines[static_cast<size_t>(Index)], Value);
}

void TGannFan::GetToolName(QString& Name) const
{
    Name = QCoreApplication::translate("Chart", "Gann Fan");
}

void TGannFan::PlaceFirstStep(TDateTime D, double V)
{
    TDateAxis* axis = ChartDateAxis();
    // Node 0 comes first because MoveNode measures the new run and rise of node 1 from it.
    PutNode(0, D, V);
    MoveNode(1, Source()->GetScaleAxis(), GetNodeDate(1), SlotDate(axis, axis->DateToIndex(true, D) + Run()),
             GetNodeValue(1), V + Rise());
}

void TGannFan::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis)
{
    TCustomGannTool::Paint(Canvas, Rect, Mode, Axis, DateAxis);
    if (Mode == pmSelection || !Axis || !DateAxis || DateAxis->GetDateCount() == 0)
        return;
    int x0, y0, x1, y1;
    GetNodePoint(DateAxis, Axis, 0, x0, y0);
    GetNodePoint(DateAxis, Axis, 1, x1, y1);
    if (x1 == x0)
        x1 = x0 + 1;
    // The rays run from node 0 to the pane's edge on node 1's side.
    const bool leftwards = GetNodeDate(0) > GetNodeDate(1);
    Canvas.save();
    Canvas.setPen(ToolPen(Canvas, Mode, Color()));
    Canvas.setBrush(Qt::NoBrush);
    for (int i = 0; i < RayCount; ++i) {
        if (!FLines[static_cast<size_t>(i)])
            continue;
        // Each ray aims at the row of its own value one run out: with rise 10, 8x1 aims 80 above
        // node 0 and 1x2 aims 5 above. The points are fresh copies because clipping changes them.
        int ax = x0, ay = y0, bx = x1, by = Axis->ValueToY(GetNodeValue(0) + Rise() * RayFactor(i));
        ClipSegmentToRect(ax, ay, bx, by, Rect, false, leftwards, !leftwards);
        Canvas.drawLine(ax, ay, bx, by);
    }
    Canvas.restore();
}

QString TGannFan::GetValueName(int Index)
{
    // Hidden rays are named too; only their values are withheld.
    if (Index < 0 || Index >= RayCount)
        return {};
    QString name;
    GetToolName(name);
    return name + QStringLiteral(" (") + QLatin1String(RayName(Index)) + QLatin1Char(')');
}

double TGannFan::GetValueAt(int Index, TDateTime Date)
{
    TDateAxis* axis = ChartDateAxis();
    if (!GetLine(Index) || !Source() || !axis)
        return NaN;
    const int a = axis->DateToIndex(true, GetNodeDate(0)), c = axis->DateToIndex(true, GetNodeDate(1));
    const int d = axis->DateToIndex(true, Date);
    if (d < a || a == c)
        return NaN;
    // With node 0 at 100 on bar 10, node 1 on bar 20 and rise 5, the 2x1 ray at bar 30 is 100 + 5
    // * 2 * 20 / 10 = 120.
    return GetNodeValue(0) + Rise() * RayFactor(Index) * (d - a) / (c - a);
}
