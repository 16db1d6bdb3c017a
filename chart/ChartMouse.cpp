// The mouse on the chart: the chart's mouse router (ChartMouseRouter.cpp)
// sends presses, moves, releases, double clicks and context menus to the
// pane they concern, and the pane turns them into selection, tool
// placement, handle and object drags, zoom and pan by the process-wide
// mouse mode.
#include "chart/ChartAxis.h"
#include "chart/ChartCursors.h"
#include "chart/ChartGraphics.h"
#include "chart/ChartMouseRouter.h"
#include "chart/ChartTool.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/OrvelChart.h"
#include "chart/TransparentSplitter.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A drop this close to the top of the first pane or the bottom of the last
// one makes a new pane.
constexpr int NewPaneBand = 10;

// Moves the dragged handle to (X, Y), a vertical line's in any pane; a
// pointer outside the tool's own pane (in another pane, or past its edge)
// takes the handle to the nearest row of that pane, so that a tool placed
// or dragged across panes stays where it can be seen.
void MoveHotPointIn(TOrvelChart& Chart, int X, int Y)
{
    // Without a hot point there is nothing to drag, so callers may call this in drag mode without
    // testing first.
    TChartToolHotPoint* hot = Chart.HotPoint();
    if (!hot)
        return;
    TCustomChartTool* tool = hot->Tool();
    // home stays null for a tool that has no source yet or whose source is in no pane. Such a tool
    // is not moved unless it is an all-pane line, which needs no home pane.
    const TChartWindow* home = tool->Source() ? tool->Source()->Window() : nullptr;
    if (home && !tool->IsAllPaneLine()) {
        // An empty plot rectangle would give clamp a lower bound above its upper one, so the
        // pane's bounds stand in for it. Both ends are inclusive rows: with a plot of rows 100 to
        // 299, a pointer at 350 takes the handle to 299. X is passed on unclamped.
        const QRect plot = home->PlotRect().isEmpty() ? home->BoundsRect() : home->PlotRect();
        Y = std::clamp(Y, plot.top(), plot.bottom());
    }
    if (home || tool->IsAllPaneLine())
        hot->MoveTo(X, Y);
}

} // namespace

// Pane ---------------------------------------------------------------------------------

bool TChartWindow::HitObjectAt(int X, int Y, TCustomChartTool*& Tool, TCustomChartGraphics*& Obj, bool& OnHandle) const
{
    // The outputs are set before any test, so callers may pass uninitialised variables. After a
    // true result exactly one of Tool and Obj is set; after false both are null. Callers lean on
    // this to use Obj without a test when Tool is null.
    Tool = nullptr;
    Obj = nullptr;
    OnHandle = false;
    // The search runs from the last object to the first, and each object's own tools come before
    // the object itself. A tool on an earlier object therefore loses to a later object that is hit
    // at the same point.
    for (auto it = FObjects.rbegin(); it != FObjects.rend(); ++it) {
        TCustomChartGraphics* obj = *it;
        for (int i = 0; i < obj->GetToolCount(); ++i) {
            TCustomChartTool* tool = obj->GetTool(i);
            // All-pane lines are passed over here, even those attached to this object, because the
            // chart's own list of them is searched at the end, whichever pane was hit.
            if (!tool->IsAllPaneLine() && tool->HitTest(X, Y, OnHandle)) {
                Tool = tool;
                return true;
            }
        }
        if (obj->HitTest(X, Y)) {
            Obj = obj;
            // A tool tested earlier may have written to the flag without being hit, so it is
            // cleared for an object, which has no handles.
            OnHandle = false;
            return true;
        }
    }
    // These lines come last, so an object or an ordinary tool of the pane under the pointer wins
    // over a line crossing it.
    for (TCustomChartTool* tool : FChart->AllPaneLines())
        if (tool->HitTest(X, Y, OnHandle)) {
            Tool = tool;
            return true;
        }
    OnHandle = false;
    return false;
}

// Starts whatever the current mouse mode does on a left press. The mode it leaves behind decides
// how MouseMove and MouseUp read the rest of the gesture, so a branch that begins a drag must set
// both the hot point and mmDragHandle.
void TChartWindow::MouseDown(Qt::MouseButton Button, int X, int Y)
{
    if (Button != Qt::LeftButton)
        return;
    FChart->HideHint();
    // The anchor is taken on every left press, whatever the mode, since a later move may turn out
    // to be a pan. MouseUp clears it again.
    SetPanAnchor(X);
    FChart->SetCurrentWindow(this);
    TDateAxis* dateAxis = FChart->DateAxis();
    switch (FChart->GetMouseMode()) {
    case mmNormal: {
        TCustomChartTool* tool;
        TCustomChartGraphics* obj;
        bool onHandle;
        HitObjectAt(X, Y, tool, obj, onHandle);
        if (tool) {
            // A hit tool goes straight into handle dragging, even for a plain click; MouseUp finds
            // out whether anything moved. Index -1 names no particular node, unlike the 0 and 1
            // passed when a tool is placed.
            FChart->SetSelectedTool(tool);
            TChartAxis* axis = tool->Source() ? tool->Source()->GetScaleAxis() : nullptr;
            FChart->SetHotPoint(tool->CreateHotPoint(dateAxis, axis, X, Y, -1));
            FChart->SetMouseMode(mmDragHandle);
        } else {
            // No tool was hit, so obj is the object under the pointer or null. A null active chart
            // is what lets MouseMove pan instead of dragging an object to another pane.
            FChart->SetSelectedTool(nullptr);
            FChart->SetActiveChart(obj);
        }
        if (FChart->OnClick)
            FChart->OnClick(FChart);
        break;
    }
    case mmZoom: BeginZoom(X, Y); break;
    case mmPlaceTool: {
        TCustomChartTool* tool = FChart->PendingTool();
        if (!tool || FObjects.empty())
            break;
        // The tool goes on the active object if that is in the pane clicked, else on the pane's
        // first object, so it always lands where the user pointed.
        TCustomChartGraphics* obj = FChart->ActiveChart();
        if (!obj || obj->Window() != this)
            obj = FObjects.front();
        TChartAxis* axis = obj->GetScaleAxis();
        const TDateTime date = dateAxis->XToDate(X);
        const double value = axis ? axis->YToValue(Y) : 0;
        // All nodes start at the click. For a tool with several nodes placed by dragging, node 1
        // is then dragged away from node 0; MouseUp takes nodes that still coincide as a sign that
        // the second one is yet to be placed.
        for (int i = 0; i < tool->NodeCount(); ++i) {
            tool->SetNodeDate(i, date);
            tool->SetNodeValue(i, value);
        }
        tool->SetSource(obj);
        FChart->TakePendingTool();
        FChart->SetSelectedTool(tool);
        if (tool->NodeCount() > 1 && tool->PlaceByDragging()) {
            FChart->SetHotPoint(tool->CreateHotPoint(dateAxis, axis, X, Y, 1));
            // Handle 1 follows the pointer from here on. If the button is released before it has
            // moved, placement goes on with the button up and ends with a second click.
            FChart->SetMouseMode(mmDragHandle);
        } else if (tool->EditAfterPlacement() && FChart->OnShowProperties) {
            // The mode is put back before the callback runs, so the properties are shown with no
            // placement pending.
            FChart->SetMouseMode(mmNormal);
            FChart->OnShowProperties(tool);
        } else {
            FChart->SetHotPoint(tool->CreateHotPoint(dateAxis, axis, X, Y, 0));
            FChart->SetMouseMode(mmDragHandle);
        }
        break;
    }
    case mmDragHandle:
        // The second click of a tool placed by two clicks: its node goes
        // where the click is, moved there or not; the release places it.
        MoveHotPointIn(*FChart, X, Y);
        break;
    case mmPan: FChart->SetChartCursor(ccClosedHand); break;
    default: break;
    }
}

// Carries on the gesture that MouseDown began. The cursor and hint are updated first, by the mode
// as it was before this move, and the switch may then change the mode.
void TChartWindow::MouseMove(Qt::MouseButtons Buttons, int X, int Y)
{
    UpdateCursorAndHint(Buttons, X, Y);
    const bool left = Buttons & Qt::LeftButton;
    switch (FChart->GetMouseMode()) {
    case mmNormal:
        if (left) {
            // A press on a tool has already left mmNormal, so here the button is held either on an
            // object, which starts its drag to a pane, or on empty space, which pans. Once
            // mmDragChart is set the router stops sending moves here and asks the pane under the
            // pointer for the cursor.
            if (FChart->ActiveChart()) {
                FChart->SetMouseMode(mmDragChart);
                FChart->SetChartCursor(ccDragToPane);
            } else if (HasPanAnchor()) {
                Pan(X, Y);
            }
        }
        break;
    case mmCrossHair: {
        const int x = X - FBounds.left();
        const bool inPlot = x >= 1 && x > FChart->LeftZoneWidth() && x < FBounds.width() - FChart->RightZoneWidth() &&
                            FBounds.contains(X, Y);
        if (!inPlot) {
            // A negative position is how the crosshair is hidden: PaintOverlays draws it only for
            // x of 0 or more.
            FChart->SetCrossHairPos(QPoint(-1, -1));
            FChart->HideHint();
        } else {
            FChart->SetCrossHairPos(QPoint(X, Y));
        }
        if (left && HasPanAnchor())
            Pan(X, Y);
        break;
    }
    case mmZoom:
        if (left && FZoomState != 0)
            UpdateZoom(X, Y);
        break;
    // The button is not tested, because a tool placed by two clicks has its second node following
    // the pointer with no button held.
    case mmDragHandle: MoveHotPointIn(*FChart, X, Y); break;
    case mmPan:
        if (left && HasPanAnchor())
            Pan(X, Y);
        break;
    default: break;
    }
}

// Ends the gesture. Only the left button does so; the release of another button just hides the
// hint and leaves mode, anchor and hot point as they are.
void TChartWindow::MouseUp(Qt::MouseButton Button, int X, int Y)
{
    FChart->HideHint();
    if (Button != Qt::LeftButton)
        return;
    // DblClick gets no position of its own, so it reads the point of the click's release from
    // here.
    FLastUp = QPoint(X, Y);
    ClearPanAnchor();
    switch (FChart->GetMouseMode()) {
    case mmZoom:
        // A release left of the pane or above it drops the rectangle. CancelZoom runs in either
        // case, so no zoom state outlives the release.
        if (FZoomState != 0 && X >= FBounds.left() && Y >= FBounds.top())
            FinishZoom();
        CancelZoom();
        break;
    case mmDragHandle: {
        TChartToolHotPoint* hot = FChart->HotPoint();
        if (!hot)
            break;
        TCustomChartTool* tool = hot->Tool();
        // A two-node tool placed by a click without a move: the drag goes on
        // until the second node is pulled away from the first.
        if (tool->NodeCount() > 1 && tool->GetNodeDate(0) == tool->GetNodeDate(1) &&
            tool->GetNodeValue(0) == tool->GetNodeValue(1)) {
            // The mode stays mmDragHandle and the hot point is kept. The next moves pull the
            // second node along, the second press sets it down in MouseDown, and its release comes
            // back here with the nodes apart and finishes the tool.
            FChart->FollowSecondNode();
            break;
        }
        FChart->ClipCursor(QRect());
        // A click that never moved the tool only selects it: nothing changed.
        const bool dragged = hot->MoveCount() > 0;
        // The nodes are copied so that the final move can be judged by its effect. A click
        // released where it was pressed leaves them equal and moved false; a release that shifts a
        // node without any earlier move still counts as a change.
        std::vector<std::pair<TDateTime, double>> nodes;
        for (int i = 0; i < tool->NodeCount(); ++i)
            nodes.emplace_back(tool->GetNodeDate(i), tool->GetNodeValue(i));
        MoveHotPointIn(*FChart, X, Y);
        bool moved = dragged;
        for (int i = 0; i < tool->NodeCount() && !moved; ++i)
            moved = nodes[static_cast<size_t>(i)] != std::pair(tool->GetNodeDate(i), tool->GetNodeValue(i));
        FChart->SetSelectedTool(tool);
        // The drag has to be over before Changed tells others about the tool, so the hot point is
        // destroyed first.
        FChart->TakeHotPoint().reset();
        if (moved)
            tool->Changed();
        FChart->SetMouseMode(mmNormal);
        break;
    }
    default: break;
    }
}

// Picks the callback by where the last click was released: left axis, right axis, then the chart
// itself. An axis zone whose callback is not set falls through to the chart's callbacks; one whose
// callback is set swallows the double click even when the axis test below it fails.
void TChartWindow::DblClick()
{
    FChart->SetHotPoint(nullptr);
    if (FChart->GetMouseMode() != mmNormal)
        return;
    const int x = FLastUp.x() - FBounds.left();
    const bool leftShown = FChart->IsLeftAxisShown(), rightShown = FChart->IsRightAxisShown();
    const bool leftUsed = FLeftAxis->IsUsed(), rightUsed = FRightAxis->IsUsed();
    if (x >= 0 && x <= FChart->LeftAxisPixels() && FChart->OnLeftAxisDblClick) {
        if ((leftShown && leftUsed) || (rightShown && !rightUsed))
            FChart->OnLeftAxisDblClick(this);
        return;
    }
    const int rightZone = FChart->RightAxisPixels();
    // Counted from the right edge: with a pane 800 wide and a right zone of 60, x from 740 to 800
    // belongs to the axis.
    if (x >= FBounds.width() - rightZone && x <= FBounds.width() && FChart->OnRightAxisDblClick) {
        if ((rightShown && rightUsed) || (leftShown && !leftUsed))
            FChart->OnRightAxisDblClick(this);
        return;
    }
    if (FChart->OnChartDblClick && (FChart->ActiveChart() || FChart->SelectedTool()))
        FChart->OnChartDblClick(this);
    else if (FChart->OnDblClick)
        FChart->OnDblClick(this);
}

// Shows the menu that fits the point and returns true when the event is dealt with. For a keyboard
// request Pos is only a placeholder, so the tests by position are skipped and the general menu
// opens at the pane's centre.
bool TChartWindow::DoContextPopup(const QPoint& Pos, bool FromKeyboard)
{
    FChart->HideHint();
    const int x = Pos.x() - FBounds.left();
    const QPoint global = FChart->mapToGlobal(Pos);
    if (!FromKeyboard && x >= 0 && x <= FChart->LeftZoneWidth() && FLeftAxis->IsUsed()) {
        if (QMenu* menu = FChart->LeftAxisPopup())
            menu->popup(global);
        // True even when the axis has no menu, which keeps the router from opening the chart's
        // general menu over an axis.
        return true;
    }
    if (!FromKeyboard && x >= FBounds.width() - FChart->RightZoneWidth() - 2 && FRightAxis->IsUsed()) {
        if (QMenu* menu = FChart->RightAxisPopup())
            menu->popup(global);
        return true;
    }
    if (FChart->GetMouseMode() != mmPlaceTool && !FromKeyboard) {
        // The click first selects what lies under the pointer, as a left press would. No left
        // release follows, so what the press began is undone by hand: the pan anchor is cleared,
        // the hot point is taken and restored, and drag mode goes back to normal. Otherwise the
        // tool would stick to the pointer once the menu closes.
        MouseDown(Qt::LeftButton, Pos.x(), Pos.y());
        ClearPanAnchor();
        if (FChart->ActiveChart() || FChart->SelectedTool()) {
            if (auto hot = FChart->TakeHotPoint())
                hot->Restore();
            if (FChart->GetMouseMode() == mmDragHandle)
                FChart->SetMouseMode(mmNormal);
            if (QMenu* menu = FChart->ChartPopup())
                menu->popup(global);
            return true;
        }
    }
    if (QMenu* menu = FChart->PopupMenu()) {
        menu->popup(FromKeyboard ? FChart->mapToGlobal(FBounds.center()) : global);
        return true;
    }
    return false;
}

void TChartWindow::MouseLeave()
{
    if (FChart->GetMouseMode() == mmCrossHair)
        FChart->SetCrossHairPos(QPoint(-1, -1));
    FChart->HideHint();
}

// Sets the cursor for the mode and position, and shows or hides the hint. It is called for moves,
// for object drags by the router, and from UpdateCursor with no event at all, so it must not
// change the mode or the selection.
void TChartWindow::UpdateCursorAndHint(Qt::MouseButtons Buttons, int X, int Y)
{
    const int x = X - FBounds.left();
    const bool left = Buttons & Qt::LeftButton;
    if (x <= FChart->LeftZoneWidth() || x >= FBounds.width() - FChart->RightZoneWidth() - 2) {
        // An object drag goes on over the axis zones, because an object may be dropped there as
        // well; in other modes the zones show an arrow.
        if (FChart->GetMouseMode() != mmDragChart) {
            FChart->SetChartCursor(ccArrow);
            return;
        }
    }
    const TChartMouseMode mode = FChart->GetMouseMode();
    // This relies on the order of the enumerators: modes declared after mmCrossHair show no hint,
    // so a new mode's place in the enum matters.
    if (mode > mmCrossHair)
        FChart->HideHint();
    switch (mode) {
    case mmNormal: {
        if (left && HasPanAnchor()) {
            FChart->HideHint();
            FChart->SetChartCursor(ccClosedHand);
            break;
        }
        TCustomChartTool* tool;
        TCustomChartGraphics* obj;
        bool onHandle;
        if (!HitObjectAt(X, Y, tool, obj, onHandle)) {
            FChart->HideHint();
            FChart->SetChartCursor(ccArrow);
            break;
        }
        if (FChart->HasLoadedData()) {
            QString text;
            if (tool)
                tool->GetHint(text);
            else
                text = obj->GetHint(FChart->DateAxis()->XToDate(X));
            FChart->ShowChartHint(text, FChart->mapToGlobal(QPoint(X, Y)), false);
        }
        FChart->SetChartCursor(onHandle ? ccHandle : ccSelect);
        break;
    }
    case mmCrossHair:
        if (FPlotRect.contains(X, Y) && !FObjects.empty()) {
            FChart->SetChartCursor(ccNone);
            if (!left && FChart->HasLoadedData()) {
                TChartAxis* axis = FObjects.front()->GetScaleAxis();
                QString text;
                TDateAxis* dateAxis = FChart->DateAxis();
                FChart->GetHintText(text, axis ? axis->RoundValueAt(Y) : 0, dateAxis->XToDate(X));
                // The 29 taken off here is nearly made up by the 33 that ShowChartHint adds, so
                // the hint's top sits 4 pixels below the pointer.
                FChart->ShowChartHint(text, FChart->mapToGlobal(QPoint(X, Y - 29)), true);
            }
        } else {
            FChart->SetChartCursor(ccArrow);
        }
        break;
    case mmZoom: FChart->SetChartCursor(ccZoom); break;
    case mmDragHandle: {
        TChartToolHotPoint* hot = FChart->HotPoint();
        FChart->SetChartCursor(hot && hot->HasHandle() ? ccHandle : ccSelect);
        break;
    }
    case mmDragChart: {
        bool atTop;
        TCustomChartGraphics* obj = FChart->ActiveChart();
        FChart->SetChartCursor(obj && CanDropToNewPane(obj, atTop, Y - FBounds.top()) ? ccDragToNewPane : ccDragToPane);
        break;
    }
    case mmPan: FChart->SetChartCursor(left && HasPanAnchor() ? ccClosedHand : ccOpenHand); break;
    case mmPlaceTool:
        if (TCustomChartTool* pending = FChart->PendingTool()) {
            // The cursor is looked up by the tool's class name. An arrow as the answer leaves the
            // present cursor alone.
            const int cursor = ToolPlacementCursor(pending->metaObject()->className());
            if (cursor != ccArrow)
                FChart->SetChartCursor(cursor);
        }
        break;
    }
}

// Tells whether a drop at Y, measured from this pane's top, makes a new pane. AtTop is written on
// every path. In a pane 200 high, Y below 10 counts as the top of the first pane and Y above 190
// as the bottom of the last; where both hold, the top wins.
bool TChartWindow::CanDropToNewPane(TCustomChartGraphics* Obj, bool& AtTop, int Y) const
{
    const int count = FChart->GetWindowCount();
    const bool first = count > 0 && FChart->GetWindow(0) == this;
    const bool last = count > 0 && FChart->GetWindow(count - 1) == this;
    AtTop = first && Y < NewPaneBand;
    const bool edge = AtTop || (last && Height() - Y < NewPaneBand);
    if (!edge)
        return false;
    // An object alone in the edge pane gets no new pane there: it would only leave an empty one
    // beside it.
    auto alone = [Obj](TChartWindow* pane) { return pane->GetGraphicsCount() == 1 && pane->GetGraphics(0) == Obj; };
    return AtTop ? !alone(FChart->GetWindow(0)) : !alone(FChart->GetWindow(count - 1));
}

// Y is in chart coordinates, as the router has it, and is made relative to the pane for the edge
// test. The mode goes back to normal whichever pane takes the object, which ends the drag.
void TChartWindow::DragDrop(TCustomChartGraphics* Obj, int Y)
{
    bool atTop;
    if (CanDropToNewPane(Obj, atTop, Y - FBounds.top()))
        Obj->SetWindow(FChart->AddWindow(atTop));
    else
        Obj->SetWindow(this);
    FChart->SetMouseMode(mmNormal);
}

// Chart ---------------------------------------------------------------------------------

TChartWindow* TOrvelChart::WindowAt(const QPoint& Pos) const
{
    for (TChartWindow* p : FPanes)
        if (p->BoundsRect().contains(Pos))
            return p;
    return nullptr;
}

void TOrvelChart::SetChartCursor(int Cursor)
{
    FCursorId = Cursor;
    setCursor(ChartCursorOf(Cursor));
}

// Works the cursor out again when no mouse event has come, for instance after the layout under a
// resting pointer has changed. Position and buttons are therefore asked from the system.
void TOrvelChart::UpdateCursor()
{
    if (!underMouse())
        return;
    const QPoint pos = mapFromGlobal(QCursor::pos());
    if (SplitterAt(pos) >= 0)
        SetChartCursor(ccSplit);
    else if (TChartWindow* pane = WindowAt(pos))
        pane->UpdateCursorAndHint(QGuiApplication::mouseButtons(), pos.x(), pos.y());
    else
        SetChartCursor(ccArrow);
}

void TOrvelChart::mousePressEvent(QMouseEvent* Event)
{
    if (FMouse->Press(Event))
        QWidget::mousePressEvent(Event);
}

void TOrvelChart::mouseMoveEvent(QMouseEvent* Event)
{
    if (FMouse->Move(Event))
        QWidget::mouseMoveEvent(Event);
}

void TOrvelChart::mouseReleaseEvent(QMouseEvent* Event)
{
    if (FMouse->Release(Event))
        QWidget::mouseReleaseEvent(Event);
}

void TOrvelChart::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // The base handler is not called: QWidget's default for a double click calls mousePressEvent,
    // which would route the same click again as a press.
    FMouse->DoubleClick(Event);
}

void TOrvelChart::contextMenuEvent(QContextMenuEvent* Event)
{
    if (FMouse->ContextMenu(Event))
        Event->accept();
}

void TOrvelChart::leaveEvent(QEvent* Event)
{
    FMouse->Leave();
    QWidget::leaveEvent(Event);
}
