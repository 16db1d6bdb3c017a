#pragma once
// The price series of a symbol: a plotted object whose bars come from the
// data source the chart creates for it. This layer holds the data source,
// the loaded bars and the reload paths the chart control drives; the chart
// styles, captions and the symbol's settings come with the full series.
#include "chart/ChartGraphics.h"
#include "chart/SymbolDataList.h"

#include <string>

class TChartDataSource;

class TMainChart : public TCustomChartGraphics {
    Q_OBJECT
public:
    // Asks the chart for a data source (TOrvelChart::CreateDataSource) and
    // binds its events; raises when the chart gives none.
    explicit TMainChart(QObject* Owner);
    ~TMainChart() override;

    TChartDataSource* DataSource() const { return FDataSource; }
    TSymbolDataList& Data() { return FData; }
    const TSymbolDataList& Data() const { return FData; }

    const std::string& Provider() const { return FProvider; }
    const std::string& Symbol() const { return FSymbol; }
    void SetSymbol(const std::string& Provider, const std::string& Symbol, bool RequestHistory);

    // The dates of the loaded bars; 0 when there are none.
    TDateTime LoadedFirst() const;
    TDateTime LoadedLast() const;
    int GetBarCount() const { return FData.Count(); }

    // Rebuilds the bars from the source's loaded data at the chart's
    // periodicity and interval.
    virtual void Rebuild();
    // Requests the history again; Reset drops what was loaded.
    virtual void LoadHistory(bool Reset);

    QString GetCaption() const override;

protected:
    virtual void DataLoaded(TDateTime FromDate);
    virtual void NewTick();

private:
    TChartDataSource* FDataSource = nullptr;
    TSymbolDataList FData{TSymbolDataList::colAll};
    std::string FProvider;
    std::string FSymbol;
};
