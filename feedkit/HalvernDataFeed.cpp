#include "feedkit/HalvernDataFeed.h"

#include "feedkit/TickPoolKey.h"

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/ExceptionHandler.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <thread>
#include <utility>

// Knows which threads are inside a callback of the feed, with one word per
// thread that only that thread writes: odd while inside. Entering and leaving
// are plain stores. A drain waits for every word that was odd when it looked
// to change, so it waits only for the callbacks that began before it.
//
// A caller enters before it reads the listeners (or hosts) under the lock
// that guards them, and the remover drains after it released that lock: if
// the caller read them first, its odd word is ordered before the remover's
// look by that lock; otherwise the caller does not see what was removed.
class TCallbackGate {
public:
    struct alignas(64) TThreadWord {
        std::atomic<uint64_t> Seq{0};
    };

    TCallbackGate() : FSerial(gNextSerial.fetch_add(1) + 1) {}
    TCallbackGate(const TCallbackGate&) = delete;
    TCallbackGate& operator=(const TCallbackGate&) = delete;

    TThreadWord* Enter()
    {
        TThreadWord* word = WordOfThisThread();
        word->Seq.store(word->Seq.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return word;
    }

    static void Leave(TThreadWord* word)
    {
        word->Seq.store(word->Seq.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    void Drain()
    {
        std::vector<std::pair<const TThreadWord*, uint64_t>> inside;
        {
            std::lock_guard<std::mutex> lock(FWordsLock);
            for (const auto& w : FWords) {
                const uint64_t seq = w->Seq.load(std::memory_order_acquire);
                if (seq & 1)
                    inside.emplace_back(w.get(), seq);
            }
        }
        // Callbacks are short as a rule: yield first, then sleep a little.
        for (const auto& [word, seq] : inside)
            for (int i = 0; word->Seq.load(std::memory_order_acquire) == seq; ++i) {
                if (i < 1000)
                    std::this_thread::yield();
                else
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
    }

private:
    // The calling thread's word, made at its first entry.
    inline TThreadWord* WordOfThisThread();
    [[gnu::cold, gnu::noinline]] TThreadWord* FindWord();

    static inline std::atomic<uint64_t> gNextSerial{0};
    const uint64_t FSerial;
    std::mutex FWordsLock;
    std::vector<std::unique_ptr<TThreadWord>> FWords; // one a thread; guarded by FWordsLock
};

namespace {

// The words of the gates the current thread used last. A gate is known by its
// serial number, never reused, so the word of a gate gone is never found
// again.
struct TKnownGate {
    uint64_t Serial;
    TCallbackGate::TThreadWord* Word;
};
constexpr unsigned KnownGates = 8;

// What the current thread keeps of callback scopes, in one block: its
// innermost scope (each scope links to the one around it), the gate it used
// last and the ones before. Initial-exec: read without a call, in the space
// the loader keeps for the variables of libraries.
struct TThreadScopes {
    const void* Innermost; // the scope's private state
    TKnownGate Last;
    TKnownGate Known[KnownGates];
    unsigned Next;
};
[[gnu::tls_model("initial-exec")]] thread_local TThreadScopes tScopes;

} // namespace

TCallbackGate::TThreadWord* TCallbackGate::WordOfThisThread()
{
    if (tScopes.Last.Serial == FSerial) [[likely]]
        return tScopes.Last.Word;
    return FindWord();
}

TCallbackGate::TThreadWord* TCallbackGate::FindWord()
{
    TThreadScopes& t = tScopes;
    for (const TKnownGate& k : t.Known)
        if (k.Serial == FSerial) {
            t.Last = k;
            return k.Word;
        }
    TThreadWord* word;
    {
        std::lock_guard<std::mutex> lock(FWordsLock);
        FWords.push_back(std::make_unique<TThreadWord>());
        word = FWords.back().get();
    }
    // A word pushed out of the list stays even: the thread takes a new one.
    t.Last = t.Known[t.Next++ % KnownGates] = {FSerial, word};
    return word;
}

namespace {

std::string Text(const char* p)
{
    return p ? std::string(p) : std::string();
}

// Copies text cut to the buffer, always terminated.
void CopyText(const std::string& text, char* buffer, int32_t size)
{
    if (buffer && size > 0)
        StringToFixedField(text, buffer, static_cast<size_t>(size));
}

} // namespace

// A listener that joined a book already held. It is given the held book
// outside the feed lock, and until it has caught up a dispatch to the book
// leaves it out and merges what it dispatches into what waits for it (per
// side and level, a reset clearing the levels before it): no newer level can
// reach it before an older one it replaces, and no delivery waits for the
// lock. Guarded by the feed lock.
struct TBookJoin {
    std::shared_ptr<const TTask> Task;
    IDataFeedListener* Listener;
    bool Reset = false;
    std::vector<TBidAskPool::TLevel> Levels; // by arrival; one per side and index

    void Add(int index, const TBidAsk& data)
    {
        // As the pool, which holds no level past its depth.
        if (index < 0 || index >= TBidAskPool::MaxLevels)
            return;
        for (TBidAskPool::TLevel& l : Levels)
            if (l.Index == index && !l.Data.IsBid == !data.IsBid) {
                MergeBidAsk(l.Data, data);
                return;
            }
        Levels.push_back({index, data});
    }
    void Clear()
    {
        Reset = true;
        Levels.clear();
    }
    bool Waiting() const { return Reset || !Levels.empty(); }
};

struct THalvernDataFeed::TPrivate {
    explicit TPrivate(const TGUID& ident) : Ident(ident) {}

    bool Active = false;
    TGUID Ident;
    std::shared_ptr<const THostList> Hosts = std::make_shared<const THostList>(); // replaced under Lock
    // Host lists replaced while a dispatch may still read them, each with the
    // number of its replacement; freed after a drain that began later. Under Lock.
    std::vector<std::pair<uint64_t, std::shared_ptr<const THostList>>> RetiredHosts;
    uint64_t HostReplacements = 0; // under Lock
    std::string Caption;
    TCriticalSectionEx Lock{DefaultSpinCount}; // re-entrant; guards Hosts, SymbolListWaiters, Tasks and the pools
    TParamBlock ParamBlock{};
    TDataFeedVerbs Verbs;
    std::vector<IDataFeedListener*> SymbolListWaiters;
    std::vector<std::string> Markets;
    TTasks Tasks;
    TTickDataPool TickPool;
    TBidAskPool BidAskPool;
    std::vector<std::shared_ptr<TBookJoin>> BookJoins; // listeners catching up with a book; under Lock
    IHalvernApplication* HostApplication = nullptr;
    std::unique_ptr<TRegistry> Settings = std::make_unique<TRegistry>(HKEY_CURRENT_USER);
    QIcon Icon;
    TCallbackGate Gate;

    // Looks up the symbol's tick request again and copies its listeners into
    // the slot (or keeps the longer list in its references). Under Lock.
    [[gnu::cold, gnu::noinline]] void RefreshTickListeners(TTickDataPool::TSlot& slot, std::string_view ident,
                                                           uint64_t epoch);

    // The listeners a dispatch to the book calls itself: those catching up
    // are left out, and keep gives each of them what is dispatched. Under Lock.
    template <class TKeep> std::shared_ptr<const TListenerList>
    LiveListeners(const TTask& task, std::shared_ptr<const TListenerList> listeners, const TKeep& keep)
    {
        std::shared_ptr<TListenerList> live;
        for (const std::shared_ptr<TBookJoin>& j : BookJoins)
            if (j->Task.get() == &task) {
                keep(*j);
                if (!live)
                    live = std::make_shared<TListenerList>(*listeners);
                std::erase(*live, j->Listener);
            }
        if (!live)
            return listeners;
        return live;
    }
};

void THalvernDataFeed::TCallbackScope::Enter(TState& state, THalvernDataFeed& feed)
{
    state.Feed = &feed;
    state.Outer = static_cast<const TState*>(tScopes.Innermost);
    state.Word = nullptr;
    state.Entered = true;
    for (const TState* s = state.Outer; s && state.Entered; s = s->Outer)
        state.Entered = s->Feed != &feed;
    if (state.Entered)
        state.Word = feed.d->Gate.Enter();
    tScopes.Innermost = &state;
}

void THalvernDataFeed::TCallbackScope::Leave(const TState& state)
{
    tScopes.Innermost = state.Outer;
    if (state.Entered)
        TCallbackGate::Leave(static_cast<TCallbackGate::TThreadWord*>(state.Word));
}

THalvernDataFeed::TCallbackScope::TCallbackScope(THalvernDataFeed& feed)
{
    Enter(FState, feed);
}

THalvernDataFeed::TCallbackScope::~TCallbackScope()
{
    Leave(FState);
}

bool THalvernDataFeed::TCallbackScope::Inside(const THalvernDataFeed& feed)
{
    for (auto s = static_cast<const TState*>(tScopes.Innermost); s; s = s->Outer)
        if (s->Feed == &feed)
            return true;
    return false;
}

THalvernDataFeed::THalvernDataFeed(QObject* owner, const TGUID& ident)
    : QObject(owner), d(std::make_unique<TPrivate>(ident))
{
    // Creating any feed leaves its (possibly empty) key in the user's store;
    // a failure to open it is not an error of the feed: the feed's own first
    // write to the store meets it again and reports it.
    try {
        d->Settings->OpenKey("\\Software\\Vendor Data Feeds\\" + GUIDToString(d->Ident), true);
    } catch (const Exception&) {
    }
}

THalvernDataFeed::~THalvernDataFeed()
{
    // Owned components (parameters, timers) go first, as a module's do.
    while (!children().isEmpty())
        delete children().first();
}

TGUID THalvernDataFeed::Ident() const
{
    return d->Ident;
}
void THalvernDataFeed::SetCaption(const std::string& caption)
{
    d->Caption = caption;
}
TDataFeedVerbs& THalvernDataFeed::Verbs()
{
    return d->Verbs;
}
void THalvernDataFeed::SetVerbs(const TDataFeedVerbs& verbs)
{
    d->Verbs.Assign(verbs);
}
const std::vector<std::string>& THalvernDataFeed::Markets() const
{
    return d->Markets;
}
void THalvernDataFeed::SetMarkets(const std::vector<std::string>& markets)
{
    d->Markets = markets;
}
const QIcon& THalvernDataFeed::Icon() const
{
    return d->Icon;
}
void THalvernDataFeed::SetIcon(const QIcon& icon)
{
    d->Icon = icon;
}
TRegistry& THalvernDataFeed::Settings()
{
    return *d->Settings;
}
IHalvernApplication* THalvernDataFeed::HostApplication() const
{
    return d->HostApplication;
}
const TParamBlock& THalvernDataFeed::ParamBlock() const
{
    return d->ParamBlock;
}
const TTasks& THalvernDataFeed::Tasks() const
{
    return d->Tasks;
}
const TTickDataPool& THalvernDataFeed::TickPool() const
{
    return d->TickPool;
}
void THalvernDataFeed::Lock()
{
    d->Lock.lock();
}
void THalvernDataFeed::Unlock()
{
    d->Lock.unlock();
}
void THalvernDataFeed::SetActive(bool active)
{
    d->Active = active;
}
TTasks& THalvernDataFeed::MutableTasks()
{
    d->Lock.AssertHeld();
    return d->Tasks;
}
TTickDataPool& THalvernDataFeed::MutableTickPool()
{
    d->Lock.AssertHeld();
    return d->TickPool;
}
TBidAskPool& THalvernDataFeed::BidAskPool()
{
    d->Lock.AssertHeld();
    return d->BidAskPool;
}

HRESULT THalvernDataFeed::QueryInterface(const TGUID& iid, void** obj)
{
    if (iid == IDataFeed::IID) {
        *obj = static_cast<IDataFeed*>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

const std::string& THalvernDataFeed::Caption()
{
    if (d->Caption.empty())
        d->Caption = objectName().toStdString();
    return d->Caption;
}

std::shared_ptr<const THalvernDataFeed::THostList> THalvernDataFeed::HostsCopy()
{
    std::lock_guard<TCriticalSectionEx> lock(d->Lock);
    return d->Hosts;
}

void THalvernDataFeed::DrainCallbacks()
{
    if (!TCallbackScope::Inside(*this))
        d->Gate.Drain();
}

// ---- identity, hosts, activation

void THalvernDataFeed::AddHost(IDataFeedHost* host)
{
    std::lock_guard<TCriticalSectionEx> lock(d->Lock);
    if (std::find(d->Hosts->begin(), d->Hosts->end(), host) != d->Hosts->end())
        return;
    auto next = std::make_shared<THostList>(*d->Hosts);
    next->push_back(host);
    d->RetiredHosts.emplace_back(++d->HostReplacements, std::move(d->Hosts));
    d->Hosts = std::move(next);
}

void THalvernDataFeed::RemoveHost(IDataFeedHost* host)
{
    uint64_t replaced;
    {
        std::lock_guard<TCriticalSectionEx> lock(d->Lock);
        auto it = std::find(d->Hosts->begin(), d->Hosts->end(), host);
        if (it == d->Hosts->end())
            return;
        auto next = std::make_shared<THostList>(*d->Hosts);
        next->erase(next->begin() + (it - d->Hosts->begin()));
        d->RetiredHosts.emplace_back(++d->HostReplacements, std::move(d->Hosts));
        d->Hosts = std::move(next);
        replaced = d->HostReplacements;
    }
    if (TCallbackScope::Inside(*this))
        return; // the dispatch around this call may still read the old list
    d->Gate.Drain();
    std::lock_guard<TCriticalSectionEx> lock(d->Lock);
    auto& retired = d->RetiredHosts;
    retired.erase(std::remove_if(retired.begin(), retired.end(), [&](const auto& r) { return r.first <= replaced; }),
                  retired.end());
}

TGUID THalvernDataFeed::GetIdent()
{
    return d->Ident;
}

bool THalvernDataFeed::GetActive()
{
    return d->Active;
}

void THalvernDataFeed::Activate(IHalvernApplication* app)
{
    d->HostApplication = app;
    if (OnActivate)
        OnActivate(this);
}

void THalvernDataFeed::Deactivate()
{
    if (OnDeactivate)
        OnDeactivate(this);
    d->Active = false;
    d->HostApplication = nullptr;
}

void THalvernDataFeed::BeginUpdates()
{
    Fire(OnBeginUpdates);
}

void THalvernDataFeed::EndUpdates()
{
    Fire(OnEndUpdates);
}

void THalvernDataFeed::SetParamBlock(const TParamBlock& block)
{
    d->ParamBlock = block;
}

void THalvernDataFeed::GetRegisterInfo(TRegistrationInfo& result)
{
    Fire(OnGetRegisterInfo, result);
}

// ---- description and lookups

bool THalvernDataFeed::BrowseProperties()
{
    bool accept = false;
    if (OnBrowseProperties)
        OnBrowseProperties(this, accept);
    return accept;
}

QWidget* THalvernDataFeed::CreateLookupHandle(QWidget* parent, ILookupListener* listener, int32_t index)
{
    QWidget* page = nullptr;
    if (OnCreateLookupHandle)
        OnCreateLookupHandle(this, parent, listener, index, page);
    return page;
}

bool THalvernDataFeed::DestroyLookup(QWidget* page)
{
    return Fire(OnDestroyLookup, page);
}

bool THalvernDataFeed::EnumExchanges(TEnumTextProc proc, void* data)
{
    if (OnGetExchanges) {
        std::vector<std::string> list;
        OnGetExchanges(this, list);
        for (const auto& line : list)
            proc(data, line.c_str());
    }
    return true;
}

int32_t THalvernDataFeed::GetLookupCount()
{
    int value = 0;
    if (OnGetLookupCount)
        OnGetLookupCount(this, value);
    return value;
}

void THalvernDataFeed::GetLookupParams(int32_t index, TLookupParams& result)
{
    Fire(OnGetLookupParams, index, result);
}

bool THalvernDataFeed::EnumLookupSymbols(int32_t index, TEnumTextProc proc, void* data)
{
    if (OnGetLookupSymbols) {
        std::vector<std::string> list;
        OnGetLookupSymbols(this, index, list);
        for (const auto& line : list)
            proc(data, line.c_str());
    }
    return true;
}

void THalvernDataFeed::ActivateLookup(int32_t index, TSymbolCategories categories)
{
    Fire(OnActivateLookup, index, categories);
}

bool THalvernDataFeed::GetMarketInfo(const char* market, TMarketInfo& info)
{
    return Fire(OnGetMarketInfo, Text(market), info);
}

const char* THalvernDataFeed::GetCaption()
{
    return d->Caption.c_str();
}

void THalvernDataFeed::GetDescription(TDataFeedDescription& desc, int32_t size)
{
    if (size < static_cast<int32_t>(sizeof(TDataFeedDescription)))
        throw EConvertError("Data feed description record too small (" + std::to_string(size) + " bytes)");
    StringToFixedField(Caption(), desc.Caption, sizeof desc.Caption);
    desc.Options = Options;
    desc.HistoryPeriodicities = HistoryPeriodicities;
}

TDataFeedStatus THalvernDataFeed::GetStatus()
{
    TDataFeedStatus status = dsDisconnected;
    if (OnGetStatus)
        OnGetStatus(this, status);
    return status;
}

bool THalvernDataFeed::GetSymbolInfo(const char* ident, TSymbolInfo& info)
{
    bool exists = false;
    if (OnGetSymbolInfo) {
        // A failing lookup answers "not found" to the caller; the failure
        // goes to the exception display.
        try {
            OnGetSymbolInfo(this, Text(ident), info, exists);
        } catch (...) {
            exists = false;
            HandleException(std::current_exception());
        }
    }
    return exists;
}

// ---- simple requests: fire their events

bool THalvernDataFeed::CancelHistories(IDataFeedListener* listener)
{
    return Fire(OnCancelHistories, listener);
}

bool THalvernDataFeed::Reserved27(IDataFeedListener*, int32_t)
{
    return true;
}
bool THalvernDataFeed::Reserved28(IDataFeedListener*, int32_t, int32_t)
{
    return true;
}
bool THalvernDataFeed::Reserved59(int32_t, int32_t, int32_t)
{
    return true;
}
void THalvernDataFeed::Reserved71(int32_t)
{
}
void THalvernDataFeed::ShowAbout()
{
}

bool THalvernDataFeed::CancelRates(IDataFeedListener* listener)
{
    return Fire(OnCancelRates, listener);
}

bool THalvernDataFeed::RequestSymbolNews(IDataFeedListener* listener, const char* ident)
{
    return Fire(OnRequestSymbolNews, listener, Text(ident));
}

bool THalvernDataFeed::RequestHistory(IDataFeedListener* listener, const char* ident, const THistoryParams& params)
{
    return Fire(OnRequestHistory, listener, Text(ident), params);
}

bool THalvernDataFeed::RequestRate(IDataFeedListener* listener, const char* source, const char* dest)
{
    return Fire(OnRequestRate, listener, Text(source), Text(dest));
}

bool THalvernDataFeed::RequestNews(IDataFeedListener* listener, TNewsParams params)
{
    std::lock_guard<TCriticalSectionEx> lock(d->Lock);
    if (OnRequestNews)
        OnRequestNews(this, listener, params);
    return true;
}

bool THalvernDataFeed::CancelNews(IDataFeedListener* listener)
{
    return Fire(OnCancelNews, listener);
}

bool THalvernDataFeed::RequestNewsgroups(IDataFeedListener* listener)
{
    return Fire(OnRequestNewsgroups, listener);
}

bool THalvernDataFeed::RequestNewsBody(IDataFeedListener* listener, const TGUID& ident)
{
    return Fire(OnRequestNewsBody, listener, ident);
}

bool THalvernDataFeed::RequestSymbolInfo(IDataFeedListener* listener, const char* ident)
{
    std::lock_guard<TCriticalSectionEx> lock(d->Lock);
    if (OnRequestSymbolInfo)
        OnRequestSymbolInfo(this, listener, Text(ident));
    return true;
}

bool THalvernDataFeed::RequestNewsHistory(IDataFeedListener* listener, TDateTime firstDateTime)
{
    return Fire(OnRequestNewsHistory, listener, firstDateTime);
}

uint16_t THalvernDataFeed::GetLeadersCategoriesCount(IDataFeedListener* listener)
{
    uint16_t count = 0;
    if (OnGetLeadersCategoriesCount)
        OnGetLeadersCategoriesCount(this, listener, count);
    return count;
}

void THalvernDataFeed::GetLeadersCategoryDescription(IDataFeedListener* listener, uint16_t category,
                                                     char (&result)[256])
{
    std::string description;
    if (OnGetLeadersCatrgoryDescription)
        OnGetLeadersCatrgoryDescription(this, listener, category, description);
    StringToFixedField(description, result, sizeof result);
}

bool THalvernDataFeed::CancelLeaders(IDataFeedListener* listener, const char* market, uint16_t category)
{
    return Fire(OnCancelLeaders, listener, Text(market), category);
}

bool THalvernDataFeed::CancelAllLeaders(IDataFeedListener* listener)
{
    return Fire(OnCancelAllLeaders, listener);
}

void THalvernDataFeed::GetLeaders(IDataFeedListener* listener, const char* market, uint16_t category)
{
    Fire(OnGetLeaders, listener, Text(market), category);
}

bool THalvernDataFeed::RequestLeaders(IDataFeedListener* listener, const char* market, uint16_t category)
{
    return Fire(OnRequestLeaders, listener, Text(market), category);
}

bool THalvernDataFeed::CreateFuture(IDataFeedListener* listener, const char* root, int32_t month, int32_t year,
                                    const char* market, char* symbolBuf, int32_t bufSize)
{
    if (OnCreateFuture) {
        std::string symbol;
        OnCreateFuture(this, listener, Text(root), month, year, Text(market), symbol);
        CopyText(symbol, symbolBuf, bufSize);
    }
    return true;
}

bool THalvernDataFeed::CreateOption(IDataFeedListener* listener, const char* root, int32_t month, int32_t year,
                                    TOptionType optionType, double strikePrice, const char* market, char* symbolBuf,
                                    int32_t bufSize)
{
    if (OnCreateOption) {
        std::string symbol;
        OnCreateOption(this, listener, Text(root), month, year, optionType, strikePrice, Text(market), symbol);
        CopyText(symbol, symbolBuf, bufSize);
    }
    return true;
}

int32_t THalvernDataFeed::GetMarketCount()
{
    return static_cast<int32_t>(d->Markets.size());
}

void THalvernDataFeed::GetMarket(int32_t index, char* buffer, int32_t bufSize)
{
    if (index < 0 || index >= GetMarketCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    CopyText(d->Markets[static_cast<size_t>(index)], buffer, bufSize);
}

bool THalvernDataFeed::RequestOptionChain(IDataFeedListener* listener, const char* ident)
{
    return Fire(OnRequestOptionChain, listener, Text(ident));
}

bool THalvernDataFeed::RequestFutureChain(IDataFeedListener* listener, const char* ident)
{
    return Fire(OnRequestFutureChain, listener, Text(ident));
}

bool THalvernDataFeed::RequestSymbolChain(IDataFeedListener* listener, const char* ident)
{
    return Fire(OnRequestSymbolChain, listener, Text(ident));
}

bool THalvernDataFeed::RequestMarkets(IDataFeedListener* listener)
{
    return Fire(OnRequestMarkets, listener);
}

bool THalvernDataFeed::RequestLeadersCategories(IDataFeedListener* listener)
{
    return Fire(OnRequestLeadersCategories, listener);
}

bool THalvernDataFeed::RequestLookupSymbols(IDataFeedListener* listener, TLookupSymbolParams& params)
{
    return Fire(OnRequestLookupSymbols, listener, params);
}

// ---- verbs

int32_t THalvernDataFeed::GetVerbCount()
{
    return d->Verbs.Count();
}

void THalvernDataFeed::GetVerb(int32_t index, TDataFeedVerbInfo& verb)
{
    TDataFeedVerb& v = d->Verbs.Items(index);
    StringToFixedField(v.Caption, verb.Caption, sizeof verb.Caption);
    verb.Icon = v.IconHandle();
    verb.Enabled = v.Enabled ? LongTrue : 0;
    verb.BeginGroup = v.BeginGroup ? 1 : 0;
}

void THalvernDataFeed::ExecuteVerb(int32_t index)
{
    TDataFeedVerb& v = d->Verbs.Items(index);
    if (v.OnExecute)
        v.OnExecute(this);
}

// ---- streaming requests and their cancellation

void THalvernDataFeed::RequestStreaming(uint8_t kind, IDataFeedListener* listener, const char* ident,
                                        const TSymbolEvent& event, bool replayHeld)
{
    const std::string id = Text(ident);
    TTickData pooled;
    bool replay = false;
    std::shared_ptr<TBookJoin> join;
    {
        std::lock_guard<TCriticalSectionEx> lock(d->Lock);
        std::shared_ptr<TTask> task = d->Tasks.Find(kind, id);
        if (!task) {
            task = std::make_shared<TTask>(kind, id, listener);
            d->Tasks.Add(task);
        } else {
            // The listener joins before the pooled tick is replayed to it, so
            // no tick dispatched meanwhile passes it by.
            replay = replayHeld && kind == tkTick && d->TickPool.Find(id, pooled);
            task->AddListener(listener);
            // The book already held waits for the joining listener, and so
            // does what is dispatched to the book until it has caught up
            // (a listener asking again while it catches up is on its way).
            const bool catchingUp =
                std::any_of(d->BookJoins.begin(), d->BookJoins.end(), [&](const std::shared_ptr<TBookJoin>& j) {
                    return j->Task == task && j->Listener == listener;
                });
            if (replayHeld && kind == tkBidAsk && !catchingUp) {
                std::vector<TBidAskPool::TLevel> held = d->BidAskPool.Book(id);
                if (!held.empty()) {
                    join = std::make_shared<TBookJoin>(TBookJoin{task, listener, false, std::move(held)});
                    d->BookJoins.push_back(join);
                }
            }
        }
        if (event)
            event(this, listener, id);
    }
    if (replay) {
        TCallbackScope scope(*this);
        pooled.Flags &= static_cast<uint16_t>(~tfDateTime);
        listener->ReceiveTick(this, id.c_str(), LongTrue, pooled);
    }
    if (join)
        CatchUpWithBook(*join, id);
}

void THalvernDataFeed::CatchUpWithBook(TBookJoin& join, const std::string& ident)
{
    TCallbackScope scope(*this);
    for (;;) {
        bool reset;
        std::vector<TBidAskPool::TLevel> levels;
        {
            std::lock_guard<TCriticalSectionEx> lock(d->Lock);
            const bool joined = d->Tasks.Find(tkBidAsk, ident) == join.Task && join.Task->HasListener(join.Listener);
            if (!joined || !join.Waiting()) {
                // Caught up (or gone): from now on the dispatch calls it.
                std::erase_if(d->BookJoins, [&](const std::shared_ptr<TBookJoin>& j) { return j.get() == &join; });
                return;
            }
            reset = std::exchange(join.Reset, false);
            levels.swap(join.Levels);
        }
        // Each round hands over only what changed during the one before (at
        // most a book), so the catching up ends with the first round during
        // which nothing was dispatched to the book.
        if (reset)
            if (auto* l3 = Supports<IDataFeedListener3>(join.Listener))
                l3->ReceiveBidAskReset(this, ident.c_str());
        for (const TBidAskPool::TLevel& level : levels)
            join.Listener->ReceiveBidAsk(this, ident.c_str(), level.Index, level.Data);
    }
}

bool THalvernDataFeed::RequestTick(IDataFeedListener* listener, const char* ident)
{
    RequestStreaming(tkTick, listener, ident, OnRequestTick, true);
    return true;
}

bool THalvernDataFeed::RequestBidAsk(IDataFeedListener* listener, const char* ident)
{
    RequestStreaming(tkBidAsk, listener, ident, OnRequestBidAsk, true);
    return true;
}

bool THalvernDataFeed::RequestSnapshot(IDataFeedListener* listener, const char* ident)
{
    const std::string id = Text(ident);
    TTickData pooled;
    bool answer;
    {
        std::lock_guard<TCriticalSectionEx> lock(d->Lock);
        std::shared_ptr<TTask> task = d->Tasks.Find(tkSnapshot, id);
        if (!task) {
            task = std::make_shared<TTask>(tkSnapshot, id, listener);
            d->Tasks.Add(task);
            if (OnRequestSnapshot)
                OnRequestSnapshot(this, listener, id);
        } else {
            task->AddListener(listener);
        }
        answer = d->TickPool.Find(id, pooled);
    }
    if (answer)
        DispatchTickSnapshot(id, pooled);
    return true;
}

void THalvernDataFeed::RequestUserInfo(IDataFeedListener* listener)
{
    TSymbolEvent event;
    if (OnRequestUserInfo)
        event = [this](THalvernDataFeed* sender, IDataFeedListener* l, const std::string&) {
            OnRequestUserInfo(sender, l);
        };
    RequestStreaming(tkUserInfo, listener, "", event, false);
}

void THalvernDataFeed::RequestSymbolList(IDataFeedListener* listener, const char* exchange,
                                         TSymbolCategories categories)
{
    std::lock_guard<TCriticalSectionEx> lock(d->Lock);
    d->SymbolListWaiters.push_back(listener);
    if (OnRequestSymbolList)
        OnRequestSymbolList(this, listener, Text(exchange), categories);
}

bool THalvernDataFeed::CancelStreaming(uint8_t kind, IDataFeedListener* listener, const char* ident,
                                       const TSymbolEvent& event)
{
    const std::string id = Text(ident);
    std::lock_guard<TCriticalSectionEx> lock(d->Lock);
    std::shared_ptr<TTask> task = d->Tasks.Find(kind, id);
    if (!task)
        return true;
    task->RemoveListener(listener);
    if (task->ListenerCount() == 0) {
        d->Tasks.Remove(task.get());
        if (kind == tkBidAsk)
            d->BidAskPool.ClearBook(id); // nothing keeps it current any more
    }
    if (event)
        event(this, listener, id);
    return true;
}

bool THalvernDataFeed::CancelTick(IDataFeedListener* listener, const char* ident)
{
    return CancelStreaming(tkTick, listener, ident, OnCancelTick);
}

bool THalvernDataFeed::CancelBidAsk(IDataFeedListener* listener, const char* ident)
{
    return CancelStreaming(tkBidAsk, listener, ident, OnCancelBidAsk);
}

void THalvernDataFeed::CancelAllOfKinds(IDataFeedListener* listener, std::initializer_list<uint8_t> kinds,
                                        bool unregister)
{
    std::lock_guard<TCriticalSectionEx> lock(d->Lock);
    // One pass over the list, so closing a window of many symbols stays
    // linear; the cancellations are told afterwards, in list order, with the
    // list already consistent.
    std::vector<std::shared_ptr<TTask>> told;
    d->Tasks.RemoveIf([&](const std::shared_ptr<TTask>& task) {
        const bool ofKind = unregister || std::find(kinds.begin(), kinds.end(), task->Kind) != kinds.end();
        if (!ofKind || !task->HasListener(listener))
            return false;
        task->RemoveListener(listener);
        if (task->Kind == tkTick || task->Kind == tkBidAsk)
            told.push_back(task);
        if (task->ListenerCount() != 0)
            return false;
        if (task->Kind == tkBidAsk)
            d->BidAskPool.ClearBook(task->Ident);
        return true;
    });
    for (const std::shared_ptr<TTask>& task : told)
        if (task->Kind == tkTick && OnCancelTick)
            OnCancelTick(this, listener, task->Ident);
        else if (task->Kind == tkBidAsk && OnCancelBidAsk)
            OnCancelBidAsk(this, listener, task->Ident);
}

bool THalvernDataFeed::CancelTicks(IDataFeedListener* listener)
{
    CancelAllOfKinds(listener, {tkTick, tkSnapshot}, false);
    std::lock_guard<TCriticalSectionEx> lock(d->Lock);
    if (OnCancelTicks)
        OnCancelTicks(this, listener);
    return true;
}

bool THalvernDataFeed::CancelBidAsks(IDataFeedListener* listener)
{
    CancelAllOfKinds(listener, {tkBidAsk}, false);
    std::lock_guard<TCriticalSectionEx> lock(d->Lock);
    if (OnCancelBidAsks)
        OnCancelBidAsks(this, listener);
    return true;
}

void THalvernDataFeed::UnregisterListener(IDataFeedListener* listener)
{
    {
        std::lock_guard<TCriticalSectionEx> lock(d->Lock);
        CancelAllOfKinds(listener, {}, true);
        d->SymbolListWaiters.erase(std::remove(d->SymbolListWaiters.begin(), d->SymbolListWaiters.end(), listener),
                                   d->SymbolListWaiters.end());
        if (OnUnregisterListener)
            OnUnregisterListener(this, listener);
    }
    DrainCallbacks();
}

// ---- dispatch

void THalvernDataFeed::TPrivate::RefreshTickListeners(TTickDataPool::TSlot& slot, std::string_view ident,
                                                      uint64_t epoch)
{
    TTickDataPool::TSlotRefs& refs = TickPool.Refs(slot.Number);
    refs.TickTask = Tasks.Find(tkTick, ident);
    slot.Stamp = epoch;
    slot.HasTask = refs.TickTask != nullptr;
    refs.Listeners = refs.TickTask ? refs.TickTask->Listeners() : nullptr;
    const int all = refs.Listeners ? static_cast<int>(refs.Listeners->size()) : 0;
    slot.ListenerCount = static_cast<int8_t>(all <= TTickDataPool::InlineListeners ? all : -1);
    if (slot.ListenerCount > 0)
        std::copy(refs.Listeners->begin(), refs.Listeners->end(), slot.Inline);
}

// Flattened: the callback scope, the lock and the merge inline, in one frame.
[[gnu::flatten]] void THalvernDataFeed::DispatchTick(const std::string& ident, const TTickData& tick)
{
    // A callback scope as TCallbackScope's, with its work inline.
    struct TInlineScope {
        TCallbackScope::TState State;
        explicit TInlineScope(THalvernDataFeed& feed) { TCallbackScope::Enter(State, feed); }
        ~TInlineScope() { TCallbackScope::Leave(State); }
    } scope(*this);
    // Hashed before the lock: under it only the probe of the index.
    const bool isShort = ident.size() <= TTickDataPool::InlineKey;
    const TTickDataPool::TShortKey key(isShort ? std::string_view(ident) : std::string_view());
    // What the calls see: the tick itself unless the pool widened it.
    const TTickData* out = &tick;
    TTickData widened;
    const auto widen = [&]() -> TTickData& {
        if (out == &tick) {
            widened = tick;
            out = &widened;
        }
        return widened;
    };
    // The copy of the listener list the calls iterate: in place when small.
    IDataFeedListener* inlineCopy[TTickDataPool::InlineListeners];
    int count = 0;
    std::shared_ptr<const TListenerList> listeners;
    // Read without a reference: a list replaced meanwhile is freed only after
    // a drain of the callbacks, and this one counts as one.
    const THostList* hosts = nullptr;
    double previousClose = 0;
    {
        std::lock_guard<TCriticalSectionEx> lock(d->Lock);
        TTickDataPool::TSlot* found = isShort ? d->TickPool.FindShort(key) : nullptr;
        TTickDataPool::TSlot& slot = found ? *found : d->TickPool.SlotFor(ident);
        // Merged in place; only the values a listener sees are copied out.
        TTickData& pooled = slot.Tick;
        if (slot.HasTick)
            MergeTick(pooled, tick);
        else
            pooled = tick;
        slot.HasTick = true;
        if (!std::isnan(pooled.TotalVolume) && !std::isnan(tick.TradeVolume) && std::isnan(tick.TotalVolume))
            widen().TotalVolume = pooled.TotalVolume = pooled.TotalVolume + tick.TradeVolume;
        if (!std::isnan(tick.Last)) {
            if (!std::isnan(pooled.High) && tick.Last > pooled.High)
                widen().High = pooled.High = tick.Last;
            if (!std::isnan(pooled.Low) && tick.Last < pooled.Low)
                widen().Low = pooled.Low = tick.Last;
        }
        const uint64_t epoch = ListenerEpoch();
        if (slot.Stamp != epoch) [[unlikely]]
            d->RefreshTickListeners(slot, ident, epoch);
        if (!slot.HasTask)
            return;
        if (slot.ListenerCount >= 0) [[likely]] {
            count = slot.ListenerCount;
            std::memcpy(inlineCopy, slot.Inline, sizeof inlineCopy); // a fixed size: no call
        } else {
            listeners = d->TickPool.Refs(slot.Number).Listeners;
        }
        if (!d->Hosts->empty()) {
            hosts = d->Hosts.get();
            previousClose = pooled.PreviousClose;
        }
    }
    // Nothing of the request is touched from here on: a listener may cancel
    // it (and so free it) while it is called.
    if (listeners)
        for (IDataFeedListener* l : *listeners)
            l->ReceiveTick(this, ident.c_str(), LongTrue, *out);
    for (int i = 0; i < count; ++i)
        inlineCopy[i]->ReceiveTick(this, ident.c_str(), LongTrue, *out);
    if (!hosts)
        return;
    widen().PreviousClose = previousClose;
    for (IDataFeedHost* h : *hosts)
        h->TickNotify(ident.c_str(), *out);
}

void THalvernDataFeed::DispatchTickNotExists(const std::string& ident)
{
    DispatchNotExists(tkTick, ident);
}

void THalvernDataFeed::DispatchBidAskNotExists(const std::string& ident)
{
    DispatchNotExists(tkBidAsk, ident);
}

void THalvernDataFeed::DispatchNotExists(uint8_t kind, const std::string& ident)
{
    TCallbackScope scope(*this);
    std::shared_ptr<const TListenerList> listeners;
    {
        std::lock_guard<TCriticalSectionEx> lock(d->Lock);
        if (auto task = d->Tasks.Find(kind, ident))
            listeners = task->Listeners();
    }
    if (!listeners)
        return;
    TTickData none;
    ClearTickData(none);
    for (IDataFeedListener* l : *listeners)
        l->ReceiveTick(this, ident.c_str(), 0, none);
}

void THalvernDataFeed::DispatchTickSnapshot(const std::string& ident, const TTickData& tick)
{
    TCallbackScope scope(*this);
    std::shared_ptr<const TListenerList> listeners;
    {
        std::lock_guard<TCriticalSectionEx> lock(d->Lock);
        if (TTickData* slot = d->TickPool.Lookup(ident))
            MergeTick(*slot, tick);
        else
            d->TickPool.Store(ident, tick);
        if (auto task = d->Tasks.Find(tkSnapshot, ident)) {
            listeners = task->Listeners();
            d->Tasks.Remove(task.get()); // answered once
        }
    }
    if (listeners)
        for (IDataFeedListener* l : *listeners)
            l->ReceiveTickSnapshot(this, ident.c_str(), LongTrue, tick);
}

void THalvernDataFeed::DispatchBidAsk(const std::string& ident, int index, const TBidAsk& data)
{
    TCallbackScope scope(*this);
    std::shared_ptr<const TListenerList> listeners;
    {
        std::lock_guard<TCriticalSectionEx> lock(d->Lock);
        if (auto task = d->Tasks.Find(tkBidAsk, ident)) {
            listeners = task->Listeners();
            d->BidAskPool.Store(ident, index, data);
            if (!d->BookJoins.empty())
                listeners = d->LiveListeners(*task, std::move(listeners), [&](TBookJoin& j) { j.Add(index, data); });
        }
    }
    if (listeners)
        for (IDataFeedListener* l : *listeners)
            l->ReceiveBidAsk(this, ident.c_str(), index, data);
}

void THalvernDataFeed::DispatchBidAskReset(const std::string& ident)
{
    TCallbackScope scope(*this);
    std::shared_ptr<const TListenerList> listeners;
    {
        std::lock_guard<TCriticalSectionEx> lock(d->Lock);
        if (auto task = d->Tasks.Find(tkBidAsk, ident)) {
            listeners = task->Listeners();
            if (!d->BookJoins.empty())
                listeners = d->LiveListeners(*task, std::move(listeners), [](TBookJoin& j) { j.Clear(); });
        }
        d->BidAskPool.ClearBook(ident);
    }
    if (listeners)
        for (IDataFeedListener* l : *listeners)
            if (auto* l3 = Supports<IDataFeedListener3>(l))
                l3->ReceiveBidAskReset(this, ident.c_str());
}

void THalvernDataFeed::DispatchUserInfo(const std::string& info)
{
    TCallbackScope scope(*this);
    std::shared_ptr<const TListenerList> listeners;
    {
        std::lock_guard<TCriticalSectionEx> lock(d->Lock);
        if (auto task = d->Tasks.Find(tkUserInfo, "")) {
            listeners = task->Listeners();
            d->Tasks.Remove(task.get());
        }
    }
    if (listeners)
        for (IDataFeedListener* l : *listeners)
            l->ReceiveUserInfo(this, info.c_str());
}

void THalvernDataFeed::DispatchSymbolList(TSymbolInfoArray symbols)
{
    TCallbackScope scope(*this);
    std::vector<IDataFeedListener*> waiters;
    {
        std::lock_guard<TCriticalSectionEx> lock(d->Lock);
        waiters.swap(d->SymbolListWaiters);
    }
    for (IDataFeedListener* l : waiters)
        l->ReceiveSymbolList(this, symbols);
}

// ---- host fan-out

bool THalvernDataFeed::RequestHostsTerminate(const std::string& reason)
{
    TCallbackScope scope(*this);
    for (IDataFeedHost* h : *HostsCopy())
        h->RequestTerminate(reason.c_str());
    return true;
}

HWND THalvernDataFeed::GetHostApplicationHandle()
{
    TCallbackScope scope(*this);
    const auto hosts = HostsCopy();
    if (hosts->empty())
        throw EListError("List index out of bounds (0)");
    return hosts->front()->GetApplicationHandle();
}

bool THalvernDataFeed::HostsEnsureConnection()
{
    TCallbackScope scope(*this);
    bool connected = true;
    for (IDataFeedHost* h : *HostsCopy())
        connected = h->EnsureConnection() != 0;
    return connected;
}

void THalvernDataFeed::HostsEnableTimeSync()
{
    TCallbackScope scope(*this);
    for (IDataFeedHost* h : *HostsCopy())
        h->EnableTimeSync();
}

void THalvernDataFeed::HostsAddJournalMessage(const std::string& text, uint16_t kind)
{
    TCallbackScope scope(*this);
    for (IDataFeedHost* h : *HostsCopy())
        h->AddJournalMessage(this, text.c_str(), kind);
}

std::string THalvernDataFeed::GetModuleFolder() const
{
    // The most derived class's table of methods lies in the module that holds
    // the concrete feed's code.
    Dl_info info{};
    const void* vtable = *reinterpret_cast<void* const*>(static_cast<const IDataFeed*>(this));
    if (::dladdr(vtable, &info) && info.dli_fname)
        return IncludeTrailingPathDelimiter(ExtractFileDir(info.dli_fname));
    return ProgramDir();
}
