#include "core/host/DataFeedContainer.h"

#include "base/threads/HandOverQueue.h"
#include "core/MainDataModule.h"
#include "core/host/BookHandOver.h"
#include "core/host/FeedRegistry.h"
#include "core/contract/FeedMessages.h"
#include "platform/DateTime.h"
#include "platform/ExceptionHandler.h"
#include "platform/Messages.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <set>

#include <cctype>
#include <cstring>

namespace {

constexpr int TimerInterval = 400; // ms

std::string Text(const char* p)
{
    return p ? std::string(p) : std::string();
}
// Feed names and identifiers name one feed and symbol whatever their case.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}
const std::string& FeedText(IDataFeed* feed)
{
    // Ticks arrive by the thousand from one feed on one thread: the text of
    // the last ident seen on this thread is kept rather than formatted again.
    thread_local TGUID lastIdent{};
    thread_local std::string lastText = GUIDToString(lastIdent);
    const TGUID ident = feed->GetIdent();
    if (!(ident == lastIdent)) {
        lastText = GUIDToString(ident);
        lastIdent = ident;
    }
    return lastText;
}

// Runs one event handler; its exception goes to the display and stops
// nothing else.
template <class F> void Guarded(F&& fire)
{
    try {
        fire();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// ---- queue items

struct TTickItem {
    std::string Ident, DataFeed;
    bool Exists = false;
    TTickData Tick;
};

// A snapshot goes with the other notices.
struct TTickSnapshot : TTickItem, TMessageData {};

std::string TickKey(const TTickItem& item)
{
    std::string key;
    key.reserve(item.DataFeed.size() + item.Ident.size() + 1);
    key.append(item.DataFeed).append(1, '\0').append(item.Ident);
    return key;
}

void MergeTick(TTickItem& waiting, const TTickItem& later)
{
    MergeTickData(waiting.Tick, later.Tick);
    waiting.Exists = waiting.Exists || later.Exists;
}

// Where ticks enter, a tick's date must be a date after the calendar's day 0
// (not NaN, infinite, 0 or past 9999), so no window converts or shows one
// that is none. A live tick dated so is refused: a trade needs its time. A
// snapshot (a state) keeps its values without the date, and a date field
// the flags do not announce is cleared when it is no date.
bool IsTickDate(TDateTime at)
{
    return IsValidDateTime(at) && at > 0;
}

bool RefusedTick(const TTickData& tick)
{
    return (tick.Flags & tfDateTime) && !IsTickDate(tick.DateTime);
}

TTickData WithValidDate(const TTickData& tick)
{
    TTickData t = tick;
    if (!IsTickDate(t.DateTime)) {
        if (!std::isnan(t.DateTime))
            t.DateTime = std::numeric_limits<double>::quiet_NaN();
        t.Flags &= uint16_t(~tfDateTime);
    }
    return t;
}

// ---- notice items: each owns copies of its texts and arrays

struct TSymbolInfoWrapper : TMessageData {
    std::string DataFeed, Ident;
    TSymbolInfo Info;
    bool Found = true;
};

struct TNewsWrapper : TMessageData {
    std::string DataFeed;
    TGUID Ident, Category;
    TDateTime DateTime = 0;
    std::string Header;
};

struct TNewsBodyWrapper : TMessageData {
    std::string DataFeed;
    TGUID Ident;
    std::string Body;
};

struct TNewsgroupWrapper : TMessageData {
    std::string DataFeed;
    std::vector<TNewsgroupItem> Items;
};

struct TOptionChainWrapper : TMessageData {
    std::string DataFeed, Ident;
    std::vector<TSymbolInfo> Chain;
};

struct TRateWrapper : TMessageData {
    std::string DataFeed, Source, Dest;
    bool Exists = false;
    TRateData Data;
};

// The bars of one history request, handed over whole with its completion.
struct THistoryWrapper : TMessageData {
    std::string DataFeed, Ident;
    std::vector<THistoryData> Bars;
};

// The plain records: the feed and the callback's texts.
struct TTextNotice : TMessageData {
    std::string DataFeed, Ident, Text;
    uint16_t Category = 0;
};

std::unique_ptr<TTextNotice> Notice(IDataFeed* feed, std::string ident = {}, std::string text = {})
{
    auto n = std::make_unique<TTextNotice>();
    n->DataFeed = FeedText(feed);
    n->Ident = std::move(ident);
    n->Text = std::move(text);
    return n;
}

QEvent::Type Msg(const char* name)
{
    return RegisterWindowMessage(name);
}

} // namespace

// Live headlines wait here for the GUI thread: one message is on its way
// while any wait, and when the GUI thread is far behind (too many waiting,
// or too many bytes of headers) the oldest go, so a flood costs a bounded
// queue, not a message and a copy per headline.
struct TNewsQueue {
    static constexpr size_t MaxItems = 1000;
    static constexpr size_t MaxBytes = size_t(4) << 20;
    std::mutex Lock;
    std::deque<std::unique_ptr<TNewsWrapper>> Items; // guarded by Lock
    size_t Bytes = 0;                                // of the headers waiting; Lock
    bool Posted = false;                             // a message is on its way; Lock
    uint64_t Dropped = 0;                            // Lock
};

struct TDataFeedContainer::TPrivate {
    std::set<std::string> UsedFeeds; // GUI thread
    // The feed last used and the registry's version then: a window asks one
    // feed for many symbols in a row. GUI thread.
    std::string LastFeedName;
    IDataFeed* LastFeed = nullptr;
    uint64_t LastFeedVersion = 0;
    std::unique_ptr<TMessageReceiver> Window = std::make_unique<TMessageReceiver>();
    // History bars collected per request, keyed by feed text and identifier.
    std::mutex BarLock;
    std::map<std::pair<std::string, std::string>, std::vector<THistoryData>> BarBuffers; // guarded by BarLock
    // The high-rate callbacks; each locks itself. Tick slots are reused, so
    // a tick costs no allocation and the GUI thread frees none of the
    // feeds' memory while they allocate.
    std::unique_ptr<THandOverQueue<TTickItem>> Ticks;
    // Book levels merged per book, side and level; drained by their timer.
    TBookHandOver Books;
    std::unique_ptr<TDrainTimer> BookTimer;
    // The books asked for and not cancelled, by upper-cased feed name and
    // identifier, with the times each was asked for again since the window's
    // request: a dropped book is asked for again only while wanted, and only
    // once. GUI thread.
    std::map<std::pair<std::string, std::string>, int> WantedBooks;
    bool BookDropJournalled = false; // GUI thread
    TNewsQueue News;
    std::string ListenerName;
};

TDataFeedContainer::TDataFeedContainer(QObject* owner) : QObject(owner), d(std::make_unique<TPrivate>())
{
    d->ListenerName = owner ? owner->metaObject()->className() : "";
    InstallHandlers();
    d->Ticks = std::make_unique<THandOverQueue<TTickItem>>(TimerInterval, [this](TTickItem& t) {
        if (OnReceiveTick)
            Guarded([&] { OnReceiveTick(this, t.DataFeed, t.Ident, t.Exists, t.Tick); });
    });
    d->Ticks->SetLimit(DefaultTickLimit);
    d->Ticks->SetRoundEnd([this] {
        if (AfterReceiveTicks)
            Guarded([&] { AfterReceiveTicks(this); });
    });
    d->BookTimer = std::make_unique<TDrainTimer>(TimerInterval, [this] { DrainBidAsks(); });
}

void TDataFeedContainer::SetMergeTicks(bool merge)
{
    if (merge)
        d->Ticks->SetMerge(TickKey, MergeTick);
    else
        d->Ticks->SetMerge(nullptr, nullptr);
}

void TDataFeedContainer::SetTickLimit(int limit)
{
    d->Ticks->SetLimit(size_t(std::max(limit, 1)));
}

uint64_t TDataFeedContainer::DroppedTicks() const
{
    return d->Ticks->Dropped();
}

TDataFeedContainer::~TDataFeedContainer()
{
    // First no feed may call back; then the parts the callbacks touch go.
    for (const std::string& name : d->UsedFeeds)
        if (IDataFeed* feed = FindDataFeed(name))
            feed->UnregisterListener(this);
    d->Ticks.reset();
    d->BookTimer.reset();
    d->Window.reset(); // notices not yet handled are freed with it
}

HRESULT TDataFeedContainer::QueryInterface(const TGUID& iid, void** obj)
{
    if (iid == IDataFeedListener::IID || iid == IDataFeedListener2::IID || iid == IDataFeedListener3::IID) {
        *obj = static_cast<IDataFeedListener3*>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

int TDataFeedContainer::QueuedTicks() const
{
    return int(d->Ticks->Count());
}
int TDataFeedContainer::QueuedBidAsks() const
{
    return int(d->Books.Count());
}
int TDataFeedContainer::QueuedNews() const
{
    std::lock_guard<std::mutex> lock(d->News.Lock);
    return int(d->News.Items.size());
}
uint64_t TDataFeedContainer::DroppedNews() const
{
    std::lock_guard<std::mutex> lock(d->News.Lock);
    return d->News.Dropped;
}

const char* TDataFeedContainer::GetListenerName()
{
    return d->ListenerName.c_str();
}

std::vector<std::string> TDataFeedContainer::UsedFeeds() const
{
    return std::vector<std::string>(d->UsedFeeds.begin(), d->UsedFeeds.end());
}

template <class TItem> void TDataFeedContainer::Post(const char* message, std::unique_ptr<TItem> item)
{
    d->Window->PostMessage(Msg(message), std::move(item));
}

// ---- requests

IDataFeed* TDataFeedContainer::UseDataFeed(const std::string& dataFeed)
{
    const uint64_t version = DataFeedRegistryVersion();
    if (version == d->LastFeedVersion && dataFeed == d->LastFeedName)
        return d->LastFeed;
    IDataFeed* feed = FindDataFeed(dataFeed);
    d->UsedFeeds.insert(dataFeed);
    d->LastFeedName = dataFeed;
    d->LastFeed = feed;
    d->LastFeedVersion = version;
    return feed;
}

#define HV_WRAP(call)                                                                                                  \
    IDataFeed* feed = UseDataFeed(dataFeed);                                                                           \
    return feed ? (call) : false

bool TDataFeedContainer::CancelBidAsk(const std::string& dataFeed, const std::string& ident)
{
    d->WantedBooks.erase({Upper(dataFeed), Upper(ident)});
    IDataFeed* feed = UseDataFeed(dataFeed);
    const bool done = feed && feed->CancelBidAsk(this, ident.c_str());
    // Levels still on their way belong to a book no longer shown.
    if (feed)
        d->Books.Forget(FeedText(feed), ident);
    return done;
}
bool TDataFeedContainer::CancelHistories(const std::string& dataFeed)
{
    HV_WRAP(feed->CancelHistories(this));
}
bool TDataFeedContainer::CancelNews(const std::string& dataFeed)
{
    HV_WRAP(feed->CancelNews(this));
}
bool TDataFeedContainer::CancelTick(const std::string& dataFeed, const std::string& ident)
{
    HV_WRAP(feed->CancelTick(this, ident.c_str()));
}
bool TDataFeedContainer::CancelTicks(const std::string& dataFeed)
{
    HV_WRAP(feed->CancelTicks(this));
}
bool TDataFeedContainer::GetSymbolInfo(const std::string& dataFeed, const std::string& ident, TSymbolInfo& info)
{
    HV_WRAP(feed->GetSymbolInfo(ident.c_str(), info));
}
bool TDataFeedContainer::RequestBidAsk(const std::string& dataFeed, const std::string& ident)
{
    d->WantedBooks[{Upper(dataFeed), Upper(ident)}] = 0;
    HV_WRAP(feed->RequestBidAsk(this, ident.c_str()));
}
bool TDataFeedContainer::RequestHistory(const std::string& dataFeed, const std::string& ident,
                                        const THistoryParams& params)
{
    HV_WRAP(feed->RequestHistory(this, ident.c_str(), params));
}
bool TDataFeedContainer::RequestNews(const std::string& dataFeed, TNewsParams params)
{
    HV_WRAP(feed->RequestNews(this, params));
}
bool TDataFeedContainer::RequestNewsBody(const std::string& dataFeed, const TGUID& ident)
{
    HV_WRAP(feed->RequestNewsBody(this, ident));
}
bool TDataFeedContainer::RequestNewsgroups(const std::string& dataFeed)
{
    HV_WRAP(feed->RequestNewsgroups(this));
}
bool TDataFeedContainer::RequestNewsHistory(const std::string& dataFeed, TDateTime firstDateTime)
{
    HV_WRAP(feed->RequestNewsHistory(this, firstDateTime));
}
bool TDataFeedContainer::RequestOptionChain(const std::string& dataFeed, const std::string& ident)
{
    HV_WRAP(feed->RequestOptionChain(this, ident.c_str()));
}
bool TDataFeedContainer::RequestFutureChain(const std::string& dataFeed, const std::string& ident)
{
    HV_WRAP(feed->RequestFutureChain(this, ident.c_str()));
}
bool TDataFeedContainer::RequestSymbolChain(const std::string& dataFeed, const std::string& ident)
{
    HV_WRAP(feed->RequestSymbolChain(this, ident.c_str()));
}
bool TDataFeedContainer::RequestSymbolInfo(const std::string& dataFeed, const std::string& ident)
{
    HV_WRAP(feed->RequestSymbolInfo(this, ident.c_str()));
}
bool TDataFeedContainer::RequestTick(const std::string& dataFeed, const std::string& ident)
{
    HV_WRAP(feed->RequestTick(this, ident.c_str()));
}
bool TDataFeedContainer::RequestSnapshot(const std::string& dataFeed, const std::string& ident)
{
    HV_WRAP(feed->RequestSnapshot(this, ident.c_str()));
}
bool TDataFeedContainer::RequestMarkets(const std::string& dataFeed)
{
    HV_WRAP(feed->RequestMarkets(this));
}
bool TDataFeedContainer::RequestLeadersCategories(const std::string& dataFeed)
{
    HV_WRAP(feed->RequestLeadersCategories(this));
}
bool TDataFeedContainer::RequestLeaders(const std::string& dataFeed, const std::string& market, uint16_t category)
{
    HV_WRAP(feed->RequestLeaders(this, market.c_str(), category));
}
bool TDataFeedContainer::CancelAllLeaders(const std::string& dataFeed)
{
    HV_WRAP(feed->CancelAllLeaders(this));
}
bool TDataFeedContainer::RequestUserInfo(const std::string& dataFeed)
{
    IDataFeed* feed = UseDataFeed(dataFeed);
    if (!feed)
        return false;
    feed->RequestUserInfo(this);
    return true;
}

#undef HV_WRAP

// ---- listener side: copy and hand over, never fire an event here

void TDataFeedContainer::ReceiveTick(IDataFeed* feed, const char* ident, LongBool exists, const TTickData& data)
{
    // A feed's word that the symbol does not exist carries no values: the
    // windows, which show values, get nothing, as from a feed that stays
    // silent about such a symbol.
    if (!exists || RefusedTick(data))
        return;
    d->Ticks->Emplace([&](TTickItem& t) {
        t.Ident.assign(ident ? ident : "");
        t.DataFeed = FeedText(feed);
        t.Exists = exists != 0;
        t.Tick = WithValidDate(data);
    });
}

void TDataFeedContainer::ReceiveBidAsk(IDataFeed* feed, const char* ident, int32_t index, const TBidAsk& data)
{
    d->Books.Level(FeedText(feed), ident, index, data);
}

void TDataFeedContainer::ReceiveBidAskReset(IDataFeed* feed, const char* ident)
{
    d->Books.Reset(FeedText(feed), ident);
}

void TDataFeedContainer::ReceiveHistory(IDataFeed* feed, const char* ident, const THistoryData& data)
{
    std::lock_guard<std::mutex> lock(d->BarLock);
    d->BarBuffers[{FeedText(feed), Text(ident)}].push_back(data);
}

void TDataFeedContainer::BeginHistory(IDataFeed* feed, const char* ident)
{
    Post(FeedMessages::BeginHistory, Notice(feed, Text(ident)));
}

void TDataFeedContainer::EndHistory(IDataFeed* feed, const char* ident)
{
    Post(FeedMessages::EndHistory, Notice(feed, Text(ident)));
}

void TDataFeedContainer::HistoryCompleted(IDataFeed* feed, const char* ident)
{
    auto w = std::make_unique<THistoryWrapper>();
    w->DataFeed = FeedText(feed);
    w->Ident = Text(ident);
    {
        std::lock_guard<std::mutex> lock(d->BarLock);
        auto it = d->BarBuffers.find({w->DataFeed, w->Ident});
        if (it != d->BarBuffers.end()) {
            w->Bars = std::move(it->second);
            d->BarBuffers.erase(it);
        }
    }
    Post(FeedMessages::HandleHistoryCompleted, std::move(w));
}

void TDataFeedContainer::ReceiveSymbolInfo(IDataFeed* feed, const char* ident, const TSymbolInfo& info, LongBool found)
{
    auto w = std::make_unique<TSymbolInfoWrapper>();
    w->DataFeed = FeedText(feed);
    w->Ident = Text(ident);
    w->Info = info;
    w->Found = found != 0;
    Post(FeedMessages::HandleSymbolInfo, std::move(w));
}

void TDataFeedContainer::ReceiveRate(IDataFeed* feed, const char* source, const char* dest, LongBool exists,
                                     const TRateData& data)
{
    auto w = std::make_unique<TRateWrapper>();
    w->DataFeed = FeedText(feed);
    w->Source = Text(source);
    w->Dest = Text(dest);
    w->Exists = exists != 0;
    w->Data = data;
    Post(FeedMessages::HandleRate, std::move(w));
}

namespace {

std::unique_ptr<TNewsWrapper> News(IDataFeed* feed, const TGUID& ident, const TGUID& category, TDateTime dateTime,
                                   const char* header)
{
    auto w = std::make_unique<TNewsWrapper>();
    w->DataFeed = FeedText(feed);
    w->Ident = ident;
    w->Category = category;
    w->DateTime = dateTime;
    w->Header = Text(header);
    return w;
}

} // namespace

void TDataFeedContainer::ReceiveNews(IDataFeed* feed, const TGUID& ident, const TGUID& category, TDateTime dateTime,
                                     const char* header)
{
    if (!IsValidDateTime(dateTime))
        return; // every news window shows and converts the date
    std::unique_ptr<TNewsWrapper> w = News(feed, ident, category, dateTime, header);
    TNewsQueue& q = d->News;
    {
        std::lock_guard<std::mutex> lock(q.Lock);
        q.Bytes += w->Header.size();
        q.Items.push_back(std::move(w));
        while (q.Items.size() > 1 && (q.Items.size() > TNewsQueue::MaxItems || q.Bytes > TNewsQueue::MaxBytes)) {
            q.Bytes -= q.Items.front()->Header.size();
            q.Items.pop_front();
            ++q.Dropped;
        }
        if (q.Posted)
            return;
        q.Posted = true;
    }
    Post(FeedMessages::HandleNews, Notice(feed));
}

void TDataFeedContainer::ReceiveNewsHistory(IDataFeed* feed, const TGUID& ident, const TGUID& category,
                                            TDateTime dateTime, const char* header)
{
    if (!IsValidDateTime(dateTime))
        return;
    Post(FeedMessages::HandleNewsHistory, News(feed, ident, category, dateTime, header));
}

void TDataFeedContainer::ReceiveNewsBody(IDataFeed* feed, const TGUID& ident, const char* body)
{
    auto w = std::make_unique<TNewsBodyWrapper>();
    w->DataFeed = FeedText(feed);
    w->Ident = ident;
    w->Body = Text(body);
    Post(FeedMessages::HandleNewsBody, std::move(w));
}

void TDataFeedContainer::ReceiveNewsgroups(IDataFeed* feed, TNewsgroupItems items)
{
    auto w = std::make_unique<TNewsgroupWrapper>();
    w->DataFeed = FeedText(feed);
    if (items.Items && items.Count > 0)
        w->Items.assign(items.Items, items.Items + items.Count);
    Post(FeedMessages::HandleNewsgroups, std::move(w));
}

void TDataFeedContainer::BeginNewsHistory(IDataFeed* feed)
{
    Post(FeedMessages::BeginNewsHistory, Notice(feed));
}
void TDataFeedContainer::EndNewsHistory(IDataFeed* feed)
{
    Post(FeedMessages::EndNewsHistory, Notice(feed));
}

void TDataFeedContainer::ReceiveTickSnapshot(IDataFeed* feed, const char* ident, LongBool exists, const TTickData& data)
{
    auto w = std::make_unique<TTickSnapshot>();
    w->Ident = Text(ident);
    w->DataFeed = FeedText(feed);
    w->Exists = exists != 0;
    w->Tick = WithValidDate(data);
    Post(FeedMessages::HandleTickSnapshot, std::move(w));
}

void TDataFeedContainer::ReceiveOptionChain(IDataFeed* feed, const char* ident, TSymbolInfoArray chain)
{
    auto w = std::make_unique<TOptionChainWrapper>();
    w->DataFeed = FeedText(feed);
    w->Ident = Text(ident);
    if (chain.Items && chain.Count > 0)
        w->Chain.assign(chain.Items, chain.Items + chain.Count);
    Post(FeedMessages::HandleOptionChain, std::move(w));
}

void TDataFeedContainer::ReceiveFutureChain(IDataFeed* feed, const char* ident, const char* chain)
{
    Post(FeedMessages::HandleFutureChain, Notice(feed, Text(ident), Text(chain)));
}

void TDataFeedContainer::ReceiveSymbolChain(IDataFeed* feed, const char* ident, const char* chain)
{
    Post(FeedMessages::HandleSymbolChain, Notice(feed, Text(ident), Text(chain)));
}

void TDataFeedContainer::ReceiveMarkets(IDataFeed* feed, const char* markets)
{
    Post(FeedMessages::HandleMarkets, Notice(feed, {}, Text(markets)));
}

void TDataFeedContainer::ReceiveLeadersCategories(IDataFeed* feed, const char* categories)
{
    Post(FeedMessages::HandleLeadersCategories, Notice(feed, {}, Text(categories)));
}

void TDataFeedContainer::ReceiveLeaders(IDataFeed* feed, const char* market, uint16_t category, const char* idents)
{
    auto n = Notice(feed, Text(market), Text(idents));
    n->Category = category;
    Post(FeedMessages::HandleLeaders, std::move(n));
}

void TDataFeedContainer::ReceiveUserInfo(IDataFeed* feed, const char* info)
{
    Post(FeedMessages::HandleUserInfo, Notice(feed, {}, Text(info)));
}

// ---- GUI thread

void TDataFeedContainer::DrainTicks()
{
    d->Ticks->Drain();
}

void TDataFeedContainer::DrainBidAsks()
{
    std::vector<TBookHandOver::TBook> books = d->Books.Take();
    if (books.empty())
        return;
    const TBidAsk zero{};
    for (TBookHandOver::TBook& b : books) {
        if (b.Reset && OnReceiveBidAskReset)
            Guarded([&] { OnReceiveBidAskReset(this, b.DataFeed, b.Ident, -1, zero); });
        if (OnReceiveBidAsk)
            for (const TBookHandOver::TLevel& l : b.Levels)
                Guarded([&] { OnReceiveBidAsk(this, b.DataFeed, b.Ident, l.Index, l.Data); });
        if (b.Dropped)
            RenewBook(b.DataFeed, b.Ident);
    }
    if (AfterReceiveBidAsks)
        Guarded([&] { AfterReceiveBidAsks(this); });
}

void TDataFeedContainer::RenewBook(const std::string& feedText, const std::string& ident)
{
    if (!d->BookDropJournalled && MainDataModule) {
        d->BookDropJournalled = true;
        MainDataModule->AddJournalMessage("The market book of " + ident +
                                          " came with more levels than could wait for the window; it was dropped "
                                          "and asked for again.");
    }
    // The request goes by the feed's name, which is the text of its ident.
    const auto wanted = d->WantedBooks.find({Upper(feedText), Upper(ident)});
    if (wanted == d->WantedBooks.end()) {
        d->Books.Forget(feedText, ident);
        return;
    }
    if (wanted->second > 0) {
        // Asked for again, it came past the ceiling again: the feed sends
        // it so, and asking once more would only do the same for good.
        d->WantedBooks.erase(wanted);
        Guarded([&] {
            if (IDataFeed* feed = UseDataFeed(feedText))
                feed->CancelBidAsk(this, ident.c_str());
        });
        d->Books.Forget(feedText, ident);
        if (MainDataModule)
            MainDataModule->AddJournalMessage("The market book of " + ident +
                                              " came again with more levels than could wait for the window; it is "
                                              "no longer asked for.");
        if (OnBidAskTooDeep)
            Guarded([&] { OnBidAskTooDeep(this, feedText, ident); });
        return;
    }
    ++wanted->second;
    Guarded([&] {
        IDataFeed* feed = UseDataFeed(feedText);
        if (feed)
            feed->CancelBidAsk(this, ident.c_str());
        d->Books.Forget(feedText, ident); // it takes levels again
        if (feed)
            feed->RequestBidAsk(this, ident.c_str());
    });
}

void TDataFeedContainer::InstallHandlers()
{
    auto on = [this](const char* name, auto handler) {
        d->Window->SetHandler(Msg(name), [handler](TMessage& m) {
            if (m.Data)
                handler(m.Data.get());
        });
    };
    // A feed's "not found" (also for information that was missing, cut
    // short or unreadable) carries an empty record: the windows hear only
    // that, so nothing they hold of the symbol is overwritten with nothing.
    on(FeedMessages::HandleSymbolInfo, [this](TMessageData* d) {
        auto* w = static_cast<TSymbolInfoWrapper*>(d);
        if (!w->Found) {
            if (OnSymbolNotFound)
                OnSymbolNotFound(this, w->DataFeed, w->Ident);
        } else if (OnReceiveSymbolInfo) {
            OnReceiveSymbolInfo(this, w->DataFeed, w->Ident, w->Info);
        }
    });
    on(FeedMessages::HandleRate, [this](TMessageData* d) {
        auto* w = static_cast<TRateWrapper*>(d);
        if (OnReceiveRate)
            OnReceiveRate(this, w->DataFeed, w->Source, w->Dest, w->Exists, w->Data);
    });
    // The waiting headlines, for a slice of the GUI thread's time at most:
    // the rest follow with a new message, after the input that came meanwhile.
    on(FeedMessages::HandleNews, [this](TMessageData*) {
        constexpr auto slice = std::chrono::milliseconds(20);
        const auto until = std::chrono::steady_clock::now() + slice;
        TNewsQueue& q = d->News;
        for (;;) {
            std::unique_ptr<TNewsWrapper> w;
            {
                std::lock_guard<std::mutex> lock(q.Lock);
                if (q.Items.empty()) {
                    q.Posted = false;
                    return;
                }
                w = std::move(q.Items.front());
                q.Items.pop_front();
                q.Bytes -= w->Header.size();
            }
            if (OnReceiveNews)
                Guarded([&] { OnReceiveNews(this, w->DataFeed, w->Ident, w->Category, w->DateTime, w->Header); });
            if (std::chrono::steady_clock::now() >= until) {
                Post(FeedMessages::HandleNews, std::make_unique<TTextNotice>());
                return;
            }
        }
    });
    on(FeedMessages::HandleNewsHistory, [this](TMessageData* d) {
        auto* w = static_cast<TNewsWrapper*>(d);
        if (OnReceiveNewsHistory)
            OnReceiveNewsHistory(this, w->DataFeed, w->Ident, w->Category, w->DateTime, w->Header);
    });
    on(FeedMessages::HandleNewsBody, [this](TMessageData* d) {
        auto* w = static_cast<TNewsBodyWrapper*>(d);
        if (OnReceiveNewsBody)
            OnReceiveNewsBody(this, w->DataFeed, w->Ident, w->Body);
    });
    on(FeedMessages::BeginHistory, [this](TMessageData* d) {
        auto* w = static_cast<TTextNotice*>(d);
        if (BeforeReceiveHistory)
            BeforeReceiveHistory(this, w->DataFeed, w->Ident);
    });
    on(FeedMessages::EndHistory, [this](TMessageData* d) {
        auto* w = static_cast<TTextNotice*>(d);
        if (AfterReceiveHistory)
            AfterReceiveHistory(this, w->DataFeed, w->Ident);
    });
    on(FeedMessages::HandleHistoryCompleted, [this](TMessageData* d) {
        auto* w = static_cast<THistoryWrapper*>(d);
        for (const THistoryData& bar : w->Bars)
            if (OnReceiveHistory)
                Guarded([&] { OnReceiveHistory(this, w->DataFeed, w->Ident, bar); });
        if (OnHistoryCompleted)
            OnHistoryCompleted(this, w->DataFeed, w->Ident);
    });
    on(FeedMessages::HandleNewsgroups, [this](TMessageData* d) {
        auto* w = static_cast<TNewsgroupWrapper*>(d);
        if (OnReceiveNewsgroups)
            OnReceiveNewsgroups(this, w->DataFeed, w->Items);
    });
    on(FeedMessages::BeginNewsHistory, [this](TMessageData*) {
        if (BeforeReceiveNewsHistory)
            BeforeReceiveNewsHistory(this);
    });
    on(FeedMessages::EndNewsHistory, [this](TMessageData*) {
        if (AfterReceiveNewsHistory)
            AfterReceiveNewsHistory(this);
    });
    on(FeedMessages::HandleTickSnapshot, [this](TMessageData* d) {
        auto* w = static_cast<TTickSnapshot*>(d);
        if (OnReceiveTickSnapshot)
            OnReceiveTickSnapshot(this, w->DataFeed, w->Ident, w->Exists, w->Tick);
    });
    on(FeedMessages::HandleOptionChain, [this](TMessageData* d) {
        auto* w = static_cast<TOptionChainWrapper*>(d);
        if (OnReceiveOptionChain)
            OnReceiveOptionChain(this, w->DataFeed, w->Ident, w->Chain);
    });
    on(FeedMessages::HandleFutureChain, [this](TMessageData* d) {
        auto* w = static_cast<TTextNotice*>(d);
        if (OnReceiveFutureChain)
            OnReceiveFutureChain(this, w->DataFeed, w->Ident, w->Text);
    });
    on(FeedMessages::HandleSymbolChain, [this](TMessageData* d) {
        auto* w = static_cast<TTextNotice*>(d);
        if (OnReceiveSymbolChain)
            OnReceiveSymbolChain(this, w->DataFeed, w->Ident, w->Text);
    });
    on(FeedMessages::HandleMarkets, [this](TMessageData* d) {
        auto* w = static_cast<TTextNotice*>(d);
        if (OnReceiveMarkets)
            OnReceiveMarkets(this, w->DataFeed, w->Text);
    });
    on(FeedMessages::HandleLeadersCategories, [this](TMessageData* d) {
        auto* w = static_cast<TTextNotice*>(d);
        if (OnReceiveLeadersCategories)
            OnReceiveLeadersCategories(this, w->DataFeed, w->Text);
    });
    on(FeedMessages::HandleLeaders, [this](TMessageData* d) {
        auto* w = static_cast<TTextNotice*>(d);
        if (OnReceiveLeaders)
            OnReceiveLeaders(this, w->DataFeed, w->Ident, w->Category, w->Text);
    });
    on(FeedMessages::HandleUserInfo, [this](TMessageData* d) {
        auto* w = static_cast<TTextNotice*>(d);
        if (OnReceiveUserInfo)
            OnReceiveUserInfo(this, w->DataFeed, w->Text);
    });
}
