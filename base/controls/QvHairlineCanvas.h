#pragma once
// A paint device that passes every drawing on to a painter of another
// device, drawing the pens that would come out thinner than one pixel there
// one pixel wide. A page laid out in printer pixels and scaled down to the
// screen keeps its hairlines this way: the raster engine draws a pen
// thinner than a pixel at the matching fraction of its colour, so they
// would fade away, while paper shows them.
#include <QPaintDevice>

#include <memory>

class QPainter;

class TQvHairlineCanvas : public QPaintDevice {
public:
    // target must be active and outlive every painter on this canvas; the
    // canvas reports target's device's size and resolution.
    explicit TQvHairlineCanvas(QPainter& target);
    ~TQvHairlineCanvas() override;
    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class TEngine;
    std::unique_ptr<TEngine> FEngine;
};
