#pragma once
// The 3-pixel bar between two panes of a chart. It never fills its
// background: the chart's background shows through, with the axis-zone
// lines (and, with voShowSplitters, a line along its top) drawn over it.
// Dragging it resizes the pane above it.
#include "chart/ChartTypes.h"
#include "platform/Colors.h"
#include "platform/Persistent.h"

#include <QRect>

class QPainter;
class TOrvelChart;

class TTransparentSplitter : public TComponent {
    Q_OBJECT
public:
    static constexpr int Thickness = 3;

    explicit TTransparentSplitter(TOrvelChart* Chart);

    TOrvelChart* Chart() const { return FChart; }
    const QRect& BoundsRect() const { return FBounds; }
    void SetBounds(const QRect& Rect) { FBounds = Rect; }
    // The smallest height a drag leaves the pane above.
    int MinSize() const { return FMinSize; }
    void SetMinSize(int Value) { FMinSize = Value; }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }

    // Paints the splitter at OwnRect; ChartRect is the chart's whole area.
    void PaintTo(QPainter& Canvas, const QRect& ChartRect, TPaintMode Mode, const QRect& OwnRect);

private:
    TOrvelChart* FChart;
    QRect FBounds;
    int FMinSize = 0;
    TColor FColor = clBtnFace;
};
