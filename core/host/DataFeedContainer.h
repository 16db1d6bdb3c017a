#pragma once
// The component through which a window or data module requests data from any
// registered feed and receives the answers as events on the GUI thread.
//
// Feeds call the listener side on their own threads; it only copies and hands
// over: ticks (a high-rate callback) go to a hand-over queue
// (base/threads/HandOverQueue.h) that drains every 400 ms and hands a round
// at most a bound of the newest ticks (the older are dropped), book levels (the
// other) wait merged per book, side and level (core/host/BookHandOver.h) and
// drain as often; a book that would wait with too many levels is dropped,
// asked for again and journalled once. History bars are collected per request
// (feed and identifier) and delivered with that request's completion, live
// headlines wait in a bounded queue (the oldest go when the GUI thread is far
// behind) that one message at a time drains in slices of the GUI thread's
// time, and every other callback is posted as one message to the hidden
// receiver. Where ticks enter, a live tick dated NaN, infinite, 0 or past
// 9999 is refused and a snapshot so dated loses its date; headlines without
// a valid date are dropped there. A feed
// may call it while holding its feed lock (an answer given inside a request's
// event) or during a request on the GUI thread: the listener side takes only
// its own short locks, calls no feed and fires no event, so no event handler
// ever runs under a feed lock.
// Exceptions of event handlers go to the application's exception display and
// stop no later notice.
#include "core/contract/DataFeedIntf.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDataFeedContainer : public QObject, public IDataFeedListener3 {
    Q_OBJECT
public:
    using TSymbolEvent =
        std::function<void(TDataFeedContainer* sender, const std::string& dataFeed, const std::string& symbol)>;
    using TReceiveHistoryEvent = std::function<void(TDataFeedContainer* sender, const std::string& dataFeed,
                                                    const std::string& ident, const THistoryData& data)>;
    using TReceiveNewsEvent =
        std::function<void(TDataFeedContainer* sender, const std::string& dataFeed, const TGUID& ident,
                           const TGUID& category, TDateTime dateTime, const std::string& header)>;
    using TReceiveTickEvent = std::function<void(TDataFeedContainer* sender, const std::string& dataFeed,
                                                 const std::string& ident, bool exists, const TTickData& data)>;
    using TReceiveRateEvent =
        std::function<void(TDataFeedContainer* sender, const std::string& dataFeed, const std::string& source,
                           const std::string& dest, bool exists, const TRateData& data)>;
    using TReceiveSymbolInfo = std::function<void(TDataFeedContainer* sender, const std::string& dataFeed,
                                                  const std::string& ident, const TSymbolInfo& info)>;
    using TReceiveBidAskEvent = std::function<void(TDataFeedContainer* sender, const std::string& dataFeed,
                                                   const std::string& ident, int index, const TBidAsk& data)>;
    using TReceiveNewsBodyEvent = std::function<void(TDataFeedContainer* sender, const std::string& dataFeed,
                                                     const TGUID& ident, const std::string& body)>;
    using TReceiveNewsgroupsEvent = std::function<void(TDataFeedContainer* sender, const std::string& dataFeed,
                                                       const std::vector<TNewsgroupItem>& items)>;
    using TNotifyEvent = std::function<void(TDataFeedContainer* sender)>;
    using TReceiveLeadersEvent =
        std::function<void(TDataFeedContainer* sender, const std::string& dataFeed, const std::string& market,
                           uint16_t category, const std::string& idents)>;
    using TReceiveOptionChainEvent =
        std::function<void(TDataFeedContainer* sender, const std::string& dataFeed, const std::string& ident,
                           const std::vector<TSymbolInfo>& optionChain)>;
    using TReceiveChainEvent = std::function<void(TDataFeedContainer* sender, const std::string& dataFeed,
                                                  const std::string& ident, const std::string& chain)>;
    using TReceiveFutureChainEvent = TReceiveChainEvent;
    using TReceiveSymbolChainEvent = TReceiveChainEvent;
    using TReceiveTextEvent =
        std::function<void(TDataFeedContainer* sender, const std::string& dataFeed, const std::string& text)>;
    using TReceiveMarketsEvent = TReceiveTextEvent;
    using TReceiveLeadersCategoriesEvent = TReceiveTextEvent;
    using TReceiveUserInfoEvent = TReceiveTextEvent;

    explicit TDataFeedContainer(QObject* owner = nullptr);
    // Unregisters from every feed it used before it frees its timers, its
    // receiver and the queued items, so no callback can reach a freed part.
    ~TDataFeedContainer() override;

    // ---- events (GUI thread)
    TSymbolEvent BeforeReceiveHistory, AfterReceiveHistory, OnHistoryCompleted;
    TReceiveHistoryEvent OnReceiveHistory;
    TReceiveNewsEvent OnReceiveNews, OnReceiveNewsHistory;
    TReceiveTickEvent OnReceiveTick, OnReceiveTickSnapshot;
    // After each round of OnReceiveTick: a window applies there what it
    // needs only once per round (the latest quote).
    TNotifyEvent AfterReceiveTicks;
    TReceiveRateEvent OnReceiveRate;
    // Information the feed found of a symbol.
    TReceiveSymbolInfo OnReceiveSymbolInfo;
    // In its place, when the feed said it has no such symbol (or could not
    // read what its server sent): no data will come for it.
    TSymbolEvent OnSymbolNotFound;
    // Each round delivers, per book, its reset (when one came) and then each
    // level that changed, once, with its latest values.
    TReceiveBidAskEvent OnReceiveBidAsk, OnReceiveBidAskReset;
    // After each round of book levels: a window redraws its book there.
    TNotifyEvent AfterReceiveBidAsks;
    // A book came with more levels than may wait for the GUI thread (it is
    // dropped, and the window gets a reset), was asked for again and came so
    // again: it is no longer asked for until the window asks for it itself.
    TSymbolEvent OnBidAskTooDeep;
    TReceiveNewsBodyEvent OnReceiveNewsBody;
    TReceiveNewsgroupsEvent OnReceiveNewsgroups;
    TNotifyEvent BeforeReceiveNewsHistory, AfterReceiveNewsHistory;
    TReceiveLeadersEvent OnReceiveLeaders;
    TReceiveOptionChainEvent OnReceiveOptionChain;
    TReceiveFutureChainEvent OnReceiveFutureChain;
    TReceiveSymbolChainEvent OnReceiveSymbolChain;
    TReceiveMarketsEvent OnReceiveMarkets;
    TReceiveLeadersCategoriesEvent OnReceiveLeadersCategories;
    TReceiveUserInfoEvent OnReceiveUserInfo;

    // ---- requests: each looks the feed up by name, records the name in
    // UsedFeeds and calls the feed with the container as listener; a name
    // that is not registered calls nothing and answers false.
    bool CancelBidAsk(const std::string& dataFeed, const std::string& ident);
    bool CancelHistories(const std::string& dataFeed);
    bool CancelNews(const std::string& dataFeed);
    bool CancelTick(const std::string& dataFeed, const std::string& ident);
    bool CancelTicks(const std::string& dataFeed);
    bool GetSymbolInfo(const std::string& dataFeed, const std::string& ident, TSymbolInfo& info);
    bool RequestBidAsk(const std::string& dataFeed, const std::string& ident);
    bool RequestHistory(const std::string& dataFeed, const std::string& ident, const THistoryParams& params);
    bool RequestNews(const std::string& dataFeed, TNewsParams params);
    bool RequestNewsBody(const std::string& dataFeed, const TGUID& ident);
    bool RequestNewsgroups(const std::string& dataFeed);
    bool RequestNewsHistory(const std::string& dataFeed, TDateTime firstDateTime);
    bool RequestOptionChain(const std::string& dataFeed, const std::string& ident);
    bool RequestFutureChain(const std::string& dataFeed, const std::string& ident);
    bool RequestSymbolChain(const std::string& dataFeed, const std::string& ident);
    bool RequestSymbolInfo(const std::string& dataFeed, const std::string& ident);
    bool RequestTick(const std::string& dataFeed, const std::string& ident);
    bool RequestSnapshot(const std::string& dataFeed, const std::string& ident);
    bool RequestMarkets(const std::string& dataFeed);
    bool RequestLeadersCategories(const std::string& dataFeed);
    bool RequestLeaders(const std::string& dataFeed, const std::string& market, uint16_t category);
    bool CancelAllLeaders(const std::string& dataFeed);
    bool RequestUserInfo(const std::string& dataFeed);

    // Names of every feed the container has sent a request to, sorted.
    std::vector<std::string> UsedFeeds() const;
    // Ticks, and book levels and resets, waiting for the next timer round.
    int QueuedTicks() const;
    int QueuedBidAsks() const;
    // Live headlines waiting for the GUI thread, and those dropped since the
    // start because too many waited.
    int QueuedNews() const;
    uint64_t DroppedNews() const;

    // ---- IInterface: no reference counting
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }

    // ---- IDataFeedListener3 (feed threads)
    void ReceiveSymbolInfo(IDataFeed* feed, const char* ident, const TSymbolInfo& info, LongBool found) override;
    void ReceiveTick(IDataFeed* feed, const char* ident, LongBool exists, const TTickData& data) override;
    void ReceiveRate(IDataFeed* feed, const char* source, const char* dest, LongBool exists,
                     const TRateData& data) override;
    void ReceiveHistory(IDataFeed* feed, const char* ident, const THistoryData& data) override;
    void Reserved7(IDataFeed*, const char*, const TSymbolInfo&) override {}
    void Reserved8(IDataFeed*, const TListenerReserved8&) override {}
    void ReceiveBidAsk(IDataFeed* feed, const char* ident, int32_t index, const TBidAsk& data) override;
    void ReceiveNews(IDataFeed* feed, const TGUID& ident, const TGUID& category, TDateTime dateTime,
                     const char* header) override;
    void ReceiveNewsBody(IDataFeed* feed, const TGUID& ident, const char* body) override;
    void BeginHistory(IDataFeed* feed, const char* ident) override;
    void EndHistory(IDataFeed* feed, const char* ident) override;
    void HistoryCompleted(IDataFeed* feed, const char* ident) override;
    void ReceiveNewsgroups(IDataFeed* feed, TNewsgroupItems items) override;
    void BeginNewsHistory(IDataFeed* feed) override;
    void EndNewsHistory(IDataFeed* feed) override;
    void ReceiveNewsHistory(IDataFeed* feed, const TGUID& ident, const TGUID& category, TDateTime dateTime,
                            const char* header) override;
    void ReceiveSymbolList(IDataFeed*, TSymbolInfoArray) override {}
    void ReceiveTickSnapshot(IDataFeed* feed, const char* ident, LongBool exists, const TTickData& data) override;
    void ReceiveOptionChain(IDataFeed* feed, const char* ident, TSymbolInfoArray chain) override;
    void ReceiveFutureChain(IDataFeed* feed, const char* ident, const char* chain) override;
    void ReceiveSymbolChain(IDataFeed* feed, const char* ident, const char* chain) override;
    void ReceiveMarkets(IDataFeed* feed, const char* markets) override;
    void ReceiveLeadersCategories(IDataFeed* feed, const char* categories) override;
    const char* GetListenerName() override;
    void ReceiveLeaders(IDataFeed* feed, const char* market, uint16_t category, const char* idents) override;
    void ReceiveUserInfo(IDataFeed* feed, const char* info) override;
    void ReceiveLookupSymbols(IDataFeed*, TSymbolInfoArray) override {}
    void Reserved30(IDataFeed*, int32_t) override {}
    void ReceiveFundamental(IDataFeed2*, const char*) override {}
    void ReceiveNewsgroupObjects(IDataFeed2*, const TNewsgroupObject*, int32_t) override {}
    void ReceiveNewsgroupContent(IDataFeed2*, const TGUID&, const TGUID*, int32_t) override {}
    void ReceiveHistoryBlock(IDataFeed*, const char*, const THistoryData*, int32_t) override {}
    void ReceiveBidAskReset(IDataFeed* feed, const char* ident) override;

    // Ticks of one symbol that wait for the same round are merged into one
    // (each field's latest value): for windows that show only the latest
    // state, so a flood of ticks costs them one update per symbol and round.
    // Off by default: every tick is delivered. Set before the first request.
    void SetMergeTicks(bool merge);

    // At most limit ticks reach one round, the newest (default
    // DefaultTickLimit): a window that falls behind a flood is handed what
    // it can show, and what waits for it stays bounded. Ticks dropped so are
    // counted. Merged ticks are bounded by their symbols instead.
    static constexpr int DefaultTickLimit = 20000;
    void SetTickLimit(int limit);
    uint64_t DroppedTicks() const;

    // Drains both queues now, as the timers do (GUI thread).
    void DrainTicks();
    void DrainBidAsks();

private:
    IDataFeed* UseDataFeed(const std::string& dataFeed);
    // A dropped book: journalled (once) and asked for again while wanted,
    // once per request of the window; dropped again, it is given up.
    void RenewBook(const std::string& feedText, const std::string& ident);
    template <class TItem> void Post(const char* message, std::unique_ptr<TItem> item);
    void InstallHandlers();

    // Queues, timers, the receiver and the used feeds; kept out of this
    // header so that they can change without moving the class plug-ins hold.
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};
