#pragma once
// The rectangle and the ellipse inscribed in it: an area between two
// opposite corners, optionally filled, painted beneath the other tools. Four
// nodes: 0 and 1 are opposite corners, 2 has node 0's date and node 1's
// value, 3 has node 1's date and node 0's value; dragging a corner moves the
// two edges that meet there. Only the outline is hittable; the fill shows
// on the screen only.
#include "chart/TwoPointTool.h"

class TCustomRectTool : public TCustomTwoPointTool {
    Q_OBJECT
public:
    explicit TCustomRectTool(QObject* Owner);

    bool IsStraightLine() const override { return false; }
    int GetPaintLayer() const override { return 0; }
    void UpdateNodes() override;
    void MoveNode(int Index, TChartAxis* ValueAxis, TDateTime OldDate, TDateTime NewDate, double OldValue,
                  double NewValue) override;
    void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis) override;

protected:
    // The figure within the box of nodes 0 and 1, with the pen and brush set.
    virtual void DrawFigure(QPainter& Canvas, const QRect& Box) = 0;
    // The derived corners from the main ones.
    void PlaceDerivedCorners();
};

class TRectTool : public TCustomRectTool {
    Q_OBJECT
    Q_PROPERTY(TColor Fill READ Fill WRITE SetFill)
public:
    explicit TRectTool(QObject* Owner);
    void GetToolName(QString& Name) const override;

protected:
    void DrawFigure(QPainter& Canvas, const QRect& Box) override;
};

class TEllipseTool : public TCustomRectTool {
    Q_OBJECT
    Q_PROPERTY(TColor Fill READ Fill WRITE SetFill)
public:
    explicit TEllipseTool(QObject* Owner);
    void GetToolName(QString& Name) const override;

protected:
    void DrawFigure(QPainter& Canvas, const QRect& Box) override;
};
