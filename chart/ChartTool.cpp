/*
 * Keeps a drawing tool's date and value nodes and turns mouse drags, settings and streamed data
 * into changes of them. A drag starts in CreateHotPoint, which copies the nodes aside. Each MoveTo
 * then goes through MoveNode, which places one node or shifts them all from that copy, so the copy
 * must be fresh before a whole-tool move. Setters and finished moves end in Changed, which
 * repaints the source's pane and notifies the chart, while the lower-level Put methods only
 * advance the values stamp. Painting to the screen records the axes and rectangles from which
 * HitTest later redraws a few pixels around the mouse.
 */
#include "chart/ChartTool.h"

#include "base/controls/QvPaintStyle.h"
#include "chart/ChartAxis.h"
#include "chart/ChartGraphics.h"
#include "chart/ChartRoutines.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/PriceText.h"
#include "platform/ComponentStream.h"
#include "platform/Exception.h"
#include "platform/Numeric.h"

#include <QMetaEnum>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The most node pairs a "Nodes" list may hold before it is rejected; a class
// keeps the first NodeCount of them.
constexpr int MaxStreamedNodes = 4096;

} // namespace

// The search starts at Obj itself, so a chart passed in is its own answer. A null Obj gives
// nullptr.
TOrvelChart* FindOwnerChart(QObject* Obj)
{
    for (QObject* o = Obj; o; o = o->parent())
        if (auto* chart = qobject_cast<TOrvelChart*>(o))
            return chart;
    return nullptr;
}

TCustomChartTool::TCustomChartTool(QObject* Owner) : TComponent(Owner)
{
    NameAfterClass();
    FChart = FindOwnerChart(Owner);
}

// Inside this base constructor metaObject() still describes TCustomChartTool, because virtual
// calls do not reach a derived class until its own constructor runs. A concrete class therefore
// has to call this again to be named after itself. The old name is cleared first, so the tool does
// not hold it while the new one is made.
void TCustomChartTool::NameAfterClass()
{
    setObjectName(QString());
    setObjectName(MakeComponentName(parent(), QString::fromLatin1(metaObject()->className())));
}

QString TCustomChartTool::ToolDateText(TDateTime Date) const
{
    return BarDateText(Date, FChart ? FChart->Periodicity() : cpIntraday);
}

QString TCustomChartTool::ToolValueText(double Value) const
{
    return PriceText(FSource ? FSource->GetPriceScale() : ps10000th, Value);
}

// Both the source and the chart hold references to the tool and must drop them here. Virtual calls
// they make back on the tool at this point reach only the base versions, as the derived part is
// already destroyed.
TCustomChartTool::~TCustomChartTool()
{
    if (FSource)
        FSource->RemoveTool(this);
    if (FChart)
        FChart->ToolDestroyed(this);
}

// True for a tool being streamed on its own as well as for any tool whose chart is being read.
// UpdateNodes and UpdateFromNodeZero do nothing in that time.
bool TCustomChartTool::Loading() const
{
    return FLoading || (FChart && FChart->IsReading());
}

// Only the stamp advances. UpdateNodes is deliberately not called, so the nodes stay exactly as
// streamed, without snapping.
void TCustomChartTool::Loaded()
{
    FLoading = false;
    ValuesChanged();
}

TDateAxis* TCustomChartTool::ChartDateAxis() const
{
    return FChart ? FChart->DateAxis() : nullptr;
}

void TCustomChartTool::SetSource(TCustomChartGraphics* Value)
{
    if (Value == FSource)
        return;
    // The stamp must advance here because UpdateNodes returns early when the tool is detached, is
    // loading or has no dates to stand on, and would then leave the stamp as it was.
    ValuesChanged();
    if (FSource)
        FSource->RemoveTool(this);
    FSource = Value;
    if (FSource)
        FSource->AddTool(this);
    // The recorded axes belong to the former source's pane. Until the next screen paint HitTest
    // can answer only for handles.
    FHitValid = false;
    UpdateNodes();
}

// Settings ---------------------------------------------------------------------------

void TCustomChartTool::SetColor(TColor Value)
{
    Store(FColor, Value);
}

void TCustomChartTool::SetStyle(TChartToolStyle Value)
{
    Store(FStyle, Value);
}

void TCustomChartTool::SetWeight(int Value)
{
    // The stored range is 0 to 255, so 300 becomes 255. A weight of 0 is kept as such, but ToolPen
    // draws it one pixel wide.
    Store(FWeight, std::clamp(Value, 0, 255));
}

// Switching on pulls the nodes to prices at once through UpdateNodes. Switching off does not bring
// back the values from before the snap, since UpdateNodes starts from the current nodes.
void TCustomChartTool::SetSnapToPrice(bool Value)
{
    if (Value != FSnapToPrice) {
        FSnapToPrice = Value;
        UpdateNodes();
    }
}

void TCustomChartTool::SetToolEventsMode(TEventsMode Value)
{
    if (Value == FEventsMode)
        return;
    FEventsMode = Value;
    ValuesChanged();
    // The interface is not a base of this class but a sibling base in the classes that provide
    // values, so only a dynamic cast finds it. For other tools the result is null and no alert
    // test is run.
    auto* provider = dynamic_cast<IChartValuesProvider*>(this);
    if (provider && FSource && FChart && FChart->MainChart())
        FChart->MainChart()->CheckCrossAlerts(0, provider);
}

// Nodes -------------------------------------------------------------------------------

void TCustomChartTool::SetNodeCount(int Count)
{
    // The current and saved arrays are sized together, which lets SaveNodes, RestoreNodes and the
    // moves use one index for all four. A negative count is taken as 0, and added nodes start at
    // zero.
    const size_t n = static_cast<size_t>(std::max(Count, 0));
    FNodeDates.resize(n);
    FNodeValues.resize(n);
    FSavedDates.resize(n);
    FSavedValues.resize(n);
    ValuesChanged();
}

// Index is not checked and must lie within NodeCount(). Nothing is repainted, so a caller that
// sets several nodes can call Changed once at the end.
void TCustomChartTool::PutNode(int Index, TDateTime Date, double Value)
{
    FNodeDates[static_cast<size_t>(Index)] = Date;
    FNodeValues[static_cast<size_t>(Index)] = Value;
    ValuesChanged();
}

// Stores the date as given, without snapping or the class's node rules, and repaints only if it
// differs.
void TCustomChartTool::SetNodeDate(int Index, TDateTime Value)
{
    Store(FNodeDates[static_cast<size_t>(Index)], Value);
}

void TCustomChartTool::SetNodeValue(int Index, double Value)
{
    Store(FNodeValues[static_cast<size_t>(Index)], Value);
}

void TCustomChartTool::SaveNodes()
{
    FSavedDates = FNodeDates;
    FSavedValues = FNodeValues;
}

// Advances the stamp but does not repaint. The hot point's Restore calls Changed after it for
// that.
void TCustomChartTool::RestoreNodes()
{
    FNodeDates = FSavedDates;
    FNodeValues = FSavedValues;
    ValuesChanged();
}

void TCustomChartTool::Changed()
{
    // The stamp advances even for a tool without a source, where the pane and the chart are not
    // told.
    ValuesChanged();
    if (!FSource)
        return;
    if (FSource->Window())
        FSource->Window()->Invalidate();
    if (FChart)
        FChart->Changed();
}

void TCustomChartTool::GetNodePoint(TDateAxis* DateAxis, TChartAxis* ValueAxis, int Index, int& X, int& Y) const
{
    X = DateAxis ? DateAxis->DateToX(false, GetNodeDate(Index)) : 0;
    Y = ValueAxis ? ValueAxis->ValueToY(GetNodeValue(Index)) : 0;
}

bool TCustomChartTool::CanSnapToPrice(int) const
{
    return FSnapToPrice;
}

// Only the value snaps, while the date is stored as passed. With prices 10, 12, 9 and 11 and a
// NewValue of 11.4, the distances are 1.4, 0.6, 2.4 and 0.4, so the node goes to 11. On a tie the
// earlier field wins. NaN prices are skipped, and if all four are NaN the value stays as given.
void TCustomChartTool::SetNodePosition(int Index, TChartAxis*, TDateTime, TDateTime NewDate, double, double NewValue)
{
    double v = NewValue;
    if (FSource && CanSnapToPrice(Index)) {
        const int bar = FSource->DateToBar(true, NewDate);
        double best = NaN;
        for (uint8_t field = 0; field <= 3; ++field) {
            const double p = FSource->GetValue(bar, field);
            if (!IsNan(p) && (IsNan(best) || std::fabs(p - NewValue) < std::fabs(best - NewValue)))
                best = p;
        }
        if (!IsNan(best))
            v = best;
    }
    PutNode(Index, NewDate, v);
}

// Both results are old minus new, so callers subtract them. A drag from slot 10 to slot 14 gives
// Shift -4, which takes a node at slot 3 to slot 7. Without dates Shift is 0, but ValueDelta is
// still set.
void TCustomChartTool::GetMoveDelta(int& Shift, double& ValueDelta, TDateTime OldDate, TDateTime NewDate,
                                    double OldValue, double NewValue) const
{
    Shift = 0;
    ValueDelta = OldValue - NewValue;
    TDateAxis* axis = ChartDateAxis();
    if (!axis || axis->GetDateCount() == 0)
        return;
    NewDate = std::clamp(NewDate, axis->GetFirstDate(), axis->GetLastDate());
    Shift = axis->DateToIndex(true, OldDate) - axis->DateToIndex(true, NewDate);
    const int last = axis->GetDateCount() - 1;
    // Each saved node may cut the shift back so that it lands on the first or last slot. With last
    // = 19 and Shift -4, a node at slot 17 would reach 21, so Shift becomes 17 - 19 = -2. For
    // nodes on the axis a cut only brings the shift nearer to zero, so nodes checked earlier stay
    // in range.
    for (TDateTime saved : FSavedDates) {
        const int g = axis->DateToIndex(true, saved);
        if (g - Shift < 0)
            Shift = g;
        else if (g - Shift > last)
            Shift = g - last;
    }
}

// Works from the saved nodes, so SaveNodes must have run before. Through MoveNode a class's own
// rules and snapping apply to each node, while PutNode sets the shifted position as it is. The
// index passed on is never negative, so the base MoveNode does not come back here.
void TCustomChartTool::MoveAllNodes(TChartAxis* ValueAxis, bool ThroughMoveNode, TDateTime OldDate, TDateTime NewDate,
                                    double OldValue, double NewValue)
{
    TDateAxis* axis = ChartDateAxis();
    if (!axis || axis->GetDateCount() == 0)
        return;
    int shift;
    double delta;
    GetMoveDelta(shift, delta, OldDate, NewDate, OldValue, NewValue);
    for (int i = 0; i < NodeCount(); ++i) {
        const TDateTime d = axis->GetDate(axis->DateToIndex(true, SavedDate(i)) - shift);
        const double v = SavedValue(i) - delta;
        if (ThroughMoveNode)
            MoveNode(i, ValueAxis, SavedDate(i), d, SavedValue(i), v);
        else
            PutNode(i, d, v);
    }
}

void TCustomChartTool::MoveNode(int Index, TChartAxis* ValueAxis, TDateTime OldDate, TDateTime NewDate, double OldValue,
                                double NewValue)
{
    if (Index < 0)
        MoveAllNodes(ValueAxis, true, OldDate, NewDate, OldValue, NewValue);
    else
        SetNodePosition(Index, ValueAxis, OldDate, NewDate, OldValue, NewValue);
}

void TCustomChartTool::UpdateNodes()
{
    // Without bars there is nothing to snap to and no slot to stand on.
    TDateAxis* axis = ChartDateAxis();
    if (Loading() || !FSource || NodeCount() == 0 || !axis || axis->GetDateCount() == 0)
        return;
    // This replaces the saved copy. Doing so during a drag would change the position to which the
    // hot point restores the tool.
    SaveNodes();
    // Old and new positions are the same, so the shift and the value difference are zero and only
    // the slot lookup, snapping and class rules can alter a node.
    MoveAllNodes(FSource->GetScaleAxis(), true, GetNodeDate(0), GetNodeDate(0), GetNodeValue(0), GetNodeValue(0));
    Changed();
}

// Reads node 0 without checking the count, so the class must have at least one node. Like
// UpdateNodes, it replaces the saved copy.
void TCustomChartTool::UpdateFromNodeZero()
{
    TDateAxis* axis = ChartDateAxis();
    if (Loading() || !FSource || !axis || axis->GetDateCount() == 0)
        return;
    SaveNodes();
    MoveNode(0, FSource->GetScaleAxis(), GetNodeDate(0), GetNodeDate(0), GetNodeValue(0), GetNodeValue(0));
    Changed();
}

void TCustomChartTool::CopyAppearanceTo(TCustomChartTool*& Tool) const
{
    if (!Tool)
        return;
    // Written straight to the field, because SetSnapToPrice would run UpdateNodes and could move
    // the nodes of the copy.
    Tool->FSnapToPrice = false;
    Tool->SetColor(FColor);
    Tool->SetStyle(FStyle);
    Tool->SetWeight(FWeight);
}

void TCustomChartTool::GetHint(QString& Text) const
{
    Text.clear();
}

std::vector<std::pair<QString, TCustomChartGraphics*>> TCustomChartTool::GetSourceList() const
{
    std::vector<std::pair<QString, TCustomChartGraphics*>> list;
    if (FSource && FSource->Window())
        for (int i = 0; i < FSource->Window()->GetGraphicsCount(); ++i) {
            TCustomChartGraphics* obj = FSource->Window()->GetGraphics(i);
            list.emplace_back(obj->GetCaption(), obj);
        }
    return list;
}

// A and C are slot indexes on the date axis, and the line is straight in slots rather than in
// time. From slot 10 at 100 to slot 14 at 108, slot 12 gives 100 + 8 / 4 * 2 = 104. Slot 16 gives
// 112 with ExtendRight and NaN without it. Equal slots give NaN, as the slope would divide by
// zero.
double TCustomChartTool::LineValueAt(int A, double VA, int C, double VC, TDateTime Date, bool ExtendLeft,
                                     bool ExtendRight) const
{
    TDateAxis* axis = ChartDateAxis();
    if (!FSource || !axis)
        return NaN;
    const int d = axis->DateToIndex(true, Date);
    if ((d < std::min(A, C) && !ExtendLeft) || (d > std::max(A, C) && !ExtendRight) || A == C)
        return NaN;
    return VA + (VC - VA) / (C - A) * (d - A);
}

// Regression ----------------------------------------------------------------------------

void TCustomChartTool::CalculateRegression(TTrendLinePrice Field, int& Count)
{
    Count = 0;
    if (!FSource || NodeCount() < 2)
        return;
    const int a = FSource->DateToBar(true, GetNodeDate(0));
    const int b = FSource->DateToBar(true, GetNodeDate(1));
    // The nodes may stand in either order. With both on one bar the step is 0 and the loop ends
    // after that bar.
    const int step = a < b ? 1 : a > b ? -1 : 0;
    long double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = a;; i += step) {
        const double y = FSource->GetValue(i, Field);
        if (!IsNan(y)) {
            sx += i;
            sy += y;
            // The cast comes before the multiplication, so the square of a large bar index cannot
            // overflow int.
            sxx += static_cast<long double>(i) * i;
            sxy += static_cast<long double>(i) * y;
            ++Count;
        }
        if (i == b || step == 0)
            break;
    }
    long double slope = 0, intercept;
    if (Count > 0) {
        const long double sXX = sxx - sx * sx / Count;
        // The divisor is zero when a single bar has a price, and the line is then level at that
        // price.
        slope = sXX != 0 ? (sxy - sx * sy / Count) / sXX : 0;
        intercept = (sy - slope * sx) / Count;
    } else {
        const double first = FSource->GetValue(a, Field);
        intercept = IsNan(first) ? 0 : first;
    }
    // Slope and intercept are also both zero when no bar had a price. The nodes then keep their
    // values instead of dropping to 0.
    if (slope != 0 || intercept != 0) {
        PutNodeValue(0, static_cast<double>(intercept + slope * a));
        PutNodeValue(1, static_cast<double>(intercept + slope * b));
    }
}

// Painting ---------------------------------------------------------------------------

Qt::PenStyle TCustomChartTool::PenStyleOf(TChartToolStyle Style)
{
    switch (Style) {
    case ctsDash: return Qt::DashLine;
    case ctsDashDot: return Qt::DashDotLine;
    case ctsDashDotDot: return Qt::DashDotDotLine;
    case ctsDot: return Qt::DotLine;
    default: return Qt::SolidLine;
    }
}

QPen TCustomChartTool::ToolPen(const QPainter& Canvas, TPaintMode Mode, TColor Color) const
{
    QColor color;
    if (Mode == pmHitMap)
        color = Qt::black;
    else if (Mode == pmDragPreview)
        color = Canvas.pen().color();
    else
        color = ColorToQColor(ColorForPaintMode(Color, Mode));
    QPen pen(color);
    // Qt treats width 0 as a cosmetic pen that ignores scaling, so the width is at least 1.
    pen.setWidth(std::max(FWeight, 1));
    // A solid line in the hit map lets a click in the gap of a dashed line still hit the tool.
    pen.setStyle(Mode == pmHitMap ? Qt::SolidLine : PenStyleOf(FStyle));
    return pen;
}

void TCustomChartTool::DrawVerticalLine(QPainter& Canvas, int X, int Y0, int Y1)
{
    const QPen& pen = Canvas.pen();
    const QTransform& t = Canvas.transform();
    // Filling matches the line only when nothing blends, smooths, scales or rotates it and the
    // offset falls on whole pixels. In every other case the painter draws the line itself.
    const bool column = pen.style() == Qt::SolidLine && pen.widthF() <= 1 && pen.color().alpha() == 255 &&
                        !Canvas.testRenderHint(QPainter::Antialiasing) &&
                        Canvas.compositionMode() == QPainter::CompositionMode_SourceOver &&
                        t.type() <= QTransform::TxTranslate && t.dx() == std::trunc(t.dx()) &&
                        t.dy() == std::trunc(t.dy());
    if (column)
        Canvas.fillRect(QRect(X, std::min(Y0, Y1), 1, std::abs(Y1 - Y0) + 1), pen.color());
    else
        Canvas.drawLine(X, Y0, X, Y1);
}

void TCustomChartTool::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis,
                             TDateAxis* DateAxis)
{
    // HitTest itself calls Paint with pmHitMap. Recording that pass would overwrite the mapping
    // being read with that of the small map.
    if (Mode != pmScreen)
        return;
    // The hit map is drawn from this mapping when a hit test asks for it.
    FHitValid = Axis && DateAxis && !Rect.isEmpty();
    FHitRect = HitRect(Rect);
    // A tool drawn beyond the pane (across all panes) is hit wherever drawn.
    FHitClip = Canvas.hasClipping() && FHitRect == Rect ? Canvas.clipBoundingRect().toAlignedRect() : FHitRect;
    // The axes are kept but not owned, and HitTest uses them later, so they must exist for as long
    // as the mapping is valid.
    FHitAxis = Axis;
    FHitDateAxis = DateAxis;
}

QColor TCustomChartTool::SelectionColor() const
{
    return ColorToQColor(InvertColor(FChart ? FChart->Color() : clWhite));
}

void TCustomChartTool::DrawSelection(QPainter& Canvas, const QRect&, TChartAxis* Axis, TDateAxis* DateAxis)
{
    // The handle squares, in the inverse of the chart's background, over
    // the back buffer (never into it).
    for (int i = 0; i < GetHandleCount(); ++i) {
        int x, y;
        GetHandlePoint(DateAxis, Axis, i, x, y);
        Canvas.fillRect(QRect(x - 3, y - 3, 6, 6), SelectionColor());
    }
}

// Mouse ------------------------------------------------------------------------------

bool TCustomChartTool::HitTest(int X, int Y, bool& OnHandle)
{
    OnHandle = true;
    if (FSource && FChart && FChart->SelectedTool() == this) {
        TChartAxis* axis = FSource->GetScaleAxis();
        for (int i = 0; i < GetHandleCount(); ++i) {
            int hx, hy;
            GetHandlePoint(FChart->DateAxis(), axis, i, hx, hy);
            if (std::abs(X - hx) <= 3 && std::abs(Y - hy) <= 3)
                return true;
        }
    }
    OnHandle = false;
    if (!FHitValid || !FSource)
        return false;
    // The hit map around (X, Y): the 5 x 5 pixels the test reads, drawn with
    // the mapping of the last screen paint, so no tool keeps a map at rest.
    QImage map(5, 5, QImage::Format_RGB16);
    map.fill(Qt::white);
    {
        QPainter hit(&map);
        // Moves the tested point to the centre of the map: with X = 100, chart pixel 100 lands on
        // 100 + (2 - 100) = 2. The clip set after it is therefore still in chart coordinates.
        hit.translate(2 - X, 2 - Y);
        hit.setClipRect(FHitClip);
        hit.setPen(Qt::black);
        hit.setBrush(Qt::NoBrush);
        Paint(hit, FHitRect, pmHitMap, FHitAxis, FHitDateAxis);
    }
    static const int offsets[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    // Looks at the centre, then at the eight directions one and two pixels away. This reads 17 of
    // the 25 pixels, and those between the directions at distance two are passed over.
    for (int distance = 0; distance <= 2; ++distance)
        for (const auto& o : offsets)
            if (qGray(map.pixel(2 + distance * o[0], 2 + distance * o[1])) < 128)
                return true;
    return false;
}

std::unique_ptr<TChartToolHotPoint> TCustomChartTool::CreateHotPoint(TDateAxis* DateAxis, TChartAxis* ValueAxis, int X,
                                                                     int Y, int Index)
{
    // Every MoveTo and Restore of the new hot point relies on this copy.
    SaveNodes();
    if (Index < 0) {
        Index = GetHandleCount();
        for (int i = 0; i < GetHandleCount() && DateAxis && ValueAxis; ++i) {
            int hx, hy;
            GetHandlePoint(DateAxis, ValueAxis, i, hx, hy);
            if (std::abs(X - hx) <= 3 && std::abs(Y - hy) <= 3) {
                Index = i;
                break;
            }
        }
    }
    // An index at or past NodeCount() becomes -1, the whole tool. An unmatched search ends there
    // when there are as many handles as nodes. BeginHandleDrag takes the index by reference and
    // may replace it before the hot point is made.
    if (Index < NodeCount())
        BeginHandleDrag(Index);
    else
        Index = -1;
    return std::make_unique<TChartToolHotPoint>(this, Index, DateAxis, ValueAxis, DateAxis ? DateAxis->XToDate(X) : 0,
                                                ValueAxis ? ValueAxis->YToValue(Y) : 0);
}

// Streaming --------------------------------------------------------------------------

void TCustomChartTool::DefineProperties(TFiler& Filer)
{
    Filer.DefineProperty(
        "Nodes",
        [this](TReader& Reader) {
            // Pairs past the class's node count are read and dropped: the
            // node arrays keep their size.
            Reader.ReadListBegin();
            for (int i = 0; !Reader.EndOfList(); ++i) {
                if (i >= MaxStreamedNodes)
                    throw EReadError("Too many nodes of a drawing tool");
                // Date and value are read even for a dropped pair, so the reader stays in step
                // with the list. If the list is shorter than the node count, the remaining nodes
                // keep what they had.
                const TDateTime date = Reader.ReadDate();
                const double value = Reader.ReadFloat();
                if (i < NodeCount())
                    PutNode(i, date, value);
            }
            Reader.ReadListEnd();
        },
        [this](TWriter& Writer) {
            Writer.WriteListBegin();
            for (int i = 0; i < NodeCount(); ++i) {
                Writer.WriteDate(GetNodeDate(i));
                Writer.WriteFloat(GetNodeValue(i));
            }
            Writer.WriteListEnd();
        },
        NodeCount() > 0 && FNodesStored);
    // The alert mode of a values provider whose class does not publish it,
    // in the published form (an identifier) and, as a published default,
    // left out while alerts are off, so the bytes of such tools stay as
    // they were.
    if (!dynamic_cast<IChartValuesProvider*>(this) || metaObject()->indexOfProperty("EventsMode") >= 0)
        return;
    const QMetaEnum modes = QMetaEnum::fromType<ToolEventsEnum::TEventsModeIdent>();
    Filer.DefineProperty(
        "EventsMode",
        [this, modes](TReader& Reader) {
            // Identifiers match in any case, as published ones do.
            const std::string ident = Reader.ReadIdent();
            for (int k = 0; k < modes.keyCount(); ++k)
                if (qstricmp(modes.key(k), ident.c_str()) == 0) {
                    SetToolEventsMode(TEventsMode(modes.value(k)));
                    return;
                }
            throw EReadError("Invalid events mode " + ident);
        },
        [this, modes](TWriter& Writer) { Writer.WriteIdent(modes.valueToKey(FEventsMode)); },
        FEventsMode != emDisabled);
}

// Values provider --------------------------------------------------------------------

HRESULT TToolValuesProvider::QueryInterface(const TGUID& IID, void** Obj)
{
    if (IID == IChartValuesProvider::IID) {
        *Obj = static_cast<IChartValuesProvider*>(this);
        return S_OK;
    }
    *Obj = nullptr;
    return E_NOINTERFACE;
}

QString TToolValuesProvider::GetValueName(int)
{
    return {};
}

double TToolValuesProvider::GetValueAt(int, TDateTime)
{
    return NaN;
}

// Hot point --------------------------------------------------------------------------

TChartToolHotPoint::TChartToolHotPoint(TCustomChartTool* Tool, int HandleIndex, TDateAxis* DateAxis,
                                       TChartAxis* ValueAxis, TDateTime StartDate, double StartValue)
    : FTool(Tool), FHandleIndex(HandleIndex), FDateAxis(DateAxis), FValueAxis(ValueAxis), FStartDate(StartDate),
      FStartValue(StartValue)
{
}

// Each move is measured from the press point, so moves do not add up. With a whole tool pressed at
// slot 10, a node saved at slot 5 goes to 7 when the mouse is at slot 12 and to 8 at slot 13.
// Changed is not called here, only the selection is redrawn.
void TChartToolHotPoint::MoveTo(int X, int Y)
{
    if (!FDateAxis || !FValueAxis || !FTool->Source())
        return;
    ++FMoveCount;
    FTool->MoveNode(FHandleIndex, FValueAxis, FStartDate, FDateAxis->XToDate(X), FStartValue, FValueAxis->YToValue(Y));
    if (FTool->Chart())
        FTool->Chart()->RedrawSelection();
}

void TChartToolHotPoint::Restore()
{
    FTool->RestoreNodes();
    FTool->Changed();
}
