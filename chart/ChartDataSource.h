#pragma once
// The abstract source of one price series' bars and symbol information.
// The chart engine never talks to a data feed: the chart windows answer the
// chart's OnCreateChartDataSource with a source of their own. A source
// reports what happens on its side through five events that the price
// series binds when it is created; sources post their notices to the GUI
// thread, where the whole chart engine runs.
#include "base/VdfTypes.h"
#include "chart/ChartTypes.h"
#include "platform/DateTime.h"
#include "platform/Persistent.h"

#include <functional>
#include <memory>
#include <string>

class TMainChart;

// Keeps a source's shared bars alive while it lives (see HoldData).
using TChartDataHold = std::shared_ptr<void>;

// Called once per bar: Date, Open, Close, High, Low, Volume, OpenInterest.
using TChartBarCallback = std::function<void(TDateTime, double, double, double, double, double, double)>;

class TChartDataSource : public TComponent {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TChartDataSource*)>;
    using TDataLoadedEvent = std::function<void(TChartDataSource*, TDateTime FromDate)>;

    explicit TChartDataSource(QObject* Owner = nullptr);

    TNotifyEvent OnDataLoading;
    // FromDate: the first date whose bars changed, -1 when all may have.
    TDataLoadedEvent OnDataLoaded;
    TNotifyEvent OnInfoChanged;
    TNotifyEvent OnNewTick;
    TNotifyEvent OnNewPeriod;
    // The price series that owns and uses the source.
    TMainChart* MainChart = nullptr;

    // Each fires its event when one is assigned.
    virtual void DoDataLoading();
    virtual void DoDataLoaded(TDateTime FromDate);
    virtual void DoInfoChanged();
    virtual void DoNewTick();
    virtual void DoNewPeriod();

    virtual TDateTime GetFirstDate() = 0;
    virtual TDateTime GetLastDate() = 0;
    virtual uint8_t GetInfoByte1105() = 0;
    virtual uint16_t GetInfoWord1103() = 0;
    virtual double GetHigh() = 0;
    virtual double GetInfoDouble1071() = 0;
    virtual double GetLow() = 0;
    virtual double GetOpen() = 0;
    virtual double GetVolume() = 0;
    virtual double GetInfoDouble1095() = 0;
    virtual std::string GetDescription() = 0;
    virtual TDateTime GetExpirationDate() = 0;
    virtual double GetInfoDouble1123() = 0;
    virtual bool GetSymbolFound() = 0;
    virtual bool GetQuoteLoaded() = 0;
    virtual std::string GetSymbol() = 0;
    virtual int GetDataInterval() = 0;
    virtual double GetLast() = 0;
    virtual double GetInfoDouble1107() = 0;
    virtual TDateTime GetDataFirstDate() = 0;
    virtual TDateTime GetDataLastDate() = 0;
    // The smallest intraday interval the history offers; 0 in real time.
    virtual int GetMinInterval() = 0;
    virtual double GetMinMovement() = 0;
    // The finest periodicity the history offers; cpIntraday in real time.
    virtual TChartPeriodicity GetMaxPeriodicity() = 0;
    virtual bool GetIsCall() = 0;
    virtual TChartPeriodicity GetDataPeriodicity() = 0;
    virtual double GetPreviousClose() = 0;
    virtual double GetPointValue() = 0;
    virtual TPriceScale GetPriceScale() = 0;
    virtual std::string GetProvider() = 0;
    virtual bool GetRealTime() = 0;
    virtual bool GetSupportsRealTime() = 0;
    virtual double GetStrikePrice() = 0;
    virtual std::string GetIdent() = 0;
    virtual bool GetHasTicks() = 0;
    virtual int GetExchangeTimeZone() = 0;
    // -1 local time, 1000 GMT, otherwise a zone identifier.
    virtual int GetTimeZone() = 0;
    virtual bool HasSecondSession() = 0;
    virtual int GetSecondSessionStart() = 0;
    virtual TChartSessions GetSessions() = 0;
    virtual void SetTimeZone(int Value) = 0;
    virtual void SetSessions(TChartSessions Value) = 0;
    // Every loaded bar dated after FromDate (all when -1), in date order,
    // compressed to Periodicity and Interval.
    virtual void EnumBars(bool RealTime, TChartPeriodicity Periodicity, TDateTime FromDate,
        const TChartBarCallback& Callback, int Interval) = 0;
    // 0 loading, 1 loaded, 2 no information available.
    virtual uint8_t GetDataState() = 0;
    // Why no data comes, when the source knows it (the feed is not
    // connected, or keeps no such data of the symbol); empty otherwise.
    virtual std::string GetStateText() { return {}; }
    // The prices come from single-precision numbers (a price file): shown
    // as the float's shortest text, not the double's. Never waits for the
    // source's data.
    virtual bool GetSinglePrices() { return false; }
    virtual void RequestHistory(const std::string& Provider, const std::string& Symbol, bool RealTime, int MaxBars,
        TDateTime FirstDate, TDateTime LastDate, TChartPeriodicity Periodicity, int Interval, bool Reset) = 0;
    virtual void SetSymbol(const std::string& Provider, const std::string& Symbol) = 0;
    // Keeps the bars shown now alive, and found by other sources that ask for
    // the same data, while the hold lives, also after this source shows
    // others or goes. Empty when the source shares no bars.
    virtual TChartDataHold HoldData() { return nullptr; }
};
