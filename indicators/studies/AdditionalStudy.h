#pragma once
// The frame of the bar highlighters: show-me studies put a dot on the bars
// where a pattern occurs, paint bars overdraw the bars on which a condition
// holds with a stroke from high to low. Both read one price series, are
// drawn in its pane on its scale, report no trade events and are never
// offered as strategy rules.
//
// Their marker or paint line is not the main line, so no other study can
// take one of them as its source. A calculation writes the line for bars
// [Start, BarCount): missing first, then the dot's price or the bar's
// midpoint where the condition holds; bars below MaxBarsBack stay missing.
#include "indicators/studies/ChartIndicator.h"
#include "indicators/studies/IndicatorLines.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/StudyHelpers.h"

#include <algorithm>

class TSymbolDataList;

// The items of a "Period" list: which period a bar may start.
enum TStudyPeriod { spDaily, spWeekly, spMonthly, spYearly };

// Whether a bar starts a new period of kind Period after the bar before
// it, on a chart of periodicity Chart. Daily: every bar of a daily chart,
// the first bar of each day of an intraday one. Weekly: the weeks (Sunday
// to Saturday) of the two dates differ, on weekly, daily and intraday
// charts. Monthly: the calendar months differ, on monthly and finer charts.
// Yearly: the years differ, on any chart but ticks. False where the
// periodicity does not qualify. The month or year of the last date asked
// is kept, so that a run over the bars decodes a date once per period.
class TPeriodStarts {
public:
    TPeriodStarts(int Period, TChartPeriodicity Chart, const TDateTime* Dates);
    // Bar > 0.
    bool operator()(int Bar);

private:
    // The month (or year) number of a date through the cached range.
    int Key(TDateTime Date);

    int FPeriod;
    TChartPeriodicity FChart;
    const TDateTime* FDates;
    double FFrom = 1, FTo = 0; // the cached range [FFrom, FTo) of days
    int FKey = 0;
};

class TAdditionalStudy : public TChartIndicator {
    Q_OBJECT
public:
    explicit TAdditionalStudy(QObject* Owner);

    bool UseSourceWindow() const override { return true; }
    // Draws nothing while the chart's price series is not shown in time
    // (Kagi, point and figure, three-line break, Renko).
    void DoPaintBar(QPainter& Canvas, TChartAxis* Axis, bool& Handled, int Bar, int Pass, int X) override;

protected:
    // Parameters of the families: shown in the indicator dialogs only.
    TIntIndicatorParam* IntParam(const char* Name, int Value, int Increment = 1, const char* DisplayName = nullptr);
    TDoubleIndicatorParam* DoubleParam(const char* Name, double Value, double Min, double Max, double Increment,
                                       int Digits);
    // "Open", "High", "Low", "Close", "Volume" under Name.
    TListIndicatorParam* PriceChoice(const char* Name, TPriceType Default);
    // "Daily", "Weekly", "Monthly", "Yearly".
    TListIndicatorParam* PeriodChoice();
    TColorIndicatorParam* ColorChoice(const char* Name, TColor Value, const char* DisplayName);

    // The bars of the price series (nil without one) and a column of them:
    // missing values where the series has no such column.
    const TSymbolDataList* Bars() const;
    const TDoubleArray& Column(int PriceType) const;
    const TDoubleArray& Column(const TListIndicatorParam* Price) const { return Column(Price->ItemIndex()); }
    // The period-start test of the "Period" list over the bars.
    TPeriodStarts PeriodStarts(const TListIndicatorParam* Period) const;

    // Line[i] := Value(i) for i in [Start, BarCount), missing below
    // MaxBarsBack. Value answers NaN where there is nothing to show.
    template <class F> void Fill(TEquiParamsIndicatorLine* Line, int Start, F&& Value)
    {
        const int n = BarCount();
        Line->SetCount(n);
        TDoubleArray& out = Line->Values();
        const int blank = std::min(GetMaxBarsBack(), n);
        int i = std::max(Start, 0);
        for (; i < blank; ++i)
            out[static_cast<size_t>(i)] = NaN;
        for (; i < n; ++i)
            out[static_cast<size_t>(i)] = Value(i);
    }

private:
    mutable TDoubleArray FMissing;
};

class TShowMe : public TAdditionalStudy {
    Q_OBJECT
public:
    // Title: the class's display name, which the marker line shows.
    TShowMe(QObject* Owner, const QString& Title);
    static uint8_t Category(const QString&) { return 2; }
    // The dots: a price per bar, missing where there is none.
    TEquiParamsIndicatorLine* Marker() const { return FMarker; }

protected:
    // Marks each bar i of [Start, BarCount) at the price Dot(i) answers.
    template <class F> void MarkBars(int Start, F&& Dot) { Fill(FMarker, Start, Dot); }

private:
    TEquiParamsIndicatorLine* FMarker;
};

class TPaintBar : public TAdditionalStudy {
    Q_OBJECT
public:
    // Paint bars that colour bar by bar pass a variable line; the others
    // get a line of one colour.
    TPaintBar(QObject* Owner, const QString& Title, TColor Color = clRed, bool ColourPerBar = false);
    static uint8_t Category(const QString&) { return 1; }
    // The painted bars: a bar's midpoint, missing where it is not painted.
    TEquiParamsIndicatorLine* Paint() const { return FPaint; }
    // A stroke from the bar's high to its low in the pen the chart prepared
    // for the line at this bar.
    void DoPaintBar(QPainter& Canvas, TChartAxis* Axis, bool& Handled, int Bar, int Pass, int X) override;
    bool DrawsInPaintBar() const override { return true; }

protected:
    // Paints each bar i of [Start, BarCount) where Holds(i) and its high
    // and low are present.
    template <class F> void PaintBars(int Start, F&& Holds)
    {
        const TSymbolDataList* d = Bars();
        if (!d)
            return;
        const double* high = HighColumn();
        const double* low = LowColumn();
        Fill(FPaint, Start, [&](int i) {
            const double h = high[i], l = low[i];
            // Both tests always run: a branch on prices is mispredicted often.
            return (h == h) & (l == l) & Holds(i) ? (h + l) / 2 : NaN;
        });
    }
    // The same with a colour per bar: Colour(i, C) answers whether bar i is
    // painted and sets its colour C. The bar's width is reset to the line's.
    template <class F> void PaintColoured(int Start, F&& Colour)
    {
        auto* line = static_cast<TVariableParamsIndicatorLine*>(FPaint);
        const TColor colour = line->Color();
        const int weight = line->Weight();
        PaintBars(Start, [&](int i) {
            TColor c = colour;
            const bool painted = Colour(i, c);
            line->SetBarColor(i, c);
            line->SetBarWeight(i, weight);
            return painted;
        });
    }

private:
    const double* HighColumn() const;
    const double* LowColumn() const;
    TEquiParamsIndicatorLine* FPaint;
};

// Registers the show-me studies, then the paint bars, each family in its
// list order, after the studies already registered (once).
void RegisterAdditionalStudies();
