#pragma once
// The base of the tools that divide the distance between two nodes by a
// list of percentages, each level with its own colour (or the tool's), and
// of the rectangle and the ellipse. Both lists are streamed after the
// nodes: "PercentValues" (extended floats) and "PercentColors" (a 32-bit
// count, then the colours).
#include "chart/ChartTool.h"

#include <cstdint>
#include <vector>

class TCustomTwoPointTool : public TCustomChartTool, public TToolValuesProvider {
    Q_OBJECT
    Q_PROPERTY(bool HideLine READ HideLine WRITE SetHideLine)
    Q_PROPERTY(bool SnapToPrice READ SnapToPrice WRITE SetSnapToPrice)
public:
    explicit TCustomTwoPointTool(QObject* Owner);

    // Used and published by the rectangle and the ellipse; clNone: no fill.
    TColor Fill() const { return FFill; }
    void SetFill(TColor Value) { Store(FFill, Value); }
    bool HideLine() const { return FHideLine; }
    void SetHideLine(bool Value) { Store(FHideLine, Value); }

    int PercentCount() const { return static_cast<int>(FPercentValues.size()); }
    // Both lists take Count entries; new colours are -1 (the tool's colour).
    void SetPercentCount(int Count);
    double GetPercentValue(int Index) const { return FPercentValues[static_cast<size_t>(Index)]; }
    void SetPercentValue(int Index, double Value) { Store(FPercentValues[static_cast<size_t>(Index)], Value); }
    // The level's colour, or Color where none is stored.
    TColor GetPercentColor(int Index) const;
    void SetPercentColor(int Index, TColor Value);

    virtual void GetToolName(QString& Name) const = 0;
    void GetHint(QString& Text) const override;
    void DefineProperties(TFiler& Filer) override;

protected:
    TCustomChartTool& ProviderTool() override { return *this; }

private:
    TColor FFill = clNone;
    bool FHideLine = false;
    std::vector<double> FPercentValues;
    // At least as long as the levels; -1 takes the tool's colour.
    std::vector<int32_t> FPercentColors;
};
