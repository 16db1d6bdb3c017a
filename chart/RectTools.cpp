/*
 * Keeps a box spanned by two corners and paints a figure inside it, a rectangle or an ellipse.
 * Nodes 0 and 1 hold the real position; nodes 2 and 3 are derived from them, rebuilt by
 * UpdateNodes and kept in step by MoveNode during a drag. The shared class does the moving and the
 * painting, while its two subclasses supply the name and, through DrawFigure, the shape.
 */
#include "chart/RectTools.h"

#include "base/controls/QvPaintStyle.h"
#include "chart/ChartRoutines.h"
#include "chart/DateAxis.h"

#include <QCoreApplication>
#include <QPainter>

namespace {

// For a dragged derived corner (2 or 3): the node whose date follows the
// drag and the node whose value follows it.
int DateNodeOf(int Corner)
{
    return Corner == 2 ? 0 : 1;
}
int ValueNodeOf(int Corner)
{
    return Corner == 2 ? 1 : 0;
}

} // namespace

TCustomRectTool::TCustomRectTool(QObject* Owner) : TCustomTwoPointTool(Owner)
{
    // Makes room for the two derived corners, which PutNode fills at indexes 2 and 3.
    SetNodeCount(4);
    SetFill(clNavy);
    SetHideLine(true);
}

void TCustomRectTool::PlaceDerivedCorners()
{
    PutNode(2, GetNodeDate(0), GetNodeValue(1));
    PutNode(3, GetNodeDate(1), GetNodeValue(0));
}

void TCustomRectTool::UpdateNodes()
{
    TDateAxis* axis = ChartDateAxis();
    if (Loading() || !Source() || !axis || axis->GetDateCount() == 0)
        return;
    PlaceDerivedCorners();
    TCustomTwoPointTool::UpdateNodes();
}

void TCustomRectTool::MoveNode(int Index, TChartAxis* ValueAxis, TDateTime OldDate, TDateTime NewDate, double OldValue,
                               double NewValue)
{
    // A derived corner has no position of its own, so its drag is split: for corner 2, node 0
    // takes the new date and keeps its value, and node 1 takes the new value and keeps its date.
    // Corner 3 needs no change then, as it is built from node 1's date and node 0's value.
    if (Index == 2 || Index == 3) {
        const int d = DateNodeOf(Index), v = ValueNodeOf(Index);
        SetNodePosition(d, ValueAxis, GetNodeDate(d), NewDate, GetNodeValue(d), GetNodeValue(d));
        SetNodePosition(v, ValueAxis, GetNodeDate(v), GetNodeDate(v), GetNodeValue(v), NewValue);
        PutNode(Index, GetNodeDate(d), GetNodeValue(v));
        return;
    }
    TCustomTwoPointTool::MoveNode(Index, ValueAxis, OldDate, NewDate, OldValue, NewValue);
    if (Index == 0 || Index == 1) {
        // The corner that shares the moved node's date, and the one that
        // shares its value.
        PutNodeDate(Index == 0 ? 2 : 3, GetNodeDate(Index));
        PutNodeValue(Index == 0 ? 3 : 2, GetNodeValue(Index));
    }
}

void TCustomRectTool::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis)
{
    TCustomTwoPointTool::Paint(Canvas, Rect, Mode, Axis, DateAxis);
    if (Mode == pmSelection || !Axis || !DateAxis)
        return;
    int x0, y0, x1, y1;
    GetNodePoint(DateAxis, Axis, 0, x0, y0);
    GetNodePoint(DateAxis, Axis, 1, x1, y1);
    Canvas.save();
    Canvas.setPen(ToolPen(Canvas, Mode, Color()));
    // The fill shows on the screen only: not in the hit map, the drag
    // preview or print.
    if (Fill() == clNone || Mode != pmScreen)
        Canvas.setBrush(Qt::NoBrush);
    else
        Canvas.setBrush(ColorToQColor(ColorForPaintMode(Fill(), Mode, false)));
    // A QRect made of two points includes both, so node 0 at x 10 and node 1 at x 20 give a width
    // of 11. An outline reaches one pixel past the width it is given, hence the 1 taken off to end
    // it at 20.
    const QRect box = QRect(QPoint(x0, y0), QPoint(x1, y1)).normalized();
    DrawFigure(Canvas, QRect(box.topLeft(), QSize(box.width() - 1, box.height() - 1)));
    if (!HideLine())
        Canvas.drawLine(x0, y0, x1, y1);
    Canvas.restore();
}

TRectTool::TRectTool(QObject* Owner) : TCustomRectTool(Owner)
{
    NameAfterClass();
}

void TRectTool::GetToolName(QString& Name) const
{
    Name = QCoreApplication::translate("Chart", "Rectangle");
}

void TRectTool::DrawFigure(QPainter& Canvas, const QRect& Box)
{
    Canvas.drawRect(Box);
}

TEllipseTool::TEllipseTool(QObject* Owner) : TCustomRectTool(Owner)
{
    NameAfterClass();
}

void TEllipseTool::GetToolName(QString& Name) const
{
    Name = QCoreApplication::translate("Chart", "Ellipse");
}

void TEllipseTool::DrawFigure(QPainter& Canvas, const QRect& Box)
{
    Canvas.drawEllipse(Box);
}
