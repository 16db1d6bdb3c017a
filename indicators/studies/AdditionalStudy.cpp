/*
 * Gives the bar highlighters their shared parameters, price columns, period test and painting, and
 * registers both families. A study builds its parameters with the helpers here, and the index
 * chosen in a list is later used directly, as a price type by Column or as a period by
 * PeriodStarts. The values in the paint line decide the drawing: TPaintBar::DoPaintBar first lets
 * the base class rule out charts not drawn in time, skips bars whose value is missing, then takes
 * high and low afresh from the source.
 */
#include "indicators/studies/AdditionalStudy.h"

#include "chart/ChartAxis.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/SymbolDataList.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "indicators/studies/PaintBars.h"
#include "indicators/studies/ShowMeStudies.h"

#include <QPainter>
#include <cmath>

namespace {

// The Sunday that begins the week of a date.
double WeekOf(TDateTime Date)
{
    // A Wednesday (DayOfWeek 4) goes back 3 days and a Sunday (1) goes back none, so the seven
    // days of a week give one number. The floor drops the time of day first.
    const double day = std::floor(Date);
    return day - (DayOfWeek(day) - 1);
}

} // namespace

// Keeps the pointer, not a copy: the dates must stay in place for as long as the object is used.
TPeriodStarts::TPeriodStarts(int Period, TChartPeriodicity Chart, const TDateTime* Dates)
    : FPeriod(Period), FChart(Chart), FDates(Dates)
{
}

int TPeriodStarts::Key(TDateTime Date)
{
    const double day = std::floor(Date);
    // The range starts out empty (from 1 to 0), so the first call decodes whatever the date is.
    // After that, a day inside the range takes the kept key.
    if (day < FFrom || day >= FTo) {
        int y, m, d;
        DecodeDate(day, y, m, d);
        // The day after the last one of the range (past the calendar's end
        // for its last month).
        const bool monthly = FPeriod == spMonthly;
        const int nextYear = monthly && m < 12 ? y : y + 1, nextMonth = monthly && m < 12 ? m + 1 : 1;
        FFrom = EncodeDate(y, monthly ? m : 1, 1);
        // The 31 days fit December 9999 exactly. For a yearly key they cover January only, and
        // later days of that year are decoded again to the same key.
        FTo = nextYear > 9999 ? FFrom + 31 : EncodeDate(nextYear, nextMonth, 1);
        // Months stay distinct across a year's end: December 2023 gives 24288, January 2024 gives
        // 24289.
        FKey = monthly ? y * 12 + m : y;
    }
    return FKey;
}

bool TPeriodStarts::operator()(int Bar)
{
    const TDateTime previous = FDates[Bar - 1], current = FDates[Bar];
    // NaN needs its own test: comparisons with it are false, so the range checks would let it
    // through to the date arithmetic below.
    if (IsNan(previous) || IsNan(current) || current < -693593 || current > 2958465 || previous < -693593 ||
        previous > 2958465)
        return false; // no calendar date
    switch (FPeriod) {
    case spDaily:
        if (FChart == cpDaily)
            return true;
        return FChart == cpIntraday && std::floor(current) != std::floor(previous);
    case spWeekly:
        // The weeks themselves: a one-bar week or a weekly chart whose bars
        // fall on the same weekday still starts a week at each new week.
        return (FChart == cpWeekly || FChart == cpDaily || FChart == cpIntraday) && WeekOf(current) != WeekOf(previous);
    // Relies on the order of the enumeration, in which monthly and finer periodicities stand from
    // cpMonthly on; a value inserted there changes which charts qualify.
    case spMonthly: return FChart >= cpMonthly && Key(previous) != Key(current);
    case spYearly: return FChart != cpTicks && Key(previous) != Key(current);
    default: return false;
    }
}

// TAdditionalStudy ----------------------------------------------------------------------------

TAdditionalStudy::TAdditionalStudy(QObject* Owner) : TChartIndicator(Owner)
{
    SetMarkEveryBar(true);
    // The only slot, number 0, is the one TPaintBar::DoPaintBar reads its high and low from.
    SetSourceSlots(1, skPriceSeries);
    SetScaleType(stAsSource);
}

void TAdditionalStudy::DoPaintBar(QPainter&, TChartAxis*, bool& Handled, int, int, int)
{
    const TMainChart* main = Chart() ? Chart()->MainChart() : nullptr;
    // Overwrites what the caller passed, in both directions. True ends the work on this bar, and
    // TPaintBar::DoPaintBar returns on it; without a chart or main series it is false.
    Handled = main && main->Format() != lfNormal;
}

TIntIndicatorParam* TAdditionalStudy::IntParam(const char* Name, int Value, int Increment, const char* DisplayName)
{
    // The lower bound is fixed at 1, which suits lengths and counts. A parameter that needs zero
    // or a negative value has to set its own bounds, as DoubleParam allows.
    return new TIntIndicatorParam(this, Name, StudyText(DisplayName ? DisplayName : Name), true, Increment, 1,
                                  MaxParamInt, Value, pvIndicator);
}

TDoubleIndicatorParam* TAdditionalStudy::DoubleParam(const char* Name, double Value, double Min, double Max,
                                                     double Increment, int Digits)
{
    return new TDoubleIndicatorParam(this, Name, StudyText(Name), true, Increment, Min, Max, Digits, Value,
                                     pvIndicator);
}

TListIndicatorParam* TAdditionalStudy::PriceChoice(const char* Name, TPriceType Default)
{
    // The items must keep the order of TPriceType: Default is passed as an item index, and Column
    // takes the chosen index back as a price type.
    return new TListIndicatorParam(this, Name, StudyText(Name), true, {"Open", "High", "Low", "Close", "Volume"},
                                   Default, pvIndicator);
}

TListIndicatorParam* TAdditionalStudy::PeriodChoice()
{
    // Same order as TStudyPeriod, since PeriodStarts hands the item index on as the period.
    return new TListIndicatorParam(this, "Period", StudyText("Period"), true, {"Daily", "Weekly", "Monthly", "Yearly"},
                                   spDaily, pvIndicator);
}

TColorIndicatorParam* TAdditionalStudy::ColorChoice(const char* Name, TColor Value, const char* DisplayName)
{
    return new TColorIndicatorParam(this, Name, StudyText(DisplayName), true, Value, pvIndicator);
}

const TSymbolDataList* TAdditionalStudy::Bars() const
{
    const TMainChart* series = PriceSeries();
    return series ? &series->Data() : nullptr;
}

const TDoubleArray& TAdditionalStudy::Column(int PriceType) const
{
    const TSymbolDataList* d = Bars();
    const size_t n = d ? static_cast<size_t>(d->Count()) : 0;
    const TDoubleArray* column = nullptr;
    if (d)
        switch (PriceType) {
        case ptOpen: column = &d->Open; break;
        case ptHigh: column = &d->High; break;
        case ptLow: column = &d->Low; break;
        case ptVolume: column = &d->Volume; break;
        default: column = &d->Close; break;
        }
    // A column shorter than the bar count is treated as absent, so that callers can index any bar
    // below Count() without a check of their own.
    if (column && column->size() >= n)
        return *column;
    // One array serves all absent columns, which is harmless as it holds nothing but NaN. A later
    // call may reallocate it when the number of bars has grown, so the reference should not be
    // kept between calculations.
    FMissing.assign(n, NaN);
    return FMissing;
}

TPeriodStarts TAdditionalStudy::PeriodStarts(const TListIndicatorParam* Period) const
{
    const TSymbolDataList* d = Bars();
    // Without a price series the dates are null and the result must not be called. It points into
    // the live dates, so take a new one for each calculation.
    return TPeriodStarts(Period->ItemIndex(), Chart() ? Chart()->Periodicity() : cpDaily,
                         d ? d->Dates.data() : nullptr);
}

// TShowMe -------------------------------------------------------------------------------------

TShowMe::TShowMe(QObject* Owner, const QString& Title) : TAdditionalStudy(Owner)
{
    FMarker = new TEquiParamsIndicatorLine(this, "Main Line", Title, clRed, cisPoints, 5);
}

// TPaintBar -----------------------------------------------------------------------------------

TPaintBar::TPaintBar(QObject* Owner, const QString& Title, TColor Color, bool ColourPerBar) : TAdditionalStudy(Owner)
{
    // PaintColoured casts FPaint to the variable line without a check, so a study that uses it
    // must pass true here. The colour and weight set below are the defaults it gives each bar.
    if (ColourPerBar) {
        FPaint = new TVariableParamsIndicatorLine(this, "MALine", Title);
        FPaint->SetColor(Color);
        FPaint->SetStyle(cisSolidLine);
        FPaint->SetWeight(3);
    } else {
        FPaint = new TEquiParamsIndicatorLine(this, "Main Line", Title, Color, cisSolidLine, 3);
    }
}

const double* TPaintBar::HighColumn() const
{
    // Dereferences Bars() unchecked: PaintBars has already returned if there is no series.
    return Bars()->High.data();
}

const double* TPaintBar::LowColumn() const
{
    return Bars()->Low.data();
}

void TPaintBar::DoPaintBar(QPainter& Canvas, TChartAxis* Axis, bool& Handled, int Bar, int Pass, int X)
{
    // Has to come first, as it sets Handled, which the next test reads.
    TAdditionalStudy::DoPaintBar(Canvas, Axis, Handled, Bar, Pass, X);
    TCustomChartGraphics* source = GetSource(0);
    if (Handled || !Axis || !source || IsNan(FPaint->GetValue(Bar)))
        return;
    // The line's own value is only a mark. With a high of 12 and a low of 10 it holds 11, while
    // the stroke runs from 12 to 10.
    const double high = source->GetValue(Bar, 1), low = source->GetValue(Bar, 2);
    if (IsNan(high) || IsNan(low))
        return;
    Canvas.drawLine(X, Axis->ValueToY(high), X, Axis->ValueToY(low));
    Handled = true;
}

// Registration --------------------------------------------------------------------------------

void RegisterAdditionalStudies()
{
    // The initialiser of a local static runs on the first call only, so repeated calls do not
    // register the studies twice.
    static const bool registered = [] {
        RegisterIndicators("Show me", {&IndicatorClassOf<TSM_BigVolBar>(), &IndicatorClassOf<TSM_BrkXBarLow>(),
                                       &IndicatorClassOf<TSM_BrkXBarHigh>(), &IndicatorClassOf<TSM_ConsecUp>(),
                                       &IndicatorClassOf<TSM_ConsecDown>(), &IndicatorClassOf<TSM_GapUp>(),
                                       &IndicatorClassOf<TSM_GapDown>(), &IndicatorClassOf<TSM_InsideBar>(),
                                       &IndicatorClassOf<TSM_OutsideBar>(), &IndicatorClassOf<TSM_IslandRevUp>(),
                                       &IndicatorClassOf<TSM_IslandRevDn>(), &IndicatorClassOf<TSM_KeyRevUp>(),
                                       &IndicatorClassOf<TSM_KeyRevDn>(), &IndicatorClassOf<TSM_VolBreakout>(),
                                       &IndicatorClassOf<TSM_NewHighs>(), &IndicatorClassOf<TSM_NewLows>(),
                                       &IndicatorClassOf<TSM_PivotHigh>(), &IndicatorClassOf<TSM_PivotLow>()});
        RegisterIndicators("Paint bar", {&IndicatorClassOf<TPB_PercRLX>(), &IndicatorClassOf<TPB_PercRUX>(),
                                         &IndicatorClassOf<TPB_AvgLoCompare>(), &IndicatorClassOf<TPB_AvgUpCompare>(),
                                         &IndicatorClassOf<TPB_DayOfWeek>(), &IndicatorClassOf<TPB_FBOfPeriod>(),
                                         &IndicatorClassOf<TPB_MomIncr>(), &IndicatorClassOf<TPB_MomDecr>(),
                                         &IndicatorClassOf<TPB_MACross>(), &IndicatorClassOf<TPB_PcntIncr>(),
                                         &IndicatorClassOf<TPB_PcntDecr>(), &IndicatorClassOf<TPB_PriceGAvg>(),
                                         &IndicatorClassOf<TPB_PriceLAvg>(), &IndicatorClassOf<TPB_StochKZones>(),
                                         &IndicatorClassOf<TPB_Expiration>()});
        return true;
    }();
    (void)registered;
}
