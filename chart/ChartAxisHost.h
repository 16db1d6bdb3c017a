#pragma once
// What the value and date axes need of the chart that shows them, and no
// more: the paint surface (font, colours, zone widths), the time scale's
// settings, and the data range the slots are built from. The chart widget
// implements it with an adapter it owns (AxisHostOf); axis tests implement it
// without a widget and paint the axes onto an image.
#include "chart/ChartTypes.h"
#include "platform/Colors.h"
#include "platform/DateTime.h"

#include <QFont>
#include <memory>
#include <vector>

class TChartDataSource;
class TMainChart;
class TOrvelChart;

class IChartAxisHost {
public:
    virtual ~IChartAxisHost() = default;

    // ---- the paint surface
    // The font of axis labels, scaled to the surface painted on.
    virtual QFont AxisFont() const = 0;
    virtual TColor AxisLinesColor() const = 0;
    virtual TColor XAxisTextColor() const = 0;
    virtual TColor YAxisTextColor() const = 0;
    // Widths of the left and right value axes in label characters.
    virtual int LeftAxisWidth() const = 0;
    virtual int RightAxisWidth() const = 0;
    // Pixel widths of the value-axis zones at the date axis's ends; 0 when
    // that axis is hidden.
    virtual int LeftZoneWidth() const = 0;
    virtual int RightZoneWidth() const = 0;
    // Last-value markers on the value axes, and whether they span the zone.
    virtual bool DisplaySwimmingBar() const = 0;
    virtual bool DisplaySwimmingBarWidely() const = 0;
    // An axis's own look changed: the chart repaints and counts as modified.
    virtual void AxisLookChanged() = 0;

    // ---- the time scale
    virtual TChartPeriodicity Periodicity() const = 0;
    virtual int Interval() const = 0;
    // -1 local time, 1000 GMT, otherwise a zone identifier.
    virtual int TimeZone() const = 0;
    // Empty future slots kept at the right end.
    virtual int Margin() const = 0;
    virtual bool ShowHolidays() const = 0;
    virtual bool ShowWeekends() const = 0;
    virtual TSessionBreaksMode SessionBreaksMode() const = 0;

    // ---- the data range
    // Whether a main price series gives the slots their meaning; without one
    // the date axis labels nothing.
    virtual bool HasMainSeries() const = 0;
    // The main series' slots are no times (a non-time format).
    virtual bool NonTimeSlots() const = 0;
    // The main series' bars are as wide as their volume; then a slot's
    // weight is its bar's share of the width (1 otherwise).
    virtual bool VolumeWidthSlots() const = 0;
    virtual double SlotWeight(TDateTime Date) const = 0;
    // The main series' source, for its sessions and zones; may be nullptr.
    virtual TChartDataSource* MainDataSource() const = 0;
    // The main series and every price series whose dates make the slots.
    virtual TMainChart* MainSeries() const = 0;
    virtual std::vector<TMainChart*> PriceSeries() const = 0;
    // The chart is being read from a stream: slots wait until it ends.
    virtual bool IsReading() const = 0;
    // The slots were rebuilt: the displayed range follows and the chart
    // repaints.
    virtual void SlotsRebuilt() = 0;
};

// The adapter through which Chart serves its axes (the chart owns it).
std::unique_ptr<IChartAxisHost> MakeAxisHost(TOrvelChart& Chart);
// The axis host of Chart (nullptr for nullptr).
IChartAxisHost* AxisHostOf(TOrvelChart* Chart);
