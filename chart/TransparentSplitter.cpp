/*
 * Draws the bar between two panes as lines only, in the chart's axis line colour adapted to the
 * paint mode. The widths of the left and right axis zones, read from the chart at each paint,
 * decide where the lines go.
 */
#include "chart/TransparentSplitter.h"

#include "base/controls/QvPaintStyle.h"
#include "chart/ChartRoutines.h"
#include "chart/OrvelChart.h"

#include <QPainter>

TTransparentSplitter::TTransparentSplitter(TOrvelChart* Chart) : TComponent(Chart), FChart(Chart)
{
    setObjectName(MakeComponentName(Chart, QStringLiteral("TTransparentSplitter")));
}

void TTransparentSplitter::PaintTo(QPainter& Canvas, const QRect&, TPaintMode Mode, const QRect& OwnRect)
{
    Canvas.save();
    Canvas.setPen(QPen(ColorToQColor(ColorForPaintMode(FChart->AxisLinesColor(), Mode)), 1));
    const int left = OwnRect.left();
    const int right = OwnRect.left() + OwnRect.width(); // one past the last column
    const int top = OwnRect.top();
    const int bottom = OwnRect.bottom();
    const int leftZone = FChart->LeftZoneWidth();
    const int rightZone = FChart->RightZoneWidth();
    // Without axis zones the top line spans the whole width; each zone present pulls its end in to
    // that zone's border.
    int lineFrom = left;
    int lineTo = right - 1;
    if (leftZone > 0) {
        const int x = left + leftZone;
        Canvas.drawLine(x, top, x, bottom);
        Canvas.drawLine(left, top, x, top);
        lineFrom = x;
    }
    if (rightZone > 0) {
        // With left 0, width 100 and a zone of 20, the border is column 79 and the zone's top line
        // runs from 79 to 99.
        const int x = right - rightZone - 1;
        Canvas.drawLine(x, top, x, bottom);
        Canvas.drawLine(x, top, right - 1, top);
        lineTo = x;
    }
    if (FChart->ViewOptions() & ViewBit(voShowSplitters))
        Canvas.drawLine(lineFrom, top, lineTo, top);
    Canvas.restore();
}
