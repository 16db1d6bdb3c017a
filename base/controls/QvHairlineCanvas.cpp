/*
 * Redirects painting to a QPainter that is already active on another device and widens the pens
 * that would come out thinner than one pixel there. A painter opened on the canvas gets its engine
 * from paintEngine; Qt then sends state changes to updateState and primitives to the draw methods,
 * and both go on to the target painter. The canvas owns the engine, which holds the target only by
 * reference. Size and resolution queries are answered from the target's device, apart from the
 * pixel ratio, which is reported as 1.
 */
#include "base/controls/QvHairlineCanvas.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

// Every drawing goes to the target with the canvas painter's state; the
// engine claims every feature, so the painter hands over untransformed
// primitives and the target applies the transform.
class TQvHairlineCanvas::TEngine final : public QPaintEngine {
public:
    explicit TEngine(QPainter& target) : QPaintEngine(AllFeatures), FTarget(target) {}

    QPainter& Target() const { return FTarget; }
    // There is nothing to set up, as the target painter is already active; returning true lets the
    // canvas painter start.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }

    void updateState(const QPaintEngineState& state) override
    {
        const DirtyFlags dirty = state.state();
        // The transform goes first: a clip is taken under the transform it
        // was set with.
        if (dirty & DirtyTransform)
            FTarget.setTransform(state.transform());
        // The pen depends on the transform too: a pen 2 wide passes unchanged at scale 1 but is a
        // hairline at scale 0.25, where it covers half a pixel. A change of scale alone therefore
        // derives it again from the unmodified pen in the state.
        if (dirty & (DirtyPen | DirtyTransform))
            FTarget.setPen(DevicePen(state.pen(), state.transform()));
        if (dirty & DirtyBrush)
            FTarget.setBrush(state.brush());
        if (dirty & DirtyBrushOrigin)
            FTarget.setBrushOrigin(state.brushOrigin());
        if (dirty & DirtyFont)
            FTarget.setFont(state.font());
        // setRenderHints leaves the hints it is not given as they are, so all are cleared first;
        // otherwise a hint the canvas painter dropped would stay on in the target.
        if (dirty & DirtyHints) {
            FTarget.setRenderHints(~QPainter::RenderHints(), false);
            FTarget.setRenderHints(state.renderHints(), true);
        }
        if (dirty & DirtyCompositionMode)
            FTarget.setCompositionMode(state.compositionMode());
        if (dirty & DirtyOpacity)
            FTarget.setOpacity(state.opacity());
        if (dirty & DirtyClipRegion)
            FTarget.setClipRegion(state.clipRegion(), state.clipOperation());
        if (dirty & DirtyClipPath)
            FTarget.setClipPath(state.clipPath(), state.clipOperation());
        // Setting a clip turns clipping on in a QPainter, so the enabled flag has to follow the
        // region and the path; passed before them, a disabled clip would come back on.
        if (dirty & (DirtyClipEnabled | DirtyClipRegion | DirtyClipPath))
            FTarget.setClipping(state.isClipEnabled());
        // The painter may not flag them: they are cheap to pass every time.
        FTarget.setBackground(state.backgroundBrush());
        FTarget.setBackgroundMode(state.backgroundMode());
    }

    void drawPath(const QPainterPath& path) override { FTarget.drawPath(path); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override { Polygon(points, count, mode); }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override { Polygon(points, count, mode); }
    void drawLines(const QLineF* lines, int count) override { FTarget.drawLines(lines, count); }
    void drawLines(const QLine* lines, int count) override { FTarget.drawLines(lines, count); }
    void drawRects(const QRectF* rects, int count) override { FTarget.drawRects(rects, count); }
    void drawRects(const QRect* rects, int count) override { FTarget.drawRects(rects, count); }
    void drawPoints(const QPointF* points, int count) override { FTarget.drawPoints(points, count); }
    void drawPoints(const QPoint* points, int count) override { FTarget.drawPoints(points, count); }
    void drawEllipse(const QRectF& rect) override { FTarget.drawEllipse(rect); }
    void drawEllipse(const QRect& rect) override { FTarget.drawEllipse(rect); }
    void drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF& source) override
    {
        FTarget.drawPixmap(rect, pixmap, source);
    }
    void drawImage(const QRectF& rect, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags flags) override
    {
        FTarget.drawImage(rect, image, source, flags);
    }
    void drawTiledPixmap(const QRectF& rect, const QPixmap& pixmap, const QPointF& offset) override
    {
        FTarget.drawTiledPixmap(rect, pixmap, offset);
    }
    void drawTextItem(const QPointF& at, const QTextItem& item) override { FTarget.drawTextItem(at, item); }

private:
    // Shared by the integer and floating-point overloads. A polyline stays open and unfilled; the
    // winding rule has to be passed explicitly because drawPolygon fills by the odd-even rule by
    // default.
    template <class TPoint> void Polygon(const TPoint* points, int count, PolygonDrawMode mode)
    {
        switch (mode) {
        case PolylineMode: FTarget.drawPolyline(points, count); break;
        case ConvexMode: FTarget.drawConvexPolygon(points, count); break;
        case OddEvenMode: FTarget.drawPolygon(points, count, Qt::OddEvenFill); break;
        case WindingMode: FTarget.drawPolygon(points, count, Qt::WindingFill); break;
        }
    }
    // A pen that would be thinner than a device pixel becomes a cosmetic
    // one-pixel pen.
    QPen DevicePen(QPen pen, const QTransform& transform) const
    {
        // The root of the determinant is the mean linear scale: scaling by 0.2 both ways gives
        // 0.04 and so 0.2, and a pen 3 wide covers 0.6 of a pixel at device ratio 1. The absolute
        // value is for mirroring transforms, whose determinant is negative.
        const qreal scale = std::sqrt(std::abs(transform.determinant())) * FTarget.device()->devicePixelRatio();
        // Width 0 means one pixel under any transform in Qt. A cosmetic pen is not scaled by the
        // transform, so the test does not apply to it.
        if (!pen.isCosmetic() && pen.style() != Qt::NoPen && pen.widthF() * scale < 1)
            pen.setWidth(0);
        return pen;
    }

    QPainter& FTarget;
};

TQvHairlineCanvas::TQvHairlineCanvas(QPainter& target) : FEngine(std::make_unique<TEngine>(target))
{
}

TQvHairlineCanvas::~TQvHairlineCanvas() = default;

QPaintEngine* TQvHairlineCanvas::paintEngine() const
{
    return FEngine.get();
}

int TQvHairlineCanvas::metric(PaintDeviceMetric metric) const
{
    // QPainter::device() is null while a painter is inactive, so the target must be active
    // whenever a metric is asked for.
    const QPaintDevice& device = *FEngine->Target().device();
    switch (metric) {
    case PdmWidth: return device.width();
    case PdmHeight: return device.height();
    case PdmWidthMM: return device.widthMM();
    case PdmHeightMM: return device.heightMM();
    case PdmNumColors: return device.colorCount();
    case PdmDepth: return device.depth();
    case PdmDpiX: return device.logicalDpiX();
    case PdmDpiY: return device.logicalDpiY();
    case PdmPhysicalDpiX: return device.physicalDpiX();
    case PdmPhysicalDpiY: return device.physicalDpiY();
    case PdmDevicePixelRatio: return 1; // the target scales to its own pixels
    // Qt divides this value by the same factor to get the fractional ratio, so it reads as 1.0, in
    // step with the integer ratio above.
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    default: return QPaintDevice::metric(metric);
    }
}
