/*
 * Keeps a two-node line in step with its method, draws it and reports its value at a date. A
 * change of method or price field goes through UpdateNodes, and a drag through MoveNode, which
 * places the nodes or derives them from the bars. For the two angle methods the angle, or the rise
 * and run, is state shared by several steps: MoveNode rewrites it when node 1 is dragged, and
 * GetNodePoint works out node 1's pixel from it for painting. The code also builds the parallel
 * copies of chart tools.
 */
#include "chart/TrendLine.h"

#include "chart/ChartAxis.h"
#include "chart/ChartGraphics.h"
#include "chart/ChartRoutines.h"
#include "chart/DateAxis.h"
#include "chart/OrvelChart.h"
#include "platform/Numeric.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

QString ToolDateText(TDateTime Date)
{
    return QLocale().toString(DateTimeToQDateTime(Date), QLocale::ShortFormat);
}

QString ToolValueText(double Value)
{
    return QLocale().toString(Value, 'f', 4);
}

QString ListSeparator()
{
    // A comma that already serves as the decimal mark cannot also separate items, so a semicolon
    // takes its place.
    return QLocale().decimalPoint() == QStringLiteral(",") ? QStringLiteral(";") : QStringLiteral(",");
}

TTrendLine::TTrendLine(QObject* Owner) : TCustomChartTool(Owner)
{
    NameAfterClass();
    // Nodes 0 and 1 are used by index throughout without a check, so both must exist from
    // construction on.
    SetNodeCount(2);
}

void TTrendLine::SetFixedField(TTrendLinePrice Value)
{
    if (Value != FFixedField) {
        FFixedField = Value;
        UpdateNodes();
    }
}

void TTrendLine::SetMethod(TTrendLineMethod Value)
{
    if (Value != FMethod) {
        // Stored before the update, because UpdateNodes chooses its way of recomputing by FMethod.
        FMethod = Value;
        UpdateNodes();
    }
}

void TTrendLine::SetRegressionField(TTrendLinePrice Value)
{
    if (Value != FRegressionField) {
        FRegressionField = Value;
        UpdateNodes();
    }
}

// A free line may snap at either node. With the angle methods only node 0 is free, as node 1
// follows from the angle or the rise and run; the remaining methods take their values from the
// bars.
bool TTrendLine::CanSnapToPrice(int Index) const
{
    return SnapToPrice() &&
           (FMethod == tlmFreeStyle || (Index == 0 && (FMethod == tlmAngle || FMethod == tlmGannAngle)));
}

void TTrendLine::GetNodePoint(TDateAxis* DateAxis, TChartAxis* ValueAxis, int Index, int& X, int& Y) const
{
    TCustomChartTool::GetNodePoint(DateAxis, ValueAxis, Index, X, Y);
    if (Index != 1 || !DateAxis || !ValueAxis)
        return;
    if (FMethod == tlmAngle) {
        int x0, y0;
        TCustomChartTool::GetNodePoint(DateAxis, ValueAxis, 0, x0, y0);
        const int dx = std::abs(X - x0), dy = std::abs(Y - y0);
        // The distance is taken across when angles are preserved and upwards otherwise, with the
        // other one standing in when it is zero. It is then used as the height of the line: at 30
        // degrees a distance of 100 gives a length of 200, so node 1 lies 173 pixels right of node
        // 0 and 100 above it.
        double l = FPreserveAngles ? (dx < 1 ? dy : dx) : (dy < 1 ? dx : dy);
        const double rad = FAngle * std::numbers::pi / 180;
        // The sine of 180 degrees computed in doubles is about 1.2e-16, not 0; dividing by it
        // below would throw node 1 immensely far away.
        const double s = FAngle == 0 || FAngle == 180 ? 0 : std::sin(rad);
        const double c = FAngle == 90 || FAngle == 270 ? 0 : std::cos(rad);
        // The sine is negative below the horizontal. The absolute value keeps the length positive,
        // so the direction comes from the sine and cosine alone.
        if (s != 0)
            l = std::fabs(Round(l / s));
        X = x0 + static_cast<int>(Round(l * c));
        Y = y0 - static_cast<int>(Round(l * s));
    } else if (FMethod == tlmGannAngle) {
        const int count = DateAxis->GetDateCount();
        // The run is counted in bars and kept on the axis. The inner max keeps the upper bound
        // from falling below 0 when there are no dates, which std::clamp does not allow.
        const int b = std::clamp(DateAxis->DateToIndex(true, GetNodeDate(0)) + FGannRun, 0, std::max(count - 1, 0));
        X = DateAxis->DateToX(false, DateAxis->GetDate(b));
        Y = ValueAxis->ValueToY(GetNodeValue(0) + FGannRise);
    }
}

double TTrendLine::ValueAtRow(TChartAxis* Axis, int Row) const
{
    return Axis ? Axis->YToValue(Row) : NaN;
}

void TTrendLine::SnapToExtremes()
{
    if (!Source())
        return;
    // The direction is settled before either node is written, since the first snap could otherwise
    // reverse the choice for the second. Equal values count as falling. A node whose bar gives NaN
    // keeps its value.
    const bool rising = GetNodeValue(0) < GetNodeValue(1);
    const double v0 = Source()->GetValueAt(rising ? ToolPrices::ptLow : ToolPrices::ptHigh, GetNodeDate(0));
    const double v1 = Source()->GetValueAt(rising ? ToolPrices::ptHigh : ToolPrices::ptLow, GetNodeDate(1));
    if (!IsNan(v0))
        PutNodeValue(0, v0);
    if (!IsNan(v1))
        PutNodeValue(1, v1);
}

void TTrendLine::MoveNode(int Index, TChartAxis* ValueAxis, TDateTime OldDate, TDateTime NewDate, double OldValue,
                          double NewValue)
{
    TDateAxis* axis = ChartDateAxis();
    // A negative index moves the whole line. Except for the fixed-field method, which the base
    // class handles, the targets are computed from the saved nodes, not the current ones.
    if (Index < 0) {
        if (FMethod == tlmFixedField) {
            TCustomChartTool::MoveNode(Index, ValueAxis, OldDate, NewDate, OldValue, NewValue);
            return;
        }
        if (!axis || axis->GetDateCount() == 0)
            return;
        int shift;
        double delta;
        GetMoveDelta(shift, delta, OldDate, NewDate, OldValue, NewValue);
        // The shift is counted in bars rather than in time, so gaps between dates do not alter the
        // line's length in bars.
        auto shifted = [&](int i) { return axis->GetDate(axis->DateToIndex(true, SavedDate(i)) - shift); };
        switch (FMethod) {
        case tlmAngle:
        case tlmGannAngle:
        case tlmFreeStyle: {
            // Node 0 goes first, because node 1's value is derived from the value node 0 ends up
            // with, which is read back below.
            SetNodePosition(0, ValueAxis, SavedDate(0), shifted(0), SavedValue(0), SavedValue(0) - delta);
            PutNodeDate(1, shifted(1));
            // Node 1 repeats node 0's actual change: with saved values 100 and 110 and node 0 now
            // at 103, it gets 110 - (100 - 103) = 113.
            if (FMethod != tlmFreeStyle || !ValueAxis)
                PutNodeValue(1, SavedValue(1) - (SavedValue(0) - GetNodeValue(0)));
            else
                // The line keeps its screen shape on a semi-logarithmic axis.
                PutNodeValue(1, ValueAtRow(ValueAxis, ValueAxis->ValueToY(SavedValue(1)) +
                                                          ValueAxis->ValueToY(GetNodeValue(0)) -
                                                          ValueAxis->ValueToY(SavedValue(0))));
            break;
        }
        default: {
            // The extreme and regression methods move in date only; the vertical part of the drag
            // is dropped and the values are taken anew from the bars.
            for (int i = 0; i < NodeCount(); ++i)
                PutNodeDate(i, shifted(i));
            if (FMethod == tlmExtreme) {
                SnapToExtremes();
            } else {
                int count;
                CalculateRegression(FRegressionField, count);
            }
        }
        }
        return;
    }
    switch (FMethod) {
    case tlmFreeStyle: SetNodePosition(Index, ValueAxis, OldDate, NewDate, OldValue, NewValue); break;
    case tlmExtreme:
        // The date must be set first, since the snap looks up the bars at the nodes' dates.
        PutNodeDate(Index, NewDate);
        SnapToExtremes();
        break;
    case tlmFixedField: {
        // The field's value at the new date overrides the dragged one, which is kept only where
        // there is no source or no value.
        const double v = Source() ? Source()->GetValueAt(FFixedField, NewDate) : NaN;
        SetNodePosition(Index, ValueAxis, OldDate, NewDate, OldValue, IsNan(v) ? NewValue : v);
        break;
    }
    case tlmRegression: {
        PutNodeDate(Index, NewDate);
        int count;
        CalculateRegression(FRegressionField, count);
        break;
    }
    case tlmAngle:
    case tlmGannAngle:
        if (Index == 0) {
            // The whole line follows node 0.
            SetNodePosition(0, ValueAxis, OldDate, NewDate, OldValue, NewValue);
            // The others follow to where node 0 now stands, read back from the node, not to the
            // position asked for.
            MoveAllNodes(ValueAxis, false, OldDate, GetNodeDate(0), SavedValue(0), GetNodeValue(0));
            break;
        }
        SetNodePosition(Index, ValueAxis, OldDate, NewDate, OldValue, NewValue);
        if (FMethod == tlmAngle) {
            // With angles preserved, FAngle stays and GetNodePoint places node 1 along it.
            if (FPreserveAngles || !axis || !ValueAxis)
                break;
            // The angle is measured in pixels, so it is the one seen on the screen. Rows grow
            // downwards, hence y0 - y1: a node 100 right and 100 below gives -45, stored as 315.
            const int x0 = axis->DateToX(false, GetNodeDate(0)), x1 = axis->DateToX(false, GetNodeDate(1));
            const int y0 = ValueAxis->ValueToY(GetNodeValue(0)), y1 = ValueAxis->ValueToY(GetNodeValue(1));
            if (x0 == x1) {
                FAngle = y0 > y1 ? 90 : 270;
            } else {
                double a = std::atan2(double(y0 - y1), double(x1 - x0)) * 180 / std::numbers::pi;
                if (a < 0)
                    a += 360;
                FAngle = a;
            }
        } else {
            if (!axis)
                break;
            const int n = axis->DateToIndex(true, GetNodeDate(1)) - axis->DateToIndex(true, GetNodeDate(0));
            // Storing a run of 0 here would lose the ratio that is to be preserved, so the old
            // rise and run stay.
            if (n == 0 && FPreserveAngles)
                break;
            // The slope must be read before the run is overwritten. A rise of 20 over 10 bars has
            // slope 2, so dragging to 7 bars gives a rise of 14.
            const double slope = FGannRun != 0 ? FGannRise / FGannRun : 0;
            FGannRun = n;
            FGannRise = FPreserveAngles ? Round(n * slope) : GetNodeValue(1) - GetNodeValue(0);
        }
        break;
    }
}

void TTrendLine::UpdateNodes()
{
    if (FMethod != tlmAngle && FMethod != tlmGannAngle)
        TCustomChartTool::UpdateNodes();
    else
        UpdateFromNodeZero();
}

void TTrendLine::CopyAppearanceTo(TCustomChartTool*& Tool) const
{
    TCustomChartTool::CopyAppearanceTo(Tool);
    if (auto* line = qobject_cast<TTrendLine*>(Tool)) {
        // The copy becomes a free line, so it keeps the nodes it is given instead of following
        // bars or an angle. The fields are written directly, which skips the node update of
        // SetMethod.
        line->FMethod = tlmFreeStyle;
        line->FExtendLeft = FExtendLeft;
        line->FExtendRight = FExtendRight;
    }
}

void TTrendLine::GetHint(QString& Text) const
{
    Text = QCoreApplication::translate("Chart", "TrendLine\r\nBegin: %1%2 %3\r\nEnd: %4%5 %6")
               .arg(ToolDateText(GetNodeDate(0)), ListSeparator(), ToolValueText(GetNodeValue(0)),
                    ToolDateText(GetNodeDate(1)), ListSeparator(), ToolValueText(GetNodeValue(1)));
}

QString TTrendLine::GetValueName(int)
{
    return QCoreApplication::translate("Chart", "TrendLine");
}

double TTrendLine::GetValueAt(int, TDateTime Date)
{
    TDateAxis* axis = ChartDateAxis();
    if (!Source() || !axis)
        return NaN;
    const int a = axis->DateToIndex(true, GetNodeDate(0));
    int c = axis->DateToIndex(true, GetNodeDate(1));
    const int d = axis->DateToIndex(true, Date);
    // The reach is that of the nodes as they stand.
    if ((d < std::min(a, c) && !FExtendLeft) || (d > std::max(a, c) && !FExtendRight))
        return NaN;
    double v1 = GetNodeValue(1);
    // The reach was checked against the nodes; the slope comes from the stored rise and run. With
    // node 0 on bar 10 at 100, a rise of 20 and a run of 10, the second point is bar 20 at 120.
    if (FMethod == tlmGannAngle) {
        v1 = GetNodeValue(0) + FGannRise;
        c = a + FGannRun;
    }
    return LineValueAt(a, GetNodeValue(0), c, v1, Date, true, true);
}

void TTrendLine::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis)
{
    TCustomChartTool::Paint(Canvas, Rect, Mode, Axis, DateAxis);
    if (Mode == pmSelection || !Axis || !DateAxis)
        return;
    int x0, y0, x1, y1;
    GetNodePoint(DateAxis, Axis, 0, x0, y0);
    GetNodePoint(DateAxis, Axis, 1, x1, y1);
    Canvas.save();
    Canvas.setBrush(Qt::NoBrush);
    if (Mode == pmDragPreview) {
        QPen construction = Canvas.pen();
        construction.setWidth(1);
        construction.setStyle(Qt::DotLine);
        Canvas.setPen(construction);
        // Methods that take values from the bars show a vertical guide at each node, as only the
        // dates can be dragged. The angle method shows a baseline with an arc, the Gann method the
        // run and the rise as two sides of a triangle.
        switch (FMethod) {
        case tlmExtreme:
        case tlmFixedField:
        case tlmRegression:
            Canvas.drawLine(x0, Rect.top(), x0, Rect.bottom());
            Canvas.drawLine(x1, Rect.top(), x1, Rect.bottom());
            break;
        case tlmAngle: {
            const int l = static_cast<int>(Round(std::hypot(double(x1 - x0), double(y1 - y0))));
            Canvas.drawLine(x0, y0, x0 + l, y0);
            // The arc's radius is a third of the line's length, so a line under 3 pixels gets
            // none. Qt counts arcs in sixteenths of a degree: 45 degrees is 720.
            if (FAngle != 0 && l / 3 > 0) {
                const int r = l / 3;
                // Counter-clockwise from the horizontal to the line's direction.
                Canvas.drawArc(QRect(x0 - r, y0 - r, 2 * r, 2 * r), 0, static_cast<int>(Round(FAngle * 16)));
            }
            break;
        }
        case tlmGannAngle:
            Canvas.drawLine(x0, y0, x1, y0);
            Canvas.drawLine(x1, y0, x1, y1);
            break;
        default: break;
        }
    }
    Canvas.setPen(ToolPen(Canvas, Mode, Color()));
    // Comes after the construction marks, which need the node points themselves and not the ends
    // adjusted to Rect.
    ClipSegmentToRect(x0, y0, x1, y1, Rect, false, FExtendLeft, FExtendRight);
    Canvas.drawLine(x0, y0, x1, y1);
    Canvas.restore();
}

// Parallel copies ---------------------------------------------------------------------

TTrendLine* TCustomChartTool::CreateParallelLine(bool KeepValues)
{
    if (!Source() || NodeCount() < 2)
        return nullptr;
    TChartAxis* axis = Source()->GetScaleAxis();
    // The copy is raised by a tenth of the axis range: on an axis from 50 to 150, nodes at 100 and
    // 110 become 110 and 120. Without an axis it lies on the original.
    const double d = axis ? (axis->Max() - axis->Min()) / 10 : 0;
    // Held as the base type because CopyAppearanceTo takes a reference to a base pointer; the
    // result is cast back afterwards.
    TCustomChartTool* copy = new TTrendLine(parent());
    for (int i = 0; i < 2; ++i)
        copy->PutNode(i, GetNodeDate(i), GetNodeValue(i) + d);
    // Equal steps in value are not equal in height on a logarithmic axis. Unless the values are to
    // be kept, node 1 is set so that both nodes move by the same number of rows.
    if (!KeepValues && axis && axis->IsSemiLog()) {
        const int row =
            axis->ValueToY(GetNodeValue(1)) + axis->ValueToY(copy->GetNodeValue(0)) - axis->ValueToY(GetNodeValue(0));
        copy->PutNodeValue(1, axis->YToValue(row));
    }
    CopyAppearanceTo(copy);
    auto* line = qobject_cast<TTrendLine*>(copy);
    if (!line)
        return nullptr;
    line->SetSource(Source());
    if (Chart())
        Chart()->SetSelectedTool(line);
    line->Changed();
    return line;
}
