/*
 * Presents a chart to the axis code through the IChartAxisHost interface, so that axes ask for
 * fonts, colours, widths and slot data without handling the chart class itself. Calls are passed
 * on to the chart as they come, with fallbacks where there is no main series. MakeAxisHost creates
 * the adapter, and AxisHostOf fetches the one a chart holds.
 */
#include "chart/ChartAxisHost.h"

#include "chart/ChartRoutines.h"
#include "chart/ChartWindow.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"

namespace {

// Keeps a reference and no copies of settings, so answers follow the chart's current state. The
// chart must outlive this object.
class TOrvelChartAxisHost final : public IChartAxisHost {
public:
    explicit TOrvelChartAxisHost(TOrvelChart& Chart) : C(Chart) {}

    QFont AxisFont() const override { return C.ScaleFont(C.font()); }
    TColor AxisLinesColor() const override { return C.AxisLinesColor(); }
    // Labels of the background's colour (white labels kept when the
    // background turned white) are shown in its contrast colour: the
    // background is the user's latest choice, the labels give way.
    TColor XAxisTextColor() const override { return TextColorOn(C.XAxisTextColor(), C.Color()); }
    TColor YAxisTextColor() const override { return TextColorOn(C.YAxisTextColor(), C.Color()); }
    int LeftAxisWidth() const override { return C.LeftAxisWidth(); }
    int RightAxisWidth() const override { return C.RightAxisWidth(); }
    int LeftZoneWidth() const override { return C.LeftZoneWidth(); }
    int RightZoneWidth() const override { return C.RightZoneWidth(); }
    bool DisplaySwimmingBar() const override { return C.DisplaySwimmingBar(); }
    bool DisplaySwimmingBarWidely() const override { return C.DisplaySwimmingBarWidely(); }
    void AxisLookChanged() override
    {
        C.ForceRepaint();
        C.Changed();
    }

    TChartPeriodicity Periodicity() const override { return C.Periodicity(); }
    int Interval() const override { return C.Interval(); }
    int TimeZone() const override { return C.TimeZone(); }
    int Margin() const override { return C.Margin(); }
    bool ShowHolidays() const override { return C.ShowHolidays(); }
    bool ShowWeekends() const override { return C.ShowWeekends(); }
    TSessionBreaksMode SessionBreaksMode() const override { return C.SessionBreaksMode(); }

    bool HasMainSeries() const override { return C.MainChart() != nullptr; }
    // Without a main series the test stops at the null pointer and the answer is false.
    bool NonTimeSlots() const override { return C.MainChart() && C.MainChart()->IsNonTimeFormat(); }
    bool VolumeWidthSlots() const override { return C.MainChart() && C.MainChart()->VolumeWidthStyle(); }
    double SlotWeight(TDateTime Date) const override
    {
        const TMainChart* main = C.MainChart();
        int bar;
        // bar has a value only once FindDate succeeds, so it must not be read before this test. A
        // missing series or an unknown date counts as weight 1.
        if (!main || !main->Data().FindDate(Date, bar))
            return 1;
        const double w = main->BarWeight(bar);
        // A bar of weight 0 counts as 1, so its slot does not vanish; other weights pass
        // unchanged.
        return w == 0 ? 1 : w;
    }
    TChartDataSource* MainDataSource() const override { return C.MainChart() ? C.MainChart()->DataSource() : nullptr; }
    TMainChart* MainSeries() const override { return C.MainChart(); }
    // Collects the series pane by pane, in each pane's drawing list order. The pointers remain the
    // chart's property.
    std::vector<TMainChart*> PriceSeries() const override
    {
        std::vector<TMainChart*> series;
        for (int p = 0; p < C.GetWindowCount(); ++p) {
            TChartWindow* pane = C.GetWindow(p);
            for (int i = 0; i < pane->GetGraphicsCount(); ++i)
                if (auto* s = qobject_cast<TMainChart*>(pane->GetGraphics(i)))
                    series.push_back(s);
        }
        return series;
    }
    bool IsReading() const override { return C.IsReading(); }
    void SlotsRebuilt() override
    {
        // The visible range is renewed before the repaint is requested, so that painting finds the
        // new slots.
        C.UpdateVisibleRange();
        C.Invalidate();
    }

private:
    TOrvelChart& C;
};

} // namespace

// The caller owns the returned host.
std::unique_ptr<IChartAxisHost> MakeAxisHost(TOrvelChart& Chart)
{
    return std::make_unique<TOrvelChartAxisHost>(Chart);
}

// Accepts null, which TChartAxis::Host relies on when it passes a pane's or user's chart
// unchecked.
IChartAxisHost* AxisHostOf(TOrvelChart* Chart)
{
    return Chart ? Chart->AxisHost() : nullptr;
}
