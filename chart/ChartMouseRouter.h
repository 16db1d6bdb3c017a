#pragma once
// The mouse of a chart control, owned by the control: it routes presses,
// moves, releases, double clicks and context menus to the splitter or pane
// they concern. The pane that took a left press keeps the moves until the
// release, as a captured window would; a dragged splitter keeps them until
// its release; a double click's release is not a click.
#include <QPointer>

class QContextMenuEvent;
class QMouseEvent;
class TChartWindow;
class TOrvelChart;

class TChartMouseRouter {
public:
    explicit TChartMouseRouter(TOrvelChart& Chart) : FChart(Chart) {}
    TChartMouseRouter(const TChartMouseRouter&) = delete;
    TChartMouseRouter& operator=(const TChartMouseRouter&) = delete;

    // Each true when the event goes on to the widget's default handling
    // (false when a splitter drag or a drop took it).
    bool Press(QMouseEvent* Event);
    bool Move(QMouseEvent* Event);
    bool Release(QMouseEvent* Event);
    void DoubleClick(QMouseEvent* Event);
    // True when a menu of the chart took the event.
    bool ContextMenu(QContextMenuEvent* Event);
    void Leave();
    // A pane leaves the chart: no event goes to it any more.
    void Forget(TChartWindow* Pane);

private:
    TOrvelChart& FChart;
    QPointer<TChartWindow> FMousePane;
    TChartWindow* FWindowUnderMouse = nullptr;
    bool FIgnoreRelease = false;
    int FDraggedSplitter = -1;
    int FDragOffset = 0;
};
