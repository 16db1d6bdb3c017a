/*
 * Implements chart tools that span a period between two date nodes and derive their values from
 * the source's bars in it. Users choose only the dates: moving a node, or painting on screen while
 * the data may have changed, leads to CalculateValues, which writes the node values and the
 * channel width or price range. Painting and GetValueAt then work from those stored results. One
 * family draws a regression line with parallel bounds, the other divides the range between highest
 * high and lowest low into levels. NaN marks a result not yet available, which requests
 * calculation and suppresses drawing.
 */
#include "chart/PeriodTools.h"

#include "chart/ChartAxis.h"
#include "chart/ChartRoutines.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/TrendLine.h"
#include "platform/Numeric.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// GetValue kinds of the bars' high, low and close.
constexpr uint8_t HighKind = 1, LowKind = 2, CloseKind = 3;

// The bars from A to C inclusive, stepping toward C.
template <class F> void ForEachBar(int A, int C, F&& Visit)
{
    // Equal ends give a step of -1, but the loop leaves after its first visit, so a single bar is
    // visited once. The test follows the visit to include C: from 5 to 3 it visits 5, 4, 3.
    const int step = A < C ? 1 : -1;
    for (int i = A;; i += step) {
        Visit(i);
        if (i == C)
            break;
    }
}

// A pen of the tool's colour and weight, dashed (solid in the hit map).
QPen DashedPen(QPen Pen, TPaintMode Mode)
{
    // Gaps between dashes would leave places on the line that cannot be hit.
    if (Mode != pmHitMap)
        Pen.setStyle(Qt::DashLine);
    return Pen;
}

} // namespace

// Period tool base ------------------------------------------------------------------------

TCustomPeriodTool::TCustomPeriodTool(QObject* Owner) : TCustomChartTool(Owner)
{
    // Node 0 is the beginning and node 1 the end of the period; the code below relies on both
    // existing.
    SetNodeCount(2);
}

void TCustomPeriodTool::SetPriceField(TTrendLinePrice Value)
{
    if (Value != FPriceField) {
        FPriceField = Value;
        UpdateNodes();
    }
}

void TCustomPeriodTool::SetUnits(int Value)
{
    if (Value != FUnits) {
        FUnits = Value;
        UpdateNodes();
    }
}

// Tells whether stored values may be outdated at the next screen paint. Only the first source at
// each step is followed. A TMainChart answers with its real-time state, while another price
// series, or a chain that ends without one, gives false. Derived tools add their own test for
// results still NaN.
bool TCustomPeriodTool::NeedsRecalculation() const
{
    // Up the chain of sources (bounded, should a chain ever loop) to the
    // price series the values come from.
    TCustomChartGraphics* obj = Source();
    for (int depth = 0; obj && depth<64; ++depth, obj = obj->GetSourceCount()> 0 ? obj->GetSource(0) : nullptr) {
        if (auto* series = qobject_cast<TMainChart*>(obj))
            return series->RealTime();
        if (obj->IsPriceSeries())
            return false;
    }
    return false;
}

// Needs a source, which the CalculateValues methods check before they get here. A may be greater
// than C when the end node lies before the beginning; ForEachBar copes with either direction.
void TCustomPeriodTool::PeriodBars(int& A, int& C) const
{
    A = Source()->DateToBar(true, GetNodeDate(0));
    C = Source()->DateToBar(true, GetNodeDate(1));
}

bool TCustomPeriodTool::InReach(TDateTime Date) const
{
    TDateAxis* axis = ChartDateAxis();
    if (!Source() || !axis)
        return false;
    // Compared by index with both ends included, whichever node comes first. With nodes at 10 and
    // 20, index 9 is accepted only if the tool extends left, and 21 only if it extends right.
    const int a = axis->DateToIndex(true, GetNodeDate(0)), c = axis->DateToIndex(true, GetNodeDate(1));
    const int d = axis->DateToIndex(true, Date);
    return !(d < std::min(a, c) && !FExtendLeft) && !(d > std::max(a, c) && !FExtendRight);
}

void TCustomPeriodTool::MoveNode(int Index, TChartAxis*, TDateTime OldDate, TDateTime NewDate, double OldValue,
                                 double NewValue)
{
    if (Index >= 0) {
        // Only the date is taken from the drag; the value follows from the bars of the new period.
        PutNodeDate(Index, NewDate);
    } else {
        // Whole bars, as every tool moves; the values stay for the
        // calculation to replace.
        const double v0 = GetNodeValue(0), v1 = GetNodeValue(1);
        MoveAllNodes(nullptr, false, OldDate, NewDate, OldValue, NewValue);
        // Without a source, CalculateValues returns at once in the tools below, and these restored
        // values are the ones that remain.
        PutNodeValue(0, v0);
        PutNodeValue(1, v1);
    }
    // Must follow the date changes, since the period is read from the nodes.
    CalculateValues();
}

void TCustomPeriodTool::GetHint(QString& Text) const
{
    QString name;
    GetToolName(name);
    // All seven texts go in with one call, so a percent sign and digit inside a tool name are not
    // substituted again.
    Text = QCoreApplication::translate("Chart", "%1\r\nBegin: %2%3 %4\r\nEnd: %5%6 %7")
               .arg(name, ToolDateText(GetNodeDate(0)), ListSeparator(), ToolValueText(GetNodeValue(0)),
                    ToolDateText(GetNodeDate(1)), ListSeparator(), ToolValueText(GetNodeValue(1)));
}

void TCustomPeriodTool::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis,
                              TDateAxis* DateAxis)
{
    // Recalculated before the base class draws, so that this same paint shows the new values.
    // Other modes use what is stored.
    if (Mode == pmScreen && Source() && NeedsRecalculation())
        CalculateValues();
    TCustomChartTool::Paint(Canvas, Rect, Mode, Axis, DateAxis);
    if (Mode != pmDragPreview || !Axis || !DateAxis)
        return;
    // The period being chosen.
    int x0, y0, x1, y1;
    GetNodePoint(DateAxis, Axis, 0, x0, y0);
    GetNodePoint(DateAxis, Axis, 1, x1, y1);
    Canvas.save();
    QPen pen = Canvas.pen();
    pen.setWidth(1);
    pen.setStyle(Qt::DotLine);
    Canvas.setPen(pen);
    // Only the x coordinates are used: the period's limits are marked over the full height of the
    // rectangle, whatever the node values are.
    Canvas.drawLine(x0, Rect.top(), x0, Rect.top() + Rect.height());
    Canvas.drawLine(x1, Rect.top(), x1, Rect.top() + Rect.height());
    Canvas.restore();
}

void TCustomPeriodTool::DrawPeriodLine(QPainter& Canvas, const QRect& Rect, TChartAxis* Axis, TDateAxis* DateAxis,
                                       double V0, double V1) const
{
    // Callers may therefore pass levels that have not been calculated; such a line is simply left
    // out.
    if (IsNan(V0) || IsNan(V1))
        return;
    int x0 = DateAxis->DateToX(false, GetNodeDate(0)), y0 = Axis->ValueToY(V0);
    int x1 = DateAxis->DateToX(false, GetNodeDate(1)), y1 = Axis->ValueToY(V1);
    ClipSegmentToRect(x0, y0, x1, y1, Rect, false, FExtendLeft, FExtendRight);
    Canvas.drawLine(x0, y0, x1, y1);
}

// Regression channels ---------------------------------------------------------------------

TCustomRegressionTool::TCustomRegressionTool(QObject* Owner) : TCustomPeriodTool(Owner), FChannelWidth(NaN)
{
}

// The width starts as NaN, so the first screen paint with a source calculates the channel even
// when the data is not real-time.
bool TCustomRegressionTool::NeedsRecalculation() const
{
    return IsNan(FChannelWidth) || TCustomPeriodTool::NeedsRecalculation();
}

void TCustomRegressionTool::CalculateValues()
{
    if (!Source())
        return;
    // The regression has to run first: the channel step reads the point count and, in the Raff
    // channel, the node values as well.
    CalculateRegression(PriceField(), FPointCount);
    CalculateChannel();
}

// Sample standard deviation of the chosen price over the period, dividing by n - 1 and skipping
// bars without a value. Prices 2, 4 and 6 have the mean 4 and squares summing to 8, so the result
// is the root of 8 / 2, which is 2.
double TCustomRegressionTool::PriceDeviation() const
{
    int a, c;
    PeriodBars(a, c);
    long double sum = 0, squares = 0;
    int n = 0;
    ForEachBar(a, c, [&](int i) {
        const double v = Source()->GetValue(i, PriceField());
        if (!IsNan(v)) {
            sum += v;
            ++n;
        }
    });
    // Also keeps the divisions by n and n - 1 below from dividing by zero.
    if (n <= 1)
        return 0;
    // Two passes: the squares are taken about the mean, not accumulated raw.
    const long double mean = sum / n;
    ForEachBar(a, c, [&](int i) {
        const double v = Source()->GetValue(i, PriceField());
        if (!IsNan(v))
            squares += (v - mean) * (v - mean);
    });
    return static_cast<double>(std::sqrt(squares / (n - 1)));
}

void TCustomRegressionTool::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis,
                                  TDateAxis* DateAxis)
{
    TCustomPeriodTool::Paint(Canvas, Rect, Mode, Axis, DateAxis);
    if (Mode == pmSelection || !Axis || !DateAxis)
        return;
    const QPen pen = ToolPen(Canvas, Mode, Color());
    const double v0 = GetNodeValue(0), v1 = GetNodeValue(1), w = FChannelWidth;
    Canvas.save();
    Canvas.setBrush(Qt::NoBrush);
    QPen centre = pen;
    centre.setStyle(Qt::DashLine);
    Canvas.setPen(centre);
    DrawPeriodLine(Canvas, Rect, Axis, DateAxis, v0, v1);
    // Until a width is known only the centre line appears. The same offset at both nodes keeps the
    // bounds parallel to it: nodes at 100 and 110 with a width of 3 give 103 to 113 and 97 to 107.
    if (!IsNan(w)) {
        Canvas.setPen(pen);
        DrawPeriodLine(Canvas, Rect, Axis, DateAxis, v0 + w, v1 + w);
        DrawPeriodLine(Canvas, Rect, Axis, DateAxis, v0 - w, v1 - w);
    }
    Canvas.restore();
}

QString TCustomRegressionTool::GetValueName(int Index)
{
    if (Index < 0 || Index > 1)
        return {};
    QString name;
    GetToolName(name);
    return name + QStringLiteral(" (") +
           (Index == 0 ? QCoreApplication::translate("Chart", "Top") : QCoreApplication::translate("Chart", "Bottom")) +
           QLatin1Char(')');
}

// Index 0 is the upper bound and 1 the lower, matching GetValueName. InReach has already made sure
// that a date axis exists, so it is used here without another check.
double TCustomRegressionTool::GetValueAt(int Index, TDateTime Date)
{
    if (Index < 0 || Index > 1 || !InReach(Date) || IsNan(FChannelWidth))
        return NaN;
    TDateAxis* axis = ChartDateAxis();
    const int a = axis->DateToIndex(true, GetNodeDate(0)), c = axis->DateToIndex(true, GetNodeDate(1));
    const double f = Index == 0 ? FChannelWidth : -FChannelWidth;
    return LineValueAt(a, GetNodeValue(0) + f, c, GetNodeValue(1) + f, Date, true, true);
}

TRaffChannel::TRaffChannel(QObject* Owner) : TCustomRegressionTool(Owner)
{
    NameAfterClass();
}

void TRaffChannel::GetToolName(QString& Name) const
{
    Name = QCoreApplication::translate("Chart", "Raff Channel");
}

// The width is the greatest distance of any high or low from the centre line, applied to both
// sides. Where the line stands at 105, a high of 108 and a low of 101 are 3 and 4 away, so that
// bar raises the width to at least 4.
void TRaffChannel::CalculateChannel()
{
    if (PointCount() <= 1) {
        // Zero rather than NaN, as NaN would ask for a new calculation at each screen paint.
        SetChannelWidth(0);
        return;
    }
    int a, c;
    PeriodBars(a, c);
    // The centre line at each bar from the two nodes, so that bars without
    // a value do not shift it.
    const double v0 = GetNodeValue(0), v1 = GetNodeValue(1);
    double w = 0;
    ForEachBar(a, c, [&](int i) {
        const double high = Source()->GetValue(i, HighKind), low = Source()->GetValue(i, LowKind);
        if (IsNan(high) || IsNan(low))
            return;
        // A period of one bar would divide by zero, hence the separate case. The product is formed
        // in floating point before the division, so no fraction is lost, and with a > c both
        // differences are negative and the ratio stays right.
        const double r = a == c ? v0 : v0 + (v1 - v0) * (i - a) / (c - a);
        w = std::max({w, std::fabs(high - r), std::fabs(low - r)});
    });
    SetChannelWidth(w);
}

TStandardDevChannel::TStandardDevChannel(QObject* Owner) : TCustomRegressionTool(Owner)
{
    NameAfterClass();
}

void TStandardDevChannel::GetToolName(QString& Name) const
{
    Name = QCoreApplication::translate("Chart", "Standard Deviation Channel");
}

void TStandardDevChannel::CalculateChannel()
{
    // Units is the multiplier: a deviation of 2 with 2 units puts each bound 4 away from the
    // centre line.
    SetChannelWidth(PointCount() <= 1 ? 0 : PriceDeviation() * Units());
}

TStandardErrorChannel::TStandardErrorChannel(QObject* Owner) : TCustomRegressionTool(Owner)
{
    NameAfterClass();
}

void TStandardErrorChannel::GetToolName(QString& Name) const
{
    Name = QCoreApplication::translate("Chart", "Standard Error Channel");
}

void TStandardErrorChannel::CalculateChannel()
{
    // As above, but divided by the root of the point count: a deviation of 2 over 16 points with 2
    // units gives 2 / 4 * 2 = 1. The test for one point or fewer also prevents a division by zero.
    SetChannelWidth(PointCount() <= 1 ? 0 : PriceDeviation() / std::sqrt(double(PointCount())) * Units());
}

// Range-divided tools -----------------------------------------------------------------------

TCustomDividedTool::TCustomDividedTool(QObject* Owner) : TCustomPeriodTool(Owner), FHighestHigh(NaN), FLowestLow(NaN)
{
}

bool TCustomDividedTool::NeedsRecalculation() const
{
    return IsNan(FHighestHigh) || IsNan(FLowestLow) || TCustomPeriodTool::NeedsRecalculation();
}

// Finds the price range of the period in one pass and puts both nodes at its middle, so the centre
// line is level: 120 and 100 give 110. If no bar has a high, or none has a low, the middle is NaN
// too.
void TCustomDividedTool::CalculateValues()
{
    if (!Source())
        return;
    int a, c;
    PeriodBars(a, c);
    ValuesChanged();
    FHighestHigh = FLowestLow = NaN;
    ForEachBar(a, c, [&](int i) {
        const double close = Source()->GetValue(i, CloseKind);
        const double high = Source()->GetValue(i, HighKind), low = Source()->GetValue(i, LowKind);
        // Overwritten by each valid close on the way, so the one nearest the end node remains.
        if (!IsNan(close))
            FLastClose = close;
        // The NaN test on the stored extreme lets the first valid price in; a comparison with NaN
        // is false and would never accept one.
        if (!IsNan(high) && (IsNan(FHighestHigh) || high > FHighestHigh))
            FHighestHigh = high;
        if (!IsNan(low) && (IsNan(FLowestLow) || low < FLowestLow))
            FLowestLow = low;
    });
    const double mid = (FHighestHigh + FLowestLow) / 2;
    PutNodeValue(0, mid);
    PutNodeValue(1, mid);
}

TQuadrantLines::TQuadrantLines(QObject* Owner) : TCustomDividedTool(Owner)
{
    NameAfterClass();
}

void TQuadrantLines::GetToolName(QString& Name) const
{
    Name = QCoreApplication::translate("Chart", "Quadrant Lines");
}

void TQuadrantLines::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis)
{
    TCustomDividedTool::Paint(Canvas, Rect, Mode, Axis, DateAxis);
    // The nodes hold the middle of the range, so a NaN there means that no level can be drawn.
    if (Mode == pmSelection || !Axis || !DateAxis || DateAxis->GetDateCount() == 0 || IsNan(GetNodeValue(0)))
        return;
    const QPen pen = ToolPen(Canvas, Mode, Color());
    const double mid = GetNodeValue(0), high = HighestHigh(), low = LowestLow();
    Canvas.save();
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setPen(DashedPen(pen, Mode));
    DrawPeriodLine(Canvas, Rect, Axis, DateAxis, mid, mid);
    Canvas.setPen(pen);
    // For a range of 100 to 120 around the dashed 110, the solid lines lie at 120, 115, 100 and
    // 105.
    for (const double v : {high, (high + mid) / 2, low, (low + mid) / 2})
        DrawPeriodLine(Canvas, Rect, Axis, DateAxis, v, v);
    Canvas.restore();
}

// All four levels share the tool's name; an index outside 0 to 3 gives an empty string.
QString TQuadrantLines::GetValueName(int Index)
{
    QString name;
    if (Index >= 0 && Index < 4)
        GetToolName(name);
    return name;
}

double TQuadrantLines::GetValueAt(int Index, TDateTime Date)
{
    if (Index < 0 || Index >= 4 || !InReach(Date))
        return NaN;
    const double mid = GetNodeValue(0), high = HighestHigh(), low = LowestLow();
    // Same order as the solid lines in Paint, so keep the two lists in step. The middle line is
    // not offered as a value.
    const double levels[4] = {high, (high + mid) / 2, low, (low + mid) / 2};
    return levels[Index];
}

TTironeLevels::TTironeLevels(QObject* Owner) : TCustomDividedTool(Owner)
{
    NameAfterClass();
}

void TTironeLevels::GetToolName(QString& Name) const
{
    Name = QCoreApplication::translate("Chart", "Tirone Levels");
}

void TTironeLevels::CalculateValues()
{
    // Runs first because it sets the range and writes the middle into both nodes. The mean method
    // then replaces that middle: 120, 100 and a last close of 113 give 111.
    TCustomDividedTool::CalculateValues();
    if (Source() && FMeanMethod) {
        const double mean = (HighestHigh() + LowestLow() + LastClose()) / 3;
        PutNodeValue(0, mean);
        PutNodeValue(1, mean);
    }
}

double TTironeLevels::Level(int Index) const
{
    const double m = GetNodeValue(0), h = HighestHigh(), l = LowestLow();
    if (FMeanMethod) {
        const double levels[4] = {m + (h - l), 2 * m - l, 2 * m - h, m - (h - l)};
        return levels[Index];
    }
    return Index == 0 ? h - (h - l) / 3 : l + (h - l) / 3;
}

void TTironeLevels::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis)
{
    TCustomDividedTool::Paint(Canvas, Rect, Mode, Axis, DateAxis);
    if (Mode == pmSelection || !Axis || !DateAxis || DateAxis->GetDateCount() == 0)
        return;
    const QPen pen = ToolPen(Canvas, Mode, Color());
    Canvas.save();
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setPen(DashedPen(pen, Mode));
    // Needs no NaN test of its own, as DrawPeriodLine skips such values.
    DrawPeriodLine(Canvas, Rect, Axis, DateAxis, GetNodeValue(0), GetNodeValue(0));
    Canvas.setPen(pen);
    for (int i = 0; i < GetValueCount(); ++i)
        DrawPeriodLine(Canvas, Rect, Axis, DateAxis, Level(i), Level(i));
    Canvas.restore();
}

QString TTironeLevels::GetValueName(int Index)
{
    QString name;
    if (Index >= 0 && Index < GetValueCount())
        GetToolName(name);
    return name;
}

double TTironeLevels::GetValueAt(int Index, TDateTime Date)
{
    // The index is tested before Level is called, which does not check it.
    return Index >= 0 && Index < GetValueCount() && InReach(Date) ? Level(Index) : NaN;
}
