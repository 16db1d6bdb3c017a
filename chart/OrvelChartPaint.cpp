// The chart control's side of painting: metrics of the axis zones and the
// date axis, and the widget events its painter (ChartPainter.cpp) serves.
#include "base/controls/QvPaintStyle.h"
#include "chart/ChartAxis.h"
#include "chart/ChartPainter.h"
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

#include <algorithm>

// Returns the font unchanged when the chart's resolution equals the screen's. Otherwise the result
// is always sized in pixels: 9 points at 600 pixels per inch become 9 * 600 / 72 = 75 pixels. Qt
// reports a point size of -1 for a font set in pixels, so such a font takes the second branch and
// scales by the ratio of the resolutions: 12 pixels at 96 also become 75 at 600.
QFont TOrvelChart::ScaleFont(const QFont& Font) const
{
    QFont scaled = Font;
    if (FPixelsPerInch != FScreenPixelsPerInch && FScreenPixelsPerInch > 0) {
        // In pixels of the target: a printer's painter would scale a point
        // size by its own resolution once more.
        if (Font.pointSizeF() > 0)
            scaled.setPixelSize(std::max(1, static_cast<int>(Round(Font.pointSizeF() * FPixelsPerInch / 72.0))));
        else if (Font.pixelSize() > 0)
            scaled.setPixelSize(Font.pixelSize() * FPixelsPerInch / FScreenPixelsPerInch);
    }
    return scaled;
}

void TOrvelChart::UpdateMetrics()
{
    // Measured with the scaled font, so the axis zones come out in pixels of the current target. A
    // line height of 16 gives a date axis 24 high, and an axis width of 6 reserves room for nine
    // digits. AlignControls comes last, once the new sizes are stored.
    const QFontMetrics fm(ScaleFont(font()));
    FDateAxisHeight = static_cast<int>(Round(1.5 * fm.height()));
    FLeftAxisPixels = fm.horizontalAdvance(QString(FLeftAxisWidth + 3, QLatin1Char('8')));
    FRightAxisPixels = fm.horizontalAdvance(QString(FRightAxisWidth + 3, QLatin1Char('8')));
    for (TTransparentSplitter* s : FSplitters)
        s->SetMinSize(FDateAxisHeight);
    AlignControls();
}

// One pane with a visible left axis is enough; a chart without panes has none.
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

void TOrvelChart::Invalidate() { FPainter->Invalidate(); }

void TOrvelChart::ForceRepaint() { FPainter->ForceRepaint(); }

// Only schedules a paint event through Qt; unlike Invalidate, it does not go through the painter.
void TOrvelChart::RedrawSelection() { update(); }

void TOrvelChart::timerEvent(QTimerEvent* Event)
{
    // The painter sees each timer first, and ids it does not claim go on to QWidget.
    if (!FPainter->TimerFired(Event->timerId()))
        QWidget::timerEvent(Event);
}

void TOrvelChart::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::FontChange) {
        // The metrics must be renewed before the repaint, or the chart would be drawn with zones
        // sized for the old font.
        UpdateMetrics();
        ForceRepaint();
    }
    QWidget::changeEvent(Event);
}

void TOrvelChart::paintEvent(QPaintEvent* Event) { FPainter->Paint(Event); }

bool TOrvelChart::Painting() const { return FPainter->Painting(); }

bool TOrvelChart::ChildrenIntoBuffer() const { return FPainter->ChildrenIntoBuffer(); }

int TOrvelChart::RepaintCount() const { return FPainter->RepaintCount(); }

int TOrvelChart::CopyCount() const { return FPainter->CopyCount(); }

QSize TOrvelChart::BufferSize() const { return FPainter->BufferSize(); }

int TOrvelChart::PendingInvalidations() const { return FPainter->PendingInvalidations(); }

bool TOrvelChart::RepaintAllowed() const { return FPainter->RepaintAllowed(); }

void TOrvelChart::PaintOverBuffer(QPainter& Canvas)
{
    // Selection first, so that the overlays end up on top of it.
    PaintSelection(Canvas);
    PaintOverlays(Canvas);
}

void TOrvelChart::PaintChart(QPainter& Canvas, const QRect& Rect, TPaintMode Mode)
{
    FPainter->PaintChart(Canvas, Rect, Mode);
}

void TOrvelChart::PaintVerticalGrid(QPainter& Canvas, const QRect& Rect, TPaintMode Mode)
{
    // The first pane alone is asked for this grid; without panes nothing is drawn.
    if (!FPanes.empty())
        FPanes.front()->PaintGrid(Canvas, Rect, Mode, true);
}

void TOrvelChart::PaintSelection(QPainter& Canvas)
{
    for (TChartWindow* p : FPanes)
        p->DrawSelection(Canvas);
}
