#pragma once
// The period tools: placed by choosing two bars, their node values are
// computed from the prices of the bars between them, never taken from the
// mouse. The regression channels draw the least-squares line of a price
// field over the period with a parallel line above and below, at the
// largest distance of the highs and lows (Raff), or a multiple of the
// standard deviation or standard error of the prices. The range-divided
// tools take the period's highest high and lowest low: the quadrant lines
// divide the range in quarters, the Tirone levels are set around its
// midpoint or its mean. While their chart is fed in real time they
// recompute on every screen paint; otherwise when a node moves.
#include "chart/ChartTool.h"

class TCustomPeriodTool : public TCustomChartTool, public TToolValuesProvider {
    Q_OBJECT
    Q_PROPERTY(bool ExtendLeft READ ExtendLeft WRITE SetExtendLeft)
    Q_PROPERTY(bool ExtendRight READ ExtendRight WRITE SetExtendRight)
public:
    explicit TCustomPeriodTool(QObject* Owner);

    bool ExtendLeft() const { return FExtendLeft; }
    void SetExtendLeft(bool Value) { Store(FExtendLeft, Value); }
    bool ExtendRight() const { return FExtendRight; }
    void SetExtendRight(bool Value) { Store(FExtendRight, Value); }
    TTrendLinePrice PriceField() const { return FPriceField; }
    void SetPriceField(TTrendLinePrice Value);
    // The width multiplier of the deviation channels.
    int Units() const { return FUnits; }
    void SetUnits(int Value);

    // The node values from the bars of the period.
    virtual void CalculateValues() = 0;
    // The values are stale: the chart is fed in real time (or nothing has
    // been computed yet).
    virtual bool NeedsRecalculation() const;
    virtual void GetToolName(QString& Name) const = 0;

    // Only the dates follow the mouse; the values are computed.
    void MoveNode(int Index, TChartAxis* ValueAxis, TDateTime OldDate, TDateTime NewDate, double OldValue,
                  double NewValue) override;
    void GetHint(QString& Text) const override;
    // A screen paint that needs it recomputes first; the drag preview
    // marks the period's bars.
    void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis) override;

protected:
    TCustomChartTool& ProviderTool() override { return *this; }
    // The line between the node columns at rows of V0 and V1, extended.
    void DrawPeriodLine(QPainter& Canvas, const QRect& Rect, TChartAxis* Axis, TDateAxis* DateAxis, double V0,
                        double V1) const;
    // Date lies within the period (or its extensions).
    bool InReach(TDateTime Date) const;
    // The source's bars of node 0 and node 1.
    void PeriodBars(int& A, int& C) const;

private:
    bool FExtendLeft = false;
    bool FExtendRight = false;
    TTrendLinePrice FPriceField = ToolPrices::ptClose;
    int FUnits = 2;
};

class TCustomRegressionTool : public TCustomPeriodTool {
    Q_OBJECT
public:
    explicit TCustomRegressionTool(QObject* Owner);

    // The bars of the period with a value of the price field.
    int PointCount() const { return FPointCount; }
    // The distance of the outer lines from the centre line; NaN until
    // computed.
    double ChannelWidth() const { return FChannelWidth; }
    virtual void CalculateChannel() = 0;

    void CalculateValues() override;
    bool NeedsRecalculation() const override;
    void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis) override;

    int GetValueCount() override { return 2; }
    QString GetValueName(int Index) override;
    // 0 the top line, 1 the bottom one.
    double GetValueAt(int Index, TDateTime Date) override;
    bool IsLevel(int) override { return GetNodeValue(0) == GetNodeValue(1); }

protected:
    void SetChannelWidth(double Value)
    {
        FChannelWidth = Value;
        ValuesChanged();
    }
    // The sample standard deviation of the price field over the period.
    double PriceDeviation() const;

private:
    int FPointCount = 0;
    double FChannelWidth;
};

class TRaffChannel : public TCustomRegressionTool {
    Q_OBJECT
    Q_PROPERTY(ToolPrices::TTrendLinePrice PriceField READ PriceField WRITE SetPriceField)
public:
    explicit TRaffChannel(QObject* Owner);
    void GetToolName(QString& Name) const override;
    // The largest distance of a high or low from the centre line.
    void CalculateChannel() override;
};

class TStandardDevChannel : public TCustomRegressionTool {
    Q_OBJECT
    Q_PROPERTY(ToolPrices::TTrendLinePrice PriceField READ PriceField WRITE SetPriceField)
    Q_PROPERTY(int Units READ Units WRITE SetUnits)
public:
    explicit TStandardDevChannel(QObject* Owner);
    void GetToolName(QString& Name) const override;
    void CalculateChannel() override;
};

class TStandardErrorChannel : public TCustomRegressionTool {
    Q_OBJECT
    Q_PROPERTY(ToolPrices::TTrendLinePrice PriceField READ PriceField WRITE SetPriceField)
    Q_PROPERTY(int Units READ Units WRITE SetUnits)
public:
    explicit TStandardErrorChannel(QObject* Owner);
    void GetToolName(QString& Name) const override;
    void CalculateChannel() override;
};

class TCustomDividedTool : public TCustomPeriodTool {
    Q_OBJECT
public:
    explicit TCustomDividedTool(QObject* Owner);

    double LastClose() const { return FLastClose; }
    double HighestHigh() const { return FHighestHigh; }
    double LowestLow() const { return FLowestLow; }

    bool IsStraightLine() const override { return false; }
    // Both node values become the midpoint of the period's range.
    void CalculateValues() override;
    bool NeedsRecalculation() const override;

private:
    double FLastClose = 0;
    double FHighestHigh;
    double FLowestLow;
};

class TQuadrantLines : public TCustomDividedTool {
    Q_OBJECT
public:
    explicit TQuadrantLines(QObject* Owner);
    void GetToolName(QString& Name) const override;
    void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis) override;

    // 0 the highest high, 1 the upper quarter, 2 the lowest low, 3 the
    // lower quarter.
    int GetValueCount() override { return 4; }
    QString GetValueName(int Index) override;
    double GetValueAt(int Index, TDateTime Date) override;
    bool IsLevel(int) override { return GetNodeValue(0) == GetNodeValue(1); }
};

class TTironeLevels : public TCustomDividedTool {
    Q_OBJECT
    Q_PROPERTY(bool MeanMethod READ MeanMethod WRITE SetMeanMethod)
public:
    explicit TTironeLevels(QObject* Owner);

    // The levels around the mean of the high, low and last close instead of
    // the thirds of the range. Switching only repaints; the centre follows
    // at the next calculation.
    bool MeanMethod() const { return FMeanMethod; }
    void SetMeanMethod(bool Value) { Store(FMeanMethod, Value); }

    void GetToolName(QString& Name) const override;
    void CalculateValues() override;
    void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis) override;

    int GetValueCount() override { return FMeanMethod ? 4 : 2; }
    QString GetValueName(int Index) override;
    double GetValueAt(int Index, TDateTime Date) override;
    bool IsLevel(int) override { return true; }

private:
    // Level Index of the current method.
    double Level(int Index) const;

    bool FMeanMethod = false;
};
