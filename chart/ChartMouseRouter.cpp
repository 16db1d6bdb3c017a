/*
 * Chooses one receiver for each mouse event and remembers it for as long as a gesture lasts. A
 * left press picks either a splitter, kept by index, or a pane, kept in FMousePane; Move and
 * Release look at those before they look at what lies under the pointer. FWindowUnderMouse is
 * separate and serves to tell a pane that the pointer has left it. Dragging an object between
 * panes is the exception to the capture: there the pane under the pointer matters, and Release
 * hands it the drop.
 */
#include "chart/ChartMouseRouter.h"

#include "chart/ChartCursors.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/OrvelChart.h"
#include "chart/TransparentSplitter.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

bool TChartMouseRouter::Press(QMouseEvent* Event)
{
    const QPoint pos = FChart.ConfinePointer(Event->position().toPoint());
    FChart.HideHint();
    if (Event->button() == Qt::LeftButton) {
        FDraggedSplitter = FChart.SplitterAt(pos);
        if (FDraggedSplitter >= 0) {
            // Remembers where the splitter was gripped, so it does not jump to the pointer.
            // Gripped at 203 with its top at 200, the offset is 3; a move to 253 with the upper
            // pane's top at 50 asks for a height of 253 - 3 - 50 = 200.
            FDragOffset = pos.y() - FChart.GetSplitter(FDraggedSplitter)->BoundsRect().top();
            return false;
        }
        FMousePane = FChart.WindowAt(pos);
    }
    if (TChartWindow* pane = FChart.WindowAt(pos))
        pane->MouseDown(Event->button(), pos.x(), pos.y());
    return true;
}

bool TChartMouseRouter::Move(QMouseEvent* Event)
{
    const QPoint pos = FChart.ConfinePointer(Event->position().toPoint());
    if (FDraggedSplitter >= 0) {
        // Splitter i lies below pane i, so the same index finds the pane being resized.
        TChartWindow* above = FChart.GetWindow(FDraggedSplitter);
        FChart.DragSplitter(FDraggedSplitter, pos.y() - FDragOffset - above->Top());
        return false;
    }
    TChartWindow* under = FChart.WindowAt(pos);
    if (FWindowUnderMouse && FWindowUnderMouse != under)
        FWindowUnderMouse->MouseLeave();
    FWindowUnderMouse = under;
    if (FChart.GetMouseMode() == mmDragChart) {
        // An object is dragged: the pane under the mouse tells where it goes.
        if (under)
            under->UpdateCursorAndHint(Event->buttons(), pos.x(), pos.y());
        else
            FChart.SetChartCursor(ccForbidden);
    } else if (TChartWindow* pane = (Event->buttons() & Qt::LeftButton) && FMousePane ? FMousePane.data() : under) {
        pane->MouseMove(Event->buttons(), pos.x(), pos.y());
    } else {
        FChart.SetChartCursor(FChart.SplitterAt(pos) >= 0 ? ccSplit : ccArrow);
    }
    return true;
}

bool TChartMouseRouter::Release(QMouseEvent* Event)
{
    const QPoint pos = FChart.ConfinePointer(Event->position().toPoint());
    if (FDraggedSplitter >= 0 && Event->button() == Qt::LeftButton) {
        FDraggedSplitter = -1;
        return false;
    }
    // Set by DoubleClick and used up by one release, so the pane gets no MouseUp for a press it
    // never saw.
    if (FIgnoreRelease) {
        FIgnoreRelease = false;
        return false;
    }
    if (FChart.GetMouseMode() == mmDragChart && Event->button() == Qt::LeftButton) {
        TChartWindow* target = FChart.WindowAt(pos);
        if (target && FChart.ActiveChart())
            target->DragDrop(FChart.ActiveChart(), pos.y());
        else
            FChart.SetMouseMode(mmNormal);
        FMousePane = nullptr;
        return false;
    }
    // The capturing pane is copied before FMousePane is cleared, so it still gets its release when
    // the pointer is over another pane or none.
    TChartWindow* pane = FMousePane ? FMousePane.data() : FChart.WindowAt(pos);
    if (Event->button() == Qt::LeftButton)
        FMousePane = nullptr;
    if (pane)
        pane->MouseUp(Event->button(), pos.x(), pos.y());
    return true;
}

void TChartMouseRouter::DoubleClick(QMouseEvent* Event)
{
    // The second press of a double click; its release is not a click.
    const QPoint pos = Event->position().toPoint();
    FIgnoreRelease = true;
    if (Event->button() != Qt::LeftButton)
        return;
    if (TChartWindow* pane = FChart.WindowAt(pos))
        pane->DblClick();
    else if (FChart.DateAxis()->BoundsRect().contains(pos) && FChart.OnDateAxisDblClick)
        FChart.OnDateAxisDblClick(&FChart);
}

bool TChartMouseRouter::ContextMenu(QContextMenuEvent* Event)
{
    const bool keyboard = Event->reason() == QContextMenuEvent::Keyboard;
    FChart.HideHint();
    // A keyboard request has no meaningful pointer position, so it goes to the current pane.
    TChartWindow* pane = keyboard ? FChart.CurrentWindow() : FChart.WindowAt(Event->pos());
    if (!pane && !keyboard && FChart.DateAxis()->BoundsRect().contains(Event->pos())) {
        if (QMenu* menu = FChart.DateAxisMenu())
            menu->popup(Event->globalPos());
        return true;
    }
    if (pane && pane->DoContextPopup(keyboard ? QPoint(-1, -1) : Event->pos(), keyboard))
        return true;
    if (QMenu* menu = FChart.PopupMenu()) {
        menu->popup(Event->globalPos());
        return true;
    }
    return false;
}

void TChartMouseRouter::Leave()
{
    if (FWindowUnderMouse)
        FWindowUnderMouse->MouseLeave();
    else
        FChart.HideHint();
    FWindowUnderMouse = nullptr;
}

// FWindowUnderMouse is a plain pointer and must be cleared before the pane is gone, or the next
// Move would call MouseLeave on it.
void TChartMouseRouter::Forget(TChartWindow* Pane)
{
    if (FWindowUnderMouse == Pane)
        FWindowUnderMouse = nullptr;
}
