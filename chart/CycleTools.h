#pragma once
// The time cycles: vertical lines at the bars of a cycle that starts at
// node 0, drawn across all panes like the vertical line. The Fibonacci cycle
// lies at Fibonacci-growing distances after the start; the standard cycle
// at a constant spacing before and after it, optionally as half-circle arcs
// standing on the pane's bottom. Both are values providers whose value
// jumps from -1.7e308 to +1.7e308 on the cycle's bars, so that any price
// crosses it there.
#include "chart/LineTools.h"

// The value of a cycle tool on a cycle bar and on any other bar.
constexpr double CycleBarValue = 1.7e308;
constexpr double OffCycleValue = -1.7e308;

class TFibonacciCycle : public TCustomVerticalLine {
    Q_OBJECT
    Q_PROPERTY(int BarsBefore READ BarsBefore WRITE SetBarsBefore)
public:
    explicit TFibonacciCycle(QObject* Owner);

    void GetHint(QString& Text) const override;
    void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis) override;

    int GetValueCount() override { return 1; }
    QString GetValueName(int Index) override;
    // Cycle bars are found up to the chart's last shown bar only.
    double GetValueAt(int Index, TDateTime Date) override;
};

class TStandartCycle : public TCustomVerticalLine {
    Q_OBJECT
    Q_PROPERTY(bool Arcs READ Arcs WRITE SetArcs)
    Q_PROPERTY(int BarsBefore READ BarsBefore WRITE SetBarsBefore)
    Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)
public:
    explicit TStandartCycle(QObject* Owner);

    // Arcs stay in their own pane.
    bool Arcs() const { return FArcs; }
    void SetArcs(bool Value);
    // The cycle length in bars; at least 1 whatever is assigned.
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value);

    // Node 1 is drawn Spacing slots after node 0; with Arcs the handles sit
    // on the pane's bottom.
    void GetNodePoint(TDateAxis* DateAxis, TChartAxis* ValueAxis, int Index, int& X, int& Y) const override;
    // Placed by the user, the cycle starts a twentieth of the shown bars
    // before the pressed bar.
    void SetSource(TCustomChartGraphics* Value) override;
    // Node 1 is placed again from Spacing; the spacing never follows it.
    void UpdateNodes() override;
    void MoveNode(int Index, TChartAxis* ValueAxis, TDateTime OldDate, TDateTime NewDate, double OldValue,
                  double NewValue) override;
    void GetHint(QString& Text) const override;
    void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis) override;

    int GetValueCount() override { return 1; }
    QString GetValueName(int Index) override;
    double GetValueAt(int Index, TDateTime Date) override;

private:
    // Node 1 on the axis slot Spacing bars after node 0 (within the axis).
    void PlaceSecondNode();

    bool FArcs = false;
    int FSpacing = 1;
};
