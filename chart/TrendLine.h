#pragma once
// The trend line: a line between two nodes, free or following the extremes
// of its bars, one price field, the least-squares line of the bars between
// its nodes, a fixed screen angle or a Gann angle (a rise over a run),
// extended to the pane's edges on either side on request. It is a values
// provider for cross alerts; parallel copies of straight tools are trend
// lines.
#include "chart/ChartTool.h"

class TTrendLine : public TCustomChartTool, public TToolValuesProvider {
    Q_OBJECT
    Q_PROPERTY(double Angle READ Angle WRITE SetAngle)
    Q_PROPERTY(bool ExtendLeft READ ExtendLeft WRITE SetExtendLeft)
    Q_PROPERTY(bool ExtendRight READ ExtendRight WRITE SetExtendRight)
    Q_PROPERTY(ToolEventsEnum::TEventsModeIdent EventsMode READ EventsModeIdent WRITE SetEventsModeIdent)
    Q_PROPERTY(ToolPrices::TTrendLinePrice FixedField READ FixedField WRITE SetFixedField)
    Q_PROPERTY(double GannRise READ GannRise WRITE SetGannRise)
    Q_PROPERTY(int GannRun READ GannRun WRITE SetGannRun)
    Q_PROPERTY(ToolEnums::TTrendLineMethod Method READ Method WRITE SetMethod)
    Q_PROPERTY(bool PreserveAngles READ PreserveAngles WRITE SetPreserveAngles)
    Q_PROPERTY(ToolPrices::TTrendLinePrice RegressionField READ RegressionField WRITE SetRegressionField)
    Q_PROPERTY(bool SnapToPrice READ SnapToPrice WRITE SetSnapToPrice)
public:
    explicit TTrendLine(QObject* Owner);

    double Angle() const { return FAngle; }
    void SetAngle(double Value) { Store(FAngle, Value); }
    bool ExtendLeft() const { return FExtendLeft; }
    void SetExtendLeft(bool Value) { Store(FExtendLeft, Value); }
    bool ExtendRight() const { return FExtendRight; }
    void SetExtendRight(bool Value) { Store(FExtendRight, Value); }
    TTrendLinePrice FixedField() const { return FFixedField; }
    void SetFixedField(TTrendLinePrice Value);
    double GannRise() const { return FGannRise; }
    void SetGannRise(double Value) { Store(FGannRise, Value); }
    int GannRun() const { return FGannRun; }
    void SetGannRun(int Value) { Store(FGannRun, Value); }
    TTrendLineMethod Method() const { return FMethod; }
    void SetMethod(TTrendLineMethod Value);
    bool PreserveAngles() const { return FPreserveAngles; }
    void SetPreserveAngles(bool Value) { FPreserveAngles = Value; }
    TTrendLinePrice RegressionField() const { return FRegressionField; }
    void SetRegressionField(TTrendLinePrice Value);

    void GetNodePoint(TDateAxis* DateAxis, TChartAxis* ValueAxis, int Index, int& X, int& Y) const override;
    void MoveNode(int Index, TChartAxis* ValueAxis, TDateTime OldDate, TDateTime NewDate, double OldValue,
                  double NewValue) override;
    void CopyAppearanceTo(TCustomChartTool*& Tool) const override;
    void UpdateNodes() override;
    void GetHint(QString& Text) const override;
    bool CanSnapToPrice(int Index) const override;
    void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis) override;
    // Rising line: node 0 on its bar's low and node 1 on its bar's high;
    // falling: the other way round.
    void SnapToExtremes();

    // Values provider.
    int GetValueCount() override { return FMethod == tlmAngle ? 0 : 1; }
    QString GetValueName(int Index) override;
    double GetValueAt(int Index, TDateTime Date) override;
    bool IsLevel(int) override { return GetNodeValue(0) == GetNodeValue(1); }

protected:
    TCustomChartTool& ProviderTool() override { return *this; }

private:
    // The value at pixel row Row of the source's axis (semi-log aware).
    double ValueAtRow(TChartAxis* Axis, int Row) const;

    double FAngle = 45;
    bool FExtendLeft = false;
    bool FExtendRight = false;
    TTrendLinePrice FFixedField = ToolPrices::ptClose;
    double FGannRise = 10;
    int FGannRun = 10;
    TTrendLineMethod FMethod = tlmFreeStyle;
    bool FPreserveAngles = true;
    TTrendLinePrice FRegressionField = ToolPrices::ptClose;
};

// The date and time of a node as the hints show it (the locale's form).
QString ToolDateText(TDateTime Date);
// "%.4n": four decimals with the locale's thousands separators.
QString ToolValueText(double Value);
// The locale's list separator.
QString ListSeparator();
