#pragma once
// Thin solid lines as the runs of pixels the raster engine covers, and runs
// filled straight into the image a painter draws on.
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QVector>

class QPainter;

// Appends the pixels of a one-pixel square-capped line from P1 to P2, as the
// raster engine strokes it without smoothing when both ends lie inside its
// clip: a run of rows or columns for each step. The engine walks the longer
// axis (the horizontal one at 45 degrees) from the end nearer the origin of
// that axis and steps the other by a 16.16 fixed-point increment truncated
// toward zero, starting half a step in.
void AppendThinLineRuns(QVector<QRect>& Runs, const QPoint& P1, const QPoint& P2);

// Where both ends of a line must lie for its runs to be the pixels the
// painter strokes (a line reaching out of the clip is cut first): within the
// painter's clip and device, one pixel in from their edges, in the painter's
// coordinates. Meaningful only where FillsMatchThinLines holds.
QRect ThinLineArea(QPainter& Canvas);

// Fills Rects (in the painter's coordinates, none of a negative size) with
// the opaque Color: written straight into the painter's image when the
// painter draws on an image of 32 bits a pixel over it, without scaling,
// smoothing or opacity, clipped to a rectangle at most; filled through the
// painter otherwise. The same pixels either way. Leaves the painter's pen and
// brush as they were.
void FillRuns(QPainter& Canvas, const QVector<QRect>& Rects, const QColor& Color);
