#pragma once
// The base of every data-feed plug-in. It implements IDataFeed on the module
// object: almost every method fires an event that a concrete feed fills in,
// and the base itself keeps the hosts, the pending tick, level-2, snapshot and
// user-information requests with their listeners, the last tick of every
// symbol, the verbs, the parameters and a per-feed settings key.
//
// Locking: one re-entrant feed lock guards the hosts, the requests with their
// listeners, the listeners waiting for a symbol list and the pools. These
// events fire under it: OnRequestTick, OnRequestBidAsk, OnRequestSnapshot,
// OnRequestUserInfo, OnRequestSymbolList, OnRequestSymbolInfo, OnRequestNews,
// OnCancelTick, OnCancelBidAsk, OnCancelTicks, OnCancelBidAsks and
// OnUnregisterListener; every other event fires without it. The Dispatch
// calls call listeners and hosts outside it (they may call back into the
// feed from any thread), from a copy of the listener and host lists taken
// under it, so a request cancelled meanwhile may be freed while its last
// listeners are called; only a feed that dispatches from inside one of the
// events above calls them under the lock. A listener that joins a tick or
// book request is given what is held of it outside the lock too; the levels
// dispatched to a book meanwhile wait until it has the held book. Once
// UnregisterListener or RemoveHost returns, no call to that object is running
// or will start, unless the caller is itself inside a callback of this feed.
#include "base/threads/XvSynchro.h"
#include "core/contract/DataFeedIntf.h"
#include "feedkit/DataFeedTasks.h"
#include "feedkit/DataFeedVerbs.h"

#include <QIcon>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TRegistry;
class TCallbackGate;
struct TBookJoin;

class THalvernDataFeed : public QObject, public IDataFeed {
    Q_OBJECT
public:
    // Event types; the sender is always the module itself.
    using TNotifyEvent = std::function<void(THalvernDataFeed* sender)>;
    using TBrowseProperties = std::function<void(THalvernDataFeed* sender, bool& accept)>;
    using TListenerEvent = std::function<void(THalvernDataFeed* sender, IDataFeedListener* listener)>;
    using TSymbolEvent =
        std::function<void(THalvernDataFeed* sender, IDataFeedListener* listener, const std::string& ident)>;
    using TCreateLookupHandleEvent = std::function<void(THalvernDataFeed* sender, QWidget* parent,
                                                        ILookupListener* listener, int index, QWidget*& page)>;
    using TGetListEvent = std::function<void(THalvernDataFeed* sender, std::vector<std::string>& list)>;
    using TGetIntegerValueEvent = std::function<void(THalvernDataFeed* sender, int& value)>;
    using TGetLookupParamsEvent = std::function<void(THalvernDataFeed* sender, int index, TLookupParams& params)>;
    using TGetLookupSymbols = std::function<void(THalvernDataFeed* sender, int index, std::vector<std::string>& list)>;
    using TGetMarketInfoEvent =
        std::function<void(THalvernDataFeed* sender, const std::string& market, TMarketInfo& info)>;
    using TGetSymbolInfoEvent =
        std::function<void(THalvernDataFeed* sender, const std::string& ident, TSymbolInfo& info, bool& exists)>;
    using TRequestHistoryEvent = std::function<void(THalvernDataFeed* sender, IDataFeedListener* listener,
                                                    const std::string& ident, const THistoryParams& params)>;
    using TRequestRateEvent = std::function<void(THalvernDataFeed* sender, IDataFeedListener* listener,
                                                 const std::string& source, const std::string& dest)>;
    using TRequestNewsEvent =
        std::function<void(THalvernDataFeed* sender, IDataFeedListener* listener, TNewsParams params)>;
    using TDestroyLookupEvent = std::function<void(THalvernDataFeed* sender, QWidget* page)>;
    using TActivateLookupEvent = std::function<void(THalvernDataFeed* sender, int index, TSymbolCategories categories)>;
    using TGetStatusEvent = std::function<void(THalvernDataFeed* sender, TDataFeedStatus& status)>;
    using TRequestNewsBodyEvent =
        std::function<void(THalvernDataFeed* sender, IDataFeedListener* listener, const TGUID& ident)>;
    using TRequestNewsHistoryEvent =
        std::function<void(THalvernDataFeed* sender, IDataFeedListener* listener, TDateTime firstDateTime)>;
    using TGetRegisterInfoEvent = std::function<void(THalvernDataFeed* sender, TRegistrationInfo& info)>;
    using TGetLeadersCategoriesCountEvent =
        std::function<void(THalvernDataFeed* sender, IDataFeedListener* listener, uint16_t& count)>;
    using TGetLeadersCategoryDescriptionEvent = std::function<void(
        THalvernDataFeed* sender, IDataFeedListener* listener, uint16_t category, std::string& description)>;
    using TLeadersEvent = std::function<void(THalvernDataFeed* sender, IDataFeedListener* listener,
                                             const std::string& market, int category)>;
    using TRequestSymbolList = std::function<void(THalvernDataFeed* sender, IDataFeedListener* listener,
                                                  const std::string& exchange, TSymbolCategories categories)>;
    using TCreateFutureEvent =
        std::function<void(THalvernDataFeed* sender, IDataFeedListener* listener, const std::string& root, int month,
                           int year, const std::string& market, std::string& symbol)>;
    using TCreateOptionEvent = std::function<void(THalvernDataFeed* sender, IDataFeedListener* listener,
                                                  const std::string& root, int month, int year, TOptionType optionType,
                                                  double strikePrice, const std::string& market, std::string& symbol)>;
    using TLookupSymbolsEvent =
        std::function<void(THalvernDataFeed* sender, IDataFeedListener* listener, TLookupSymbolParams& params)>;

    // ident is the feed's identity; the per-feed settings key is named after
    // it and opened (created when absent) here.
    THalvernDataFeed(QObject* owner, const TGUID& ident);
    ~THalvernDataFeed() override;

    // ---- published state
    TGUID Ident() const;
    // An empty caption is filled with the module's object name when read.
    const std::string& Caption();
    void SetCaption(const std::string& caption);
    TDataFeedOptions Options = 0;
    THistoryPeriodicities HistoryPeriodicities = 0;
    std::string Provider;
    std::string Abbr;
    TDataFeedVerbs& Verbs();
    void SetVerbs(const TDataFeedVerbs& verbs);
    const std::vector<std::string>& Markets() const;
    void SetMarkets(const std::vector<std::string>& markets);
    const QIcon& Icon() const;
    void SetIcon(const QIcon& icon);
    // The per-feed key HKEY_CURRENT_USER "Software\Vendor Data Feeds\{ident}".
    TRegistry& Settings();
    IHalvernApplication* HostApplication() const;
    const TParamBlock& ParamBlock() const;

    // ---- events
    TNotifyEvent OnActivate, OnBeginUpdates, OnDeactivate, OnEndUpdates, OnInstall, OnUnInstall;
    TBrowseProperties OnBrowseProperties;
    TListenerEvent OnCancelHistories, OnCancelRates, OnCancelTicks, OnCancelBidAsks, OnUnregisterListener, OnCancelNews,
        OnRequestNewsgroups, OnCancelAllLeaders, OnRequestMarkets, OnRequestLeadersCategories, OnRequestUserInfo;
    TSymbolEvent OnCancelTick, OnCancelBidAsk, OnRequestSymbolNews, OnRequestTick, OnRequestBidAsk, OnRequestSymbolInfo,
        OnRequestSnapshot, OnRequestOptionChain, OnRequestFutureChain, OnRequestSymbolChain;
    TCreateLookupHandleEvent OnCreateLookupHandle;
    TGetListEvent OnGetExchanges;
    TGetIntegerValueEvent OnGetLookupCount;
    TGetLookupParamsEvent OnGetLookupParams;
    TGetLookupSymbols OnGetLookupSymbols;
    TGetMarketInfoEvent OnGetMarketInfo;
    TGetSymbolInfoEvent OnGetSymbolInfo;
    TRequestHistoryEvent OnRequestHistory;
    TRequestRateEvent OnRequestRate;
    TRequestNewsEvent OnRequestNews;
    TDestroyLookupEvent OnDestroyLookup;
    TActivateLookupEvent OnActivateLookup;
    TGetStatusEvent OnGetStatus;
    TRequestNewsBodyEvent OnRequestNewsBody;
    TRequestNewsHistoryEvent OnRequestNewsHistory;
    TGetRegisterInfoEvent OnGetRegisterInfo;
    TGetLeadersCategoriesCountEvent OnGetLeadersCategoriesCount;
    TGetLeadersCategoryDescriptionEvent OnGetLeadersCatrgoryDescription;
    TLeadersEvent OnRequestLeaders, OnCancelLeaders, OnGetLeaders;
    TRequestSymbolList OnRequestSymbolList;
    TCreateFutureEvent OnCreateFuture;
    TCreateOptionEvent OnCreateOption;
    TLookupSymbolsEvent OnRequestLookupSymbols;

    // ---- IInterface: no reference counting
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }

    // ---- IDataFeed; the non-virtual methods of the base are final
    void AddHost(IDataFeedHost* host) final;
    TGUID GetIdent() override;
    bool BrowseProperties() override;
    QWidget* CreateLookupHandle(QWidget* parent, ILookupListener* listener, int32_t index) override;
    bool DestroyLookup(QWidget* page) final;
    bool GetActive() override;
    bool EnumExchanges(TEnumTextProc proc, void* data) override;
    int32_t GetLookupCount() override;
    void GetLookupParams(int32_t index, TLookupParams& result) override;
    bool EnumLookupSymbols(int32_t index, TEnumTextProc proc, void* data) override;
    bool GetMarketInfo(const char* market, TMarketInfo& info) override;
    const char* GetCaption() override;
    void GetDescription(TDataFeedDescription& desc, int32_t size) override;
    TDataFeedStatus GetStatus() override;
    bool GetSymbolInfo(const char* ident, TSymbolInfo& info) override;
    void Activate(IHalvernApplication* app) override;
    void ActivateLookup(int32_t index, TSymbolCategories categories) override;
    void BeginUpdates() override;
    void Deactivate() override;
    void EndUpdates() override;
    void SetParamBlock(const TParamBlock& block) override;
    void GetRegisterInfo(TRegistrationInfo& result) override;
    void UnregisterListener(IDataFeedListener* listener) override;
    bool CancelHistories(IDataFeedListener* listener) override;
    bool Reserved27(IDataFeedListener* listener, int32_t value) override;
    bool Reserved28(IDataFeedListener* listener, int32_t value1, int32_t value2) override;
    bool CancelRates(IDataFeedListener* listener) override;
    bool CancelTick(IDataFeedListener* listener, const char* ident) override;
    bool CancelTicks(IDataFeedListener* listener) override;
    bool CancelBidAsk(IDataFeedListener* listener, const char* ident) override;
    bool CancelBidAsks(IDataFeedListener* listener) override;
    bool RequestSymbolNews(IDataFeedListener* listener, const char* ident) override;
    bool RequestHistory(IDataFeedListener* listener, const char* ident, const THistoryParams& params) override;
    bool RequestRate(IDataFeedListener* listener, const char* source, const char* dest) override;
    bool RequestTick(IDataFeedListener* listener, const char* ident) override;
    bool RequestBidAsk(IDataFeedListener* listener, const char* ident) override;
    bool RequestNews(IDataFeedListener* listener, TNewsParams params) override;
    bool CancelNews(IDataFeedListener* listener) final;
    bool RequestNewsgroups(IDataFeedListener* listener) override;
    bool RequestNewsBody(IDataFeedListener* listener, const TGUID& ident) override;
    bool RequestSymbolInfo(IDataFeedListener* listener, const char* ident) override;
    bool RequestNewsHistory(IDataFeedListener* listener, TDateTime firstDateTime) override;
    int32_t GetParamCount() override;
    IInternalParam* GetParam(int32_t index) override;
    int32_t GetVerbCount() override;
    void GetVerb(int32_t index, TDataFeedVerbInfo& verb) final;
    void ExecuteVerb(int32_t index) override;
    uint16_t GetLeadersCategoriesCount(IDataFeedListener* listener) override;
    void GetLeadersCategoryDescription(IDataFeedListener* listener, uint16_t category, char (&result)[256]) override;
    bool CancelLeaders(IDataFeedListener* listener, const char* market, uint16_t category) override;
    bool CancelAllLeaders(IDataFeedListener* listener) override;
    void GetLeaders(IDataFeedListener* listener, const char* market, uint16_t category) override;
    bool RequestLeaders(IDataFeedListener* listener, const char* market, uint16_t category) override;
    void RequestSymbolList(IDataFeedListener* listener, const char* exchange, TSymbolCategories categories) override;
    bool CreateFuture(IDataFeedListener* listener, const char* root, int32_t month, int32_t year, const char* market,
                      char* symbolBuf, int32_t bufSize) override;
    bool RequestSnapshot(IDataFeedListener* listener, const char* ident) override;
    bool Reserved59(int32_t value1, int32_t value2, int32_t value3) override;
    bool CreateOption(IDataFeedListener* listener, const char* root, int32_t month, int32_t year,
                      TOptionType optionType, double strikePrice, const char* market, char* symbolBuf,
                      int32_t bufSize) override;
    int32_t GetMarketCount() override;
    void GetMarket(int32_t index, char* buffer, int32_t bufSize) override;
    bool RequestOptionChain(IDataFeedListener* listener, const char* ident) override;
    bool RequestFutureChain(IDataFeedListener* listener, const char* ident) final;
    bool RequestSymbolChain(IDataFeedListener* listener, const char* ident) override;
    bool RequestMarkets(IDataFeedListener* listener) final;
    bool RequestLeadersCategories(IDataFeedListener* listener) final;
    void RemoveHost(IDataFeedHost* host) final;
    void RequestUserInfo(IDataFeedListener* listener) final;
    bool RequestLookupSymbols(IDataFeedListener* listener, TLookupSymbolParams& params) final;
    void Reserved71(int32_t value) override;
    void ShowAbout() override;

    // ---- delivery of arrived data to the waiting listeners (any thread)
    void DispatchTick(const std::string& ident, const TTickData& tick);
    void DispatchTickSnapshot(const std::string& ident, const TTickData& tick);
    // The feed has no ticks of ident, as no such symbol exists: each listener
    // of the symbol's tick request gets ReceiveTick with Exists false and a
    // tick without values. The pool and the hosts are not touched.
    void DispatchTickNotExists(const std::string& ident);
    // The same for the listeners of the symbol's market book: no book comes,
    // as no such symbol exists (a book listener's only word of it).
    void DispatchBidAskNotExists(const std::string& ident);
    void DispatchBidAsk(const std::string& ident, int index, const TBidAsk& data);
    void DispatchBidAskReset(const std::string& ident);
    void DispatchUserInfo(const std::string& info);
    void DispatchSymbolList(TSymbolInfoArray symbols);

    // The requests and the pool, for inspection under Lock().
    const TTasks& Tasks() const;
    const TTickDataPool& TickPool() const;

    // Folder (with a trailing '/') of the module file that holds the concrete
    // feed's code: the plug-in, not the host program.
    std::string GetModuleFolder() const;

    void Lock();
    void Unlock();

    // Descendants that call listeners or hosts themselves (history, news,
    // chains) do it inside a callback scope, so that UnregisterListener and
    // RemoveHost wait for the call to end. The scope is entered before the
    // listeners are read under the lock that guards them.
    class TCallbackScope {
    public:
        explicit TCallbackScope(THalvernDataFeed& feed);
        ~TCallbackScope();
        TCallbackScope(const TCallbackScope&) = delete;
        TCallbackScope& operator=(const TCallbackScope&) = delete;

    private:
        friend class THalvernDataFeed;
        struct TState {
            const THalvernDataFeed* Feed;
            const TState* Outer; // the thread's scope around this one
            void* Word;          // the gate's word of this thread, once entered
            bool Entered;        // false when nested in a scope of the same feed
        };
        // The scope's work, shared with the feed's own dispatch (which has
        // it inline).
        [[gnu::visibility("hidden")]] static void Enter(TState& state, THalvernDataFeed& feed);
        [[gnu::visibility("hidden")]] static void Leave(const TState& state);
        // True when the current thread is inside a callback scope of feed.
        static bool Inside(const THalvernDataFeed& feed);

        TState FState;
    };

protected:
    // The base never sets the active flag; Deactivate clears it.
    void SetActive(bool active);

    // Host fan-out: a copy of the hosts taken under the lock, called outside.
    bool RequestHostsTerminate(const std::string& reason);
    HWND GetHostApplicationHandle(); // raises EListError without hosts
    bool HostsEnsureConnection();
    void HostsEnableTimeSync();
    // A line for every host's journal (kind as AddJournalMessage takes it).
    void HostsAddJournalMessage(const std::string& text, uint16_t kind = 0);

    // Only under Lock(); a debug build stops otherwise.
    TTasks& MutableTasks();
    TTickDataPool& MutableTickPool();
    TBidAskPool& BidAskPool();

private:
    // Fires an event when a handler is assigned; answers true, as the
    // methods that only fire their event do.
    template <class TEvent, class... TArgs> bool Fire(const TEvent& event, TArgs&&... args)
    {
        if (event)
            event(this, std::forward<TArgs>(args)...);
        return true;
    }

    using THostList = std::vector<IDataFeedHost*>;
    std::shared_ptr<const THostList> HostsCopy();
    // Waits until every callback that began before the call has ended.
    void DrainCallbacks();
    // Joins or makes the request; with replayHeld a listener joining an
    // existing request is given what is held of it (the tick, the book).
    void RequestStreaming(uint8_t kind, IDataFeedListener* listener, const char* ident, const TSymbolEvent& event,
                          bool replayHeld);
    // Gives a listener that joined a held book the book and what was
    // dispatched to it since, outside the lock, until nothing more waits.
    void CatchUpWithBook(TBookJoin& join, const std::string& ident);
    bool CancelStreaming(uint8_t kind, IDataFeedListener* listener, const char* ident, const TSymbolEvent& event);
    void CancelAllOfKinds(IDataFeedListener* listener, std::initializer_list<uint8_t> kinds, bool unregister);
    // ReceiveTick with Exists false to the listeners of the symbol's request
    // of the kind.
    void DispatchNotExists(uint8_t kind, const std::string& ident);

    // Hosts, lock, requests, pools, settings and the rest of the feed's
    // state; kept out of this header so that plug-ins built against it do
    // not move when they change.
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};
