/*
 * A paint device that puts nothing on any surface and only notes the text painted on it, so that a
 * caller can ask what was written and where. Painting goes to an engine that follows the transform
 * and pen colour and adds an entry per text item, which Texts and Holds then read. Entries pile up
 * over several paintings, as beginning one clears nothing.
 */
#include "base/controls/QvTextRecorder.h"

#include <QPaintEngine>
#include <QTransform>

#include <algorithm>

// The engine claims every feature, so the painter hands it untransformed
// primitives: a text's point is mapped by the transform it came with.
class TQvTextRecorder::TEngine final : public QPaintEngine {
public:
    TEngine() : QPaintEngine(AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState& state) override
    {
        // Only the parts flagged dirty are taken from the state, so the last transform and colour
        // stay in force for later items.
        if (state.state() & DirtyTransform)
            FTransform = state.transform();
        if (state.state() & DirtyPen)
            FColor = state.pen().color();
    }

    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        Texts.push_back({FTransform.map(at), item.text(), FColor});
    }
    // Everything else leaves no trace.
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}

    std::vector<TText> Texts;

private:
    QTransform FTransform;
    QColor FColor = Qt::black;
};

// A resolution of at least 1 keeps the millimetre sizes from dividing by zero.
TQvTextRecorder::TQvTextRecorder(QSize size, int dpi)
    : FEngine(std::make_unique<TEngine>()), FSize(size), FDpi(std::max(1, dpi))
{
}

TQvTextRecorder::~TQvTextRecorder() = default;

const std::vector<TQvTextRecorder::TText>& TQvTextRecorder::Texts() const
{
    return FEngine->Texts;
}

bool TQvTextRecorder::Holds(const QString& text) const
{
    // Compares whole items: part of a recorded text does not match.
    return std::any_of(Texts().begin(), Texts().end(), [&](const TText& t) { return t.Text == text; });
}

QPaintEngine* TQvTextRecorder::paintEngine() const
{
    return FEngine.get();
}

int TQvTextRecorder::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth: return FSize.width();
    case PdmHeight: return FSize.height();
    // 25.4 mm to the inch in whole numbers: 960 pixels at 96 dpi give 254.
    case PdmWidthMM: return FSize.width() * 254 / (10 * FDpi);
    case PdmHeightMM: return FSize.height() * 254 / (10 * FDpi);
    case PdmNumColors: return 0;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return FDpi;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    default: return QPaintDevice::metric(metric);
    }
}
