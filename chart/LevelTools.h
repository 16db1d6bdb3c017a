#pragma once
// The percentage-level tools: each divides the distance between its two
// nodes by its list of percentages (0 is node 0, 100 node 1). Support and
// resistance lines are levels between the node prices; the speed and
// resistance fan draws rays from node 0 through the divisions of the price
// and the time range; Fibonacci arcs are arcs around node 0 at fractions of
// the node distance; the Fibonacci retracement draws labelled levels from
// the earlier node to the pane's right edge, extension levels included.
// Levels are placed by pixels and valued by prices, so on a semi-log axis a
// level's line and its value differ.
#include "chart/TwoPointTool.h"

class TSupportResistanceLines : public TCustomTwoPointTool {
    Q_OBJECT
    Q_PROPERTY(bool ExtendLeft READ ExtendLeft WRITE SetExtendLeft)
    Q_PROPERTY(bool ExtendRight READ ExtendRight WRITE SetExtendRight)
public:
    explicit TSupportResistanceLines(QObject* Owner);

    bool ExtendLeft() const { return FExtendLeft; }
    void SetExtendLeft(bool Value) { Store(FExtendLeft, Value); }
    bool ExtendRight() const { return FExtendRight; }
    void SetExtendRight(bool Value) { Store(FExtendRight, Value); }

    void GetToolName(QString& Name) const override;
    void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis) override;

    // Index 0 and the last are the node prices at every date; between them
    // the levels strictly inside 0 .. 100 percent.
    int GetValueCount() override { return PercentCount() + 2; }
    QString GetValueName(int Index) override;
    double GetValueAt(int Index, TDateTime Date) override;

private:
    bool FExtendLeft = false;
    bool FExtendRight = false;
};

class TSpeedResistanceFan : public TCustomTwoPointTool {
    Q_OBJECT
    Q_PROPERTY(bool DivideTime READ DivideTime WRITE SetDivideTime)
    Q_PROPERTY(bool DividePrice READ DividePrice WRITE SetDividePrice)
    Q_PROPERTY(bool HideTime READ HideTime WRITE SetHideTime)
    Q_PROPERTY(bool HidePrice READ HidePrice WRITE SetHidePrice)
    Q_PROPERTY(bool ShowSquares READ ShowSquares WRITE SetShowSquares)
public:
    explicit TSpeedResistanceFan(QObject* Owner);

    bool DivideTime() const { return FDivideTime; }
    void SetDivideTime(bool Value) { Store(FDivideTime, Value); }
    bool DividePrice() const { return FDividePrice; }
    void SetDividePrice(bool Value) { Store(FDividePrice, Value); }
    bool HideTime() const { return FHideTime; }
    void SetHideTime(bool Value) { Store(FHideTime, Value); }
    bool HidePrice() const { return FHidePrice; }
    void SetHidePrice(bool Value) { Store(FHidePrice, Value); }
    bool ShowSquares() const { return FShowSquares; }
    void SetShowSquares(bool Value) { Store(FShowSquares, Value); }

    void GetToolName(QString& Name) const override;
    void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis) override;

    // The price-division rays, from node 0's bar on.
    int GetValueCount() override { return PercentCount(); }
    QString GetValueName(int Index) override;
    double GetValueAt(int Index, TDateTime Date) override;

private:
    bool FDivideTime = false;
    bool FDividePrice = true;
    bool FHideTime = false;
    bool FHidePrice = false;
    bool FShowSquares = true;
};

class TFibonacciArcs : public TCustomTwoPointTool {
    Q_OBJECT
    Q_PROPERTY(bool FullArc READ FullArc WRITE SetFullArc)
    Q_PROPERTY(bool Separate READ Separate WRITE SetSeparate)
public:
    explicit TFibonacciArcs(QObject* Owner);

    // Whole ellipses instead of the halves that open toward node 1.
    bool FullArc() const { return FFullArc; }
    void SetFullArc(bool Value) { Store(FFullArc, Value); }
    // Ellipses scaled by the horizontal and vertical distances apart,
    // instead of circles of the node distance.
    bool Separate() const { return FSeparate; }
    void SetSeparate(bool Value) { Store(FSeparate, Value); }

    void GetToolName(QString& Name) const override;
    void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis) override;

private:
    bool FFullArc = false;
    bool FSeparate = false;
};

class TFibonacciRetracement : public TCustomTwoPointTool {
    Q_OBJECT
    Q_PROPERTY(bool ShowLabels READ ShowLabels WRITE SetShowLabels)
public:
    explicit TFibonacciRetracement(QObject* Owner);

    bool ShowLabels() const { return FShowLabels; }
    void SetShowLabels(bool Value) { Store(FShowLabels, Value); }

    void GetToolName(QString& Name) const override;
    void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis) override;

    // 0 percent at node 1, 100 at node 0, from node 0's bar on.
    int GetValueCount() override { return PercentCount(); }
    QString GetValueName(int Index) override;
    double GetValueAt(int Index, TDateTime Date) override;
    bool IsLevel(int) override { return true; }

private:
    bool FShowLabels = true;
};
