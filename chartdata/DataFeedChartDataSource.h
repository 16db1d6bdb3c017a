#pragma once
// The chart data source of the program: connects one price series to one
// data-feed plug-in. It selects the feed by the series' provider (the text
// of a feed's GUID), reads the symbol information, requests history and
// ticks with itself as the listener, keeps the bars in a buffer shared with
// every series that asked for the same data, and hands them to the chart
// compressed to the chart's periodicity, inside the trading sessions.
//
// Feeds and buffers keep GMT. Every date the chart gives or receives is in
// its display zone for ticks and minutes, and a plain day for daily and
// longer bars; the requested range comes back exactly as it was given.
//
// Feed callbacks may come on any thread. They are taken under the data lock
// (re-entrant: a feed may answer synchronously from inside a request) and
// leave short notices in a hand-over queue (base/threads/HandOverQueue.h)
// that drains every 5 ms on the GUI thread, completely and in order, into
// the chart's events. Callbacks for a symbol
// or feed the source no longer shows are dropped.
#include "chart/ChartDataSource.h"
#include "chartdata/ChartDataBuffer.h"
#include "core/contract/EmptyDataFeedListener.h"

#include <functional>
#include <memory>

class TDataFeedChartDataSource : public TChartDataSource, public TEmptyDataFeedListener<> {
    Q_OBJECT
public:
    explicit TDataFeedChartDataSource(QObject* Owner = nullptr);
    ~TDataFeedChartDataSource() override;

    // The feed taken when the provider names no registered feed (the
    // program's online feed); nullptr leaves such a source without a feed.
    static std::function<IDataFeed*()> FallbackFeed;
    // Takes the lines the sources write to the program's journal (GUI
    // thread); nullptr drops them.
    static std::function<void(const std::string&)> Journal;

    // Called on the GUI thread after data-loaded, data-loading and
    // info-changed notices were delivered.
    std::function<void(TDataFeedChartDataSource*)> OnChanged;

    // Delivers every queued notice now, as the timer does (GUI thread).
    void DrainNotices();
    // Notices waiting for the next timer round.
    int QueuedNotices() const;
    // The shared buffer shown, for tests; empty before a request.
    TChartDataBufferHandle Buffer() const;
    bool Live() const;
    // Follows the feed's connection, as a timer does every second: a feed
    // of live data that is not connected leaves the chart saying so (and
    // the journal); once it is back, the chart asks for its data again.
    // True while the feed is not connected.
    bool CheckConnection();

    // ---- TChartDataSource
    TDateTime GetFirstDate() override;
    TDateTime GetLastDate() override;
    uint8_t GetInfoByte1105() override;
    uint16_t GetInfoWord1103() override;
    double GetHigh() override;
    double GetInfoDouble1071() override;
    double GetLow() override;
    double GetOpen() override;
    double GetVolume() override;
    double GetInfoDouble1095() override;
    std::string GetDescription() override;
    TDateTime GetExpirationDate() override;
    double GetInfoDouble1123() override;
    bool GetSymbolFound() override;
    bool GetQuoteLoaded() override;
    std::string GetSymbol() override;
    int GetDataInterval() override;
    double GetLast() override;
    double GetInfoDouble1107() override;
    TDateTime GetDataFirstDate() override;
    TDateTime GetDataLastDate() override;
    int GetMinInterval() override;
    double GetMinMovement() override;
    TChartPeriodicity GetMaxPeriodicity() override;
    bool GetIsCall() override;
    TChartPeriodicity GetDataPeriodicity() override;
    double GetPreviousClose() override;
    double GetPointValue() override;
    TPriceScale GetPriceScale() override;
    std::string GetProvider() override;
    bool GetRealTime() override;
    bool GetSupportsRealTime() override;
    double GetStrikePrice() override;
    std::string GetIdent() override;
    bool GetHasTicks() override;
    int GetExchangeTimeZone() override;
    int GetTimeZone() override;
    bool HasSecondSession() override;
    int GetSecondSessionStart() override;
    TChartSessions GetSessions() override;
    void SetTimeZone(int Value) override;
    void SetSessions(TChartSessions Value) override;
    void EnumBars(bool RealTime, TChartPeriodicity Periodicity, TDateTime FromDate, const TChartBarCallback& Callback,
        int Interval) override;
    uint8_t GetDataState() override;
    std::string GetStateText() override;
    bool GetSinglePrices() override;
    void RequestHistory(const std::string& Provider, const std::string& Symbol, bool RealTime, int MaxBars,
        TDateTime FirstDate, TDateTime LastDate, TChartPeriodicity Periodicity, int Interval, bool Reset) override;
    void SetSymbol(const std::string& Provider, const std::string& Symbol) override;
    TChartDataHold HoldData() override;

    // ---- IInterface: no reference counting
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }

    // ---- IDataFeedListener (any thread)
    void ReceiveSymbolInfo(IDataFeed* Feed, const char* Ident, const TSymbolInfo& Info, LongBool Found) override;
    void ReceiveTick(IDataFeed* Feed, const char* Ident, LongBool Exists, const TTickData& Tick) override;
    void ReceiveHistory(IDataFeed* Feed, const char* Ident, const THistoryData& Data) override;
    void BeginHistory(IDataFeed* Feed, const char* Ident) override;
    void EndHistory(IDataFeed* Feed, const char* Ident) override;
    void HistoryCompleted(IDataFeed* Feed, const char* Ident) override;

private:
    void Deliver(int Kind, TDateTime FromDate); // one notice (GUI thread)

    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};
