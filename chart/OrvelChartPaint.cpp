// The painting pipeline of the chart control: metrics of the axis zones and
// the date axis, the back buffer, the order in which background, date axis,
// grid, panes and splitters are painted, and the repaint throttle.
//
// Invariants: a full repaint happens at most once per DrawingTimeout
// milliseconds unless a change of look forces one (ForceRepaint); between
// two timer ticks an invalidation only raises the pending counter. The back
// buffer only grows. Selection marks are painted over the buffer on every
// paint and are never part of it.
#include "base/controls/QvPaintStyle.h"
#include "chart/ChartAxis.h"
#include "chart/ChartRoutines.h"
#include "chart/ChartTool.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/OrvelChart.h"
#include "chart/TransparentSplitter.h"
#include "platform/Numeric.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>

QFont TOrvelChart::ScaleFont(const QFont& Font) const
{
    QFont scaled = Font;
    if (FPixelsPerInch != FScreenPixelsPerInch && FScreenPixelsPerInch > 0) {
        if (Font.pointSize() > 0)
            scaled.setPointSize(Font.pointSize() * FPixelsPerInch / FScreenPixelsPerInch);
        else if (Font.pixelSize() > 0)
            scaled.setPixelSize(Font.pixelSize() * FPixelsPerInch / FScreenPixelsPerInch);
    }
    return scaled;
}

void TOrvelChart::UpdateMetrics()
{
    const QFontMetrics fm(ScaleFont(font()));
    FDateAxisHeight = static_cast<int>(Round(1.5 * fm.height()));
    FLeftAxisPixels = fm.horizontalAdvance(QString(FLeftAxisWidth + 3, QLatin1Char('8')));
    FRightAxisPixels = fm.horizontalAdvance(QString(FRightAxisWidth + 3, QLatin1Char('8')));
    for (TTransparentSplitter* s : FSplitters)
        s->SetMinSize(FDateAxisHeight);
    AlignControls();
}

bool TOrvelChart::IsLeftAxisShown() const
{
    for (TChartWindow* p : FPanes)
        if (p->LeftAxisVisible())
            return true;
    return false;
}

bool TOrvelChart::IsRightAxisShown() const
{
    for (TChartWindow* p : FPanes)
        if (p->RightAxisVisible())
            return true;
    return false;
}

void TOrvelChart::Invalidate()
{
    ++FPending;
    if (FRepaintAllowed)
        update();
}

void TOrvelChart::ForceRepaint()
{
    ++FPending;
    FRepaintAllowed = true;
    update();
}

void TOrvelChart::RedrawSelection() { update(); }

void TOrvelChart::timerEvent(QTimerEvent* Event)
{
    if (Event->timerId() != FTimer.timerId()) {
        QWidget::timerEvent(Event);
        return;
    }
    FRepaintAllowed = true;
    if (FPending > 0)
        Invalidate();
}

void TOrvelChart::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::FontChange) {
        UpdateMetrics();
        ForceRepaint();
    }
    QWidget::changeEvent(Event);
}

void TOrvelChart::paintEvent(QPaintEvent* Event)
{
    QPainter painter(this);
    const bool copyOnly = FPending == 0 && !FBuffer.isNull() && FPaintedSize == size();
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
        painter.drawImage(QPoint(0, 0), FBuffer, QRect(QPoint(0, 0), size()));
    else
        painter.fillRect(rect(), ColorToQColor(FColor));
    if (!copyOnly && !FTimer.isActive())
        FTimer.start(std::max(FDrawingTimeout, 1), this);
    PaintSelection(painter);
    PaintOverlays(painter);
}

void TOrvelChart::FullRepaint()
{
    FRepaintAllowed = false;
    FPending = 0;
    if (FBuffer.isNull() || FBuffer.width() < width() || FBuffer.height() < height()) {
        const QSize grown(std::max(width(), FBuffer.isNull() ? 0 : FBuffer.width()),
            std::max(height(), FBuffer.isNull() ? 0 : FBuffer.height()));
        FBuffer = QImage(grown, QImage::Format_RGB32);
    }
    FPaintedSize = size();
    FPainting = true;
    FInvalidRect = QRect();
    {
        QPainter canvas(&FBuffer);
        canvas.setClipRect(rect());
        PaintChart(canvas, rect(), pmScreen);
    }
    FPainting = false;
    ++FRepaintCount;
}

void TOrvelChart::PaintChart(QPainter& Canvas, const QRect& Rect, TPaintMode Mode)
{
    Canvas.save();
    // On the screen the chart is painted as laid out, inside its frame; on
    // paper over the whole of Rect, without the frame.
    const QRect client = IsPrintMode(Mode) ? Rect : ClientRect().translated(Rect.topLeft());
    if (!IsPrintMode(Mode)) {
        Canvas.fillRect(Rect, ColorToQColor(FColor));
        if (!FBackBitmap.isNull()) {
            if (FBackMode == bmCenter)
                Canvas.drawImage(client.left() + (client.width() - FBackBitmap.width()) / 2,
                                 client.top() + (client.height() - FBackBitmap.height()) / 2, FBackBitmap);
            else
                Canvas.fillRect(client, QBrush(FBackBitmap));
        }
    }
    const int dateAxisTop = client.top() + client.height() - FDateAxisHeight;
    const QRect dateStrip(client.left(), dateAxisTop, client.width(), FDateAxisHeight);
    FDateAxis->PaintTo(Canvas, dateStrip, Mode);
    const QRect panesArea(client.left(), client.top(), client.width(), dateAxisTop - client.top());
    PaintVerticalGrid(Canvas, panesArea, Mode);

    FChildrenIntoBuffer = true;
    if (!IsPrintMode(Mode)) {
        for (TChartWindow* p : FPanes)
            p->PaintTo(Canvas, p->BoundsRect().translated(Rect.topLeft()), Mode);
        for (TTransparentSplitter* s : FSplitters)
            s->PaintTo(Canvas, Rect, Mode, s->BoundsRect().translated(Rect.topLeft()));
    } else {
        // On paper the panes share the area by their relative sizes and the
        // splitters take no height.
        int top = panesArea.top();
        const int bottom = panesArea.top() + panesArea.height();
        for (int i = 0; i < GetWindowCount(); ++i) {
            TChartWindow* p = FPanes[static_cast<size_t>(i)];
            const int paneBottom = i < GetWindowCount() - 1
                                       ? top + static_cast<int>(Round(p->RelativeSize() * panesArea.height()))
                                       : bottom;
            p->PaintTo(Canvas, QRect(Rect.left(), top, Rect.width(), paneBottom - top), Mode);
            if (i > 0)
                FSplitters[static_cast<size_t>(i - 1)]->PaintTo(
                    Canvas, Rect, Mode, QRect(Rect.left(), top, Rect.width(), 1));
            top = paneBottom;
        }
    }
    FChildrenIntoBuffer = false;
    if (!IsPrintMode(Mode) && FBorderStyle == bsSingle) {
        QRect frame(Rect.topLeft(), size());
        if (FCtl3D) {
            DrawStateFrame(Canvas, frame, 0, psStandard); // the sunken client edge
        } else {
            Canvas.setPen(ColorToQColor(clWindowFrame));
            Canvas.setBrush(Qt::NoBrush);
            Canvas.drawRect(frame.adjusted(0, 0, -1, -1));
        }
    }
    Canvas.restore();
}

void TOrvelChart::PaintVerticalGrid(QPainter& Canvas, const QRect& Rect, TPaintMode Mode)
{
    if (!FPanes.empty())
        FPanes.front()->PaintGrid(Canvas, Rect, Mode, true);
}

void TOrvelChart::PaintSelection(QPainter& Canvas)
{
    for (TChartWindow* p : FPanes)
        p->DrawSelection(Canvas);
}
