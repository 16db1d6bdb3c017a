/*
 * Holds the bars of one symbol for a chart, loads them from a data source and answers with dates,
 * values and ranges. A changed setting leads to a history request; the source replies through
 * callbacks, which copy its bars into FData, notify the dependents and, for the chart's main
 * series, bring the date axis and the shown range up to date. FVolumeTotal has to follow the bars
 * added to and removed from FData, as the average volume is taken from it. Periodicity and
 * interval belong to the chart, so setting them here sets them for the whole chart.
 */
#include "chart/MainChart.h"

#include "chart/ChartDataSource.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/OrvelChart.h"
#include "platform/Exception.h"
#include "platform/Numeric.h"

#include <algorithm>

TMainChart::TMainChart(QObject* Owner) : TCustomChartGraphics(Owner)
{
    NameAfterClass();
    if (!Chart())
        throw Exception("A price series needs a chart");
    FDataSource = Chart()->CreateDataSource();
    FDataSource->setParent(this);
    FDataSource->MainChart = this;
    FDataSource->OnDataLoaded = [this](TChartDataSource*, TDateTime from) { DataLoaded(from); };
    FDataSource->OnNewTick = [this](TChartDataSource*) { NewTick(); };
    // A reload starts empty; new symbol information repaints.
    FDataSource->OnDataLoading = [this](QObject*) {
        // The bars, their volume total and the converted items describe the same data, so they are
        // cleared together, before the axis is rebuilt from the emptied series.
        FData.SetCount(0);
        FVolumeTotal = 0;
        FFormatItems.clear();
        Chart()->DateAxis()->RebuildDates(-1);
        Chart()->Invalidate();
    };
    FDataSource->OnInfoChanged = [this](QObject*) { Chart()->Invalidate(); };
    FDataSource->OnNewPeriod = [this](TChartDataSource*) {
        // Reloading from the last bar's date takes that bar again along with the new one, so both
        // are in place when NewPeriod runs.
        DataLoaded(FData.GetLastDate());
        NewPeriod();
    };
    // The first series of a chart is its main chart; a later one keeps a
    // scale of its own.
    if (Chart()->MainChart())
        SetScalePosition(spAutomatic);
    else
        Chart()->SetMainChart(this);
}

TMainChart::~TMainChart()
{
    // The callbacks capture this object, so they are cleared before it goes; the source must not
    // call into a series that is being destroyed.
    if (FDataSource) {
        FDataSource->OnDataLoaded = nullptr;
        FDataSource->OnNewTick = nullptr;
        FDataSource->OnDataLoading = nullptr;
        FDataSource->OnInfoChanged = nullptr;
        FDataSource->OnNewPeriod = nullptr;
        FDataSource->MainChart = nullptr;
    }
}

// With the provider or the symbol empty, the choice is stored and nothing is requested. The switch
// to ticks is left to the main series, and is not made while the chart is being read, so the
// periodicity being read stands.
void TMainChart::SelectSymbol(const std::string& Provider, const std::string& Symbol, bool Request)
{
    if (Provider == FProvider && Symbol == FSymbol)
        return;
    FProvider = Provider;
    FSymbol = Symbol;
    if (!FProvider.empty() && !FSymbol.empty()) {
        FDataSource->SetSymbol(FProvider, FSymbol);
        if (Request)
            RequestData(false);
        // A symbol without history is shown from its ticks.
        TOrvelChart* chart = Chart();
        if (chart->MainChart() == this && !FDataSource->GetSymbolFound() && chart->Periodicity() != cpTicks &&
            !chart->IsReading())
            chart->SetPeriodicity(cpTicks);
    }
    Chart()->Changed();
}

void TMainChart::SetLastAvailable(bool Value)
{
    if (Value == FLastAvailable)
        return;
    if (Value)
        FLoadedLast = FDataSource->GetLastDate();
    ChangeSetting(FLastAvailable, Value);
}

void TMainChart::SetLastBars(int Value)
{
    ChangeSetting(FLastBars, Value);
}

void TMainChart::SetLoadedFirst(TDateTime Value)
{
    ChangeSetting(FLoadedFirst, Value);
}

void TMainChart::SetLoadedLast(TDateTime Value)
{
    ChangeSetting(FLoadedLast, Value);
}

// A fixed end date counts only when it is set (not 0) and the series is not in last-available
// mode; otherwise the source's newest date is shown.
TDateTime TMainChart::ShownLastDate() const
{
    if (FLoadedLast != 0 && !FLastAvailable)
        return FLoadedLast;
    return FDataSource ? FDataSource->GetLastDate() : 0;
}

TDateTime TMainChart::ShownFirstDate() const
{
    if (FLoadedFirst != 0 && !FLastAvailable)
        return FLoadedFirst;
    return FData.Count() > 0 ? FData.Dates[0] : FLoadedFirst;
}

void TMainChart::SetLoadedLastToday(bool Value)
{
    if (Value)
        SetLoadedLast(DateOf(Now()));
}

void TMainChart::SetRealTime(bool Value)
{
    ChangeSetting(FRealTime, Value);
}

TChartPeriodicity TMainChart::Periodicity() const
{
    return Chart()->Periodicity();
}

void TMainChart::SetPeriodicity(TChartPeriodicity Value)
{
    Chart()->SetPeriodicity(Value);
}

int TMainChart::Interval() const
{
    return Chart()->Interval();
}

void TMainChart::SetInterval(int Value)
{
    Chart()->SetInterval(Value);
}

void TMainChart::SettingChanged()
{
    if (!Chart()->IsReading())
        RequestData(false);
    Chart()->Changed();
}

// Without Reset the old bars stay until new ones arrive; with it they go at once. The keep flags
// are taken before the axis is emptied, because DataLoaded can compare the view with the axis only
// while the axis still has dates, and otherwise relies on these.
void TMainChart::RequestData(bool Reset)
{
    TOrvelChart* chart = Chart();
    TDateAxis* axis = chart->DateAxis();
    axis->ClearPeriodCache();
    if (chart->IsReading())
        return;
    FKeepFirst = axis->GetFirstDate() == chart->DisplayedFirst();
    FKeepLast = axis->GetLastDate() == chart->DisplayedLast();
    if (Reset) {
        FData.SetCount(0);
        FVolumeTotal = 0;
        FFormatItems.clear();
        axis->RebuildDates(-1);
    }
    Request(Reset);
}

void TMainChart::Request(bool Reset)
{
    // The end is midnight after today, so all of today falls inside: at 45000.6 it becomes 45001.
    if (FLastAvailable)
        FLoadedLast = DateOf(Now()) + 1;
    FDataSource->RequestHistory(FProvider, FSymbol, FRealTime, FLastAvailable ? FLastBars : INT32_MAX, FLoadedFirst,
                                FLoadedLast, Chart()->Periodicity(), Chart()->Interval(), Reset);
}

// Sets the whole group of settings with a single request at the end. The chart's periodicity and
// interval are therefore written to its fields directly instead of through the setters. Without a
// provider and a symbol no request is made.
void TMainChart::LoadHistory(bool RealTime, bool LastAvailable, int LastBars, TDateTime FirstDate, TDateTime LastDate,
                             TChartPeriodicity Periodicity, int Interval, TChartSessions Sessions)
{
    TOrvelChart* chart = Chart();
    if (RealTime == FRealTime && LastAvailable == FLastAvailable && LastBars == FLastBars &&
        FirstDate == FLoadedFirst && LastDate == FLoadedLast && Periodicity == chart->Periodicity() &&
        Interval == chart->Interval() && Sessions == FDataSource->GetSessions())
        return;
    FLastAvailable = LastAvailable;
    FLastBars = LastBars;
    FLoadedFirst = FirstDate;
    FLoadedLast = LastAvailable ? LastAvailableDate : LastDate;
    FRealTime = RealTime;
    FKeepFirst = FKeepLast = true;
    chart->FPeriodicity = Periodicity;
    chart->FInterval = Interval;
    if (!FProvider.empty() && !FSymbol.empty()) {
        FDataSource->SetSessions(Sessions);
        FDataSource->RequestHistory(FProvider, FSymbol, FRealTime, FLastAvailable ? FLastBars : INT32_MAX, FLoadedFirst,
                                    FLoadedLast, Periodicity, Interval, true);
    }
    chart->Changed();
}

// Copies the source's bars into FData, either whole (FromDate negative) or from a date on, then
// trims, averages, converts and notifies, in that order. A first date equal to the source's own
// also means a whole rebuild.
void TMainChart::RebuildData(bool TakeSourceSettings, TDateTime FromDate)
{
    // A source that is not in real time dictates the range, periodicity and interval, so the
    // settings match the bars it delivers.
    if (TakeSourceSettings) {
        FRealTime = FDataSource->GetRealTime();
        if (!FRealTime) {
            FLoadedFirst = FDataSource->GetDataFirstDate();
            FLoadedLast = FDataSource->GetDataLastDate();
            Chart()->FPeriodicity = FDataSource->GetDataPeriodicity();
            Chart()->FInterval = FDataSource->GetDataInterval();
        }
    }
    // Converted styles are always rebuilt whole.
    if (FFormat != lfNormal || FromDate < 0 || FData.Count() == 0 || FromDate == FDataSource->GetFirstDate())
        FromDate = -1;
    // A NaN volume counts as 0; added as it is, it would turn the running total into NaN for good.
    auto volumeOf = [this](int bar) {
        const double v = FData.GetVolume(bar);
        return IsNan(v) ? 0.0 : v;
    };
    const bool full = FromDate < 0;
    FData.BeginUpdate();
    if (full) {
        FData.SetCount(0);
        FVolumeTotal = 0;
    } else {
        // Bars from FromDate on are dropped, equal dates included. With dates 1, 2, 3, 3, 4 and
        // FromDate 3, two bars stay and FromDate becomes 2, the last date kept; it becomes -1 when
        // no bar stays.
        int keep;
        FData.FindDate(FromDate, keep);
        while (keep > 0 && FData.Dates[static_cast<size_t>(keep - 1)] >= FromDate)
            --keep;
        for (int i = keep; i < FData.Count(); ++i)
            FVolumeTotal -= volumeOf(i);
        FData.SetCount(keep);
        FromDate = keep > 0 ? FData.Dates[static_cast<size_t>(keep - 1)] : -1;
    }
    int kept = FData.Count();
    int firstChanged = kept; // studies of the series recalculate from here
    FDataSource->EnumBars(
        FRealTime, Chart()->Periodicity(), FromDate,
        [&](TDateTime date, double open, double close, double high, double low, double volume, double oi) {
            // Outside a requested range of dates nothing is kept.
            if (!FLastAvailable && (date < FLoadedFirst || date > FLoadedLast))
                return;
            // A bar delivered again replaces its date and every later bar
            // kept from before; the bars of this delivery are all kept (the
            // list sorts them at the end of the update).
            while (FData.Count() > 0 && FData.Count() <= kept && date <= FData.GetLastDate()) {
                // In that example a delivered bar of date 2 removes the kept one, and kept and
                // firstChanged fall to 1. Once the new bar is added, the count exceeds kept and
                // the loop removes nothing more.
                FVolumeTotal -= volumeOf(FData.Count() - 1);
                FData.SetCount(FData.Count() - 1);
                kept = FData.Count();
                firstChanged = std::min(firstChanged, kept);
            }
            // Add takes the close before the open, while the callback receives the open first.
            FData.Add(date, close, open, high, low, volume, oi);
            FVolumeTotal += volumeOf(FData.Count() - 1);
        },
        Chart()->Interval());
    FData.EndUpdate();
    // Only the newest LastBars bars are kept (the list is sorted now).
    if (full && FLastAvailable && FLastBars > 0 && FData.Count() > FLastBars) {
        // With 1200 bars and a limit of 1000, the first 200 are marked, and Pack removes them
        // together, so the indexes hold during the loop. A partial update skips this, and the list
        // may grow past the limit until the next whole rebuild.
        for (int i = 0; i < FData.Count() - FLastBars; ++i) {
            FVolumeTotal -= volumeOf(i);
            FData.MarkDeleted(i);
        }
        FData.Pack();
    }
    // Without bars or volume the average is 1, so it does not become 0.
    FAverage = FVolumeTotal != 0 && FData.Count() > 0 ? FVolumeTotal / FData.Count() : 1;
    BuildFormat();
    // The dependents calculate from the plain bars.
    struct TPlainFormat {
        TChartFormat& Format;
        TChartFormat Saved;
        // Puts the style back at the end of the scope, even if a dependent throws. BuildFormat has
        // to run before the switch to lfNormal, as it needs the real style.
        ~TPlainFormat() { Format = Saved; }
    } plain{FFormat, FFormat};
    FFormat = lfNormal;
    NotifyDataChanged(firstChanged);
    NotifyDataComplete();
}

QString TMainChart::GetCaption() const
{
    return QString::fromStdString(FDataSource->GetDescription());
}

void TMainChart::DataLoaded(TDateTime FromDate)
{
    // A view that shows the newest slot keeps showing it as bars arrive; one
    // that shows the oldest keeps that; one scrolled in between stays.
    TOrvelChart* chart = Chart();
    TDateAxis* axis = chart->DateAxis();
    const bool main = chart->MainChart() == this;
    if (axis->GetDateCount() > 0) {
        FKeepLast = axis->GetLastDate() == chart->DisplayedLast();
        // When the whole range is visible both ends match, and the newest one wins: the view then
        // follows new bars only.
        FKeepFirst = !FKeepLast && axis->GetFirstDate() == chart->DisplayedFirst();
    }
    RebuildData(true, FromDate);
    if (main && FromDate < 0 && chart->Loading()) {
        // The first complete load of a chart read from a workspace shows as
        // many of the newest slots as were shown when it was saved.
        chart->SetLoading(false);
        chart->MainChartChanged();
        const int count = axis->GetDateCount();
        int shown = chart->SavedBarCount();
        if (shown > 0 && shown < count) {
            shown = std::max(shown, 12);
            // With 500 slots and 100 saved, the view runs from slot 399 to the last one, 499. With
            // 8 slots and 5 saved, 5 is raised to 12 and the start is held at slot 0.
            chart->SetDisplayedDates(axis->GetDate(std::max(count - shown - 1, 0)), axis->GetLastDate());
        }
        chart->Invalidate();
        return;
    }
    if (main) {
        if (FromDate < 0 || chart->DisplayedLast() == 0 || FFormat != lfNormal) {
            chart->MainChartChanged();
        } else {
            // The axis must be rebuilt before its ends are read, or the view would stick to the
            // old dates.
            axis->RebuildDates(FromDate);
            if (FKeepFirst)
                chart->SetDisplayedFirst(axis->GetFirstDate());
            if (FKeepLast)
                chart->SetDisplayedLast(axis->GetLastDate());
            chart->UpdateVisibleRange();
        }
    }
    chart->Invalidate();
}

TDateTime TMainChart::GetDate(int Bar) const
{
    return Bar >= 0 && Bar < FData.Count() ? FData.Dates[static_cast<size_t>(Bar)] : 0;
}

// For dates 10, 20, 30, the date 25 gives bar 2 rounded up and bar 1 rounded down; 5 gives bar 0
// either way. A date after the last bar rounds up to the bar count, for which GetDate returns 0
// and GetValue NaN.
int TMainChart::DateToBar(bool RoundUp, TDateTime Date) const
{
    int bar;
    if (!FData.FindDate(Date, bar) && !RoundUp)
        --bar;
    return std::max(bar, 0);
}

// Kinds without a case of their own, 3 among them, give the close. A bar out of range or a column
// the series lacks gives NaN.
double TMainChart::GetValue(int Bar, uint8_t Kind) const
{
    if (Bar < 0 || Bar >= FData.Count())
        return NaN;
    const size_t i = static_cast<size_t>(Bar);
    switch (Kind) {
    case 0: return FData.HasOpen() ? FData.Open[i] : NaN;
    case 1: return FData.High[i];
    case 2: return FData.Low[i];
    case 4: return FData.HasVolume() ? FData.Volume[i] : NaN;
    case 5: return FData.HasOpenInterest() ? FData.OpenInterest[i] : NaN;
    case vkRepresentative: return RepresentativeValue(Bar);
    default: return FData.Close[i];
    }
}

// Differs from GetValue in three ways: the representative kind gives the plain closes, an unknown
// kind gives nothing, and a missing column leaves Values empty instead of filled with NaN.
void TMainChart::GetValues(uint8_t Kind, TDoubleArray& Values) const
{
    const TDoubleArray* column = nullptr;
    switch (Kind) {
    case 0: column = FData.HasOpen() ? &FData.Open : nullptr; break;
    case 1: column = &FData.High; break;
    case 2: column = &FData.Low; break;
    case 3:
    case vkRepresentative: column = &FData.Close; break;
    case 4: column = FData.HasVolume() ? &FData.Volume : nullptr; break;
    case 5: column = FData.HasOpenInterest() ? &FData.OpenInterest : nullptr; break;
    }
    Values.clear();
    if (column)
        Values.assign(column->begin(), column->begin() + FData.Count());
}

bool TMainChart::IsEmptyBar(int Bar) const
{
    return IsNan(GetValue(Bar, vkRepresentative));
}

TPriceScale TMainChart::GetPriceScale() const
{
    return FPriceScaleChanged ? FPriceScale : FDataSource->GetPriceScale();
}

// Min and Max are widened from what the caller passes in, so they need starting values; with no
// bars they usually come back untouched.
void TMainChart::GetValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate)
{
    // No bars, no range: the axis stays blank instead of labelling a made-up
    // one around 1.
    if (FData.Count() == 0 && ScaleType() != stManual)
        return;
    if ((ScaleType() == stScreen || ScaleType() == stDataSeties) && FFormat != lfNormal) {
        ConvertedValueRange(Min, Max, FirstDate, LastDate);
        AdjustScaleRange(Min, Max);
        return;
    }
    if (ScaleType() == stScreen || ScaleType() == stDataSeties) {
        int from = 0, to = FData.Count();
        if (ScaleType() == stScreen) {
            FData.FindDate(FirstDate, from);
            int after;
            // to is one past the last bar. For dates 10, 20, 30, a LastDate of 20 is found at 1
            // and gives 2; 25 is not found, its place is 2, and to is 2 as well. GetBarRange
            // returns an inclusive end, hence the increment in the other branch.
            to = FData.FindDate(LastDate, after) ? after + 1 : after;
        } else if (to > 0) {
            // The bars of the requested range.
            GetBarRange(from, to, FLoadedFirst, FLoadedLast);
            ++to;
        }
        for (int i = from; i < to; ++i) {
            const size_t k = static_cast<size_t>(i);
            if (!IsNan(FData.Low[k]))
                Min = std::min(Min, FData.Low[k]);
            if (!IsNan(FData.High[k]))
                Max = std::max(Max, FData.High[k]);
        }
        AdjustScaleRange(Min, Max);
        return;
    }
    TCustomChartGraphics::GetValueRange(Min, Max, FirstDate, LastDate);
}

void TMainChart::AddValueMarkers(std::vector<TValueMarker>& Markers) const
{
    // A source without a last price (no live quote) marks the last close,
    // as the caption shows it; nothing without either.
    double last = FDataSource->GetLast();
    if ((IsNan(last) || last == 0) && FData.Count() > 0)
        last = FData.Close[static_cast<size_t>(FData.Count() - 1)];
    if (!IsNan(last) && last != 0)
        Markers.push_back({last, FDownColor, GetPriceScale(), FDataSource->GetSinglePrices()});
}

HRESULT TMainChart::QueryInterface(const TGUID& IID, void** Obj)
{
    if (IID == IChartValuesProvider::IID) {
        *Obj = static_cast<IChartValuesProvider*>(this);
        return S_OK;
    }
    *Obj = nullptr;
    return E_NOINTERFACE;
}

// The symbol's own settings --------------------------------------------------------------

void TMainChart::SetPriceScale(TPriceScale Value)
{
    // Choosing the scale already in use still makes it the series' own, so a later change in the
    // source no longer affects it.
    if (Value == GetPriceScale() && FPriceScaleChanged)
        return;
    FPriceScale = Value;
    FPriceScaleChanged = true;
    Chart()->Invalidate();
    Chart()->Changed();
}

void TMainChart::SetPriceScaleChanged(bool Value)
{
    FPriceScaleChanged = Value;
    if (!Value)
        FPriceScale = FDataSource->GetPriceScale();
    Chart()->Invalidate();
}

double TMainChart::MinMovement() const
{
    return FMinMovementChanged ? FMinMovement : FDataSource->GetMinMovement();
}

void TMainChart::SetMinMovement(double Value)
{
    // Unlike the price scale, a value equal to the one in use is not stored as an own setting, and
    // the source stays in charge.
    if (Value == MinMovement())
        return;
    FMinMovement = Value;
    FMinMovementChanged = true;
    Chart()->Changed();
}

void TMainChart::SetMinMovementChanged(bool Value)
{
    FMinMovementChanged = Value;
    if (!Value)
        FMinMovement = FDataSource->GetMinMovement();
}

double TMainChart::BigPointValue() const
{
    return FBigPointValueChanged ? FBigPointValue : 1;
}

void TMainChart::SetBigPointValue(double Value)
{
    if (Value == BigPointValue())
        return;
    FBigPointValue = Value;
    FBigPointValueChanged = true;
    Chart()->Changed();
}

void TMainChart::SetBigPointValueChanged(bool Value)
{
    FBigPointValueChanged = Value;
    if (!Value)
        FBigPointValue = FDataSource->GetPointValue();
}

TChartSessions TMainChart::Sessions() const
{
    return FDataSource->GetSessions();
}

void TMainChart::SetSessions(TChartSessions Value)
{
    FDataSource->SetSessions(Value);
    Chart()->Changed();
}
