/*
 * Passes a source's notices to the assigned handlers by direct call, so a handler runs on the
 * caller's thread and has finished before the Do method returns.
 */
#include "chart/ChartDataSource.h"

TChartDataSource::TChartDataSource(QObject* Owner) : TComponent(Owner) { }

void TChartDataSource::DoDataLoading()
{
    if (OnDataLoading)
        OnDataLoading(this);
}

void TChartDataSource::DoDataLoaded(TDateTime FromDate)
{
    if (OnDataLoaded)
        OnDataLoaded(this, FromDate);
}

void TChartDataSource::DoInfoChanged()
{
    if (OnInfoChanged)
        OnInfoChanged(this);
}

void TChartDataSource::DoNewTick()
{
    if (OnNewTick)
        OnNewTick(this);
}

void TChartDataSource::DoNewPeriod()
{
    if (OnNewPeriod)
        OnNewPeriod(this);
}
