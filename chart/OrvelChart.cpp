/*
 * Runs the chart widget: a stack of panes with a splitter between neighbours and a date axis below
 * them, plus the selection, the mouse mode, the keys and the published settings. Panes hold
 * relative sizes, which AlignControls turns into pixels after a change of structure or size.
 * Changes of data or dates pass through the viewport and the date axis, and UpdateVisibleRange
 * then reports the new range. Setters store a differing value, repaint and call Changed, while
 * flags for reading and destroying hold back work that would meet a half-built chart. The mouse
 * mode and pointer clip are shared by all charts of the process.
 */
#include "chart/OrvelChart.h"

#include "chart/ChartAxis.h"
#include "chart/ChartAxisHost.h"
#include "chart/ChartDataSource.h"
#include "chart/ChartMouseRouter.h"
#include "chart/ChartPainter.h"
#include "chart/ChartTool.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"
#include "chart/TransparentSplitter.h"
#include "platform/Exception.h"
#include "platform/Numeric.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace {

// The mouse mode of every chart of the process (GUI thread only).
TChartMouseMode MouseMode = mmNormal;

// The pointer clip (screen coordinates; empty when none) and the chart that
// grabbed the mouse for it, so that it also sees the moves outside itself.
QRect CursorClip;
// A QPointer turns null by itself when the chart is destroyed, so a later ClipCursor of another
// chart does not touch a dead widget.
QPointer<TOrvelChart> ClipGrabber;

// A background picture larger than this is refused.
constexpr qint64 MaxBackFileBytes = 64 * 1024 * 1024;
// Counted in pixels, as a small compressed file can unfold into a huge image. A picture of 8192 by
// 8192 is exactly the limit and still passes.
constexpr qint64 MaxBackPixels = 64 * 1024 * 1024;

// Ends a second node's free follow when a widget outside the chart is
// pressed; the press itself goes on to that widget.
class TOutsidePressWatch : public QObject {
public:
    // The chart is the parent, so the watch cannot outlive the chart it refers to.
    explicit TOutsidePressWatch(TOrvelChart& Chart) : QObject(&Chart), FChart(Chart) {}

protected:
    // Sits on the application and sees events of all widgets. Every path returns false, so nothing
    // is swallowed here.
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() != QEvent::MouseButtonPress && Event->type() != QEvent::MouseButtonDblClick)
            return false;
        // The application filter also sees events sent to objects that are not widgets; those are
        // passed over.
        auto* widget = qobject_cast<QWidget*>(Watched);
        if (!widget || widget == &FChart || FChart.isAncestorOf(widget))
            return false;
        // The chart's own press, passed on to the windows that hold it.
        const QPoint at = static_cast<QMouseEvent*>(Event)->globalPosition().toPoint();
        if (widget->isAncestorOf(&FChart) && FChart.rect().contains(FChart.mapFromGlobal(at)))
            return false;
        if (FChart.GetMouseMode() == mmDragHandle)
            FChart.SetMouseMode(mmNormal);
        return false;
    }

private:
    TOrvelChart& FChart;
};

// Compares addresses only and does not look into the item, so it can also be asked about an object
// that is being destroyed. Gives -1 when the item is not listed.
template <class T> int IndexIn(const std::vector<T*>& list, const T* item)
{
    const auto it = std::find(list.begin(), list.end(), item);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

} // namespace

TOrvelChart::TOrvelChart(QWidget* Parent)
    : QWidget(Parent), FPainter(std::make_unique<TChartPainter>(*this)),
      FMouse(std::make_unique<TChartMouseRouter>(*this))
{
    FCaptionFields = CaptionBit(cfSymbol) | CaptionBit(cfDate) | CaptionBit(cfOpen) | CaptionBit(cfLow) |
                     CaptionBit(cfHigh) | CaptionBit(cfClose) | CaptionBit(cfNet) | CaptionBit(cfChange) |
                     CaptionBit(cfVolume) | CaptionBit(cfIndicator) | CaptionBit(cfParameters);
    RegisterChartToolClasses();
    resize(300, 200);
    // Qt does not clear the background before a paint with these two attributes, which avoids
    // flicker but obliges the painting to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking Qt sends move events only while a button is down.
    setMouseTracking(true);
    FScreenPixelsPerInch = logicalDpiY();
    FPixelsPerInch = FScreenPixelsPerInch;
    RegisterChartClasses();
    // The date axis keeps to the host and the viewport, so the host is made first; UpdateMetrics
    // comes last, when the resolution and the axis are set.
    FAxisHost = MakeAxisHost(*this);
    FDateAxis = std::make_unique<TDateAxis>(*FAxisHost, FViewport);
    UpdateMetrics();
}

TOrvelChart::~TOrvelChart()
{
    // Set before anything is freed: the callbacks of dying panes, objects and tools check it and
    // skip layout, selection events and cursor updates.
    FDestroying = true;
    // Releases the mouse grab and clears the clip shared by all charts, if this chart holds it.
    if (ClipGrabber == this)
        ClipCursor(QRect());
    FreeComponents();
}

void TOrvelChart::FreeComponents()
{
    // The hot point refers to a tool, so it goes before the tools do.
    FHotPoint.reset();
    // Panes first: they let go of their objects without freeing them.
    for (TChartWindow* pane : findChildren<TChartWindow*>(Qt::FindDirectChildrenOnly))
        delete pane;
    FPanes.clear();
    for (TTransparentSplitter* splitter : findChildren<TTransparentSplitter*>(Qt::FindDirectChildrenOnly))
        delete splitter;
    FSplitters.clear();
    // An object frees the tools attached to it and the objects it owns.
    while (TCustomChartGraphics* obj = findChild<TCustomChartGraphics*>(QString(), Qt::FindDirectChildrenOnly))
        delete obj;
    while (TCustomChartTool* tool = findChild<TCustomChartTool*>(QString(), Qt::FindDirectChildrenOnly))
        delete tool;
}

// Structure ------------------------------------------------------------------

int TOrvelChart::IndexOfWindow(const TChartWindow* Window) const
{
    return IndexIn(FPanes, Window);
}

// Creates a pane at the top or bottom, makes it the current one and lays the chart out. Every pane
// but the first brings one splitter, which keeps the splitters one fewer than the panes.
TChartWindow* TOrvelChart::AddWindow(bool AtTop)
{
    auto* pane = new TChartWindow(this);
    // Layout is held back until the pane, the splitter and the sizes agree; it is a counter, so
    // suspensions can nest.
    ++FAlignSuspended;
    if (FPanes.empty()) {
        pane->SetBounds(ClientRect());
    } else {
        const double n = static_cast<double>(FPanes.size());
        double sum = 0;
        for (TChartWindow* p : FPanes) {
            // Each pane gives up a share of 1 / (n + 2) and the new one takes what is free. One
            // pane of size 1 shrinks to 2/3 and the new pane gets 1/3; with two panes the new one
            // gets 1/4.
            p->SetRelativeSize(p->RelativeSize() - p->RelativeSize() / (n + 2));
            sum += p->RelativeSize();
        }
        pane->SetRelativeSize(1 - sum);
        auto* splitter = new TTransparentSplitter(this);
        splitter->SetMinSize(FDateAxisHeight);
        if (AtTop)
            FSplitters.insert(FSplitters.begin(), splitter);
        else
            FSplitters.push_back(splitter);
    }
    if (AtTop)
        FPanes.insert(FPanes.begin(), pane);
    else
        FPanes.push_back(pane);
    FCurrentWindow = pane;
    --FAlignSuspended;
    AlignControls();
    Changed();
    return pane;
}

// Takes the pane out of the lists and shares its space among the others, without deleting the pane
// itself. Returns the index it had, or -1 if it was not in the chart.
int TOrvelChart::RemoveWindow(TChartWindow* Window)
{
    const int index = IndexOfWindow(Window);
    if (index < 0)
        return -1;
    ++FAlignSuspended;
    const int count = GetWindowCount();
    // The freed size is split evenly: removing 0.2 from 0.5, 0.3 and 0.2 leaves 0.6 and 0.4.
    const double x = count >= 2 ? Window->RelativeSize() / (count - 1) : 1;
    for (TChartWindow* p : FPanes)
        if (p != Window)
            p->SetRelativeSize(p->RelativeSize() + x);
    if (count > 1) {
        // The splitter above the pane goes with it; the top pane has none above, so the one below
        // it goes.
        const size_t s = static_cast<size_t>(index > 0 ? index - 1 : 0);
        TTransparentSplitter* splitter = FSplitters[s];
        FSplitters.erase(FSplitters.begin() + static_cast<long>(s));
        delete splitter;
    }
    // Chosen while the pane is still listed: the neighbour above becomes current, or for the top
    // pane the one at index 1, which is about to move up.
    if (FCurrentWindow == Window)
        FCurrentWindow = index > 0 ? FPanes[static_cast<size_t>(index - 1)] : (count > 1 ? FPanes[1] : nullptr);
    FMouse->Forget(Window);
    FPanes.erase(FPanes.begin() + index);
    --FAlignSuspended;
    AlignControls();
    Invalidate();
    return index;
}

// While the chart is being destroyed the pane only leaves the list: sharing out sizes and laying
// out again would touch parts that are going away.
void TOrvelChart::WindowDestroyed(TChartWindow* Window)
{
    if (FDestroying) {
        FPanes.erase(std::remove(FPanes.begin(), FPanes.end(), Window), FPanes.end());
        return;
    }
    RemoveWindow(Window);
}

// Lays out the date axis, panes and splitters from top to bottom. Does nothing while suspended or
// destroying. With Control given, that pane's current height is first turned into relative sizes,
// so a caller sets the height before calling.
void TOrvelChart::AlignControls(TChartWindow* Control)
{
    if (FAlignSuspended > 0 || FDestroying)
        return;
    const QRect r = ClientRect();
    const int splitters = GetSplitterCount();
    if (FReading) {
        // Panes read from a stream without a size get one from their height.
        const int available = r.height() - FDateAxisHeight - TTransparentSplitter::Thickness * splitters;
        // A pane 200 high where 500 are available gets 0.4. No bounds are set while reading, so
        // the streamed heights stay intact for this.
        for (TChartWindow* p : FPanes)
            if (p->RelativeSize() == 0 && available > 0)
                p->SetRelativeSize(double(p->Height()) / available);
        return;
    }
    const int bottom = r.top() + r.height() - FDateAxisHeight;
    FDateAxis->SetBounds(QRect(r.left(), bottom, r.width(), FDateAxisHeight));
    const int available = bottom - r.top() - TTransparentSplitter::Thickness * splitters;
    const int count = GetWindowCount();
    const int k = Control ? IndexOfWindow(Control) : -1;
    if (k >= 0 && available > 0) {
        const double c = double(Control->Height()) / available - Control->RelativeSize();
        for (int i = 0; i < count; ++i) {
            TChartWindow* p = FPanes[static_cast<size_t>(i)];
            if (i <= k)
                p->SetRelativeSize(p->RelativeSize() + c / (k + 1));
            else
                p->SetRelativeSize(p->RelativeSize() - c / (count - k));
        }
    }
    int top = r.top();
    for (int i = 0; i < count; ++i) {
        TChartWindow* p = FPanes[static_cast<size_t>(i)];
        if (i > 0) {
            FSplitters[static_cast<size_t>(i - 1)]->SetBounds(
                QRect(r.left(), top, r.width(), TTransparentSplitter::Thickness));
            top += TTransparentSplitter::Thickness;
        }
        // The last pane takes all that is left, which absorbs rounding: 100 pixels for three equal
        // panes become 33, 33 and 34.
        int h = i < count - 1 ? static_cast<int>(Round(available * p->RelativeSize())) : bottom - top;
        h = std::max(h, 14);
        // Keeps MinHeight free for each pane still to come; if this pane would eat into that, it
        // is cut back. The limit at 0 below covers a chart too small for all of them.
        const int reserve = (count - 1 - i) * TChartWindow::MinHeight;
        if (bottom - top - h - reserve < 0)
            h = bottom - top - reserve;
        h = std::max(h, 0);
        p->SetBounds(QRect(r.left(), top, r.width(), h));
        // The size is written back from the pixels actually given, so the minimum heights and
        // rounding carry over into the next layout.
        if (available > 0)
            p->SetRelativeSize(double(h) / available);
        top += h;
    }
    Changed();
}

// Splitter i lies under pane i, and NewSize is the wished height of that pane. Its lower edge has
// to stay above the date axis.
bool TOrvelChart::SplitterCanResize(TTransparentSplitter* Splitter, int& NewSize)
{
    const int index = IndexIn(FSplitters, Splitter);
    if (index < 0 || index >= GetWindowCount())
        return false;
    return FPanes[static_cast<size_t>(index)]->Top() + NewSize < FDateAxis->BoundsRect().top();
}

// Moves a splitter by giving the pane above it a new height, raised to the splitter's minimum if
// needed. Returns false and leaves the layout alone for a bad index or a position past the axis.
bool TOrvelChart::DragSplitter(int Index, int NewSize)
{
    if (Index < 0 || Index >= GetSplitterCount())
        return false;
    TTransparentSplitter* splitter = FSplitters[static_cast<size_t>(Index)];
    NewSize = std::max(NewSize, splitter->MinSize());
    if (!SplitterCanResize(splitter, NewSize))
        return false;
    TChartWindow* pane = FPanes[static_cast<size_t>(Index)];
    // The height must be set before AlignControls, which reads it to work out the new relative
    // sizes.
    pane->SetHeight(NewSize);
    AlignControls(pane);
    ForceRepaint();
    return true;
}

int TOrvelChart::SplitterAt(const QPoint& Pos) const
{
    for (int i = 0; i < GetSplitterCount(); ++i)
        if (FSplitters[static_cast<size_t>(i)]->BoundsRect().contains(Pos))
            return i;
    return -1;
}

void TOrvelChart::resizeEvent(QResizeEvent* Event)
{
    // The border is taken off the old height so that it compares with ClientRect. The first resize
    // has an invalid old size, which gives a value below zero and skips the scaling.
    const int oldHeight = Event->oldSize().height() - 2 * BorderWidth();
    const int newHeight = ClientRect().height();
    // The scaled heights matter while a stream is being read, when AlignControls takes sizes from
    // heights; otherwise the relative sizes decide.
    if (oldHeight > 0 && oldHeight != newHeight)
        for (TChartWindow* p : FPanes)
            p->SetHeight(static_cast<int>(Round(double(p->Height()) * newHeight / oldHeight)));
    AlignControls();
    QWidget::resizeEvent(Event);
}

QRect TOrvelChart::ClientRect() const
{
    const int b = BorderWidth();
    return rect().adjusted(b, b, -b, -b);
}

void TOrvelChart::SetBorderStyle(TBorderStyle Value)
{
    if (Value != FBorderStyle) {
        FBorderStyle = Value;
        FrameChanged();
    }
}

void TOrvelChart::SetCtl3D(bool Value)
{
    if (Value != FCtl3D) {
        FCtl3D = Value;
        FrameChanged();
    }
}

void TOrvelChart::FrameChanged()
{
    // The client area changed: the panes keep their relative sizes.
    AlignControls();
    ForceRepaint();
}

void TOrvelChart::SetMainChart(TMainChart* Series)
{
    if (Series != FMainChart) {
        FMainChart = Series;
        MainChartChanged();
    }
    Changed();
}

// Brings the axis and the displayed range in line with the main series. It is skipped during
// loading and reading, when dates and series are still incomplete.
void TOrvelChart::MainChartChanged()
{
    if (FLoading || FReading || !FMainChart)
        return;
    // The loaded range goes in first so that the axis is rebuilt over all of the data, and the
    // range to display is chosen afterwards.
    FViewport.SetDisplayedDates(FMainChart->LoadedFirst(), FMainChart->LoadedLast());
    FDateAxis->RebuildDates(-1);
    if (FDateAxis->GetDateCount() > FMargin) {
        // A pending range is used once and then cleared; a zero last date means that none is
        // waiting, and the whole axis is shown.
        if (FPendingLast != 0)
            FViewport.SetDisplayedDates(FPendingFirst, FPendingLast);
        else
            FViewport.SetDisplayedDates(FDateAxis->GetFirstDate(), FDateAxis->GetLastDate());
        FPendingFirst = FPendingLast = 0;
        UpdateVisibleRange();
        if (OnDatesChanged)
            OnDatesChanged(this);
    }
}

// Returns Obj itself if some pane holds it, otherwise null, so it tells whether a pointer still
// belongs to this chart.
TCustomChartGraphics* TOrvelChart::FindGraphics(TCustomChartGraphics* Obj) const
{
    for (TChartWindow* p : FPanes)
        if (p->IndexOfGraphics(Obj) >= 0)
            return Obj;
    return nullptr;
}

// Gives the first strategy in pane order, from the top down, or null.
TCustomChartGraphics* TOrvelChart::FindStrategy() const
{
    for (TChartWindow* p : FPanes)
        for (int i = 0; i < p->GetGraphicsCount(); ++i)
            if (p->GetGraphics(i)->IsStrategy())
                return p->GetGraphics(i);
    return nullptr;
}

// Calls Action for the price series in pane order. Action must not add or remove panes, as that
// would break the running loop over FPanes.
void TOrvelChart::ForEachPriceSeries(const std::function<void(TMainChart*)>& Action) const
{
    for (TChartWindow* p : FPanes)
        for (int i = 0; i < p->GetGraphicsCount(); ++i)
            if (auto* series = qobject_cast<TMainChart*>(p->GetGraphics(i)))
                Action(series);
}

// Selection and mouse mode -----------------------------------------------------

void TOrvelChart::SetActiveChart(TCustomChartGraphics* Obj)
{
    if (Obj == FActiveChart)
        return;
    // An object and a tool are not selected together: choosing one clears the other, here and in
    // SetSelectedTool.
    FSelectedTool = nullptr;
    FActiveChart = Obj;
    RedrawSelection();
    if (OnActiveChartChanged)
        OnActiveChartChanged(this);
}

void TOrvelChart::SetSelectedTool(TCustomChartTool* Tool)
{
    if (Tool == FSelectedTool)
        return;
    FActiveChart = nullptr;
    FSelectedTool = Tool;
    RedrawSelection();
}

// The chart owns the hot point handed over here, and one held before is freed.
void TOrvelChart::SetHotPoint(std::unique_ptr<TChartToolHotPoint> HotPoint)
{
    FHotPoint = std::move(HotPoint);
}

// Passes ownership to the caller and leaves the chart without a hot point, so a later change of
// mouse mode has nothing to restore.
std::unique_ptr<TChartToolHotPoint> TOrvelChart::TakeHotPoint()
{
    return std::move(FHotPoint);
}

TChartMouseMode TOrvelChart::GetMouseMode() const
{
    return MouseMode;
}

// Leaves the old mode before entering the new one: a drag still holding its hot point is undone, a
// tool waiting to be placed is deleted and a zoom is cancelled. To keep a result, a caller takes
// the hot point or pending tool out first.
void TOrvelChart::SetMouseMode(TChartMouseMode Mode)
{
    if (Mode == MouseMode)
        return;
    if (MouseMode == mmDragHandle) {
        if (FOutsidePressWatch) {
            qApp->removeEventFilter(FOutsidePressWatch);
            // Deleted later rather than at once, because this can be reached from the watch's own
            // eventFilter, which must still return.
            FOutsidePressWatch->deleteLater();
            FOutsidePressWatch = nullptr;
        }
        if (FHotPoint) {
            // Restore has to come before the reset, as the hot point is what puts the tool back.
            FHotPoint->Restore();
            FHotPoint.reset();
        }
        ClipCursor(QRect());
    }
    MouseMode = Mode;
    if (Mode != mmPlaceTool && FPendingTool) {
        TCustomChartTool* pending = FPendingTool;
        // The pointer is cleared before the delete, so ToolDestroyed finds no pending tool to deal
        // with.
        FPendingTool = nullptr;
        delete pending;
    }
    if (Mode != mmZoom && FCurrentWindow)
        FCurrentWindow->CancelZoom();
    if (Mode != mmNormal && Mode != mmCrossHair)
        HideHint();
    // During a handle drag the pointer is held inside the client area, given in screen
    // coordinates.
    if (Mode == mmDragHandle)
        ClipCursor(QRect(mapToGlobal(ClientRect().topLeft()), ClientRect().size()));
    UpdateCursor();
}

// Sets the shared clip, or clears it with an empty rectangle. The old grab is released when the
// clip ends or another chart takes over, and a new one is made only if there is none.
void TOrvelChart::ClipCursor(const QRect& ScreenRect)
{
    CursorClip = ScreenRect;
    if (ClipGrabber && (ScreenRect.isEmpty() || ClipGrabber != this)) {
        // Another widget may have grabbed the mouse since; its grab is left alone.
        if (QWidget::mouseGrabber() == ClipGrabber)
            ClipGrabber->releaseMouse();
        ClipGrabber = nullptr;
    }
    // Qt lets only a visible widget grab the mouse.
    if (!ScreenRect.isEmpty() && !ClipGrabber && isVisible()) {
        grabMouse();
        ClipGrabber = this;
    }
}

// Lets the pointer leave the chart while the second node follows it, and watches for a press
// outside, which ends the drag. Calling it again adds no second watch.
void TOrvelChart::FollowSecondNode()
{
    ClipCursor(QRect());
    if (!FOutsidePressWatch) {
        FOutsidePressWatch = new TOutsidePressWatch(*this);
        qApp->installEventFilter(FOutsidePressWatch);
    }
}

QRect TOrvelChart::CursorClipRect()
{
    return CursorClip;
}

// The right and bottom of a QRect are its last pixels inside, so they suit as limits: a clip from
// 100 with a width of 50 ends at 149, and an x of 200 becomes 149. An empty clip leaves the point
// alone.
QPoint TOrvelChart::ConfinedPoint(const QPoint& P, const QRect& Clip)
{
    if (Clip.isEmpty())
        return P;
    return {std::clamp(P.x(), Clip.left(), Clip.right()), std::clamp(P.y(), Clip.top(), Clip.bottom())};
}

// Takes and returns a position in the chart's own coordinates, while the clip is kept in screen
// coordinates. A pointer outside is moved back, and the position it was moved to is returned.
QPoint TOrvelChart::ConfinePointer(const QPoint& Pos)
{
    if (CursorClip.isEmpty())
        return Pos;
    const QPoint global = mapToGlobal(Pos);
    const QPoint inside = ConfinedPoint(global, CursorClip);
    if (inside == global)
        return Pos;
    QCursor::setPos(inside);
    return mapFromGlobal(inside);
}

// The chart holds Tool until TakePendingTool hands it on or the mode changes. A null Tool cancels
// the placement and returns to the normal mode.
void TOrvelChart::BeginToolPlacement(TCustomChartTool* Tool)
{
    if (FPendingTool && FPendingTool != Tool) {
        // A tool that was waiting to be placed is replaced, not leaked.
        TCustomChartTool* old = FPendingTool;
        FPendingTool = nullptr;
        delete old;
    }
    FPendingTool = Tool;
    // The tool is stored first, and SetMouseMode spares it only because the mode is mmPlaceTool.
    SetMouseMode(Tool ? mmPlaceTool : mmNormal);
}

// Ownership goes to the caller. Taken out this way, the tool survives the change of mode that
// follows a placement.
TCustomChartTool* TOrvelChart::TakePendingTool()
{
    TCustomChartTool* tool = FPendingTool;
    FPendingTool = nullptr;
    return tool;
}

void TOrvelChart::SetCrossHair(bool Value)
{
    if (Value)
        SetMouseMode(mmCrossHair);
}

// Drops the chart's pointers to an object that is going away. While the chart itself is destroyed
// the pointer is cleared directly, without a redraw or an OnActiveChartChanged call.
void TOrvelChart::GraphicsDestroyed(TCustomChartGraphics* Obj)
{
    if (FActiveChart == Obj) {
        if (FDestroying)
            FActiveChart = nullptr;
        else
            SetActiveChart(nullptr);
    }
    if (FMainChart == Obj)
        FMainChart = nullptr;
}

// Clears every place where the chart may still hold the tool: selection, pending placement, hot
// point and the list of lines drawn in all panes.
void TOrvelChart::ToolDestroyed(TCustomChartTool* Tool)
{
    if (FSelectedTool == Tool)
        FSelectedTool = nullptr;
    if (FPendingTool == Tool)
        FPendingTool = nullptr;
    if (FHotPoint && FHotPoint->Tool() == Tool)
        FHotPoint.reset();
    SetAllPaneLine(Tool, false);
    if (!FDestroying)
        RedrawSelection();
}

// Adds or removes a tool; asking for the state it already has changes nothing, so the list holds
// no duplicates.
void TOrvelChart::SetAllPaneLine(TCustomChartTool* Tool, bool InAllPanes)
{
    const int index = IndexIn(FAllPaneLines, Tool);
    if (InAllPanes && index < 0)
        FAllPaneLines.push_back(Tool);
    else if (!InAllPanes && index >= 0)
        FAllPaneLines.erase(FAllPaneLines.begin() + index);
}

// Finds the object after Obj, going on through the panes below and round to the top. There must be
// at least one pane, as the pane count is the divisor; TabToNext checks this.
TCustomChartGraphics* TOrvelChart::NextGraphics(TCustomChartGraphics* Obj) const
{
    const int paneCount = GetWindowCount();
    int pane = Obj && Obj->Window() ? IndexOfWindow(Obj->Window()) : 0;
    int start = Obj && Obj->Window() ? Obj->Window()->IndexOfGraphics(Obj) + 1 : 0;
    // One step more than there are panes: the starting pane is seen again, now from its first
    // object, so objects before Obj are reached and a lone object comes back to itself.
    for (int step = 0; step <= paneCount; ++step) {
        TChartWindow* p = FPanes[static_cast<size_t>((pane + step) % paneCount)];
        if (start < p->GetGraphicsCount())
            return p->GetGraphics(start);
        start = 0;
    }
    return Obj;
}

// Tab walks from an object through its tools one by one and then to the next object. With nothing
// selected it starts at the first object of the top pane.
void TOrvelChart::TabToNext()
{
    if (FPanes.empty())
        return;
    if (FActiveChart) {
        if (FActiveChart->GetToolCount() > 0)
            SetSelectedTool(FActiveChart->GetTool(0));
        else
            SetActiveChart(NextGraphics(FActiveChart));
    } else if (FSelectedTool && FSelectedTool->Source()) {
        TCustomChartGraphics* source = FSelectedTool->Source();
        int i = 0;
        while (i < source->GetToolCount() && source->GetTool(i) != FSelectedTool)
            ++i;
        if (i + 1 < source->GetToolCount())
            SetSelectedTool(source->GetTool(i + 1));
        else
            SetActiveChart(NextGraphics(source));
    } else {
        TChartWindow* first = FPanes.front();
        if (first->GetGraphicsCount() > 0)
            SetActiveChart(first->GetGraphics(0));
    }
}

void TOrvelChart::keyPressEvent(QKeyEvent* Event)
{
    switch (Event->key()) {
    case Qt::Key_Delete:
        if (FActiveChart || FSelectedTool) {
            if (FActiveChart) {
                // The main series is not deleted, yet the key still counts as handled and goes no
                // further.
                if (FActiveChart != FMainChart)
                    delete FActiveChart;
            } else {
                delete FSelectedTool;
            }
            Event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        // Escape leaves the cross hair on and ends any other mode. The key is not accepted here
        // but passed on to the base class.
        if (MouseMode != mmCrossHair)
            SetMouseMode(mmNormal);
        ClipCursor(QRect());
        if (FHotPoint) {
            FHotPoint->Restore();
            FHotPoint.reset();
        }
        break;
    case Qt::Key_Tab:
        if (MouseMode != mmDragHandle) {
            TabToNext();
            Event->accept();
            return;
        }
        break;
    default:
        if (NavigateByKey(Event->key(), Event->modifiers())) {
            HideHint();
            Event->accept();
            return;
        }
        break;
    }
    QWidget::keyPressEvent(Event);
}

bool TOrvelChart::NavigateByKey(int Key, Qt::KeyboardModifiers Modifiers)
{
    const int count = FDateAxis->GetDateCount();
    if (count == 0 || (Modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return false;
    // The span is last minus first, so a view of 20 slots has a span of 19. With 100 slots End
    // shows 80 to 99 and Home shows 0 to 19.
    const int span = LastIndex() - FirstIndex();
    // The arrows move a step as one wheel line does, the page keys a whole
    // view; Home and End keep the number of slots shown.
    switch (Key) {
    case Qt::Key_Home: ShowSlots(0, span); return true;
    case Qt::Key_End: ShowSlots(count - 1 - span, count - 1); return true;
    case Qt::Key_Left: Scroll(-1); return true;
    case Qt::Key_Right: Scroll(1); return true;
    case Qt::Key_PageUp: Scroll(-50); return true;
    case Qt::Key_PageDown: Scroll(50); return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal: ZoomIn(); return true;
    case Qt::Key_Minus: ZoomOut(); return true;
    default: return false;
    }
}

// Returning false stops Qt from moving the focus on Tab, so the key arrives in keyPressEvent and
// steps through the objects.
bool TOrvelChart::focusNextPrevChild(bool)
{
    return false;
}

// A handle drag cannot go on without the focus, so it is ended, and a hot point still held is
// restored.
void TOrvelChart::focusOutEvent(QFocusEvent* Event)
{
    if (MouseMode == mmDragHandle)
        SetMouseMode(mmNormal);
    QWidget::focusOutEvent(Event);
}

// Data and periodicity -----------------------------------------------------------

TChartDataSource* TOrvelChart::CreateDataSource()
{
    TChartDataSource* source = nullptr;
    // The handler supplies the source through the reference. Without a handler, or if it leaves
    // the pointer null, an exception is thrown, so callers do not get null. The source starts with
    // the chart's time zone.
    if (OnCreateChartDataSource)
        OnCreateChartDataSource(this, source);
    if (!source)
        throw Exception("!!!!!");
    source->SetTimeZone(FTimeZone);
    return source;
}

// Takes the highest limit among the price series, but not above that of the main series. Without a
// series in the panes it is cpIntraday.
TChartPeriodicity TOrvelChart::GetMaxPeriodicity() const
{
    bool any = false;
    TChartPeriodicity result = cpIntraday;
    ForEachPriceSeries([&](TMainChart* series) {
        const TChartPeriodicity p = series->DataSource()->GetMaxPeriodicity();
        // The first series sets the result, so the starting value does not take part in the
        // comparison.
        result = any ? std::max(result, p) : p;
        any = true;
    });
    if (!any)
        return cpIntraday;
    if (FMainChart) {
        const TChartPeriodicity main = FMainChart->DataSource()->GetMaxPeriodicity();
        if (main < result)
            result = main;
    }
    return result;
}

// The smallest interval that some price series offers, or 0 without any. The flag matters here,
// since the starting 0 would otherwise win against every positive interval.
int TOrvelChart::GetMinInterval() const
{
    bool any = false;
    int result = 0;
    ForEachPriceSeries([&](TMainChart* series) {
        const int i = series->DataSource()->GetMinInterval();
        result = any ? std::min(result, i) : i;
        any = true;
    });
    return result;
}

// Either rebuilds each price series or requests its data again; Reset has an effect only on the
// request.
void TOrvelChart::ReloadData(bool Rebuild, bool Reset)
{
    ForEachPriceSeries([&](TMainChart* series) {
        if (Rebuild)
            series->RebuildData(false, -1);
        else
            series->RequestData(Reset);
    });
}

void TOrvelChart::SetPeriodicity(TChartPeriodicity Value)
{
    // Ticks are exempt from the upper limit; any other periodicity above it is ignored without a
    // notice.
    if (Value == FPeriodicity || (Value != cpTicks && Value > GetMaxPeriodicity()))
        return;
    FPeriodicity = Value;
    ReloadData(false, false);
    Changed();
}

void TOrvelChart::SetInterval(int Value)
{
    if (Value == FInterval || Value < GetMinInterval())
        return;
    FInterval = Value;
    ReloadData(false, false);
    Changed();
}

void TOrvelChart::SetPeriodicityAndInterval(TChartPeriodicity Periodicity, int Interval)
{
    // Each setter checks its own limit, so one value can be taken while the other is refused.
    SetPeriodicity(Periodicity);
    SetInterval(Interval);
}

bool TOrvelChart::HasLoadedData() const
{
    // Both tests are needed: data state 1 alone does not say that there is a bar to show.
    return FMainChart && FMainChart->DataSource()->GetDataState() == 1 && FMainChart->GetBarCount() > 0;
}

void TOrvelChart::SetTimeZone(int Value)
{
    if (Value == FTimeZone)
        return;
    FTimeZone = Value;
    // The sources get the new zone first. The displayed range is then cleared, since its dates
    // belong to the old zone, and the date slots are built anew.
    ForEachPriceSeries([Value](TMainChart* series) { series->DataSource()->SetTimeZone(Value); });
    FViewport.SetDisplayedDates(0, 0);
    FDateAxis->RebuildDates(-1);
}

// Displayed range ----------------------------------------------------------------

void TOrvelChart::SetDisplayedFirst(TDateTime Value)
{
    // The viewport decides whether the move changes anything; if not, there is neither a repaint
    // nor an event. The two setters below work the same way.
    if (!FViewport.MoveDisplayedFirst(Value))
        return;
    UpdateVisibleRange();
    Invalidate();
    if (OnDatesChanged)
        OnDatesChanged(this);
}

void TOrvelChart::SetDisplayedLast(TDateTime Value)
{
    if (!FViewport.MoveDisplayedLast(Value))
        return;
    UpdateVisibleRange();
    Invalidate();
    if (OnDatesChanged)
        OnDatesChanged(this);
}

void TOrvelChart::SetDisplayedDates(TDateTime First, TDateTime Last)
{
    if (!FViewport.MoveDisplayedDates(First, Last))
        return;
    UpdateVisibleRange();
    Invalidate();
    if (OnDatesChanged)
        OnDatesChanged(this);
}

void TOrvelChart::UpdateVisibleRange()
{
    // The viewport call stands before the handler test on purpose: it updates the range, and must
    // run even when nobody listens. The width passed is what remains between the left and right
    // zones.
    if (FViewport.UpdateVisibleRange(FMainChart != nullptr, FMargin, width() - LeftZoneWidth() - RightZoneWidth()) &&
        OnDatesChanged)
        OnDatesChanged(this);
}

// State ----------------------------------------------------------------------------

void TOrvelChart::Changed()
{
    // The chart is marked modified in any case, but the cursor is left alone while parts of the
    // chart are being read or freed.
    SetModified(true);
    if (!FReading && !FDestroying)
        UpdateCursor();
}

// Published settings ----------------------------------------------------------------

namespace {

// Stores a differing value, then runs the setter's follow-up.
template <class T, class F> void Store(T& field, const T& value, F&& then)
{
    // An equal value ends here, so setting the same value again neither repaints nor marks the
    // chart modified.
    if (field == value)
        return;
    field = value;
    then();
}

// A change of look: stored when it differs, repainted at once.
template <class T> void StoreLook(TOrvelChart* chart, T& field, const T& value)
{
    Store(field, value, [chart] {
        chart->ForceRepaint();
        chart->Changed();
    });
}

} // namespace

void TOrvelChart::SetColor(TColor Value)
{
    StoreLook(this, FColor, Value);
}

void TOrvelChart::SetFontColor(TColor Value)
{
    StoreLook(this, FFontColor, Value);
}

void TOrvelChart::SetAxisLinesColor(TColor Value)
{
    StoreLook(this, FAxisLinesColor, Value);
}

void TOrvelChart::SetBackMode(TChartBackgroundMode Value)
{
    Store(FBackMode, Value, [this] {
        // While reading, the repaint is skipped, as further settings are still to come.
        if (!FReading)
            ForceRepaint();
        Changed();
    });
}

// Returns the picture as RGB32, or a null image. An empty Found means there was no such file;
// Found with an Error means the file was there but was refused or could not be read.
QImage ReadBackPicture(const QString& FileName, QString& Found, QString& Error)
{
    Found.clear();
    Error.clear();
    // Only a bare name counts, looked up in the data folder and its
    // Workspaces folder: a stream cannot point the chart anywhere else.
    QString name = FileName;
    // Backslashes are turned first because QFileInfo takes them as separators only on Windows.
    // "Pics\sky.bmp" thus becomes "sky.bmp" everywhere.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = QFileInfo(name).fileName();
    if (name.isEmpty() || name == QLatin1String(".."))
        return {};
    const QString dataDir = QString::fromStdString(DataDir());
    // The data folder is searched before Workspaces, and the first file found wins. The name is
    // joined on directly, so DataDir has to end with a separator.
    for (const QString& candidate : {dataDir + name, dataDir + QStringLiteral("Workspaces/") + name})
        if (QFileInfo(candidate).isFile()) {
            Found = candidate;
            break;
        }
    if (Found.isEmpty())
        return {};
    QImageReader reader(Found);
    // Asks for the size without decoding the picture, so an oversized one is refused before memory
    // is spent on it. Some formats give no size; then only the file limit applies.
    const QSize size = reader.size();
    QImage image;
    if (QFileInfo(Found).size() > MaxBackFileBytes ||
        (size.isValid() && qint64(size.width()) * size.height() > MaxBackPixels))
        Error = QStringLiteral("The background picture is too large: ") + Found;
    else if (!reader.read(&image))
        Error =
            QStringLiteral("Cannot load the background picture ") + Found + QStringLiteral(": ") + reader.errorString();
    return Error.isEmpty() ? image.convertToFormat(QImage::Format_RGB32) : QImage();
}

void TOrvelChart::SetBackFileName(const QString& Value)
{
    if (Value == FBackFileName)
        return;
    FBackFileName = Value;
    if (Value.isEmpty()) {
        FBackBitmap = QImage();
    } else {
        QString found, error;
        const QImage image = ReadBackPicture(Value, found, error);
        // If no file is found, the picture in use stays. If one is found but fails, the picture is
        // cleared, and the error is thrown only outside reading, so that a stream can still load.
        if (!found.isEmpty()) {
            FBackBitmap = image;
            if (!error.isEmpty() && !FReading)
                throw Exception(error.toStdString());
        }
    }
    if (!FReading)
        ForceRepaint();
}

void TOrvelChart::SetBackImage(const QImage& Value)
{
    // The same pixel format as ReadBackPicture gives, so the painting meets one format from either
    // way.
    FBackBitmap = Value.isNull() ? QImage() : Value.convertToFormat(QImage::Format_RGB32);
}

void TOrvelChart::SetCaptionFields(TCaptionFields Value)
{
    Store(FCaptionFields, Value, [this] {
        if (!FReading)
            ForceRepaint();
        Changed();
    });
}

void TOrvelChart::SetDisplaySwimmingBar(bool Value)
{
    StoreLook(this, FDisplaySwimmingBar, Value);
}

void TOrvelChart::SetDisplaySwimmingBarWidely(bool Value)
{
    StoreLook(this, FDisplaySwimmingBarWidely, Value);
}

void TOrvelChart::SetHLinesColor(TColor Value)
{
    StoreLook(this, FHLinesColor, Value);
}

void TOrvelChart::SetHLinesStyle(TPenStyle Value)
{
    StoreLook(this, FHLinesStyle, Value);
}

void TOrvelChart::SetLeftAxisWidth(int Value)
{
    if (Value < 0)
        return;
    Store(FLeftAxisWidth, Value, [this] {
        // The metrics are worked out from the new width first, so that the repaint already uses
        // them. A negative width is ignored.
        UpdateMetrics();
        ForceRepaint();
        Changed();
    });
}

void TOrvelChart::SetRightAxisWidth(int Value)
{
    if (Value < 0)
        return;
    Store(FRightAxisWidth, Value, [this] {
        UpdateMetrics();
        ForceRepaint();
        Changed();
    });
}

void TOrvelChart::SetMargin(int Value)
{
    if (Value < 1)
        return;
    Store(FMargin, Value, [this] {
        if (FMainChart) {
            // Noted before the rebuild, because the last date of the axis changes with the margin.
            // A view that stood at the end is moved to the new end; any other keeps its dates.
            const bool atEnd = FDateAxis->GetDateCount() > 0 && DisplayedLast() == FDateAxis->GetLastDate();
            FDateAxis->RebuildDates(-1);
            if (atEnd)
                SetDisplayedLast(FDateAxis->GetLastDate());
        }
        Changed();
    });
}

void TOrvelChart::SetMark(const QString& Value)
{
    Store(FMark, Value, [this] { Changed(); });
}

void TOrvelChart::SetSessionBreaksColor(TColor Value)
{
    StoreLook(this, FSessionBreaksColor, Value);
}

void TOrvelChart::SetSessionBreaksStyle(TPenStyle Value)
{
    StoreLook(this, FSessionBreaksStyle, Value);
}

void TOrvelChart::SetSessionBreaksMode(TSessionBreaksMode Value)
{
    StoreLook(this, FSessionBreaksMode, Value);
}

void TOrvelChart::SetShowHLines(bool Value)
{
    StoreLook(this, FShowHLines, Value);
}

bool TOrvelChart::ShowVLines() const
{
    // The settings of the vertical lines are kept by the date axis, and the chart only passes them
    // through, so there is no second copy to hold in step.
    return FDateAxis->ShowLines();
}

void TOrvelChart::SetShowVLines(bool Value)
{
    FDateAxis->SetShowLines(Value);
}

TColor TOrvelChart::VLinesColor() const
{
    return FDateAxis->LinesColor();
}

TPenStyle TOrvelChart::VLinesStyle() const
{
    return FDateAxis->LinesStyle();
}

void TOrvelChart::SetVLinesColor(TColor Value)
{
    FDateAxis->SetLinesColor(Value);
}

void TOrvelChart::SetVLinesStyle(TPenStyle Value)
{
    FDateAxis->SetLinesStyle(Value);
}

// Holidays and weekends add or remove date slots, so the axis is rebuilt before the visible range
// is taken from it, and the repaint comes after both.
void TOrvelChart::DateSlotsChanged()
{
    FDateAxis->RebuildDates(-1);
    UpdateVisibleRange();
    ForceRepaint();
    Changed();
}

void TOrvelChart::SetShowHolidays(bool Value)
{
    Store(FShowHolidays, Value, [this] { DateSlotsChanged(); });
}

void TOrvelChart::SetShowWeekends(bool Value)
{
    Store(FShowWeekends, Value, [this] { DateSlotsChanged(); });
}

void TOrvelChart::SetShowSessionBreaks(bool Value)
{
    StoreLook(this, FShowSessionBreaks, Value);
}

void TOrvelChart::SetTrueColor(bool Value)
{
    FTrueColor = Value;
    Invalidate();
}

void TOrvelChart::SetViewOptions(TChartViewOptions Value)
{
    Store(FViewOptions, Value, [this] {
        if (!FReading)
            ForceRepaint();
        Changed();
    });
}

void TOrvelChart::SetXAxisTextColor(TColor Value)
{
    StoreLook(this, FXAxisTextColor, Value);
}

void TOrvelChart::SetYAxisTextColor(TColor Value)
{
    StoreLook(this, FYAxisTextColor, Value);
}
