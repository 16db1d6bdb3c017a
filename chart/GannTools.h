#pragma once
// The Gann tools, built on one unit of movement measured from node 0: a
// rise (value units) over a run (bars). The grid covers the pane with two
// families of parallel diagonals of that slope; the fan draws up to nine
// rays from node 0 at fixed multiples of it (8x1 to 1x8) and offers them to
// cross alerts. Node 1 is always node 0 moved by the run and the rise.
#include "chart/ChartTool.h"

#include <array>

class TCustomGannTool : public TCustomChartTool {
    Q_OBJECT
    Q_PROPERTY(bool PreserveAngle READ PreserveAngle WRITE SetPreserveAngle)
    Q_PROPERTY(double Rise READ Rise WRITE SetRise)
    Q_PROPERTY(int Run READ Run WRITE SetRun)
    Q_PROPERTY(bool SnapToPrice READ SnapToPrice WRITE SetSnapToPrice)
public:
    explicit TCustomGannTool(QObject* Owner);

    // Moving node 1 keeps the slope: the rise follows the new run.
    bool PreserveAngle() const { return FPreserveAngle; }
    void SetPreserveAngle(bool Value) { FPreserveAngle = Value; }
    double Rise() const { return FRise; }
    void SetRise(double Value) { Store(FRise, Value); }
    int Run() const { return FRun; }
    void SetRun(int Value) { Store(FRun, Value); }

    virtual void GetToolName(QString& Name) const = 0;
    // Node 1 stands Run slots after node 0 (within the axis), Rise above it.
    void GetNodePoint(TDateAxis* DateAxis, TChartAxis* ValueAxis, int Index, int& X, int& Y) const override;
    void MoveNode(int Index, TChartAxis* ValueAxis, TDateTime OldDate, TDateTime NewDate, double OldValue,
                  double NewValue) override;
    bool IsStraightLine() const override { return false; }
    void UpdateNodes() override { UpdateFromNodeZero(); }
    void GetHint(QString& Text) const override;
    bool CanSnapToPrice(int Index) const override { return SnapToPrice() && Index == 0; }

    // Placed by the user (a new source, not while loading): the first step
    // is a tenth of the source's value range over a tenth of the shown bars,
    // laid from node 0 as the class places it; then Run and Rise are taken
    // from the nodes.
    void SetSource(TCustomChartGraphics* Value) override;

protected:
    // Lays the first step from the pressed point (D, V).
    virtual void PlaceFirstStep(TDateTime D, double V) = 0;

private:
    bool FPreserveAngle = false;
    double FRise = 10;
    int FRun = 10;
};

class TGannGrid : public TCustomGannTool {
    Q_OBJECT
public:
    explicit TGannGrid(QObject* Owner);
    void GetToolName(QString& Name) const override;
    void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis) override;

protected:
    // Node 0 lands one step before and below the pressed point; dragging
    // node 1 from there gives the first step.
    void PlaceFirstStep(TDateTime D, double V) override;
};

class TGannFan : public TCustomGannTool, public TToolValuesProvider {
    Q_OBJECT
    Q_PROPERTY(bool Line8x1 READ Line8x1 WRITE SetLine8x1)
    Q_PROPERTY(bool Line4x1 READ Line4x1 WRITE SetLine4x1)
    Q_PROPERTY(bool Line3x1 READ Line3x1 WRITE SetLine3x1)
    Q_PROPERTY(bool Line2x1 READ Line2x1 WRITE SetLine2x1)
    Q_PROPERTY(bool Line1x1 READ Line1x1 WRITE SetLine1x1)
    Q_PROPERTY(bool Line1x2 READ Line1x2 WRITE SetLine1x2)
    Q_PROPERTY(bool Line1x3 READ Line1x3 WRITE SetLine1x3)
    Q_PROPERTY(bool Line1x4 READ Line1x4 WRITE SetLine1x4)
    Q_PROPERTY(bool Line1x8 READ Line1x8 WRITE SetLine1x8)
public:
    static constexpr int RayCount = 9;
    explicit TGannFan(QObject* Owner);

    // Ray Index (0 "8x1" .. 8 "1x8") is drawn and has values.
    bool GetLine(int Index) const;
    void SetLine(int Index, bool Value);
    // The slope factor of ray Index applied to Rise.
    static double RayFactor(int Index);
    static const char* RayName(int Index);

    bool Line8x1() const { return GetLine(0); }
    void SetLine8x1(bool Value) { SetLine(0, Value); }
    bool Line4x1() const { return GetLine(1); }
    void SetLine4x1(bool Value) { SetLine(1, Value); }
    bool Line3x1() const { return GetLine(2); }
    void SetLine3x1(bool Value) { SetLine(2, Value); }
    bool Line2x1() const { return GetLine(3); }
    void SetLine2x1(bool Value) { SetLine(3, Value); }
    bool Line1x1() const { return GetLine(4); }
    void SetLine1x1(bool Value) { SetLine(4, Value); }
    bool Line1x2() const { return GetLine(5); }
    void SetLine1x2(bool Value) { SetLine(5, Value); }
    bool Line1x3() const { return GetLine(6); }
    void SetLine1x3(bool Value) { SetLine(6, Value); }
    bool Line1x4() const { return GetLine(7); }
    void SetLine1x4(bool Value) { SetLine(7, Value); }
    bool Line1x8() const { return GetLine(8); }
    void SetLine1x8(bool Value) { SetLine(8, Value); }

    void GetToolName(QString& Name) const override;
    void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis) override;

    int GetValueCount() override { return RayCount; }
    QString GetValueName(int Index) override;
    // The ray's value from node 0's bar on; none before it.
    double GetValueAt(int Index, TDateTime Date) override;

protected:
    TCustomChartTool& ProviderTool() override { return *this; }
    // A new fan starts at the pressed point, its 1x1 ray through the point
    // one step later and higher; the drag that places it pulls node 1, so
    // the fan stays anchored where the drag started.
    void PlaceFirstStep(TDateTime D, double V) override;

private:
    std::array<bool, RayCount> FLines;
};
