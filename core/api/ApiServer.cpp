#include "core/api/ApiServer.h"

#include "base/threads/ThreadSynchronizer.h"
#include "core/api/ApiIntf.h"
#include "core/contract/DataFeedIntf.h"
#include "core/contract/EmptyDataFeedListener.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"

#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

class TClientApiSession;

namespace {

// A date a record may carry: a day after 30 December 1899 (day 0 is a
// record without a date, whatever its time of day) and before the year
// 10000.
bool RecordDate(TDateTime date)
{
    return date >= 1 && IsValidDateTime(date);
}

// A quote's date: besides, not ahead of the clock by more than any time
// zone can be (a time of day past midnight, as from a corrupt frame, lands
// days or weeks ahead).
bool QuoteDate(TDateTime date)
{
    return RecordDate(date) && date <= NowUTC() + 2;
}

// The answer to a query for a symbol the feed does not know: symbol
// information not found. Quotes, snapshots and book levels have no answer of
// their own for it.
TSymbolInfoResultCommand NotFound(int32_t requestId)
{
    TSymbolInfo none;
    std::memset(&none, 0, sizeof none);
    return TSymbolInfoResultCommand(none, false, requestId);
}

// Whether the data server can be asked for the symbol: it takes from 1 to
// 15 characters, none of them a control character.
bool Carried(const std::string& symbol)
{
    constexpr size_t MaxSymbol = 15;
    if (symbol.empty() || symbol.size() > MaxSymbol)
        return false;
    return std::none_of(symbol.begin(), symbol.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

// Every listener method does nothing; each connector overrides what its
// request answers with.
class TClientApiConnector : public TEmptyDataFeedListener<IDataFeedListener2> {
public:
    TClientApiConnector(TClientApiSession* session, IDataFeed* feed, int32_t requestId, std::string symbol)
        : Session(session), Feed(feed), RequestId(requestId), Symbol(std::move(symbol))
    {
    }
    virtual ~TClientApiConnector() = default;

    // Makes the request on the feed.
    virtual void Start() = 0;
    // Cancels the request at the feed; once it returns no callback runs.
    virtual void Cancel() { Feed->UnregisterListener(this); }
    // The session's output queue is empty (I/O thread).
    virtual void Drained() {}
    // The feed said the symbol does not exist, and the client was told.
    bool ToldNotFound() const { return FToldNotFound; }

    HRESULT QueryInterface(const TGUID& iid, void** obj) override
    {
        if (iid == IDataFeedListener::IID || iid == IDataFeedListener2::IID) {
            *obj = static_cast<IDataFeedListener2*>(this);
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }

    const char* GetListenerName() override { return "Client API"; }
    void ReceiveFundamental(IDataFeed2*, const char*) override {}
    void ReceiveNewsgroupObjects(IDataFeed2*, const TNewsgroupObject*, int32_t) override {}
    void ReceiveNewsgroupContent(IDataFeed2*, const TGUID&, const TGUID*, int32_t) override {}
    void ReceiveHistoryBlock(IDataFeed*, const char*, const THistoryData*, int32_t) override {}

protected:
    void Send(const TBaseCommand& command);
    // A one-shot connector after its answer: it sends nothing more and is
    // freed on the GUI thread, never inside the feed's call.
    void Done();
    // A tick that says the symbol does not exist is answered as such, once;
    // true for such a tick.
    bool NotExisting(LongBool exists)
    {
        if (exists)
            return false;
        if (!FToldNotFound.exchange(true))
            Send(NotFound(RequestId));
        return true;
    }

    TClientApiSession* const Session; // valid while the connector is not Done
    IDataFeed* const Feed;
    const int32_t RequestId;
    const std::string Symbol;
    std::atomic<bool> FDone{false};
    std::atomic<bool> FToldNotFound{false};
};

} // namespace

// ---- the killer: frees answered one-shot connectors on the GUI thread

class TClientApiListener::TKiller {
public:
    TKiller()
    {
        FSync.OnData = [this](TThreadSynchronizer*, const TSynchroValues& values) {
            auto* c = reinterpret_cast<TClientApiConnector*>(uintptr_t(values.value(0).toULongLong()));
            {
                std::lock_guard lock(FLock);
                if (FPending.erase(c) == 0)
                    return;
            }
            Free(c);
        };
    }

    // What was not freed yet goes now (GUI thread, as the killer's events).
    ~TKiller()
    {
        for (TClientApiConnector* c : FPending)
            Free(c);
    }

    void Post(std::unique_ptr<TClientApiConnector> c)
    {
        TClientApiConnector* p = c.release();
        {
            std::lock_guard lock(FLock);
            FPending.insert(p);
        }
        FSync.Post(qulonglong(uintptr_t(p)));
    }

    int Pending() const
    {
        std::lock_guard lock(FLock);
        return int(FPending.size());
    }

private:
    static void Free(TClientApiConnector* c)
    {
        c->Cancel();
        delete c;
    }

    TThreadSynchronizer FSync;
    mutable std::mutex FLock;
    std::set<TClientApiConnector*> FPending;
};

// ---- the session

class TClientApiSession : public TTcpTailSessionTask {
public:
    TClientApiSession(TClientApiListener& owner, int socket, const std::string& peerAddress, uint16_t peerPort);

    void SendCommand(const TBaseCommand& command)
    {
        std::vector<uint8_t> frame;
        command.WriteToBuffer(frame);
        SendBuffer(std::move(frame));
    }

    // Takes an answered one-shot connector out of the session; nullptr when
    // the session has already taken it for closing.
    std::unique_ptr<TClientApiConnector> HandOver(TClientApiConnector* c)
    {
        std::lock_guard lock(FLock);
        auto it = FOneShots.find(c);
        if (it == FOneShots.end())
            return nullptr;
        std::unique_ptr<TClientApiConnector> p = std::move(it->second);
        FOneShots.erase(it);
        return p;
    }

    void Kill(std::unique_ptr<TClientApiConnector> c) { FListener.FKiller->Post(std::move(c)); }

protected:
    void Closed() override;
    void OutputDrained() override;
    std::vector<uint8_t> OverflowNotice() override
    {
        std::vector<uint8_t> frame;
        TErrorResultCommand(aeTooSlow, 0, "The results were taken slower than they came; the connection is closed", 0)
            .WriteToBuffer(frame);
        return frame;
    }

private:
    // Subscriptions are keyed by kind, symbol and request id apart, so
    // ("ES", 15) and ("ES1", 5) never meet.
    enum TKind { skRealtime, skLevel2 };
    using TKey = std::tuple<int, std::string, int32_t>;

    template <class Q> Q Read(const uint8_t* body, int32_t length)
    {
        Q q;
        q.LoadFromBuffer(body, length);
        return q;
    }

    // A query whose symbol the feed's server cannot be asked for (none, one
    // longer than its 15-character field, one with control characters) is
    // not one for the feed, which would ask for another symbol or answer
    // nothing: it is answered here at once as a symbol the feed does not
    // know (symbol information with Found 0, also for quotes, snapshots and
    // book levels, for which the protocol has no answer of their own).
    bool AnsweredAsUnknown(const TSymbolQueryCommand& query);
    void StartOneShot(std::unique_ptr<TClientApiConnector> c);
    void Subscribe(TKey key, std::unique_ptr<TClientApiConnector> c);
    void Unsubscribe(const TKey& key);
    void History(int32_t commandId, const uint8_t* body, int32_t length);

    TClientApiListener& FListener;
    std::map<TKey, std::unique_ptr<TClientApiConnector>> FSubscriptions; // I/O thread only
    std::mutex FLock;
    std::unordered_map<TClientApiConnector*,
                       std::unique_ptr<TClientApiConnector>> FOneShots; // under FLock
};

namespace {

void TClientApiConnector::Send(const TBaseCommand& command)
{
    if (!FDone)
        Session->SendCommand(command);
}

void TClientApiConnector::Done()
{
    if (FDone.exchange(true))
        return;
    if (auto self = Session->HandOver(this))
        Session->Kill(std::move(self));
}

// ---- subscriptions

// Real-time and snapshot requests both ask the feed for the symbol's ticks.
class TTickConnector : public TClientApiConnector {
public:
    using TClientApiConnector::TClientApiConnector;
    void Start() override { Feed->RequestTick(this, Symbol.c_str()); }
    void Cancel() override
    {
        Feed->CancelTick(this, Symbol.c_str());
        TClientApiConnector::Cancel();
    }
};

// A subscription's results wait in the connector for the session's output,
// merged as its kind allows: they go straight out while the session's queue
// holds less than SendBelow, else once the queue is empty (Drained). So a
// client slower than its feed costs at most one merged state of each
// subscription, whatever the feed's rate.
class TStreamConnector : public TClientApiConnector {
public:
    static constexpr size_t SendBelow = 64 * 1024;

    using TClientApiConnector::TClientApiConnector;
    // Nothing more goes to the client once this begins, and what waits in
    // the session's queue unsent is taken back.
    void Cancel() final
    {
        {
            std::lock_guard lock(FLock);
            FCancelled = true;
            ClearWaiting();
            Session->DropQueued(this);
        }
        CancelAtFeed();
        TClientApiConnector::Cancel();
    }
    // The session's queue is empty: what waits goes (I/O thread).
    void Drained() override
    {
        std::lock_guard lock(FLock);
        if (!FCancelled)
            SendWaiting();
    }

protected:
    virtual void CancelAtFeed() = 0;
    // Under FLock, so that the states of one result reach the queue in order.
    virtual void SendWaiting() = 0;
    virtual void ClearWaiting() = 0;
    // Under FLock, after a result was added to what waits.
    void SendIfRoom()
    {
        if (Session->QueuedBytes() < SendBelow)
            SendWaiting();
    }

    std::mutex FLock; // guards FCancelled and what waits
    bool FCancelled = false;
};

// Quotes: behind a slow client the newest bid and the newest ask wait, and
// the trades in order, at most MaxWaitingTrades of them. A client further
// behind than that cannot be given every trade: it is dropped, told so by
// the session's overflow notice.
class TRealtimeConnector : public TStreamConnector {
public:
    static constexpr size_t MaxWaitingTrades = 16384;

    using TStreamConnector::TStreamConnector;
    void Start() override { Feed->RequestTick(this, Symbol.c_str()); }

    void ReceiveTick(IDataFeed*, const char*, LongBool exists, const TTickData& tick) override
    {
        // The first tick is the pooled one (or the first live one): skipped.
        if (NotExisting(exists) || !FSeenFirst.exchange(true) || !QuoteDate(tick.DateTime))
            return;
        auto row = [&](uint8_t kind, double price, double size) {
            return TApiRealtimeRow{kind, tick.DateTime, price, ApiInt64(size)};
        };
        bool overflow = false;
        {
            std::lock_guard lock(FLock);
            if (FCancelled)
                return;
            if (!std::isnan(tick.Last) && (tick.Flags & tfLast)) {
                overflow = FTrades.size() >= MaxWaitingTrades;
                if (!overflow)
                    FTrades.push_back(row(rkTrade, tick.Last, tick.TradeVolume));
            }
            if (!std::isnan(tick.Bid))
                FBid = row(rkBid, tick.Bid, tick.BidSize);
            if (!std::isnan(tick.Ask))
                FAsk = row(rkAsk, tick.Ask, tick.AskSize);
            if (!overflow)
                SendIfRoom();
        }
        if (overflow)
            Session->CloseAfterNotice();
    }

private:
    void CancelAtFeed() override { Feed->CancelTick(this, Symbol.c_str()); }

    // The trades in order, then the newest bid and ask.
    void SendWaiting() override
    {
        constexpr size_t FrameSize = 8 + 4 + sizeof(TApiRealtimeRow);
        std::vector<uint8_t> frames;
        frames.reserve((FTrades.size() + 2) * FrameSize);
        for (const TApiRealtimeRow& t : FTrades)
            TRealtimeResultCommand(t, RequestId).WriteToBuffer(frames);
        for (std::optional<TApiRealtimeRow>* q : {&FBid, &FAsk})
            if (*q)
                TRealtimeResultCommand(**q, RequestId).WriteToBuffer(frames);
        ClearWaiting();
        if (!frames.empty())
            Session->SendBuffer(std::move(frames), this);
    }
    void ClearWaiting() override
    {
        FTrades.clear();
        FBid.reset();
        FAsk.reset();
    }

    std::atomic<bool> FSeenFirst{false};
    std::vector<TApiRealtimeRow> FTrades; // under FLock
    std::optional<TApiRealtimeRow> FBid;  // under FLock
    std::optional<TApiRealtimeRow> FAsk;  // under FLock
};

// Book levels: one state of each level waits, merged per level as the
// client tells levels apart (the index and the side); a position deeper
// than a record can name is left out, never sent as another. The levels go
// in the order they first came since the last send.
class TLevel2Connector : public TStreamConnector {
public:
    using TStreamConnector::TStreamConnector;
    void Start() override { Feed->RequestBidAsk(this, Symbol.c_str()); }
    void ReceiveBidAsk(IDataFeed*, const char*, int32_t index, const TBidAsk& level) override
    {
        if (index < 0 || index > ApiMaxLevelIndex)
            return;
        std::lock_guard lock(FLock);
        if (FCancelled)
            return;
        const size_t key = size_t(index) * 2 + (level.IsBid ? 0 : 1);
        TSlot& slot = FSlots[key];
        if (slot.Waiting)
            MergeBidAsk(slot.Level, level);
        else {
            slot.Level = level;
            slot.Waiting = true;
            FOrder.push_back(uint16_t(key));
        }
        SendIfRoom();
    }
    // A feed tells the listeners of a book that the symbol does not exist
    // with a tick that says so.
    void ReceiveTick(IDataFeed*, const char*, LongBool exists, const TTickData&) override { NotExisting(exists); }

private:
    struct TSlot {
        TBidAsk Level;
        bool Waiting = false;
    };

    void CancelAtFeed() override { Feed->CancelBidAsk(this, Symbol.c_str()); }

    void SendWaiting() override
    {
        if (FOrder.empty())
            return;
        std::vector<uint8_t> frames;
        frames.reserve(FOrder.size() * (8 + 4 + sizeof(TApiLevel2Record)));
        for (uint16_t key : FOrder) {
            TSlot& slot = FSlots[key];
            slot.Waiting = false;
            TLevel2ResultCommand(MakeApiLevel2(int32_t(key / 2), slot.Level), RequestId).WriteToBuffer(frames);
        }
        FOrder.clear();
        Session->SendBuffer(std::move(frames), this);
    }
    void ClearWaiting() override
    {
        for (uint16_t key : FOrder)
            FSlots[key].Waiting = false;
        FOrder.clear();
    }

    std::array<TSlot, (ApiMaxLevelIndex + 1) * 2> FSlots{}; // under FLock: by index and side
    std::vector<uint16_t> FOrder;                           // under FLock: the waiting slots, as they first came
};

// ---- one-shot requests

class TSnapshotConnector : public TTickConnector {
public:
    using TTickConnector::TTickConnector;
    // A tick without a usable date is no snapshot: the next one answers.
    void ReceiveTick(IDataFeed*, const char*, LongBool exists, const TTickData& tick) override
    {
        if ((exists && !QuoteDate(tick.DateTime)) || FAnswered.exchange(true))
            return;
        if (!NotExisting(exists))
            Send(TSnapshotResultCommand(MakeApiSnapshot(tick), RequestId));
        Done();
    }

private:
    std::atomic<bool> FAnswered{false};
};

class TSymbolInfoConnector : public TClientApiConnector {
public:
    using TClientApiConnector::TClientApiConnector;
    void Start() override { Feed->RequestSymbolInfo(this, Symbol.c_str()); }
    void ReceiveSymbolInfo(IDataFeed*, const char*, const TSymbolInfo& info, LongBool found) override
    {
        if (FAnswered.exchange(true))
            return;
        Send(TSymbolInfoResultCommand(info, found != 0, RequestId));
        Done();
    }

private:
    std::atomic<bool> FAnswered{false};
};

class TLookupConnector : public TClientApiConnector {
public:
    TLookupConnector(TClientApiSession* session, IDataFeed* feed, int32_t requestId, std::string pattern, uint8_t mode)
        : TClientApiConnector(session, feed, requestId, std::move(pattern)), FMode(mode)
    {
    }
    void Start() override
    {
        TLookupSymbolParams p;
        std::memset(&p, 0, sizeof p);
        const size_t n = std::min(Symbol.size(), sizeof p.Pattern.Chars);
        p.Pattern.Length = uint8_t(n);
        std::memcpy(p.Pattern.Chars, Symbol.data(), n);
        p.Categories = FMode == 1 ? 5 : 3;
        Feed->RequestLookupSymbols(this, p);
    }
    void ReceiveLookupSymbols(IDataFeed*, TSymbolInfoArray symbols) override
    {
        if (FAnswered.exchange(true))
            return;
        TLookupResultCommand r(RequestId);
        r.Assign(symbols);
        Send(r);
        Done();
    }

private:
    uint8_t FMode;
    std::atomic<bool> FAnswered{false};
};

// PeriodCode: 0 tick or intraday, 1 daily, 2 weekly, 3 monthly, 4 quarterly,
// 5 yearly; the coarser ones are made here from daily bars.
struct THistorySettings {
    int PeriodCode = 0;
    int32_t Interval = 0;
    int32_t Count = -1; // -1: a date range
    TDateTime FromDate = 0, ToDate = 0;
    uint8_t Flag = 0;
    int32_t ResultId = 0;
};

// The most daily bars one period of the code holds: one a calendar day.
int DaysPerPeriod(int periodCode)
{
    switch (periodCode) {
    case 2: return 7;
    case 3: return 31;
    case 4: return 92;
    case 5: return 366;
    default: return 1;
    }
}

class THistoryConnector : public TClientApiConnector {
public:
    THistoryConnector(TClientApiSession* session, IDataFeed* feed, int32_t requestId, std::string symbol,
                      const THistorySettings& settings)
        : TClientApiConnector(session, feed, requestId, std::move(symbol)), FSettings(settings),
          FBars(settings.ResultId)
    {
    }

    void Start() override
    {
        IDataFeed2* feed2 = Supports<IDataFeed2>(Feed);
        if (!feed2) {
            Done(); // no history without the capability: no answer
            return;
        }
        THistoryParams p;
        std::memset(&p, 0, sizeof p);
        p.Periodicity = uint8_t(FSettings.PeriodCode >= 2 ? 1 : FSettings.PeriodCode);
        p.Interval = FSettings.Interval;
        p.CountUnit = 1;
        if (FSettings.Count >= 0) {
            // A count of weeks to years counts periods: the feed is asked
            // for as many daily bars as that many periods can hold (one a
            // calendar day), and the newest periods are kept once folded.
            const int64_t days = int64_t(FSettings.Count) * DaysPerPeriod(FSettings.PeriodCode);
            p.RangeKind = rkLastCount;
            const int32_t count = int32_t(std::min<int64_t>(days, std::numeric_limits<int32_t>::max()));
            p.Count = count;
            // Room for the bars asked for, up to a million (pages are taken
            // only as bars arrive).
            FBars.Reserve(size_t(std::min(count, 1 << 20)));
        } else {
            p.RangeKind = 0;
            p.Range.FromDate = FSettings.FromDate;
            p.Range.ToDate = FSettings.ToDate;
            const TDateTime earliest = DateOf(Now()) - 30;
            if (FSettings.PeriodCode == 0 && FSettings.Interval == 0 && p.Range.FromDate < earliest)
                p.Range.FromDate = earliest;
            FFrom = p.Range.FromDate;
        }
        feed2->RequestHistoryPartially(this, Symbol.c_str(), p);
    }

    // The answer begins: also again, when the feed's answer started over
    // after a dropped connection, and the bars before are no part of it.
    // Parts of the cut answer already with the client cannot be taken back:
    // the answer then ends with an error that says so, never with a second
    // answer after the first one's parts.
    void BeginHistory(IDataFeed*, const char*) override
    {
        bool cut;
        {
            std::lock_guard lock(FLock);
            FBars.Clear();
            FRuns.clear();
            cut = FPartsSent && !FDone;
            if (cut)
                Send(TErrorResultCommand(aeAnswerStartedOver, FSettings.ResultId,
                                         "The answer started over at the data feed; ask again", RequestId));
        }
        if (cut)
            Done();
    }

    void ReceiveHistory(IDataFeed*, const char*, const THistoryData& bar) override
    {
        std::lock_guard lock(FLock);
        if (!FDone)
            Add(&bar, 1);
    }

    void ReceiveHistoryBlock(IDataFeed*, const char*, const THistoryData* bars, int32_t count) override
    {
        std::lock_guard lock(FLock);
        if (count <= 0 || FDone)
            return;
        Add(bars, size_t(count));
        // A part without rows is the last one: a block whose bars were all
        // dropped sends none.
        if (FSettings.Flag != 0 && FBars.Count() > 0) {
            SendCollected();
            FPartsSent = true;
        }
    }

    void HistoryCompleted(IDataFeed*, const char*) override
    {
        {
            std::lock_guard lock(FLock);
            if (FDone)
                return;
            if (FSettings.Flag == 0)
                PutBlocksInOrder();
            FBars.Compress(FSettings.PeriodCode);
            if (FSettings.Count >= 0 && FSettings.PeriodCode >= 2)
                FBars.KeepNewest(size_t(FSettings.Count));
            SendCollected();
        }
        Done();
    }

private:
    // A block of the answer: the rows taken before it, its size and its
    // newest bar.
    struct TRun {
        int Before, Count;
        TDateTime Newest;
    };

    // Blocks come newest first, each newest bar first, from a feed that
    // gets the newest part of an answer first; each goes in front of the
    // rows before it, so the answer is oldest first as it is collected. A
    // feed whose server sends the oldest part first delivers the blocks the
    // other way round: their rows are then put in order of the blocks'
    // newest bars, oldest block first (blocks kept whole).
    void PutBlocksInOrder()
    {
        const auto newer = [](const TRun& a, const TRun& b) { return a.Newest > b.Newest; };
        if (FRuns.size() < 2 || std::is_sorted(FRuns.begin(), FRuns.end(), newer)) {
            FRuns.clear();
            return;
        }
        std::stable_sort(FRuns.begin(), FRuns.end(), newer);
        const std::unique_ptr<TBaseCommand> command = CreateApiCommand(FSettings.ResultId);
        auto& rows = dynamic_cast<THistoryResultCommand&>(*command);
        FBars.AssignTo(rows);
        FBars.Clear();
        const auto* base = static_cast<const uint8_t*>(rows.Rows());
        const size_t size = rows.RowSize();
        const int total = rows.RowCount();
        // A block taken after n rows lies before them, n from the end.
        for (auto run = FRuns.rbegin(); run != FRuns.rend(); ++run)
            std::memcpy(FBars.AddRoom(size_t(run->Count)), base + size_t(total - run->Before - run->Count) * size,
                        size_t(run->Count) * size);
        FRuns.clear();
    }

    // A bar the client asked for: a real date, within a date range's days
    // (a range's end without a time of day takes in that whole day).
    bool Wanted(TDateTime date) const
    {
        if (!RecordDate(date))
            return false;
        if (FSettings.Count >= 0)
            return true;
        const TDateTime to = FSettings.ToDate == std::floor(FSettings.ToDate) ? FSettings.ToDate + 1 : FSettings.ToDate;
        return date >= FFrom && (date < to || date == FSettings.ToDate);
    }

    // The wanted bars as rows. A whole answer is collected oldest first from
    // bars that come newest first, each block before the rows taken so far;
    // parts go as they come.
    void Add(const THistoryData* bars, size_t count)
    {
        const bool front = FSettings.Flag == 0;
        const int before = FBars.Count();
        uint8_t* out = FBars.AddRoom(count, front);
        TDateTime newest = -1;
        size_t used;
        switch (FBars.RowSize()) {
        case sizeof(TApiTickRow): used = WriteRows<sizeof(TApiTickRow)>(out, bars, count, front, newest); break;
        case sizeof(TApiIntradayRow): used = WriteRows<sizeof(TApiIntradayRow)>(out, bars, count, front, newest); break;
        default: used = WriteRows<sizeof(TApiDailyRow)>(out, bars, count, front, newest); break;
        }
        FBars.TrimRoom(count, used, front);
        if (front && used > 0)
            FRuns.push_back({before, int(used), newest});
    }

    // The wanted bars as rows of N bytes from out on, in one pass over them
    // (the bars of a large answer come from memory once, not once to be
    // checked and again to be written): bars[0] goes first or, backwards,
    // last. Returns the rows written; newest is raised to their newest date.
    template <size_t N>
    size_t WriteRows(uint8_t* out, const THistoryData* bars, size_t count, bool backwards, TDateTime& newest) const
    {
        // The bar 16 ahead (15 cache lines) is asked for early: the bars of
        // a large answer are read from memory, not from a cache.
        constexpr size_t Ahead = 16;
        uint8_t* p = out;
        for (size_t k = 0; k < count; ++k) {
            const size_t i = backwards ? count - 1 - k : k;
            const size_t next = backwards ? i - Ahead : i + Ahead; // wraps harmlessly past either end
            __builtin_prefetch(
                reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(bars) + next * sizeof(THistoryData)));
            const THistoryData& b = bars[i];
            const TDateTime date = b.DateTime; // packed: copied
            if (!Wanted(date))
                continue;
            newest = std::max(newest, date);
            if constexpr (N == sizeof(TApiTickRow)) {
                const TApiTickRow row{date, b.Close, b.Volume};
                std::memcpy(p, &row, N);
            } else {
                static_assert(N <= sizeof(TApiDailyRow));
                const TApiDailyRow row{date, b.Open, b.High, b.Low, b.Close, b.Volume, b.OpenInterest};
                std::memcpy(p, &row, N);
            }
            p += N;
        }
        return size_t(p - out) / N;
    }

    void SendCollected()
    {
        if (FDone) {
            FBars.Clear();
            return;
        }
        FBars.SendFrames(RequestId, [this](void* block, uint8_t* frame, size_t size) {
            Session->QueueBlock(block, frame, size, ReleaseApiBlock);
        });
    }

    THistorySettings FSettings;
    TDateTime FFrom = 0; // the range's start as asked of the feed
    std::mutex FLock;    // the bars: a feed may call from more than one thread
    TApiHistory FBars;
    std::vector<TRun> FRuns; // the blocks of a whole answer
    bool FPartsSent = false; // under FLock: a part of the answer went to the client
};

} // namespace

// ---- TClientApiSession

TClientApiSession::TClientApiSession(TClientApiListener& owner, int socket, const std::string& peerAddress,
                                     uint16_t peerPort)
    : TTcpTailSessionTask(owner, socket, TClientApiListener::SessionBufferSize, peerAddress, peerPort), FListener(owner)
{
    MaxFrameLength = ApiMaxFrameLength;
    IDataFeed* feed = owner.Feed();
    for (int32_t id : {ciTickCountBackHistoryQuery, ciIntradayCountBackHistoryQuery, ciDailyCountBackHistoryQuery,
                       ciDailyDateRangeHistoryQuery, ciIntradayDateRangeHistoryQuery, ciTickDateRangeHistoryQuery,
                       ciWeeklyCountBackHistoryQuery, ciWeeklyDateRangeHistoryQuery, ciMonthlyCountBackHistoryQuery,
                       ciMonthlyDateRangeHistoryQuery, ciQuarterlyCountBackHistoryQuery,
                       ciQuarterlyDateRangeHistoryQuery, ciYearlyCountBackHistoryQuery, ciYearlyDateRangeHistoryQuery})
        SetHandler(id, [this, id](const uint8_t* body, int32_t length) { History(id, body, length); });
    SetHandler(ciRealtimeQuery, [this, feed](const uint8_t* body, int32_t length) {
        auto q = Read<TRealtimeQueryCommand>(body, length);
        if (AnsweredAsUnknown(q))
            return;
        Subscribe({skRealtime, q.Symbol, q.RequestId},
                  std::make_unique<TRealtimeConnector>(this, feed, q.RequestId, q.Symbol));
    });
    SetHandler(ciCancelRealtimeQuery, [this](const uint8_t* body, int32_t length) {
        auto q = Read<TCancelRealtimeQueryCommand>(body, length);
        Unsubscribe({skRealtime, q.Symbol, q.RequestId});
    });
    SetHandler(ciLevel2Query, [this, feed](const uint8_t* body, int32_t length) {
        auto q = Read<TLevel2QueryCommand>(body, length);
        if (AnsweredAsUnknown(q))
            return;
        Subscribe({skLevel2, q.Symbol, 0}, std::make_unique<TLevel2Connector>(this, feed, q.RequestId, q.Symbol));
    });
    SetHandler(ciCancelLevel2Query, [this](const uint8_t* body, int32_t length) {
        auto q = Read<TCancelLevel2QueryCommand>(body, length);
        Unsubscribe({skLevel2, q.Symbol, 0});
    });
    SetHandler(ciSnapshotQuery, [this, feed](const uint8_t* body, int32_t length) {
        auto q = Read<TSnapshotQueryCommand>(body, length);
        if (AnsweredAsUnknown(q))
            return;
        StartOneShot(std::make_unique<TSnapshotConnector>(this, feed, q.RequestId, q.Symbol));
    });
    SetHandler(ciSymbolInfoQuery, [this, feed](const uint8_t* body, int32_t length) {
        auto q = Read<TSymbolInfoQueryCommand>(body, length);
        if (AnsweredAsUnknown(q))
            return;
        StartOneShot(std::make_unique<TSymbolInfoConnector>(this, feed, q.RequestId, q.Symbol));
    });
    SetHandler(ciLookupQuery, [this, feed](const uint8_t* body, int32_t length) {
        auto q = Read<TLookupQueryCommand>(body, length);
        StartOneShot(std::make_unique<TLookupConnector>(this, feed, q.RequestId, q.Pattern, q.Mode));
    });
}

void TClientApiSession::History(int32_t commandId, const uint8_t* body, int32_t length)
{
    std::unique_ptr<TBaseCommand> cmd = CreateApiCommand(commandId);
    cmd->LoadFromBuffer(body, length);
    THistorySettings s;
    std::string symbol;
    if (auto* c = dynamic_cast<TCountBackHistoryQueryCommand*>(cmd.get())) {
        symbol = c->Symbol;
        s.Count = c->Count;
        s.Flag = c->Flag;
        if (auto* i = dynamic_cast<TIntradayCountBackHistoryQueryCommand*>(c))
            s.Interval = i->Interval;
    } else {
        auto& d = static_cast<TDateRangeHistoryQueryCommand&>(*cmd);
        symbol = d.Symbol;
        s.FromDate = d.FromDate;
        s.ToDate = d.ToDate;
        s.Flag = d.Flag;
        if (auto* i = dynamic_cast<TIntradayDateRangeHistoryQueryCommand*>(&d))
            s.Interval = i->Interval;
    }
    switch (commandId) {
    case ciTickCountBackHistoryQuery:
    case ciTickDateRangeHistoryQuery: s.PeriodCode = 0, s.Interval = 0, s.ResultId = ciTickHistoryResult; break;
    case ciIntradayCountBackHistoryQuery:
    case ciIntradayDateRangeHistoryQuery: s.PeriodCode = 0, s.ResultId = ciIntradayHistoryResult; break;
    case ciDailyCountBackHistoryQuery:
    case ciDailyDateRangeHistoryQuery: s.PeriodCode = 1, s.Interval = 1, s.ResultId = ciDailyHistoryResult; break;
    default: {
        // Weekly to yearly: made from daily bars, always in one piece.
        const int step = (commandId - ciWeeklyCountBackHistoryQuery) / 2; // 0 weekly .. 3 yearly
        s.PeriodCode = 2 + step;
        s.Interval = 1;
        s.Flag = 0;
        s.ResultId = ciWeeklyHistoryResult + step;
    }
    }
    if (!Carried(symbol)) {
        // No symbol, or one the feed's server cannot be asked for (cut or
        // sent as it is, it would name another symbol): the empty answer of
        // a symbol without bars.
        const std::unique_ptr<TBaseCommand> none = CreateApiCommand(s.ResultId);
        none->RequestId = cmd->RequestId;
        SendCommand(*none);
        return;
    }
    StartOneShot(std::make_unique<THistoryConnector>(this, FListener.Feed(), cmd->RequestId, symbol, s));
}

bool TClientApiSession::AnsweredAsUnknown(const TSymbolQueryCommand& query)
{
    if (Carried(query.Symbol))
        return false;
    SendCommand(NotFound(query.RequestId));
    return true;
}

void TClientApiSession::StartOneShot(std::unique_ptr<TClientApiConnector> c)
{
    TClientApiConnector* p = c.get();
    {
        std::lock_guard lock(FLock);
        FOneShots.emplace(p, std::move(c));
    }
    p->Start(); // may answer at once, from inside this call
}

void TClientApiSession::Subscribe(TKey key, std::unique_ptr<TClientApiConnector> c)
{
    // A subscription the feed said no symbol exists for waits for nothing:
    // a new query of its key asks the feed again, and is answered.
    auto it = FSubscriptions.find(key);
    if (it != FSubscriptions.end() && it->second->ToldNotFound())
        Unsubscribe(key);
    auto [at, added] = FSubscriptions.try_emplace(std::move(key), std::move(c));
    if (added)
        at->second->Start();
}

void TClientApiSession::Unsubscribe(const TKey& key)
{
    auto it = FSubscriptions.find(key);
    if (it == FSubscriptions.end())
        return;
    std::unique_ptr<TClientApiConnector> c = std::move(it->second);
    FSubscriptions.erase(it);
    c->Cancel();
}

void TClientApiSession::OutputDrained()
{
    for (auto& [key, c] : FSubscriptions)
        c->Drained();
}

void TClientApiSession::Closed()
{
    // Every connector still bound to the session is cancelled at the feed
    // (which waits for a callback in flight) before the session is freed.
    std::vector<std::unique_ptr<TClientApiConnector>> all;
    for (auto& [key, c] : FSubscriptions)
        all.push_back(std::move(c));
    FSubscriptions.clear();
    {
        std::lock_guard lock(FLock);
        for (auto& [p, c] : FOneShots)
            all.push_back(std::move(c));
        FOneShots.clear();
    }
    for (auto& c : all)
        c->Cancel();
}

// ---- TClientApiListener

TClientApiListener::TClientApiListener(IDataFeed* feed, uint16_t port)
    : TTcpListenerTask(
          "127.0.0.1",
          [](TTcpListenerTask& owner, int socket, const std::string& peer,
             uint16_t peerPort) -> std::shared_ptr<TCustomStreamTask> {
              // Only this machine's loopback peer is served.
              if (peer != "127.0.0.1")
                  return nullptr;
              return std::make_shared<TClientApiSession>(static_cast<TClientApiListener&>(owner), socket, peer,
                                                         peerPort);
          },
          port, false),
      FFeed(feed), FKiller(std::make_unique<TKiller>())
{
    Start();
}

TClientApiListener::~TClientApiListener()
{
    StopListening(); // sessions use the feed and the killer
}

int TClientApiListener::PendingKills() const
{
    return FKiller->Pending();
}
