/*
 * Turns a thin line into one-pixel-thick rectangles and fills such rectangles quickly. A caller
 * asks ThinLineArea where both ends must lie, builds the runs with AppendThinLineRuns and hands
 * them to FillRuns. FillRuns writes pixels into the image itself when DirectImage accepts the
 * painter, and otherwise draws the rectangles through the painter. Runs stay in the painter's
 * coordinates until FillRuns adds the translation.
 */
#include "chart/ThinStrokes.h"

#include "chart/ChartRoutines.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <utility>

// From (0,0) to (4,2) the step is 32768 and the start 16384, which gives columns 0-1 on row 0,
// columns 2-3 on row 1 and column 4 on row 2.
void AppendThinLineRuns(QVector<QRect>& Runs, const QPoint& P1, const QPoint& P2)
{
    QPoint a = P1, b = P2;
    int dx = b.x() - a.x(), dy = b.y() - a.y();
    if (dx == 0 && dy == 0) {
        Runs.append(QRect(a, QSize(1, 1)));
        return;
    }
    const bool steep = std::abs(dx) < std::abs(dy);
    if (steep ? dy < 0 : dx < 0) {
        std::swap(a, b);
        dx = -dx;
        dy = -dy;
    }
    const int major = steep ? dy : dx, minor = steep ? dx : dy;
    // A 32-bit division where the product fits (all of a screen): the same
    // quotient at a fraction of the cost.
    const int64_t step =
        std::abs(minor) < 32768 ? int64_t(int32_t(minor * 65536) / major) : (int64_t(minor) * 65536) / major;
    int64_t at = int64_t(steep ? a.x() : a.y()) * 65536;
    if (step > 0)
        at += step - (step >> 1);
    const int start = steep ? a.y() : a.x();
    int runStart = start, runMinor = int(at >> 16);
    // The extra pass at major + 1 yields INT32_MIN, which no real row or column matches here, so
    // the last run is closed by the same code as the others.
    for (int j = 1; j <= major + 1; ++j) {
        const int minorAt = j <= major ? int((at + j * step) >> 16) : INT32_MIN;
        if (minorAt == runMinor)
            continue;
        const int length = start + j - runStart;
        Runs.append(steep ? QRect(runMinor, runStart, 1, length) : QRect(runStart, runMinor, length, 1));
        runStart = start + j;
        runMinor = minorAt;
    }
}

QRect ThinLineArea(QPainter& Canvas)
{
    const QPaintDevice* device = Canvas.device();
    if (!device)
        return {};
    const QPoint offset(int(Canvas.transform().dx()), int(Canvas.transform().dy()));
    QRect area = QRect(0, 0, device->width(), device->height()).translated(-offset);
    if (Canvas.hasClipping())
        area &= Canvas.clipBoundingRect().toAlignedRect();
    return area.adjusted(1, 1, -1, -1);
}

namespace {

// The image a painter draws straight onto, and where in it (device
// coordinates) it may draw, when runs can be written into it directly.
QImage* DirectImage(QPainter& Canvas, QRect& Clip, QPoint& Offset)
{
    if (!FillsMatchThinLines(Canvas) || Canvas.opacity() != 1 || !Canvas.paintEngine()->systemClip().isEmpty())
        return nullptr;
    QPaintDevice* device = Canvas.paintEngine()->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format f = image->format();
    // In all three formats an opaque pixel is the same 32-bit value, so one colour word serves
    // them all. A buffer shared with another QImage is refused, because a direct write would
    // change that image too.
    if ((f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied) ||
        !image->isDetached())
        return nullptr;
    Offset = QPoint(int(Canvas.transform().dx()), int(Canvas.transform().dy()));
    Clip = image->rect();
    if (Canvas.hasClipping()) {
        const QRegion region = Canvas.clipRegion();
        // The fill loop clips to a single rectangle, so a clip of several goes through the
        // painter.
        if (region.rectCount() > 1)
            return nullptr;
        Clip &= region.boundingRect().translated(Offset);
    }
    return image;
}

} // namespace

void FillRuns(QPainter& Canvas, const QVector<QRect>& Rects, const QColor& Color)
{
    if (Rects.isEmpty())
        return;
    QRect clip;
    QPoint offset;
    QImage* image = Color.alpha() == 255 ? DirectImage(Canvas, clip, offset) : nullptr;
    if (!image) {
        // With no pen the rectangles cover exactly their own pixels; an outline would widen them.
        const QPen pen = Canvas.pen();
        const QBrush brush = Canvas.brush();
        Canvas.setPen(Qt::NoPen);
        Canvas.setBrush(Color);
        Canvas.drawRects(Rects);
        Canvas.setPen(pen);
        Canvas.setBrush(brush);
        return;
    }
    // The bits as they are: the painter draws into this very buffer.
    uchar* bits = const_cast<uchar*>(std::as_const(*image).bits());
    const qsizetype stride = image->bytesPerLine();
    const uint32_t pixel = Color.rgba();
    const int clipLeft = clip.left(), clipRight = clip.right(), clipTop = clip.top(), clipBottom = clip.bottom();
    for (const QRect& r : Rects) {
        // Bounds are inclusive on both sides: a run at 3 of width 4 with offset 10 covers 13 to
        // 16, and a clip ending at 14 leaves two pixels. The clip lies within the image, so the
        // address below stays inside the buffer.
        const int left = std::max(r.left() + offset.x(), clipLeft), right = std::min(r.right() + offset.x(), clipRight);
        const int top = std::max(r.top() + offset.y(), clipTop), bottom = std::min(r.bottom() + offset.y(), clipBottom);
        if (left > right || top > bottom)
            continue;
        uchar* line = bits + top * stride + left * qsizetype(sizeof(uint32_t));
        if (left == right) { // a column: most runs
            for (int y = top; y <= bottom; ++y, line += stride)
                *reinterpret_cast<uint32_t*>(line) = pixel;
        } else {
            for (int y = top; y <= bottom; ++y, line += stride)
                std::fill_n(reinterpret_cast<uint32_t*>(line), right - left + 1, pixel);
        }
    }
}
