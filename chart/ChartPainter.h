#pragma once
// The painting pipeline of a chart control, owned by the control: the back
// buffer, the order in which background, date axis, grid, panes and
// splitters are painted into it, and the repaint throttle.
//
// Invariants: a full repaint happens at most once per DrawingTimeout
// milliseconds unless a change of look forces one (ForceRepaint); between
// two timer ticks an invalidation only raises the pending counter. The back
// buffer only grows. Selection marks and overlays are painted over the
// buffer on every paint and are never part of it.
#include "chart/ChartTypes.h"

#include <QBasicTimer>
#include <QImage>
#include <QRect>
#include <QSize>

class QPainter;
class QPaintEvent;
class TOrvelChart;

class TChartPainter {
public:
    explicit TChartPainter(TOrvelChart& Chart) : FChart(Chart) {}
    TChartPainter(const TChartPainter&) = delete;
    TChartPainter& operator=(const TChartPainter&) = delete;

    // Raises the pending invalidations; repaints at once when allowed.
    void Invalidate();
    // Repaints at the next paint, throttled or not.
    void ForceRepaint();
    // The throttle's timer: true when TimerId was it (and it was handled).
    bool TimerFired(int TimerId);
    // The control's paint event: the buffer, repainted first when due, then
    // the selection marks and the overlays.
    void Paint(QPaintEvent* Event);
    // The whole chart into Rect of Canvas in Mode (see TOrvelChart::PaintChart).
    void PaintChart(QPainter& Canvas, const QRect& Rect, TPaintMode Mode);

    bool Painting() const { return FPainting; }
    bool ChildrenIntoBuffer() const { return FChildrenIntoBuffer; }
    int RepaintCount() const { return FRepaintCount; }
    int CopyCount() const { return FCopyCount; }
    QSize BufferSize() const { return FBuffer.size(); }
    int PendingInvalidations() const { return FPending; }
    bool RepaintAllowed() const { return FRepaintAllowed; }
    // The next invalidation repaints at once.
    void AllowRepaint() { FRepaintAllowed = true; }

private:
    void FullRepaint();

    TOrvelChart& FChart;
    QImage FBuffer;
    QSize FPaintedSize;
    int FPending = 1;
    bool FRepaintAllowed = true;
    QRect FInvalidRect;
    QBasicTimer FTimer;
    bool FPainting = false;
    bool FChildrenIntoBuffer = false;
    int FRepaintCount = 0;
    int FCopyCount = 0;
};
