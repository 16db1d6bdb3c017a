#pragma once
// The price series of a symbol: a plotted object whose bars come from the
// data source the chart creates for it. This layer holds the data source,
// the loaded bars and the reload paths the chart control drives; the chart
// styles, captions and the symbol's settings come with the full series.
#include "chart/ChartGraphics.h"
#include "chart/SymbolDataList.h"

#include <string>

class TChartDataSource;

class TMainChart : public TCustomChartGraphics, public IChartValuesProvider {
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
    bool IsPriceSeries() const override { return true; }
    int GetBarCount() const override { return FData.Count(); }
    TDateTime GetDate(int Bar) const override;
    int DateToBar(bool RoundUp, TDateTime Date) const override;
    // 0 open, 1 high, 2 low, 3 close, 4 volume, 5 open interest, 6 close;
    // NaN outside the bars.
    double GetValue(int Bar, uint8_t Kind) const override;
    bool IsEmptyBar(int Bar) const override;
    TPriceScale GetPriceScale() const override;
    // The lows and highs of the displayed bars (all bars for stDataSeties).
    void GetValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate) override;
    void AddValueMarkers(std::vector<TValueMarker>& Markers) const override;
    // Its values for the cross alerts: the close at a date, always taking part.
    HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
    TEventsMode GetEventsMode() override { return emOnEveryTick; }
    int GetValueCount() override { return 1; }
    QString GetValueName(int) override { return GetName(); }
    uint8_t GetValueKind(int) override { return vkPriceSeries; }
    double GetValueAt(int, TDateTime Date) override { return GetValue(DateToBar(true, Date), 3); }
    bool IsLevel(int) override { return false; }
    void SetEventsMode(TEventsMode) override { }
    QString GetName() const override { return QString::fromStdString(FSymbol); }

    TColor DownColor() const { return FDownColor; }
    void SetDownColor(TColor Value) { FDownColor = Value; }

    // Rebuilds the bars from the source's loaded data at the chart's
    // periodicity and interval.
    virtual void Rebuild();
    // Requests the history again; Reset drops what was loaded.
    virtual void LoadHistory(bool Reset);

    QString GetCaption() const override;

    // Only the newest LastBars bars are shown when LastAvailable is on.
    bool LastAvailable() const { return FLastAvailable; }
    void SetLastAvailable(bool Value) { FLastAvailable = Value; }
    int LastBars() const { return FLastBars; }
    void SetLastBars(int Value) { FLastBars = Value; }
    // A chart style whose columns carry their own dates (not plain bars).
    virtual bool IsNonTimeFormat() const { return false; }
    // The width of a bar's slot in slot units (0 counts as 1).
    virtual double BarWeight(int) const { return 1; }
    // Slot widths follow volume; slots are placed by their left edge.
    virtual bool VolumeWidthStyle() const { return false; }

protected:
    virtual void DataLoaded(TDateTime FromDate);
    virtual void NewTick();

private:
    TChartDataSource* FDataSource = nullptr;
    TSymbolDataList FData{TSymbolDataList::colAll};
    std::string FProvider;
    std::string FSymbol;
    TColor FDownColor = clRed;
    bool FLastAvailable = false;
    int FLastBars = 0;
};
