#include "chart/MainChart.h"

#include "chart/ChartDataSource.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/OrvelChart.h"
#include "platform/Exception.h"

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
    FDataSource->OnNewPeriod = [this](TChartDataSource*) { DataLoaded(FData.GetLastDate()); };
}

TMainChart::~TMainChart()
{
    if (FDataSource) {
        FDataSource->OnDataLoaded = nullptr;
        FDataSource->OnNewTick = nullptr;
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

TDateTime TMainChart::LoadedFirst() const { return FData.Count() > 0 ? FData.GetFirstDate() : 0; }

TDateTime TMainChart::LoadedLast() const { return FData.Count() > 0 ? FData.GetLastDate() : 0; }

void TMainChart::Rebuild()
{
    FData.SetCount(0);
    FData.BeginUpdate();
    FDataSource->EnumBars(
        FDataSource->GetRealTime(), Chart()->Periodicity(), -1,
        [this](TDateTime date, double open, double close, double high, double low, double volume, double oi) {
            FData.Add(date, close, open, high, low, volume, oi);
        },
        Chart()->Interval());
    FData.EndUpdate();
}

void TMainChart::LoadHistory(bool Reset)
{
    FDataSource->RequestHistory(
        FProvider, FSymbol, FDataSource->GetRealTime(), 0, 0, 0, Chart()->Periodicity(), Chart()->Interval(), Reset);
}

QString TMainChart::GetCaption() const { return QString::fromStdString(FDataSource->GetIdent()); }

void TMainChart::DataLoaded(TDateTime FromDate)
{
    Rebuild();
    if (Chart()->MainChart() == this) {
        // The first bars of the main series show its whole loaded range.
        if (Chart()->DisplayedLast() == 0) {
            Chart()->MainChartChanged();
        } else {
            Chart()->DateAxis()->Rebuild(FromDate);
            Chart()->UpdateVisibleRange();
        }
    }
    Chart()->Invalidate();
}

void TMainChart::NewTick()
{
    if (Window())
        Window()->Invalidate();
}
