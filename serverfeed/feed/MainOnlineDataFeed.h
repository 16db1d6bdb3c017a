#pragma once
// The data module of the online feed plug-in: serves the data server's
// real-time ticks, snapshots and market books to the host through the kit.
// It owns the data-server client and the connector that keeps it online,
// the parameters the host's options dialog edits, and the per-symbol
// subscription lists that decide when the server is asked or told to stop.
//
// Client events run on the client's reader thread; requests arrive on the
// host's threads under the kit's feed lock. Warnings and anything that
// touches windows are posted to the module's (GUI) thread.
#include "feedkit/HalvernDataFeed.h"
#include "serverfeed/dialogs/LoginForm.h"
#include "serverfeed/dialogs/SearchForm.h"
#include "serverfeed/feed/FeedParams.h"

#include "platform/SettingsStore.h"
#include "serverfeed/client/KvtHistory.h"
#include "serverfeed/client/KvtRecords.h"

#include <QPointer>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class ILookupListener;
class QTimer;
class TKvtSymbols;
struct TClientSymbolInfo;
class THistory;
class THistoryTask;
class TKvtClient;
class TOnlineDataFeed2;
class TKvtConnector;
class TFeedHistoryCache;
class TStream;
class TTickReader;
class TMarketBookReader;

// One subscription list: (symbol, listener) pairs, the same symbol once per
// listener that asked for it. Symbols compare without regard to case;
// removing a pair needs the exact symbol and listener. Lookups by symbol do
// not search the list, so ten thousand symbols cost no more than ten.
class TSubscriptionList {
public:
    // Appends the pair; true when no pair had the symbol before.
    bool Add(const std::string& ident, IDataFeedListener* listener);
    // Removes the pairs of ident and listener; true when the server is to
    // be told to stop: the symbol then has no pair left while it had one
    // before, and the server had not refused it.
    bool Remove(const std::string& ident, IDataFeedListener* listener);
    // Removes every pair of listener; returns the symbols the server is to be
    // told to stop, as Remove.
    std::vector<std::string> RemoveListener(IDataFeedListener* listener);
    bool HasSymbol(const std::string& ident) const;
    // Marks a symbol that has pairs as refused by the server; false when it
    // has none or is marked already. The mark goes with the last pair.
    bool MarkRefused(const std::string& ident);
    // True when a new pair of ident must ask the server for the symbol: no
    // pair has it, or the server refused it (the mark goes, as it is asked
    // again).
    bool Ask(const std::string& ident);
    // Distinct symbols.
    int SymbolCount() const { return static_cast<int>(FSymbols.size()); }
    int Count() const { return FCount; }

private:
    using TPairs = std::vector<std::pair<std::string, IDataFeedListener*>>;
    // Symbol (any case) -> its pairs in order of request; no empty entry.
    std::unordered_map<std::string, TPairs, TIdentHash, TIdentEqual> FSymbols;
    std::unordered_set<std::string, TIdentHash, TIdentEqual> FRefused; // symbols of FSymbols
    // Listener -> the symbols (any case) it holds pairs of, with their
    // number: a window that leaves costs its own pairs, not a walk over
    // every symbol (a long option chain holds tens of thousands).
    std::unordered_map<IDataFeedListener*, std::unordered_map<std::string, int, TIdentHash, TIdentEqual>> FOfListener;
    int FCount = 0;
};

class TMainOnlineDataFeed : public THalvernDataFeed, private ILoginSession {
    Q_OBJECT
public:
    // {926BC53C-723F-453E-916E-C57072C8B6B1}
    static const TGUID FeedIdent;
    // Settings keys of the feed (user, then machine for "Host").
    static const char* const UserKey;
    static const char* const MachineKey;
    static constexpr uint16_t DefaultPort = 6790;

    explicit TMainOnlineDataFeed(QObject* owner = nullptr);
    ~TMainOnlineDataFeed() override;

    // Base description, then Host and Login when the caller's record is the
    // longer one.
    void GetDescription(TDataFeedDescription& desc, int32_t size) override;
    // The vendor about box, modal.
    void ShowAbout() override;

    // IDataFeed2 comes from here (see DataFeed2Forwarder.h).
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;

    // History: a request per call, answered by the data server; see
    // MainOnlineDataFeedHistory.cpp. False without a client.
    bool RequestHistory(IDataFeedListener* listener, const char* ident, const THistoryParams& params) override;
    bool RequestHistoryPartially(IDataFeedListener* listener, const char* ident, const THistoryParams& params);
    // History requests waiting for or holding an answer.
    int HistoryTaskCount();

    // The history cache (MainOnlineDataFeedCache.cpp). "Clear Cache" (the
    // verb) deletes the cache files and starts anew, under the feed's lock;
    // the cache is in use from then on whatever "UseStorage" says.
    void ClearCache();
    bool CacheInUse();
    // The folder of "cache.dat" and "cache.ini", ending in '/'.
    const std::string& CacheFolder() const { return FStorageFolder; }
    // Whether the cache holds bars of the symbol at exactly this code.
    bool HistoryCached(const std::string& ident, uint16_t code);

    // Option and symbol chains (future chains come through the kit's
    // event): one server request per kind and symbol while it is pending.
    bool RequestOptionChain(IDataFeedListener* listener, const char* ident) override;
    bool RequestSymbolChain(IDataFeedListener* listener, const char* ident) override;

    // News (MainOnlineDataFeedNews.cpp): headlines to every news listener,
    // the newsgroups, the history since a date, story bodies and the
    // content of a newsgroup.
    bool RequestNews(IDataFeedListener* listener, TNewsParams params) override;
    bool RequestNewsgroups(IDataFeedListener* listener) override;
    bool RequestNewsBody(IDataFeedListener* listener, const TGUID& ident) override;
    bool RequestNewsHistory(IDataFeedListener* listener, TDateTime firstDateTime) override;
    void RequestNewsgroupContent(IDataFeedListener2* listener, const TGUID& newsgroup);
    std::vector<std::string> NewsgroupNames() const;

    // Symbol information from the server (false while not connected).
    bool RequestSymbolInfo(IDataFeedListener* listener, const char* ident) override;
    // The search page while the host shows it (GUI thread), else none.
    TSearchForm* SearchPage() const { return FSearchPage; }
    // The market lines ("ID=Description", sorted) the server sent at login.
    std::vector<std::string> MarketLines() const;

    // Leaders, fundamentals (MainOnlineDataFeedLeaders.cpp).
    bool RequestLeaders(IDataFeedListener* listener, const char* market, uint16_t category) override;
    void RequestFundamental(IDataFeedListener2* listener, const char* ident);
    // The newsgroups as objects need the streamed newsgroup collection,
    // which the client does not read: nothing is sent or answered.
    void RequestNewsgroupObjects(IDataFeedListener2* listener);

    // The parameters offered to the host, in this order.
    TIInternalStringParam* prmWydHost;
    TIInternalStringParam* prmZip;
    TIInternalIntegerParam* prmMaxSymbols;
    TIInternalBooleanParam* prmLog;
    TIInternalBooleanParam* prmSaveLogin;
    TIInternalStringParam* prmLogin;

    void LoadSettings();
    void SaveSettings();
    // The login's stored (protected) password form; set by a successful
    // interactive login, read for every automatic re-login.
    std::string StoredPassword() const;
    void SetStoredPassword(const std::string& stored);

    // Brings the client online: straight away with a saved login ("Save
    // Login" on, login and password stored), else through the login dialog.
    // "Close" in the dialog asks the hosts to terminate; "Work Offline"
    // leaves the feed unconnected. Without a host nothing connects and the
    // host's status says why.
    void Login();
    // The login dialog while it is open (GUI thread), else none.
    TLoginForm* LoginForm() const { return FLoginForm; }
    bool Connected() const { return FConnected; }
    // Symbols the account may watch at once; 0: no limit known.
    int SymbolLimit() const { return FSymbolLimit; }
    void SetSymbolLimit(int limit) { FSymbolLimit = limit; }
    // Warnings posted so far (symbol limit, forced disconnection); a burst
    // of the same warning before the first is shown posts one.
    int WarningsShown() const { return FWarnings; }

    TKvtClient* Client() const { return FClient.get(); }

    // The contract's tick record from a decoded tick; DailyClose is taken
    // only with withDailyClose.
    static void BuildTick(const TTickReader& reader, bool withDailyClose, TTickData& tick);
    static void BuildLevel(const TMarketBookReader& reader, TBidAsk& level);

    // Texts of the login results 1..4 (login in place of %s); empty for others.
    static std::string LoginResultText(uint8_t result, const std::string& login);

private:
    // ILoginSession (the login dialog, GUI thread)
    void StartLogin(const std::string& login, const std::string& password, bool saveLogin) override;
    void StopLogin() override;
    std::string ServerHost() const override;
    int ServerPort() const override { return FPort; }
    // The host for this session (the host parameter, without its change
    // event); "Host" itself is never written.
    void SetServerHost(const std::string& host) override;
    // The password of this session's logins: typed in the dialog or turned
    // back from the stored form; never written anywhere.
    std::string SessionPassword() const;
    void Connect(const std::string& password);

    void CreateClient();
    void DestroyClient();
    void ShowWarning(const std::string& text);

    // Kind 0 ticks, 1 market books: the server is asked for a symbol's first
    // pair and told to stop after its last.
    void Subscribe(int kind, IDataFeedListener* listener, const std::string& ident, bool checkLimit = true);
    void Unsubscribe(int kind, IDataFeedListener* listener, const std::string& ident);
    void UnsubscribeAll(int kind, IDataFeedListener* listener);
    void ServerCancel(int kind, const std::string& ident);

    void ClientRealTimeTick(const std::string& ident, bool available, const TTickReader* reader);
    // The server refused the ticks (kind 0) or the market book (1) of
    // ident: the listeners of that subscription learn that the symbol does
    // not exist.
    void Refused(int kind, const std::string& ident);
    void ClientTickSnapshot(const std::string& ident, bool available, const TTickReader* reader);
    void ClientLoggedIn(uint8_t result);

    // History (MainOnlineDataFeedHistory.cpp).
    bool StartHistory(IDataFeedListener* listener, const std::string& ident, uint16_t code,
                      const THistoryParams& params, bool blocks);
    // last: the reply's end; any other part may be empty (a damaged or empty block).
    void ClientHistoryPart(int32_t id, THistory& history, bool last);
    void ClientHistoryWhole(int32_t id, THistory& history);
    void CancelHistoryTasks(IDataFeedListener* listener);
    void ClientHistoryDisconnected();
    void JournalHistoryCuts(const THistoryTask& task);
    // Under FHistoryLock: asks the server for the task's answer (an update
    // of the cache after stamp, or the history itself).
    void SendHistoryRequest(THistoryTask& task, uint32_t stamp);
    // BeginHistory, the bars and EndHistory (not to a block listener of a
    // block request), then HistoryCompleted, to each listener.
    void CompleteHistory(const THistoryTask& task, const std::vector<IDataFeedListener*>& listeners,
                         const std::vector<THistoryBar>& bars);

    // History cache (MainOnlineDataFeedCache.cpp).
    void InitCache();
    void JournalCacheNotices();
    // Where a request's answer comes from; stamp is set for an update.
    uint8_t PlanHistory(const std::string& ident, uint16_t code, const THistoryParams& params, uint32_t& stamp);
    // The server's whole answer with the cache's part in it, and the cache
    // filled from it, as the task's source asks.
    std::vector<THistoryBar> FinishServerHistory(const THistoryTask& task, std::vector<THistoryBar> bars);
    void ClientHistoryUpdate(int32_t id, TStream& data);
    // Completes a task waiting for the cache with the cached series; a task
    // the cache no longer covers goes to the server.
    void AnswerFromCache(const std::shared_ptr<THistoryTask>& task);
    void RequestCacheUpdateAfterLogin();

    // Symbols (MainOnlineDataFeedSymbols.cpp).
    struct TPendingRequest {
        int32_t Id = 0;
        IDataFeedListener* Listener = nullptr;
        std::string Ident;
    };
    void InitSymbolHandlers();
    bool SendSymbolInfoRequest(IDataFeedListener* listener, const char* ident);
    QWidget* CreateSearchPage(QWidget* parent, ILookupListener* listener);
    // The lookup page's icon, one handle for the feed's life.
    HICON SearchPageIconHandle();
    void RequestLookup(IDataFeedListener* listener, TLookupSymbolParams& params);
    void LocalSymbolInfo(const std::string& ident, TSymbolInfo& info, bool& exists);
    void CancelSymbolRequests(IDataFeedListener* listener);
    static bool TakeRequest(std::vector<TPendingRequest>& list, int32_t id, TPendingRequest& request);
    void ClientLookupCompleted(int32_t id, TKvtSymbols& symbols);
    void ClientSymbolInfo(int32_t id, const TClientSymbolInfo& data);
    void ClientMarkets(const std::vector<std::string>& markets);
    void ClientSymbolLimit(int32_t limit);

    // News (MainOnlineDataFeedNews.cpp).
    struct TNewsHistoryTask {
        int32_t Id = 0; // 0: none waiting
        std::vector<IDataFeedListener*> Listeners;
    };
    struct TNewsBodyTask {
        int32_t Id = 0;
        TGUID Story{};
        uint64_t Order = 0; // of its request among the bodies asked for
        std::vector<IDataFeedListener*> Listeners;
    };
    struct TGuidHash {
        size_t operator()(const TGUID& g) const noexcept;
    };
    // At most this many bodies wait for their answer; the oldest go first.
    static constexpr size_t MaxPendingNewsBodies = 64;
    void SubscribeNews();
    void DispatchNewsgroups(const std::vector<IDataFeedListener*>& listeners);
    void CancelNewsListener(IDataFeedListener* listener, bool unregister);
    void ClientNewsGroups(const TNewsGroups& groups);
    void ClientNewsMessage(const TNewsMessage& message);
    void ClientNewsHistory(int32_t id, const TNewsMessages& messages);
    void ClientNewsBody(int32_t id, const std::string& body);
    // FRequestLock held: the task of the request id goes, with what its
    // listeners wait for; the task, empty when there was none.
    TNewsBodyTask TakeNewsBody(int32_t id);
    // FRequestLock held: the listener no longer waits for a body; a task
    // that nobody waits for any more goes.
    void LeaveNewsBody(IDataFeedListener* listener);
    void ClientNewsgroupContent(int32_t id, const TGUID& group, const TGUIDList& list);
    void ClientObjects(int32_t id, TStream& stream);
    // The IDataFeed2 listener waiting for the answer of id, taken off the
    // list; none: nullptr.
    IDataFeedListener2* TakeWaiting(std::vector<std::pair<int32_t, IDataFeedListener2*>>& list, int32_t id);

    // Leaders (MainOnlineDataFeedLeaders.cpp).
    struct TLeadersTask {
        std::string Market;
        uint16_t Category = 0;
        bool Once = false; // a one-time request, never shared with a continuous one
        std::vector<IDataFeedListener*> Listeners;
    };
    void InitLeadersHandlers();
    bool StartLeaders(IDataFeedListener* listener, const std::string& market, uint16_t category, bool once);
    // category -1: every request of the listener.
    void CancelLeaders(IDataFeedListener* listener, const std::string& market, int category);
    void RequestLeadersCategoryList(IDataFeedListener* listener);
    void ClientLeadersCategories(const std::vector<std::string>& categories);
    void ClientLeaders(const std::string& market, uint16_t category, const std::vector<std::string>& list);
    void ClientFundamental(int32_t id, const std::vector<std::string>& info);

    // Chains (MainOnlineDataFeedChains.cpp).
    enum TChainKind : uint8_t { ckOption, ckFuture, ckSymbol };
    struct TChainTask {
        TChainKind Kind = ckOption;
        std::string Ident;
        std::vector<IDataFeedListener*> Listeners;
    };
    bool RequestChain(TChainKind kind, IDataFeedListener* listener, const std::string& ident);
    bool TakeChain(TChainKind kind, const std::string& ident, TChainTask& task);
    void ClientChain(TChainKind kind, const std::string& ident, const TChainResult& rows,
                     const std::vector<std::string>& lines);

    TSettingsStore FUserSettings;
    TSettingsStore FMachineSettings;
    std::unique_ptr<TKvtClient> FClient;
    std::unique_ptr<TKvtConnector> FConnector;

    mutable std::mutex FPasswordLock;
    std::string FStoredPassword;    // FPasswordLock
    std::string FSessionPassword;   // FPasswordLock
    bool FPendingSaveLogin = false; // FPasswordLock: the dialog's check box

    // The open login dialog; client threads post to it under the lock.
    std::mutex FFormLock;
    TLoginForm* FLoginForm = nullptr; // FFormLock

    struct TSubscriptions {
        std::mutex Lock;
        TSubscriptionList List; // Lock
        // The listeners warned of the symbol limit: a window's requests over
        // it are warned of once, also when they go on after the user closed
        // the warning (a long option chain subscribes its rows for a minute
        // on a busy machine). A listener is forgotten as it leaves. Lock.
        std::unordered_set<IDataFeedListener*> Warned;
    };
    TSubscriptions FSubscriptions[2]; // ticks, market books
    // Reader thread only: symbol -> day number of its last renewal; the
    // local day, read from the clock at most once a second (a coarse clock,
    // cheap enough for every tick).
    std::unordered_map<std::string, int> FResubscribeDays;
    int Today();
    int64_t FDayCheckedAt = -1; // ms of the coarse monotonic clock
    int FToday = 0;

    // History tasks in order of request. The lock is held while a request
    // is sent, so an answer never arrives before its task knows its id;
    // listeners are called without it.
    std::mutex FHistoryLock;
    std::vector<std::shared_ptr<THistoryTask>> FHistoryTasks; // FHistoryLock

    std::unique_ptr<TOnlineDataFeed2> FFeed2;

    // The history cache; none when "UseStorage" is off. Never held while
    // listeners are called; taken after the feed's lock, never before it,
    // and never together with FHistoryLock.
    std::mutex FCacheLock;
    std::unique_ptr<TFeedHistoryCache> FCache; // FCacheLock
    std::string FStorageFolder;

    // Lookups and symbol-information requests waiting for their answer, the
    // symbols of the last lookup answer and the markets; the lock is held
    // while a request is sent, so an answer never comes before its entry.
    mutable std::mutex FRequestLock;
    std::vector<TPendingRequest> FLookups, FInfoRequests; // FRequestLock
    std::shared_ptr<const TKvtSymbols> FSymbolCache;      // FRequestLock
    std::vector<std::string> FMarkets;                    // FRequestLock
    std::vector<TChainTask> FChains;                      // FRequestLock
    TNewsGroups FNewsGroups;                              // FRequestLock
    bool FNewsgroupsKnown = false;                        // FRequestLock
    std::vector<IDataFeedListener*> FNewsListeners;       // FRequestLock
    std::vector<IDataFeedListener*> FNewsgroupListeners;  // FRequestLock
    TNewsMessage FLastNews;                               // FRequestLock
    TNewsHistoryTask FNewsHistory;                        // FRequestLock
    // News bodies waiting for their answer, by request id and by story; a
    // listener waits for one body at a time (a window shows one), so its
    // newer request takes it off the older one.
    std::unordered_map<int32_t, TNewsBodyTask> FNewsBodies;                    // FRequestLock
    std::unordered_map<TGUID, int32_t, TGuidHash> FNewsBodyIds;                // FRequestLock
    std::unordered_map<IDataFeedListener*, int32_t> FNewsBodyWaits;            // FRequestLock
    uint64_t FNewsBodyOrder = 0;                                               // FRequestLock
    std::vector<std::pair<int32_t, IDataFeedListener2*>> FContentRequests;     // FRequestLock
    std::vector<std::pair<int32_t, IDataFeedListener2*>> FObjectRequests;      // FRequestLock
    std::vector<TLeadersTask> FLeaders;                                        // FRequestLock
    std::vector<std::string> FLeadersCategories;                               // FRequestLock
    std::vector<IDataFeedListener*> FCategoryListeners;                        // FRequestLock
    std::vector<std::pair<int32_t, IDataFeedListener2*>> FFundamentalRequests; // FRequestLock
    QPointer<TSearchForm> FSearchPage;                                         // GUI thread
    std::mutex FIconLock;
    HICON FSearchIcon = 0; // FIconLock
    // The login dialog waits for the symbol limit after its login.
    std::atomic<bool> FDialogAwaitsLimit{false};

    std::atomic<int> FSymbolLimit{0};
    std::atomic<bool> FConnected{false};
    std::atomic<int> FWarnings{0};
    std::mutex FWarningLock;
    std::unordered_set<std::string> FPostedWarnings; // FWarningLock: not shown yet
    uint16_t FPort = DefaultPort;
};
