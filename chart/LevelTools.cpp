/*
 * Draws four tools that turn a list of percentages into levels, rays or arcs between two nodes,
 * and reports values for three of them. Each Paint first lets the base class paint, stops there in
 * selection mode or without axes, then converts the nodes to pixels and places its divisions by
 * pixel offsets. The value methods repeat the division on node values and bar indices without
 * using pixels, so a change to a tool's geometry must be made in both places. NaN means there is
 * no value at that index or date. Each Paint that saves the canvas must also restore it.
 */
#include "chart/LevelTools.h"

#include "base/controls/QvPaintStyle.h"
#include "chart/ChartAxis.h"
#include "chart/ChartRoutines.h"
#include "chart/DateAxis.h"
#include "chart/OrvelChart.h"
#include "platform/Numeric.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// A level's offset from A toward B, in whole pixels.
int LevelOffset(double Percent, int A, int B)
{
    // The offset is signed: 25 percent from row 200 to row 100 is -25. Percentages above 100 go
    // past B.
    return static_cast<int>(Round(Percent * (B - A) / 100));
}

// The segment from (X0, Y0) to (X1, Y1), extended within Rect as asked.
void DrawExtended(QPainter& Canvas, const QRect& Rect, int X0, int Y0, int X1, int Y1, bool Left, bool Right)
{
    // The coordinates are passed by value, so clipping changes only these copies and callers can
    // go on using their points.
    ClipSegmentToRect(X0, Y0, X1, Y1, Rect, false, Left, Right);
    Canvas.drawLine(X0, Y0, X1, Y1);
}

// The levels drawn by the support and resistance lines and the speed fan:
// from First to Last, where -1 and the count stand for the node prices when
// the list does not begin at 0 or end at 100 itself.
void LevelRange(const TCustomTwoPointTool& Tool, int& First, int& Last)
{
    const int count = Tool.PercentCount();
    // The list 25, 50, 75 gives -1 to 3, adding both node prices; a list from 0 to 100 with nine
    // entries gives 0 to 8. An empty list gives -1 to 0, where 0 equals the count and so stands
    // for node 1. Only the first and last entries are tested, so the list is expected in rising
    // order.
    First = count > 0 && Tool.GetPercentValue(0) == 0 ? 0 : -1;
    Last = count > 0 && Tool.GetPercentValue(count - 1) == 100 ? count - 1 : count;
}

// Tool name (level%), the level written "%4.2f".
QString LevelName(const TCustomTwoPointTool& Tool, double Percent)
{
    QString name;
    Tool.GetToolName(name);
    // 38.2 is written as "(38.20%)" after the tool's name.
    return name + QStringLiteral(" (") + QString::asprintf("%4.2f%%", Percent) + QLatin1Char(')');
}

struct TNodePoints {
    int X0, Y0, X1, Y1;
};

TNodePoints NodePoints(const TCustomChartTool& Tool, TDateAxis* DateAxis, TChartAxis* Axis)
{
    TNodePoints p;
    Tool.GetNodePoint(DateAxis, Axis, 0, p.X0, p.Y0);
    Tool.GetNodePoint(DateAxis, Axis, 1, p.X1, p.Y1);
    return p;
}

// The start of a level tool's paint: the canvas saved (the caller restores
// it), no brush, the tool's pen, and the node points.
TNodePoints BeginPaint(const TCustomChartTool& Tool, QPainter& Canvas, TPaintMode Mode, TDateAxis* DateAxis,
                       TChartAxis* Axis)
{
    Canvas.save();
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setPen(Tool.ToolPen(Canvas, Mode, Tool.Color()));
    return NodePoints(Tool, DateAxis, Axis);
}

} // namespace

// Support and resistance lines ---------------------------------------------------------

TSupportResistanceLines::TSupportResistanceLines(QObject* Owner) : TCustomTwoPointTool(Owner)
{
    NameAfterClass();
    static const double levels[] = {0, 33.3, 38.2, 40, 50, 60, 61.8, 66.6, 100};
    // The count is set first so that the entries exist when their values are stored. This list
    // holds 0 and 100 itself, so Paint draws the node prices as ordinary levels in their own
    // colours.
    SetPercentCount(std::size(levels));
    for (int i = 0; i < PercentCount(); ++i)
        SetPercentValue(i, levels[i]);
}

void TSupportResistanceLines::GetToolName(QString& Name) const
{
    Name = QCoreApplication::translate("Chart", "Support/Resistance Lines");
}

void TSupportResistanceLines::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis,
                                    TDateAxis* DateAxis)
{
    TCustomTwoPointTool::Paint(Canvas, Rect, Mode, Axis, DateAxis);
    if (Mode == pmSelection || !Axis || !DateAxis)
        return;
    const TNodePoints p = BeginPaint(*this, Canvas, Mode, DateAxis, Axis);
    // Nodes in one column leave no width for the levels, and the loop below is skipped. The
    // connecting line is then drawn even when hidden, or the tool would have nothing to show.
    if (p.X0 == p.X1 || !HideLine())
        Canvas.drawLine(p.X0, p.Y0, p.X1, p.Y1);
    int first, last;
    LevelRange(*this, first, last);
    const int count = PercentCount();
    for (int i = first; p.X0 != p.X1 && i <= last; ++i) {
        const bool level = i >= 0 && i < count;
        const int y = i < 0 ? p.Y0 : i == count ? p.Y1 : p.Y0 + LevelOffset(GetPercentValue(i), p.Y0, p.Y1);
        Canvas.setPen(ToolPen(Canvas, Mode, level ? GetPercentColor(i) : Color()));
        DrawExtended(Canvas, Rect, p.X0, y, p.X1, y, FExtendLeft, FExtendRight);
    }
    Canvas.restore();
}

QString TSupportResistanceLines::GetValueName(int Index)
{
    const int count = PercentCount();
    QString name;
    GetToolName(name);
    if (Index == 0)
        return name + QStringLiteral(" (0%)");
    if (Index == count + 1)
        return name + QStringLiteral(" (100%)");
    // Indices 1 to count are list entries shifted by one, because 0 and count + 1 are the node
    // prices.
    if (Index < 0 || Index > count)
        return {};
    const double p = GetPercentValue(Index - 1);
    // Entries of 0 or 100 get no name, as the fixed indices already offer those prices. With the
    // default list, index 1 is empty and index 2 is the 33.3 percent level.
    return p > 0 && p < 100 ? LevelName(*this, p) : QString();
}

double TSupportResistanceLines::GetValueAt(int Index, TDateTime Date)
{
    const int count = PercentCount();
    if (Index < 0 || Index > count + 1)
        return NaN;
    // The node prices need neither axis nor source, so they are returned before those are tested.
    if (Index == 0)
        return GetNodeValue(0);
    if (Index == count + 1)
        return GetNodeValue(1);
    TDateAxis* axis = ChartDateAxis();
    if (!Source() || !axis)
        return NaN;
    const int a = axis->DateToIndex(true, GetNodeDate(0)), c = axis->DateToIndex(true, GetNodeDate(1));
    const int d = axis->DateToIndex(true, Date);
    const double p = GetPercentValue(Index - 1);
    // Either node may be the earlier one, so the span is taken with min and max. Outside it a
    // level has a value only on a side where its line is extended.
    if ((d < std::min(a, c) && !FExtendLeft) || (d > std::max(a, c) && !FExtendRight) || p <= 0 || p >= 100)
        return NaN;
    // Between 100 and 200 the 38.2 percent level is 138.2.
    return GetNodeValue(0) + (GetNodeValue(1) - GetNodeValue(0)) * p / 100;
}

// Speed and resistance fan --------------------------------------------------------------

TSpeedResistanceFan::TSpeedResistanceFan(QObject* Owner) : TCustomTwoPointTool(Owner)
{
    NameAfterClass();
    // The list holds neither 0 nor 100, so LevelRange adds both node positions, and these supply
    // the outer sides of the squares.
    SetPercentCount(3);
    SetPercentValue(0, 25);
    SetPercentValue(1, 50);
    SetPercentValue(2, 75);
}

void TSpeedResistanceFan::GetToolName(QString& Name) const
{
    Name = QCoreApplication::translate("Chart", "Speed/Resistance Fan");
}

void TSpeedResistanceFan::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis,
                                TDateAxis* DateAxis)
{
    TCustomTwoPointTool::Paint(Canvas, Rect, Mode, Axis, DateAxis);
    if (Mode == pmSelection || !Axis || !DateAxis)
        return;
    const TNodePoints p = BeginPaint(*this, Canvas, Mode, DateAxis, Axis);
    // Nodes that share a column or a row rule out one of the two divisions below, so the
    // connecting line is drawn then even if hidden.
    if (p.X0 == p.X1 || p.Y0 == p.Y1 || !HideLine())
        Canvas.drawLine(p.X0, p.Y0, p.X1, p.Y1);
    int first, last;
    LevelRange(*this, first, last);
    const int count = PercentCount();
    // The rays run from node 0 to the pane's edge on node 1's side.
    const bool leftwards = p.X1 < p.X0;
    auto ray = [&](int X, int Y) { DrawExtended(Canvas, Rect, p.X0, p.Y0, X, Y, leftwards, !leftwards); };
    if (p.X0 != p.X1) {
        // Price division: each level is a row, and its ray passes through that row in node 1's
        // column. With nodes at (0, 200) and (100, 100) the 25 percent ray goes through (100,
        // 175).
        if (FDividePrice) {
            for (int i = first; i <= last; ++i) {
                const int y = i < 0 ? p.Y0 : i == count ? p.Y1 : p.Y0 + LevelOffset(GetPercentValue(i), p.Y0, p.Y1);
                if (FShowSquares)
                    Canvas.drawLine(p.X0, y, p.X1, y);
                if (i >= 0 && i < count && !FHidePrice)
                    ray(p.X1, y);
            }
        } else if (FShowSquares) {
            Canvas.drawLine(p.X0, p.Y0, p.X1, p.Y0);
            Canvas.drawLine(p.X0, p.Y1, p.X1, p.Y1);
        }
    }
    if (p.Y0 != p.Y1) {
        // Time division is the same with the axes exchanged: each level is a column, and its ray
        // passes through that column in node 1's row. For the nodes above, 25 percent goes through
        // (25, 100).
        if (FDivideTime) {
            for (int i = first; i <= last; ++i) {
                const int x = i < 0 ? p.X0 : i == count ? p.X1 : p.X0 + LevelOffset(GetPercentValue(i), p.X0, p.X1);
                if (FShowSquares)
                    Canvas.drawLine(x, p.Y0, x, p.Y1);
                if (i >= 0 && i < count && !FHideTime)
                    ray(x, p.Y1);
            }
        } else if (FShowSquares) {
            Canvas.drawLine(p.X0, p.Y0, p.X0, p.Y1);
            Canvas.drawLine(p.X1, p.Y0, p.X1, p.Y1);
        }
    }
    Canvas.restore();
}

QString TSpeedResistanceFan::GetValueName(int Index)
{
    // The index is the list position itself here, without the shift that the support and
    // resistance lines use.
    return Index >= 0 && Index < PercentCount() ? LevelName(*this, GetPercentValue(Index)) : QString();
}

double TSpeedResistanceFan::GetValueAt(int Index, TDateTime Date)
{
    TDateAxis* axis = ChartDateAxis();
    // The range and axis checks come first, as the node dates are looked up on the axis straight
    // after.
    if (Index < 0 || Index >= PercentCount() || !Source() || !axis)
        return NaN;
    const int a = axis->DateToIndex(true, GetNodeDate(0)), c = axis->DateToIndex(true, GetNodeDate(1));
    const int d = axis->DateToIndex(true, Date);
    // Equal bars would divide by zero below, and before node 0 the rays do not exist.
    if (d < a || a == c)
        return NaN;
    const double v0 = GetNodeValue(0);
    // The level is the ray's value at node 1's bar, and the ray goes on at the same slope. From
    // 100 at bar 10 to 200 at bar 20, the 50 percent ray reaches 150 at bar 20 and 200 at bar 30.
    const double level = v0 + (GetNodeValue(1) - v0) * GetPercentValue(Index) / 100;
    return v0 + (level - v0) / (c - a) * (d - a);
}

// Fibonacci arcs ------------------------------------------------------------------------

TFibonacciArcs::TFibonacciArcs(QObject* Owner) : TCustomTwoPointTool(Owner)
{
    NameAfterClass();
    static const double levels[] = {33.3, 38.2, 40, 50, 60, 61.8, 66.6};
    SetPercentCount(std::size(levels));
    for (int i = 0; i < PercentCount(); ++i)
        SetPercentValue(i, levels[i]);
}

void TFibonacciArcs::GetToolName(QString& Name) const
{
    Name = QCoreApplication::translate("Chart", "Fibonacci Arcs");
}

void TFibonacciArcs::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis)
{
    TCustomTwoPointTool::Paint(Canvas, Rect, Mode, Axis, DateAxis);
    if (Mode == pmSelection || !Axis || !DateAxis)
        return;
    const TNodePoints p = NodePoints(*this, DateAxis, Axis);
    const int dx = std::abs(p.X0 - p.X1), dy = std::abs(p.Y0 - p.Y1);
    // With one radius for both directions, the 100 percent circle passes through node 1. For
    // distances 30 and 40 the radius is 50.
    const double r = std::hypot(double(dx), double(dy));
    Canvas.save();
    Canvas.setBrush(Qt::NoBrush);
    // The pen is built for each colour separately because the preview overrides its style and
    // width every time.
    auto pen = [&](TColor Color) {
        QPen pen = ToolPen(Canvas, Mode, Color);
        // The preview shows thick arcs.
        if (Mode == pmDragPreview) {
            pen.setStyle(Qt::SolidLine);
            pen.setWidth(4);
        }
        return pen;
    };
    // The arcs open toward node 1: the lower halves when it lies at or below
    // node 0, the upper ones when above.
    const bool upper = p.Y1 < p.Y0;
    for (int i = 0; i < PercentCount(); ++i) {
        const double level = GetPercentValue(i);
        // With distances 30 and 40, the 50 percent arc has radius 25 both ways, or 15 by 20 when
        // the directions are scaled apart. The absolute value keeps the box from turning inside
        // out for a negative percentage.
        const int rx = static_cast<int>(std::abs(Round(level * (FSeparate ? dx : r) / 100)));
        const int ry = static_cast<int>(std::abs(Round(level * (FSeparate ? dy : r) / 100)));
        Canvas.setPen(pen(GetPercentColor(i)));
        const QRect box(p.X0 - rx, p.Y0 - ry, 2 * rx, 2 * ry);
        if (FFullArc)
            Canvas.drawEllipse(box);
        else
            Canvas.drawArc(box, upper ? 0 : 180 * 16, 180 * 16);
    }
    // The preview draws the connecting line even when it is hidden.
    if (!HideLine() || Mode == pmDragPreview) {
        Canvas.setPen(pen(Color()));
        Canvas.drawLine(p.X0, p.Y0, p.X1, p.Y1);
    }
    Canvas.restore();
}

// Fibonacci retracement -----------------------------------------------------------------

TFibonacciRetracement::TFibonacciRetracement(QObject* Owner) : TCustomTwoPointTool(Owner)
{
    NameAfterClass();
    static const double levels[] = {0, 23.6, 38.2, 50, 61.8, 100, 161.8, 261.8, 423.6};
    // Paired with the levels by index, so both arrays must keep the same length.
    static const TColor colors[] = {clRed, clYellow, clGreen, clGray, clTeal, clLime, clMaroon, clOlive, clNavy};
    SetPercentCount(std::size(levels));
    for (int i = 0; i < PercentCount(); ++i) {
        SetPercentValue(i, levels[i]);
        SetPercentColor(i, colors[i]);
    }
    // The connecting line starts hidden; Paint still draws it when the nodes share a column, where
    // no level is drawn.
    SetHideLine(true);
}

void TFibonacciRetracement::GetToolName(QString& Name) const
{
    Name = QCoreApplication::translate("Chart", "Fibonacci Retracement");
}

void TFibonacciRetracement::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis,
                                  TDateAxis* DateAxis)
{
    TCustomTwoPointTool::Paint(Canvas, Rect, Mode, Axis, DateAxis);
    if (Mode == pmSelection || !Axis || !DateAxis)
        return;
    const TNodePoints p = NodePoints(*this, DateAxis, Axis);
    const QPen toolPen = ToolPen(Canvas, Mode, Color());
    Canvas.save();
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setPen(toolPen);
    if (p.X0 == p.X1 || !HideLine())
        Canvas.drawLine(p.X0, p.Y0, p.X1, p.Y1);
    if (p.X0 != p.X1) {
        // The font has to be set before the metrics are taken, because label widths, row spacing
        // and the clip test all depend on it.
        if (Chart())
            Canvas.setFont(Chart()->ScaleFont(Chart()->font()));
        const QFontMetrics fm(Canvas.font(), Canvas.device());
        const int xl = std::min(p.X0, p.X1), percentWidth = fm.horizontalAdvance(QLatin1Char('%'));
        const int right = Rect.left() + Rect.width();
        // Labels wholly above or below the clip are not laid out.
        const QRect clip = Canvas.hasClipping() ? Canvas.clipBoundingRect().toAlignedRect() : QRect();
        // On a small swing the levels lie closer than a line of text: a label
        // that would touch one already written is left out, its line stays.
        std::vector<std::pair<double, int>> labels; // level, row
        std::vector<int> labelled;
        for (int i = 0; i < PercentCount(); ++i) {
            const double level = GetPercentValue(i);
            // 0 percent at node 1, 100 at node 0, the extensions beyond node 0.
            const int y = p.Y1 - LevelOffset(level, p.Y0, p.Y1);
            QPen pen = ToolPen(Canvas, Mode, GetPercentColor(i));
            // Only the levels strictly between the nodes are dotted; 0, 100 and the extensions
            // keep the style of the tool's pen, as do all levels in hit map mode.
            if (level > 0 && level < 100 && Mode != pmHitMap)
                pen.setStyle(Qt::DotLine);
            Canvas.setPen(pen);
            Canvas.drawLine(xl, y, right, y);
            const int textTop = y - fm.height() / 2;
            // The test allows an extra line of text on both sides. A label just outside the clip
            // thus stays in the list, where it can still displace a neighbour that shows, and a
            // partial repaint does not bring up a label that its neighbour should cover.
            const bool clipped = !clip.isNull() && (textTop + 2 * fm.height() < clip.top() ||
                                                    textTop - fm.height() > clip.top() + clip.height());
            if (FShowLabels && Mode != pmDragPreview && !clipped)
                labels.push_back({level, y});
        }
        // 0 and 100 percent first, then 50, then the others in order.
        const auto rank = [](double level) { return level == 0 || level == 100 ? 0 : level == 50 ? 1 : 2; };
        std::stable_sort(labels.begin(), labels.end(),
                         [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
        // The loop left the last level's pen on the canvas; the labels use the tool's colour
        // instead.
        Canvas.setPen(toolPen.color());
        for (const auto& [level, y] : labels) {
            // Before C++20 a lambda may not capture a structured binding, so the row is copied to
            // a plain variable.
            const int row = y;
            // Rows 100 and 104 with a text height of 12 are too close, so the second label is
            // dropped.
            if (std::any_of(labelled.begin(), labelled.end(), [&](int r) { return std::abs(r - row) < fm.height(); }))
                continue;
            labelled.push_back(y);
            const QString label = QString::asprintf("%.1f%%", level);
            // The text ends one percent sign's width left of the lines. drawText expects the
            // baseline, so the ascent is added to the top of a text box centred on the row.
            Canvas.drawText(xl - fm.horizontalAdvance(label) - percentWidth, y - fm.height() / 2 + fm.ascent(), label);
        }
    }
    Canvas.restore();
}

QString TFibonacciRetracement::GetValueName(int Index)
{
    // Extension levels above 100 percent are named like the others.
    return Index >= 0 && Index < PercentCount() ? LevelName(*this, GetPercentValue(Index)) : QString();
}

double TFibonacciRetracement::GetValueAt(int Index, TDateTime Date)
{
    TDateAxis* axis = ChartDateAxis();
    // The axis is tested before the dates are compared on it, and the order of these conditions
    // must stay.
    if (Index < 0 || Index >= PercentCount() || !Source() || !axis ||
        axis->DateToIndex(true, Date) < axis->DateToIndex(true, GetNodeDate(0)))
        return NaN;
    const double v1 = GetNodeValue(1);
    // Counted back from node 1, as in Paint: from 100 up to 200, 38.2 percent is 161.8 and 161.8
    // percent is 38.2. The value is the same at every bar from node 0 on.
    return v1 - (v1 - GetNodeValue(0)) * GetPercentValue(Index) / 100;
}
