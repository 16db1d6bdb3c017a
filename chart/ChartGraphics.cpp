/*
 * Gives everything plotted on a chart its common behaviour: use of value axes, links to sources
 * and dependents, attached tools, painting and mouse hits. Change notices run from a source to its
 * dependents, which by default pass them on; bar counts, dates and the price scale are asked for
 * the other way, from source 0. Both chains are followed recursively and must not form a cycle.
 * The axis in use depends on scale position, pane and source 0, so axes are left before the
 * position or source changes and joined again after. A screen paint records its mapping, from
 * which the hit map is drawn on demand.
 */
#include "chart/ChartGraphics.h"

#include "base/controls/QvPaintStyle.h"
#include "chart/ChartAxis.h"
#include "chart/ChartRoutines.h"
#include "chart/ChartSources.h"
#include "chart/ChartTool.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/PriceText.h"
#include "platform/Numeric.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

// No pane is set yet, so GetScaleAxis answers with the own axis until one is, whatever the scale
// position. FSources must exist before SetSourceSlots fills it.
TCustomChartGraphics::TCustomChartGraphics(QObject* Owner) : TComponent(Owner)
{
    NameAfterClass();
    FChart = FindOwnerChart(Owner);
    FSources = new TChartSources(this); // a child object: freed with this one
    SetSourceSlots(1, skPriceSeries | skIndicator);
    FOwnAxis = std::make_unique<TChartAxis>(nullptr);
    FOwnAxis->AddUser(this);
}

TCustomChartGraphics::~TCustomChartGraphics()
{
    // Keeps RemoveDependent from reporting changes to the chart while the dependents go.
    FDestroying = true;
    while (!FTools.empty()) {
        TCustomChartTool* tool = FTools.front();
        // Taken off the list first, so that a RemoveTool call for this tool finds nothing and
        // returns without a repaint.
        FTools.erase(FTools.begin());
        tool->SetSource(nullptr);
        delete tool;
    }
    if (FChart)
        FChart->GraphicsDestroyed(this);
    if (FWindow)
        FWindow->RemoveGraphics(this);
    // One at a time from the list itself: a dependent of several sources
    // that goes with an earlier dependent leaves this list as it goes, so
    // it is never freed twice.
    while (!FDependents.empty()) {
        TCustomChartGraphics* dependent = FDependents.front();
        FDependents.erase(FDependents.begin());
        delete dependent;
    }
    // Each source must drop this object, or it would later notify and free a dependent that is
    // gone.
    for (int i = 0; i < FSources->Count(); ++i)
        if (TCustomChartGraphics* source = FSources->GetItem(i)->Source())
            source->RemoveDependent(this);
}

void TCustomChartGraphics::NameAfterClass()
{
    // Cleared first so that the object's present name does not count as taken when a free number
    // is looked for.
    setObjectName(QString());
    setObjectName(MakeComponentName(parent(), QString::fromLatin1(metaObject()->className())));
}

void TCustomChartGraphics::SetWindow(TChartWindow* Value)
{
    if (Value != FWindow) {
        if (Value)
            Value->AddGraphics(this);
        else
            FWindow->RemoveGraphics(this);
    }
    if (FChart)
        FChart->Changed();
}

// Vertical scale ---------------------------------------------------------------------

void TCustomChartGraphics::JoinAxes()
{
    // Sharing the source's axis needs no pane, so this comes before the FWindow test. A position
    // not named in this method joins nothing and stays on the own axis, which the constructor
    // joined.
    if (FScalePosition == spAsSource)
        if (TCustomChartGraphics* source = GetSource(0))
            source->GetScaleAxis()->AddUser(this);
    if (!FWindow)
        return;
    if (FScalePosition == spLeftSide || FScalePosition == spBothSide)
        FWindow->LeftAxis()->AddUser(this);
    if (FScalePosition == spRightSide || FScalePosition == spBothSide)
        FWindow->RightAxis()->AddUser(this);
}

// Must run while the scale position and source 0 are still those JoinAxes saw; otherwise the
// object stays a user of an axis it no longer draws on.
void TCustomChartGraphics::LeaveAxes()
{
    if (FScalePosition == spAsSource)
        if (TCustomChartGraphics* source = GetSource(0))
            source->GetScaleAxis()->RemoveUser(this);
    if (!FWindow)
        return;
    FWindow->LeftAxis()->RemoveUser(this);
    FWindow->RightAxis()->RemoveUser(this);
}

void TCustomChartGraphics::SetScalePosition(TScalePosition Value)
{
    if (Value == FScalePosition)
        return;
    LeaveAxes();
    FScalePosition = Value;
    JoinAxes();
    if (FChart) {
        if (FWindow)
            FChart->ForceRepaint();
        FChart->Changed();
    }
}

void TCustomChartGraphics::SetScaleType(TScaleType Value)
{
    if (Value == FScaleType)
        return;
    FScaleType = Value;
    // The local range is thrown away: the call is made for AdjustScaleRange, which stores the
    // computed range in FScaleMin and FScaleMax. A switch to stManual skips this and so starts
    // from the range last stored.
    if (Value != stManual && FChart) {
        double mn = 1.7e308, mx = -1.7e308;
        GetValueRange(mn, mx, FChart->DisplayedFirst(), FChart->DisplayedLast());
    }
    if (FWindow)
        FWindow->Invalidate();
    if (FChart)
        FChart->Changed();
}

// A bound is stored whatever the scale type (a stream may set it before the
// type); only a manual scale shows it at once.
void TCustomChartGraphics::SetScaleBound(double& Bound, double Value)
{
    // Under other scale types a stored bound lasts only until AdjustScaleRange overwrites it.
    if (Value != Bound) {
        Bound = Value;
        if (FScaleType == stManual && FWindow)
            FWindow->Invalidate();
    }
    if (FChart)
        FChart->Changed();
}

void TCustomChartGraphics::SetScaleMax(double Value)
{
    SetScaleBound(FScaleMax, Value);
}

void TCustomChartGraphics::SetScaleMin(double Value)
{
    SetScaleBound(FScaleMin, Value);
}

void TCustomChartGraphics::SetSemiLogScale(bool Value)
{
    FSemiLogScale = Value;
    if (FWindow)
        FWindow->Invalidate();
    if (FChart)
        FChart->Changed();
}

// In a pane, spAsSource follows source 0 for as long as the sources have that position too. An
// object on both sides is a user of both axes but is drawn against the right one.
TChartAxis* TCustomChartGraphics::GetScaleAxis() const
{
    if (!FWindow)
        return FOwnAxis.get();
    switch (FScalePosition) {
    case spLeftSide: return FWindow->LeftAxis();
    case spRightSide:
    case spBothSide: return FWindow->RightAxis();
    case spAsSource: {
        TCustomChartGraphics* source = GetSource(0);
        return source ? source->GetScaleAxis() : FOwnAxis.get();
    }
    default: return FOwnAxis.get();
    }
}

TPriceScale TCustomChartGraphics::GetPriceScale() const
{
    TCustomChartGraphics* source = GetSource(0);
    return source ? source->GetPriceScale() : psAsIs;
}

// An inverted range or a NaN becomes 1 to 1, and a flat range is then widened by a hundredth of
// its value each way: 50 becomes 49.5 to 50.5. A flat 0 becomes -0.1 to 0.1. Every type but
// stManual stores the result, so a manual range is not overwritten.
void TCustomChartGraphics::AdjustScaleRange(double& Min, double& Max)
{
    if (FScaleType == stScreen || FScaleType == stDataSeties) {
        if (Max < Min || IsNan(Min) || IsNan(Max))
            Min = Max = 1;
        if (Max == Min) {
            double d = std::fabs(Max) / 10;
            if (d == 0)
                d = 1;
            Max += d * 0.1;
            Min -= d * 0.1;
        }
    }
    if (FScaleType != stManual) {
        FScaleMin = Min;
        FScaleMax = Max;
    }
}

// For stScreen and stDataSeties the base leaves Min and Max as passed in. With stAsSource and no
// source they are also left, but AdjustScaleRange still stores them.
void TCustomChartGraphics::GetValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate)
{
    if (FScaleType == stAsSource) {
        if (TCustomChartGraphics* source = GetSource(0))
            source->GetValueRange(Min, Max, FirstDate, LastDate);
        AdjustScaleRange(Min, Max);
    } else if (FScaleType == stManual) {
        Min = FScaleMin;
        Max = FScaleMax;
    }
}

// Sources and dependents --------------------------------------------------------------

int TCustomChartGraphics::GetSourceCount() const
{
    return FSources->Count();
}

// Count must not be negative, as the second loop ends only when the sizes match. A slot is emptied
// before it is deleted so that its source is unlinked first.
void TCustomChartGraphics::SetSourceSlots(int Count, uint8_t Kinds)
{
    while (FSources->Count() < Count)
        FSources->Add();
    while (FSources->Count() > Count) {
        FSources->GetItem(FSources->Count() - 1)->SetSource(nullptr);
        FSources->Delete(FSources->Count() - 1);
    }
    FSourceKinds = Kinds;
}

TCustomChartGraphics* TCustomChartGraphics::GetSource(int Index) const
{
    if (Index < 0 || Index >= FSources->Count())
        return nullptr;
    return FSources->GetItem(Index)->Source();
}

// Index may be one past the last slot, which appends a slot; a higher or negative index is
// ignored.
void TCustomChartGraphics::SetSource(int Index, TCustomChartGraphics* Value)
{
    if (Index < 0 || Index > FSources->Count())
        return;
    // An object scaled as its source uses source 0's axis, so it must leave through the old source
    // before the slot changes and join through the new one after.
    const bool asSource = Index == 0 && FScalePosition == spAsSource;
    if (asSource)
        if (TCustomChartGraphics* old = GetSource(0))
            old->GetScaleAxis()->RemoveUser(this);
    if (Index == FSources->Count())
        FSources->Add();
    FSources->GetItem(Index)->SetSource(Value);
    if (asSource && Value)
        Value->GetScaleAxis()->AddUser(this);
}

// A dependent is listed once even if it uses this source in several slots, so it is notified and
// freed once.
void TCustomChartGraphics::AddDependent(TCustomChartGraphics* Obj)
{
    if (!Obj || std::find(FDependents.begin(), FDependents.end(), Obj) != FDependents.end())
        return;
    FDependents.push_back(Obj);
    // While a stream is being read the links may be incomplete, so no calculation is started.
    if (FChart && !FChart->IsReading())
        Obj->Refresh();
    if (FChart)
        FChart->Changed();
}

void TCustomChartGraphics::RemoveDependent(TCustomChartGraphics* Obj)
{
    FDependents.erase(std::remove(FDependents.begin(), FDependents.end(), Obj), FDependents.end());
    if (FChart && !FDestroying)
        FChart->Changed();
}

void TCustomChartGraphics::NotifyBarChanged(int Bar, uint8_t Kind)
{
    // Counted by index because a dependent's reaction could add to the list, which would
    // invalidate iterators.
    for (size_t i = 0; i < FDependents.size(); ++i)
        FDependents[i]->BarChanged(Bar, Kind);
}

void TCustomChartGraphics::NotifyDataChanged(int FromBar)
{
    // Studies first, strategies after every study of the same source.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < FDependents.size(); ++i)
            if (FDependents[i]->IsStrategy() == (pass == 1))
                FDependents[i]->DataChanged(FromBar);
}

void TCustomChartGraphics::NotifyDataComplete()
{
    for (size_t i = 0; i < FDependents.size(); ++i)
        FDependents[i]->DataComplete();
}

void TCustomChartGraphics::BarChanged(int Bar, uint8_t Kind)
{
    NotifyBarChanged(Bar, Kind);
}

// The bar is not passed on: this object's own dependents are told that everything from bar 0
// changed.
void TCustomChartGraphics::DataChanged(int)
{
    NotifyDataChanged(0);
}

void TCustomChartGraphics::DataComplete()
{
    NotifyDataComplete();
}

// Tools ---------------------------------------------------------------------------------

void TCustomChartGraphics::ToolsChanged()
{
    if (FWindow)
        FWindow->Invalidate();
    if (FChart)
        FChart->Changed();
}

void TCustomChartGraphics::AddTool(TCustomChartTool* Tool)
{
    if (!Tool || std::find(FTools.begin(), FTools.end(), Tool) != FTools.end())
        return;
    FTools.push_back(Tool);
    ToolsChanged();
}

// Only unlinks the tool; the destructor frees just the tools still listed.
void TCustomChartGraphics::RemoveTool(TCustomChartTool* Tool)
{
    const auto it = std::find(FTools.begin(), FTools.end(), Tool);
    if (it == FTools.end())
        return;
    FTools.erase(it);
    // A hot point of this tool would otherwise stay active after the tool has left.
    if (FChart && FChart->HotPoint() && FChart->HotPoint()->Tool() == Tool)
        FChart->SetHotPoint(nullptr);
    ToolsChanged();
}

// Values ----------------------------------------------------------------------------------

QString TCustomChartGraphics::GetCaption() const
{
    return {};
}

// Bars and dates are those of source 0, so by default a bar index means the same bar here and in
// the source. Without a source there are no bars, and dates and indexes come back as 0.
int TCustomChartGraphics::GetBarCount() const
{
    const TCustomChartGraphics* source = GetSource(0);
    return source ? source->GetBarCount() : 0;
}

TDateTime TCustomChartGraphics::GetDate(int Bar) const
{
    const TCustomChartGraphics* source = GetSource(0);
    return source ? source->GetDate(Bar) : 0;
}

int TCustomChartGraphics::DateToBar(bool RoundUp, TDateTime Date) const
{
    const TCustomChartGraphics* source = GetSource(0);
    return source ? source->DateToBar(RoundUp, Date) : 0;
}

double TCustomChartGraphics::GetValue(int, uint8_t) const
{
    return 0;
}

void TCustomChartGraphics::GetValues(uint8_t Kind, TDoubleArray& Values) const
{
    const int count = GetBarCount();
    Values.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        Values[static_cast<size_t>(i)] = GetValue(i, Kind);
}

// With a source, emptiness is the source's; a NaN value of this object counts only when it has
// none.
bool TCustomChartGraphics::IsEmptyBar(int Bar) const
{
    const TCustomChartGraphics* source = GetSource(0);
    return source ? source->IsEmptyBar(Bar) : IsNan(GetValue(Bar, vkRepresentative));
}

QString TCustomChartGraphics::GetHint(TDateTime Date) const
{
    const double value = GetValueAt(vkRepresentative, Date);
    const QString date = BarDateText(Date, Chart() ? Chart()->Periodicity() : cpDaily);
    // One arg call fills all five places in a single pass, so a percent sign and digit inside the
    // caption is not taken for a place marker.
    return QStringLiteral("%1\r\n%2: %3\r\n%4: %5")
        .arg(GetCaption(), QCoreApplication::translate("Chart", "Date"), date,
             QCoreApplication::translate("Chart", "Value"), PriceText(GetPriceScale(), value));
}

// Painting ---------------------------------------------------------------------------------

void TCustomChartGraphics::Paint(QPainter&, const QRect& Rect, int Pass, TDateTime FirstDate, TDateTime LastDate,
                                 TChartAxis* Axis, TDateAxis* DateAxis)
{
    // Only the own axis is scaled here; a shared axis is used as it comes.
    if (Axis && Axis == FOwnAxis.get())
        Axis->CalcScale(Rect, FirstDate, LastDate);
    // An override must call this for its screen pass, or the hit map keeps an earlier mapping. The
    // hit map pass must not set the stale flag, or each hit test would draw the map again.
    if (Pass == pmScreen) {
        FHitStale = true;
        FHitRect = Rect;
        FHitFirst = FirstDate;
        FHitLast = LastDate;
        FHitAxis = Axis;
        FHitDateAxis = DateAxis;
    }
}

void TCustomChartGraphics::DrawHitBitmap() const
{
    // The hit map covers the painted rectangle; the object paints into it in
    // black with the mapping of its last screen paint, which the axes keep
    // until the next paint.
    FHitStale = false;
    auto* self = const_cast<TCustomChartGraphics*>(this);
    self->PrepareHitBitmap(FHitRect);
    if (!FHitAxis || !FHitDateAxis)
        return;
    QPainter hit(&FHitBitmap);
    // With a rectangle at (50, 20), chart point (60, 25) falls on map pixel (10, 5); HitTest
    // subtracts the same origin.
    hit.translate(-FHitRect.topLeft());
    hit.setPen(Qt::black);
    hit.setBrush(Qt::black);
    self->Paint(hit, FHitRect, pmHitMap, FHitFirst, FHitLast, FHitAxis, FHitDateAxis);
}

// Clearing the stale flag keeps HitBitmap from painting with the axes of a pane already left, and
// the null image makes HitTest answer false until the next screen paint.
void TCustomChartGraphics::ForgetHitMap()
{
    FHitStale = false;
    FHitAxis = nullptr;
    FHitDateAxis = nullptr;
    FHitBitmap = QImage();
}

const QImage& TCustomChartGraphics::HitBitmap() const
{
    if (FHitStale)
        DrawHitBitmap();
    return FHitBitmap;
}

// The image is at least 1 by 1, because a painter cannot open the null image an empty rectangle
// would give.
void TCustomChartGraphics::PrepareHitBitmap(const QRect& Rect)
{
    // Two bytes a pixel, black on white: the painter fills runs of pixels of
    // this format in place, where for one-bit and grey-scale images it hands
    // long runs to worker threads and waits for them.
    if (FHitBitmap.size() != Rect.size())
        FHitBitmap = QImage(Rect.size().expandedTo(QSize(1, 1)), QImage::Format_RGB16);
    // Needed for a reused image too, whose old pixels would still be hit.
    FHitBitmap.fill(Qt::white);
    FHitOrigin = Rect.topLeft();
}

// The test runs each time true is set, even if alerts were already on. A source 0 that is missing
// or no TMainChart is passed over.
void TCustomChartGraphics::SetGenerateAlert(bool Value)
{
    FGenerateAlert = Value;
    if (Value)
        if (auto* series = qobject_cast<TMainChart*>(GetSource(0)))
            series->NewPeriod();
}

bool TCustomChartGraphics::HitTest(int X, int Y) const
{
    // Scaled by distances 0 to 2, these sample the point, its eight neighbours and eight points
    // two pixels out, 17 pixels in all; an offset such as (2, 1) is not among them.
    static const int offsets[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    // Fetched first because drawing a stale map also sets FHitOrigin, used below.
    const QImage& map = HitBitmap();
    if (map.isNull())
        return false;
    for (int distance = 0; distance <= 2; ++distance)
        for (const auto& o : offsets) {
            const int x = X - FHitOrigin.x() + distance * o[0];
            const int y = Y - FHitOrigin.y() + distance * o[1];
            // The bounds come first, as pixel needs a valid position. A grey below 128 counts as a
            // hit, so a smoothed edge hits when more than half dark.
            if (x >= 0 && y >= 0 && x < FHitBitmap.width() && y < FHitBitmap.height() &&
                qGray(FHitBitmap.pixel(x, y)) < 128)
                return true;
        }
    return false;
}

void TCustomChartGraphics::DrawCaption(QPainter& Canvas, int& X, int Y, TPaintMode)
{
    TextOutAdvance(Canvas, X, Y, GetCaption());
}

void TCustomChartGraphics::DrawSelection(QPainter& Canvas, const QRect&, TDateTime, TDateTime, TChartAxis* Axis,
                                         TDateAxis* DateAxis)
{
    if (!FChart || !Axis || !DateAxis)
        return;
    const TChartViewport& view = DateAxis->Viewport();
    const int first = view.FirstIndex();
    const int last = std::min(view.LastIndex(), view.GetDateCount() - 1);
    if (last < first)
        return;
    int step = 1;
    // Marks lie about 60 pixels apart: bars 6 pixels wide give a step of 10. Bars 200 wide round
    // to 0, which becomes 1 below.
    if (!FMarkEveryBar && DateAxis->UnitWidth() > 0)
        step = static_cast<int>(Round(60 / DateAxis->UnitWidth()));
    if (step <= 0)
        step = 1;
    const int firstBar = DateToBar(true, DateAxis->GetDate(first));
    // Rounded down to a multiple of step so that the first bar in view can be marked at once: bar
    // 47 with step 10 gives 40, and the next mark is due at 57.
    int nextMark = firstBar / step * step;
    const int offset = static_cast<int>(Round(GetBarOffset() * DateAxis->UnitWidth()));
    Canvas.save();
    // Exclusive-or with white inverts the pixels underneath; the same mark drawn again would
    // restore them.
    Canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    for (int index = first; index <= last; ++index) {
        const TDateTime date = DateAxis->GetDate(index);
        const int bar = DateToBar(true, date);
        // DateToBar rounds up, so a date without a bar of its own yields a later bar; comparing
        // dates skips it instead of marking it in the wrong place. The bar count is tested before
        // GetDate is asked.
        if (bar >= GetBarCount() || GetDate(bar) != date || IsEmptyBar(bar) || bar < nextMark)
            continue;
        const int x = DateAxis->IndexToX(index) + offset;
        const int y = Axis->ValueToY(GetValue(bar, vkRepresentative));
        Canvas.fillRect(x - 3, y - 3, 6, 6, Qt::white);
        // Counted from the bar marked, so when a due bar is empty the next filled one takes the
        // mark.
        nextMark = bar + step;
    }
    Canvas.restore();
}
