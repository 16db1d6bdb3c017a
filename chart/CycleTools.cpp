/*
 * Draws the two time cycles and answers whether a given bar lies on one. Both work in slots of the
 * date axis: node 0's date becomes an index, the cycle steps from there, and each index turns back
 * into a date and a pixel column. The values come from the same arithmetic without any painting.
 * The standard cycle keeps its length in FSpacing; node 1 is derived from it and serves as the
 * handle that changes it.
 */
#include "chart/CycleTools.h"

#include "chart/ChartAxis.h"
#include "chart/ChartGraphics.h"
#include "chart/DateAxis.h"
#include "chart/OrvelChart.h"
#include "chart/TrendLine.h"
#include "platform/Numeric.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

// The axis date at Index, kept on the axis.
TDateTime SlotDate(const TDateAxis* Axis, int Index)
{
    // An index past either end gives the date of the end slot: with 100 slots, 105 gives slot 99.
    // The inner max keeps the upper bound from falling below the lower one; callers still check
    // for an empty axis first.
    return Axis->GetDate(std::clamp(Index, 0, std::max(Axis->GetDateCount() - 1, 0)));
}

// The pen of a cycle's lines: the first dashed, the others in the tool's
// style; solid in the hit map.
QPen CyclePen(QPen Pen, TPaintMode Mode, bool First)
{
    if (First && Mode != pmHitMap)
        Pen.setStyle(Qt::DashLine);
    return Pen;
}

// The bars of a Fibonacci cycle from its start: the steps between them are
// 1, 1, 2, 3, 5, ..., each the sum of the two before it.
struct TFibonacciSteps {
    long long Bar, Step = 1, Next = 1;
    explicit TFibonacciSteps(long long Start) : Bar(Start) {}
    void Advance()
    {
        // Bar moves by the old Step, and the sum is taken before Step is overwritten. From bar 10
        // the cycle bars are 10, 11, 12, 14, 17, 22.
        Bar += Step;
        const long long sum = Step + Next;
        Step = Next;
        Next = sum;
    }
};

} // namespace

// Fibonacci cycle -----------------------------------------------------------------------

TFibonacciCycle::TFibonacciCycle(QObject* Owner) : TCustomVerticalLine(Owner)
{
    NameAfterClass();
    SetNodeCount(1);
}

void TFibonacciCycle::GetHint(QString& Text) const
{
    Text = QCoreApplication::translate("Chart", "Fibonacci Cycle\r\nBegin: %1").arg(ToolDateText(GetNodeDate(0)));
}

QString TFibonacciCycle::GetValueName(int)
{
    return QCoreApplication::translate("Chart", "Fibonacci Cycle");
}

void TFibonacciCycle::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis)
{
    if (PaintAcrossChart(Canvas, Rect, Mode, Axis, DateAxis))
        return;
    TCustomVerticalLine::Paint(Canvas, Rect, Mode, Axis, DateAxis);
    if (Mode == pmSelection || !DateAxis || DateAxis->GetDateCount() == 0 || !Chart())
        return;
    const QPen pen = ToolPen(Canvas, Mode, Color());
    Canvas.save();
    Canvas.setBrush(Qt::NoBrush);
    const int last = Chart()->LastIndex();
    bool first = true;
    // The loop condition keeps Bar at or below an int before the cast. A start beyond the last
    // shown bar draws nothing here.
    for (TFibonacciSteps c(DateAxis->DateToIndex(true, GetNodeDate(0))); c.Bar <= last; c.Advance()) {
        const int x = DateAxis->DateToX(true, DateAxis->GetDate(static_cast<int>(c.Bar)));
        Canvas.setPen(CyclePen(pen, Mode, first));
        DrawVerticalLine(Canvas, x, Rect.top(), Rect.top() + Rect.height());
        first = false;
    }
    Canvas.restore();
}

double TFibonacciCycle::GetValueAt(int Index, TDateTime Date)
{
    TDateAxis* axis = ChartDateAxis();
    if (Index < 0 || Index > 1 || !Source() || !Chart() || !axis || axis->GetDateCount() == 0)
        return NaN;
    // BarsBefore looks ahead: with 2, the bar two slots before a cycle bar already reports the
    // cycle value.
    const long long target = axis->DateToIndex(true, Date) + static_cast<long long>(BarsBefore());
    const int last = Chart()->LastIndex();
    // The cycle bars from the start on, up to the last shown bar. No bar is
    // found before the start (bar 0 is a cycle bar only when it is one).
    long long g = -1;
    // Stops at the first cycle bar that reaches the target. From start 10 with target 15, g runs
    // 10, 11, 12, 14, 17; 17 is not 15, so the bar is off the cycle.
    for (TFibonacciSteps c(axis->DateToIndex(true, GetNodeDate(0))); c.Bar <= last && g < target; c.Advance())
        g = c.Bar;
    return g == target ? CycleBarValue : OffCycleValue;
}

// Standard cycle ------------------------------------------------------------------------

TStandartCycle::TStandartCycle(QObject* Owner) : TCustomVerticalLine(Owner)
{
    NameAfterClass();
    SetNodeCount(2);
}

void TStandartCycle::SetArcs(bool Value)
{
    if (Value == FArcs)
        return;
    FArcs = Value;
    // Turning arcs off does not turn drawing in all panes back on.
    if (FArcs)
        SetDrawInAllWindows(false);
    Changed();
}

void TStandartCycle::SetSpacing(int Value)
{
    Store(FSpacing, std::max(Value, 1));
}

void TStandartCycle::PlaceSecondNode()
{
    TDateAxis* axis = ChartDateAxis();
    // Near the right end the stored date is clamped while FSpacing keeps its value: with 100
    // slots, node 0 at 95 and spacing 10, node 1 gets slot 99.
    if (axis && axis->GetDateCount() > 0)
        PutNodeDate(1, SlotDate(axis, axis->DateToIndex(true, GetNodeDate(0)) + FSpacing));
}

void TStandartCycle::GetNodePoint(TDateAxis* DateAxis, TChartAxis* ValueAxis, int Index, int& X, int& Y) const
{
    TCustomVerticalLine::GetNodePoint(DateAxis, ValueAxis, Index, X, Y);
    if (FArcs && ValueAxis)
        Y = ValueAxis->ScaleBottom();
    if (Index == 1 && DateAxis && DateAxis->GetDateCount() > 0)
        X = DateAxis->DateToX(false, SlotDate(DateAxis, DateAxis->DateToIndex(true, GetNodeDate(0)) + FSpacing));
}

void TStandartCycle::SetSource(TCustomChartGraphics* Value)
{
    // Read before the base class call, so the shift below starts from the date the node had on
    // entry.
    const TDateTime d = GetNodeDate(0);
    TCustomVerticalLine::SetSource(Value);
    TDateAxis* axis = ChartDateAxis();
    // While loading, the spacing and nodes must stay as they are read, so the default placement is
    // skipped.
    if (Loading() || !Value || !axis || axis->GetDateCount() == 0)
        return;
    if (FArcs)
        SetDrawInAllWindows(false);
    // Integer division: shown bars 0 to 199 give 9, and a narrow range falls back to 1.
    FSpacing = Chart() ? std::max((Chart()->LastIndex() - Chart()->FirstIndex()) / 20, 1) : 1;
    // MoveNode takes node 0's old value from the saved nodes, so they must be saved first.
    SaveNodes();
    MoveNode(0, Value->GetScaleAxis(), GetNodeDate(0), SlotDate(axis, axis->DateToIndex(true, d) - FSpacing),
             GetNodeValue(0), GetNodeValue(0));
    // Node 1 may have been clamped to the axis end, so the spacing is measured again from the
    // slots the nodes really got.
    FSpacing = std::max(axis->DateToIndex(true, GetNodeDate(1)) - axis->DateToIndex(true, GetNodeDate(0)), 1);
    Changed();
}

void TStandartCycle::UpdateNodes()
{
    TDateAxis* axis = ChartDateAxis();
    if (Loading() || !Source() || !axis || axis->GetDateCount() == 0)
        return;
    PlaceSecondNode();
    Changed();
}

void TStandartCycle::MoveNode(int Index, TChartAxis* ValueAxis, TDateTime OldDate, TDateTime NewDate, double OldValue,
                              double NewValue)
{
    TDateAxis* axis = ChartDateAxis();
    if (!axis || axis->GetDateCount() == 0)
        return;
    if (Index == 1) {
        // The distance is unsigned, so dragging node 1 to the left of node 0 mirrors it: with node
        // 0 at slot 40, a drop at 33 gives spacing 7 and puts node 1 at 47. A drop on node 0's own
        // slot changes nothing, as a cycle cannot have length 0.
        const int t = std::abs(axis->DateToIndex(true, NewDate) - axis->DateToIndex(true, GetNodeDate(0)));
        if (t == 0)
            return;
        FSpacing = t;
        PutNode(1, SlotDate(axis, axis->DateToIndex(true, GetNodeDate(0)) + t), NewValue);
        return;
    }
    // Node 0 or the whole cycle: by whole bars.
    if (Index == 0)
        MoveAllNodes(ValueAxis, false, OldDate, NewDate, SavedValue(0), GetNodeValue(0));
    else
        MoveAllNodes(ValueAxis, false, OldDate, NewDate, OldValue, NewValue);
    // Moving the nodes leaves FSpacing alone, so node 1 is derived again from node 0's new slot.
    PlaceSecondNode();
}

void TStandartCycle::GetHint(QString& Text) const
{
    Text = QCoreApplication::translate("Chart", "Standart Cycle\r\nBegin: %1\r\nSpacing: %2")
               .arg(ToolDateText(GetNodeDate(0)))
               .arg(FSpacing);
}

QString TStandartCycle::GetValueName(int)
{
    return QCoreApplication::translate("Chart", "Standart Cycle");
}

double TStandartCycle::GetValueAt(int Index, TDateTime Date)
{
    TDateAxis* axis = ChartDateAxis();
    if (Index < 0 || Index > 1 || !Source() || !Chart() || !axis)
        return NaN;
    const long long a = axis->DateToIndex(true, GetNodeDate(0)), d = axis->DateToIndex(true, Date);
    // Bars before the start count too, since a negative multiple also leaves remainder 0: start
    // 50, spacing 10, slot 28 and BarsBefore 2 give -20, a cycle bar. Unlike the Fibonacci cycle,
    // this is not limited to the shown bars.
    return (d + BarsBefore() - a) % std::max(FSpacing, 1) == 0 ? CycleBarValue : OffCycleValue;
}

void TStandartCycle::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis)
{
    if (PaintAcrossChart(Canvas, Rect, Mode, Axis, DateAxis))
        return;
    TCustomVerticalLine::Paint(Canvas, Rect, Mode, Axis, DateAxis);
    if (Mode == pmSelection || !Axis || !DateAxis || DateAxis->GetDateCount() == 0 || !Chart())
        return;
    const QPen pen = ToolPen(Canvas, Mode, Color());
    const int spacing = std::max(FSpacing, 1), count = DateAxis->GetDateCount();
    const int firstShown = Chart()->FirstIndex(), lastShown = Chart()->LastIndex();
    const int yb = Axis->ScaleBottom();
    const int top = Rect.top(), bottom = Rect.top() + Rect.height();
    const int start = DateAxis->DateToIndex(true, GetNodeDate(0));
    auto column = [DateAxis](int Index) { return DateAxis->DateToX(false, DateAxis->GetDate(Index)); };
    Canvas.save();
    Canvas.setBrush(Qt::NoBrush);
    // Forward from the start; cycles wholly before the shown bars are
    // stepped over, not drawn. H is half a cycle's width in pixels.
    Canvas.setPen(CyclePen(pen, Mode, true));
    int h = 0;
    long long a = start;
    // Skips whole cycles to keep the phase: with first shown bar 1000, spacing 10 and start 3, a
    // becomes 983. Stopping at least one cycle early keeps the arc that crosses the left edge.
    if (a < firstShown - spacing)
        a += (firstShown - spacing - a) / spacing * spacing;
    for (; a <= lastShown; a += spacing) {
        const int x = column(static_cast<int>(a));
        int xn;
        // No slot exists for the next cycle bar, so its column is extrapolated from the last
        // measured width.
        if (a + spacing >= count) {
            xn = x + 2 * h;
        } else {
            xn = column(static_cast<int>(a + spacing));
            h = (xn - x) / 2;
        }
        // Qt counts angles in sixteenths of a degree, so this is the upper half of an ellipse
        // centred on the pane's bottom.
        if (FArcs)
            Canvas.drawArc(QRect(x, yb - h, xn - x, 2 * h), 0, 180 * 16);
        else
            DrawVerticalLine(Canvas, x, top, bottom);
        // Only the first pass of this loop uses the dashed pen.
        Canvas.setPen(pen);
    }
    // Backward from the start, each line a cycle before the last.
    Canvas.setPen(pen);
    // The same skip from the right: with last shown bar 100, spacing 10 and start 157, d becomes
    // 117. Each pass draws the line at d - spacing, because the forward loop has already handled
    // the start itself.
    long long d = start;
    if (d > lastShown + spacing)
        d -= (d - lastShown - spacing) / spacing * spacing;
    for (; d >= firstShown; d -= spacing) {
        const int x = column(static_cast<int>(d));
        int xp;
        // Left of slot 0 the width is extrapolated as well; on the first pass h still holds the
        // forward loop's value, so that loop must run first.
        if (d - spacing < 0) {
            xp = x - 2 * h;
        } else {
            xp = column(static_cast<int>(d - spacing));
            h = (x - xp) / 2;
        }
        if (FArcs)
            Canvas.drawArc(QRect(xp, yb - h, x - xp, 2 * h), 0, 180 * 16);
        else
            DrawVerticalLine(Canvas, xp, top, bottom);
    }
    Canvas.restore();
}
