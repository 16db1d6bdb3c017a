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
        FData.SetCount(0);
        FVolumeTotal = 0;
        FFormatItems.clear();
        Chart()->DateAxis()->RebuildDates(-1);
        Chart()->Invalidate();
    };
    FDataSource->OnInfoChanged = [this](QObject*) { Chart()->Invalidate(); };
    FDataSource->OnNewPeriod = [this](TChartDataSource*) {
        DataLoaded(FData.GetLastDate());
        NewPeriod();
    };
}

TMainChart::~TMainChart()
{
    if (FDataSource) {
        FDataSource->OnDataLoaded = nullptr;
        FDataSource->OnNewTick = nullptr;
        FDataSource->OnDataLoading = nullptr;
        FDataSource->OnInfoChanged = nullptr;
        FDataSource->OnNewPeriod = nullptr;
        FDataSource->MainChart = nullptr;
    }
}

void TMainChart::SetSymbol(const std::string& Provider, const std::string& Symbol, bool RequestHistory)
{
    FProvider = Provider;
    FSymbol = Symbol;
    FDataSource->SetSymbol(Provider, Symbol);
    if (RequestHistory)
        LoadHistory(true);
}

TDateTime TMainChart::LoadedFirst() const
{
    return FData.Count() > 0 ? FData.GetFirstDate() : 0;
}

TDateTime TMainChart::LoadedLast() const
{
    return FData.Count() > 0 ? FData.GetLastDate() : 0;
}

void TMainChart::Rebuild(TDateTime FromDate)
{
    // Converted styles are always rebuilt whole.
    if (FFormat != lfNormal || FromDate < 0 || FData.Count() == 0 || FromDate == FDataSource->GetFirstDate())
        FromDate = -1;
    auto volumeOf = [this](int bar) {
        const double v = FData.GetVolume(bar);
        return IsNan(v) ? 0.0 : v;
    };
    FData.BeginUpdate();
    if (FromDate < 0) {
        FData.SetCount(0);
        FVolumeTotal = 0;
    } else {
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
        FDataSource->GetRealTime(), Chart()->Periodicity(), FromDate,
        [&](TDateTime date, double open, double close, double high, double low, double volume, double oi) {
            // A bar delivered again replaces its date and every later bar
            // kept from before; the bars of this delivery are all kept (the
            // list sorts them at the end of the update).
            while (FData.Count() > 0 && FData.Count() <= kept && date <= FData.GetLastDate()) {
                FVolumeTotal -= volumeOf(FData.Count() - 1);
                FData.SetCount(FData.Count() - 1);
                kept = FData.Count();
                firstChanged = std::min(firstChanged, kept);
            }
            FData.Add(date, close, open, high, low, volume, oi);
            FVolumeTotal += volumeOf(FData.Count() - 1);
        },
        Chart()->Interval());
    FData.EndUpdate();
    FAverage = FVolumeTotal != 0 && FData.Count() > 0 ? FVolumeTotal / FData.Count() : 1;
    BuildFormat();
    NotifyDataChanged(firstChanged);
}

void TMainChart::LoadHistory(bool Reset)
{
    Chart()->DateAxis()->ClearPeriodCache();
    FDataSource->RequestHistory(FProvider, FSymbol, FDataSource->GetRealTime(), 0, 0, 0, Chart()->Periodicity(),
                                Chart()->Interval(), Reset);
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
    const bool hasDates = axis->GetDateCount() > 0;
    const bool keepLast = hasDates && axis->GetLastDate() == chart->DisplayedLast();
    const bool keepFirst = hasDates && !keepLast && axis->GetFirstDate() == chart->DisplayedFirst();
    Rebuild(FromDate);
    if (main && FromDate < 0 && chart->Loading()) {
        // The first complete load of a chart read from a workspace shows as
        // many of the newest slots as were shown when it was saved.
        chart->SetLoading(false);
        chart->MainChartChanged();
        const int count = axis->GetDateCount();
        int shown = chart->SavedBarCount();
        if (shown > 0 && shown < count) {
            shown = std::max(shown, 12);
            chart->SetDisplayedDates(axis->GetDate(std::max(count - shown - 1, 0)), axis->GetLastDate());
        }
        chart->Invalidate();
        return;
    }
    if (main) {
        if (FromDate < 0 || chart->DisplayedLast() == 0 || FFormat != lfNormal) {
            chart->MainChartChanged();
        } else {
            axis->RebuildDates(FromDate);
            if (keepFirst)
                chart->SetDisplayedFirst(axis->GetFirstDate());
            if (keepLast)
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

int TMainChart::DateToBar(bool RoundUp, TDateTime Date) const
{
    int bar;
    if (!FData.FindDate(Date, bar) && !RoundUp)
        --bar;
    return std::max(bar, 0);
}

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

bool TMainChart::IsEmptyBar(int Bar) const
{
    return IsNan(GetValue(Bar, vkRepresentative));
}

TPriceScale TMainChart::GetPriceScale() const
{
    return FPriceScaleChanged ? FPriceScale : FDataSource->GetPriceScale();
}

void TMainChart::GetValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate)
{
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
            to = FData.FindDate(LastDate, after) ? after + 1 : after;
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
    Markers.push_back({FDataSource->GetLast(), FDownColor, GetPriceScale()});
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
