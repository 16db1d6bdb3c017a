/*
 * Keeps the chart's picture in an off-screen image and copies it to the control until something
 * changes. Invalidate and ForceRepaint raise FPending and, when repainting is allowed, ask Qt for
 * a paint event; Paint then copies the buffer or has FullRepaint redraw it through PaintChart.
 * FullRepaint clears FRepaintAllowed and the tick handled in TimerFired sets it again, which
 * spaces out the costly redraws. PaintChart works on whatever canvas it is given, so the same code
 * serves screen and paper.
 */
#include "chart/ChartPainter.h"

#include "base/controls/QvPaintStyle.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/OrvelChart.h"
#include "chart/TransparentSplitter.h"
#include "platform/Numeric.h"

#include <QPaintEvent>
#include <QPainter>

void TChartPainter::Invalidate()
{
    ++FPending;
    if (FRepaintAllowed)
        FChart.update();
}

void TChartPainter::ForceRepaint()
{
    ++FPending;
    FRepaintAllowed = true;
    FChart.update();
}

bool TChartPainter::TimerFired(int TimerId)
{
    if (TimerId != FTimer.timerId())
        return false;
    FRepaintAllowed = true;
    // Requests held back since the last tick get their paint event now, because the flag set above
    // lets Invalidate call update().
    if (FPending > 0)
        Invalidate();
    return true;
}

void TChartPainter::Paint(QPaintEvent* Event)
{
    QPainter painter(&FChart);
    // The painted size is compared, not the buffer's: after the chart shrinks from 800 to 600
    // pixels the old buffer is still large enough but holds the wrong layout.
    const bool copyOnly = FPending == 0 && !FBuffer.isNull() && FPaintedSize == FChart.size();
    if (copyOnly) {
        ++FCopyCount;
    } else if (FRepaintAllowed) {
        FullRepaint();
    } else {
        // Throttled: remember what was asked; the next timer tick repaints.
        ++FPending;
        FInvalidRect |= Event->rect();
    }
    if (!FBuffer.isNull())
        painter.drawImage(QPoint(0, 0), FBuffer, QRect(QPoint(0, 0), FChart.size()));
    else
        painter.fillRect(FChart.rect(), ColorToQColor(FChart.Color()));
    // The lower bound of 1 matters because a Qt timer of 0 milliseconds fires on every pass of the
    // event loop.
    if (!copyOnly && !FTimer.isActive())
        FTimer.start(std::max(FChart.DrawingTimeout(), 1), &FChart);
    FChart.PaintOverBuffer(painter);
}

void TChartPainter::FullRepaint()
{
    // Both are reset before painting starts, so an Invalidate raised during the painting stays
    // pending for the next tick instead of being wiped out.
    FRepaintAllowed = false;
    FPending = 0;
    const int width = FChart.width(), height = FChart.height();
    if (FBuffer.isNull() || FBuffer.width() < width || FBuffer.height() < height) {
        // Width and height grow separately: an 800x600 buffer and a 1000x500 chart give 1000x600.
        const QSize grown(std::max(width, FBuffer.isNull() ? 0 : FBuffer.width()),
                          std::max(height, FBuffer.isNull() ? 0 : FBuffer.height()));
        FBuffer = QImage(grown, QImage::Format_RGB32);
    }
    FPaintedSize = FChart.size();
    FPainting = true;
    FInvalidRect = QRect();
    {
        QPainter canvas(&FBuffer);
        // The buffer may be larger than the chart, so painting is held to the part that Paint
        // copies.
        canvas.setClipRect(FChart.rect());
        PaintChart(canvas, FChart.rect(), pmScreen);
    }
    FPainting = false;
    ++FRepaintCount;
}

void TChartPainter::PaintChart(QPainter& Canvas, const QRect& Rect, TPaintMode Mode)
{
    Canvas.save();
    // On the screen the chart is painted as laid out, inside its frame; on
    // paper over the whole of Rect, without the frame.
    const QRect client = IsPrintMode(Mode) ? Rect : FChart.ClientRect().translated(Rect.topLeft());
    if (!IsPrintMode(Mode)) {
        Canvas.fillRect(Rect, ColorToQColor(FChart.Color()));
        const QImage back = FChart.BackImage();
        if (!back.isNull()) {
            if (FChart.BackMode() == bmCenter)
                Canvas.drawImage(client.left() + (client.width() - back.width()) / 2,
                                 client.top() + (client.height() - back.height()) / 2, back);
            else
                Canvas.fillRect(client, QBrush(back));
        }
    }
    const int axisHeight = FChart.DateAxisHeight();
    const int dateAxisTop = client.top() + client.height() - axisHeight;
    const QRect dateStrip(client.left(), dateAxisTop, client.width(), axisHeight);
    FChart.DateAxis()->PaintTo(Canvas, dateStrip, Mode);
    const QRect panesArea(client.left(), client.top(), client.width(), dateAxisTop - client.top());
    FChart.PaintVerticalGrid(Canvas, panesArea, Mode);

    FChildrenIntoBuffer = true;
    const int panes = FChart.GetWindowCount();
    if (!IsPrintMode(Mode)) {
        for (int i = 0; i < panes; ++i) {
            TChartWindow* p = FChart.GetWindow(i);
            p->PaintTo(Canvas, p->BoundsRect().translated(Rect.topLeft()), Mode);
        }
        for (int i = 0; i < FChart.GetSplitterCount(); ++i) {
            TTransparentSplitter* s = FChart.GetSplitter(i);
            s->PaintTo(Canvas, Rect, Mode, s->BoundsRect().translated(Rect.topLeft()));
        }
    } else {
        // On paper the panes share the area by their relative sizes and the
        // splitters take no height.
        int top = panesArea.top();
        // The last pane ends at this edge instead of at a rounded height, so rounding leaves no
        // gap: three equal panes in 100 pixels get 33, 33 and 34.
        const int bottom = panesArea.top() + panesArea.height();
        for (int i = 0; i < panes; ++i) {
            TChartWindow* p = FChart.GetWindow(i);
            const int paneBottom =
                i < panes - 1 ? top + static_cast<int>(Round(p->RelativeSize() * panesArea.height())) : bottom;
            p->PaintTo(Canvas, QRect(Rect.left(), top, Rect.width(), paneBottom - top), Mode);
            // Splitter i - 1 lies between panes i - 1 and i, so its one-pixel line goes at the top
            // of pane i, before top moves on.
            if (i > 0)
                FChart.GetSplitter(i - 1)->PaintTo(Canvas, Rect, Mode, QRect(Rect.left(), top, Rect.width(), 1));
            top = paneBottom;
        }
    }
    FChildrenIntoBuffer = false;
    if (!IsPrintMode(Mode) && FChart.BorderStyle() == bsSingle) {
        QRect frame(Rect.topLeft(), FChart.size());
        if (FChart.Ctl3D()) {
            DrawStateFrame(Canvas, frame, 0, psStandard); // the sunken client edge
        } else {
            Canvas.setPen(ColorToQColor(clWindowFrame));
            Canvas.setBrush(Qt::NoBrush);
            // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's
            // size, hence the -1.
            Canvas.drawRect(frame.adjusted(0, 0, -1, -1));
        }
    }
    Canvas.restore();
}
