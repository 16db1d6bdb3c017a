#include "serverfeed/client/KvtClient.h"

#include "serverfeed/client/FeedSupport.h"
#include "serverfeed/client/KvtHistoryRequests.h"
#include "serverfeed/client/KvtInfoRequests.h"

#include "platform/ExceptionHandler.h"

#include <condition_variable>
#include <cstring>
#include <map>
#include <thread>
#include <unordered_set>
#include <utility>

#include <algorithm>

namespace {

// Frames back to back as on the wire ([id][length][payload]); an emptied
// buffer keeps its memory for the next frames unless it grew large.
class TFrameBuffer {
public:
    static constexpr size_t KeptCapacity = 1024 * 1024;

    bool Empty() const { return FSize == 0; }
    size_t Size() const { return FSize; }
    const uint8_t* Data() const { return FData.get(); }
    void Append(uint32_t id, const void* data, size_t length)
    {
        const TFrameHeader h{id, int32_t(length)};
        uint8_t* to = Extend(sizeof h + length);
        std::memcpy(to, &h, sizeof h);
        if (length > 0)
            std::memcpy(to + sizeof h, data, length);
    }
    void Clear()
    {
        FSize = 0;
        if (FCapacity > KeptCapacity) {
            FData.reset();
            FCapacity = 0;
        }
    }
    TFrameBuffer() = default;
    TFrameBuffer(TFrameBuffer&& other) noexcept { Swap(other); }
    TFrameBuffer& operator=(TFrameBuffer&& other) noexcept
    {
        TFrameBuffer gone(std::move(*this));
        Swap(other);
        return *this;
    }
    void Swap(TFrameBuffer& other) noexcept
    {
        std::swap(FData, other.FData);
        std::swap(FSize, other.FSize);
        std::swap(FCapacity, other.FCapacity);
    }

private:
    uint8_t* Extend(size_t bytes)
    {
        const size_t size = FSize + bytes;
        if (size > FCapacity) {
            const size_t capacity = std::max({size, FCapacity * 2, size_t(64 * 1024)});
            std::unique_ptr<uint8_t[]> data(new uint8_t[capacity]);
            if (FSize > 0)
                std::memcpy(data.get(), FData.get(), FSize);
            FData = std::move(data);
            FCapacity = capacity;
        }
        uint8_t* at = FData.get() + FSize;
        FSize = size;
        return at;
    }

    std::unique_ptr<uint8_t[]> FData;
    size_t FSize = 0;
    size_t FCapacity = 0;
};

// A keep-alive never waits for dispatch (the reader thread answers it), so
// its id marks the client's own notes among the frames: the first byte says
// which, the rest is its data.
constexpr uint32_t NoteRecord = uint32_t(kvt::FrameKeepAlive);
enum TNote : uint8_t {
    ntArrival,     // when the read arrived (a TDateTime)
    ntDropping,    // pushed frames are dropped from here on
    ntBookDropped, // a level of the book of this symbol was dropped
};

} // namespace

// Frames from the reader thread to the dispatch thread, in order. The
// reader thread gathers the frames of one read in Batch, after a record of
// the read's arrival time, and hands the buffer over whole: one lock, and a
// wake-up only when the dispatch thread sleeps. The dispatch thread takes
// every buffer waiting at once and gives them back emptied, so neither a
// frame nor a read costs an allocation or a second copy.
struct TKvtClient::TDispatchQueue {
    // Handled bytes are counted off in steps of this, so that the reader
    // sees the backlog shrink while a large batch is handled.
    static constexpr size_t CountStep = 64 * 1024;
    // Emptied buffers kept for the reader thread.
    static constexpr size_t KeptBuffers = 16;

    void Recycle(TFrameBuffer& buffer) // Lock held
    {
        buffer.Clear();
        if (Spare.size() < KeptBuffers)
            Spare.push_back(std::move(buffer));
    }

    std::mutex Lock;
    std::condition_variable Filled;    // the dispatch thread: frames or the stop
    std::condition_variable Drained;   // a disconnection: nothing left to handle
    std::vector<TFrameBuffer> Waiting; // Lock
    std::vector<TFrameBuffer> Spare;   // Lock
    bool Sleeping = false;             // Lock: the dispatch thread waits on Filled
    bool Busy = false;                 // Lock: the dispatch thread handles frames taken out
    bool Stop = false;                 // Lock
    // Frames handed over (or gathered in Batch) and not yet handled.
    std::atomic<size_t> Bytes{0};
    // Set while this side ends the connection: what was taken out is dropped.
    std::atomic<bool> Discard{false};
    std::atomic<int64_t> Dropped{0};
    // The reader thread's.
    TFrameBuffer Batch;
    bool Dropping = false;
    // Books that lost a level since dropping began: each is reset and asked
    // for again once.
    std::unordered_set<std::string> StaleBooks;
    // Set once the backlog passed the hard ceiling: the connection is being
    // dropped, and nothing more of it is taken.
    bool Overflowed = false;

    // While dropping, a book listener's reset and full books are held here
    // instead of queued, so that each book keeps only its newest full book
    // (after a reset when one came or a book was replaced). They go back in
    // line when dropping ends, or to the dispatch thread once it has
    // handled every read up to theirs.
    struct THeldBook {
        bool Reset = false;
        std::string FullBook; // the record; empty: none
        uint64_t Read = 0;    // ReadsHanded when it was held
    };
    std::map<int32_t, THeldBook> Held; // Lock
    uint64_t ReadsHanded = 0;          // Lock: reads whose frames were handed over
    bool HeldReady() const             // Lock held
    {
        for (const auto& [id, h] : Held)
            if (h.Read < ReadsHanded)
                return true;
        return false;
    }
    std::thread Thread;
};

int TRequestSymbols::Add(int kind, const std::string& symbol)
{
    std::lock_guard lock(FLock);
    return ++FUsers[kind][symbol];
}

int TRequestSymbols::Remove(int kind, const std::string& symbol)
{
    std::lock_guard lock(FLock);
    auto it = FUsers[kind].find(symbol);
    if (it == FUsers[kind].end())
        return 0;
    const int users = --it->second;
    if (users <= 0)
        FUsers[kind].erase(it);
    return std::max(users, 0);
}

int TRequestSymbols::Users(int kind, const std::string& symbol) const
{
    std::lock_guard lock(FLock);
    auto it = FUsers[kind].find(symbol);
    return it == FUsers[kind].end() ? 0 : it->second;
}

std::vector<std::string> TRequestSymbols::Symbols(int kind) const
{
    std::lock_guard lock(FLock);
    std::vector<std::string> list;
    for (const auto& [symbol, users] : FUsers[kind])
        list.push_back(symbol);
    return list;
}

TKvtClient::TKvtClient() : FPool(*this), FQueue(std::make_unique<TDispatchQueue>())
{
    AutoReconnect = true;
    SetMaxFrameLength(kvt::MaxFrameLength);
    SetSkipOversized(true);
    FQueue->Thread = std::thread([this] { RunDispatch(); });
}

void TKvtClient::RunDispatch()
{
    TDispatchQueue& q = *FQueue;
    std::vector<TFrameBuffer> taken;
    std::unique_lock lock(q.Lock);
    for (;;) {
        if (q.Waiting.empty() && !q.HeldReady()) {
            q.Sleeping = true;
            q.Filled.wait(lock, [&] { return q.Stop || !q.Waiting.empty() || q.HeldReady(); });
            q.Sleeping = false;
            if (q.Stop && q.Waiting.empty())
                return;
        }
        if (q.Waiting.empty()) {
            // Every read before the held books was handled: they go now.
            std::map<int32_t, TDispatchQueue::THeldBook> held;
            for (auto it = q.Held.begin(); it != q.Held.end();)
                if (it->second.Read < q.ReadsHanded) {
                    held.insert(q.Held.extract(it++));
                } else {
                    ++it;
                }
            q.Busy = true;
            lock.unlock();
            for (const auto& [id, h] : held)
                if (!q.Discard.load(std::memory_order_relaxed))
                    HandleHeldBook(id, h.Reset, h.FullBook);
            EndDispatch();
            lock.lock();
            q.Busy = false;
            if (q.Waiting.empty())
                q.Drained.notify_all();
            continue;
        }
        taken.swap(q.Waiting);
        q.Busy = true;
        lock.unlock();
        for (const TFrameBuffer& frames : taken) {
            const uint8_t* const begin = frames.Data();
            const uint8_t* const end = begin + frames.Size();
            const uint8_t* counted = begin;
            for (const uint8_t* p = begin; p < end && !q.Discard.load(std::memory_order_relaxed);) {
                TFrameHeader h;
                std::memcpy(&h, p, sizeof h);
                p += sizeof h;
                if (h.Id == NoteRecord) {
                    try {
                        HandleNote(p, h.Length);
                    } catch (...) {
                        HandleException(std::current_exception());
                    }
                } else {
                    try {
                        HandleFrame(int32_t(h.Id), p, h.Length);
                    } catch (...) {
                        HandleException(std::current_exception());
                    }
                }
                p += h.Length;
                if (size_t(p - counted) >= TDispatchQueue::CountStep) {
                    q.Bytes.fetch_sub(size_t(p - counted), std::memory_order_relaxed);
                    counted = p;
                }
            }
            q.Bytes.fetch_sub(size_t(end - counted), std::memory_order_relaxed);
        }
        EndDispatch();
        lock.lock();
        for (TFrameBuffer& frames : taken)
            q.Recycle(frames);
        taken.clear();
        q.Busy = false;
        if (q.Waiting.empty())
            q.Drained.notify_all();
    }
}

int64_t TKvtClient::DroppedRecords() const
{
    return FQueue->Dropped.load(std::memory_order_relaxed);
}

void TKvtClient::DoFrameSkipped(uint32_t id, int32_t length)
{
    if (OnFrameError)
        OnFrameError(this, "Frame of " + std::to_string(length) + " bytes (id " + std::to_string(int32_t(id)) +
                               ") beyond the limit of " + std::to_string(kvt::MaxFrameLength) + " skipped");
}

TKvtClient::~TKvtClient()
{
    Shutdown(); // the reader thread is gone before the pool, the dispatch thread next
    {
        std::lock_guard lock(FQueue->Lock);
        FQueue->Stop = true;
    }
    FQueue->Filled.notify_all();
    FQueue->Thread.join();
}

int32_t TKvtClient::SendRequest(int32_t command, const void* params)
{
    if (State() != csConnected && LoginInfoValid)
        Open();
    const int32_t id = FPool.CreateRequest(command, params);
    if (id == 0)
        return 0;
    if (OnSendRequest)
        OnSendRequest(this);
    return id;
}

void TKvtClient::SendKeepAlive()
{
    SendFrame(uint32_t(kvt::FrameKeepAlive), nullptr, 0);
}

void TKvtClient::SendLogin()
{
    TKvtLogin login;
    if (OnLoginNeeded)
        OnLoginNeeded(this, login);
    if (login.Version.empty())
        login.Version = kvt::DefaultProtocolVersion;
    TMemoryStreamEx plain(1024);
    for (const std::string* field : {&login.Login, &login.Password, &login.ClientDescription, &login.Version}) {
        const uint8_t n = uint8_t(std::min<size_t>(field->size(), 200));
        plain.Write(&n, 1);
        plain.Write(field->data(), n);
    }
    TMemoryStreamEx scrambled(1024);
    plain.SetPosition(0);
    XorStreamCopy(plain, scrambled, kvt::LoginKey);
    const TLoginParams params{scrambled.Memory(), int32_t(scrambled.GetSize())};
    SendRequest(kvt::cmdLogin, &params);
}

int32_t TKvtClient::Subscribe(int kind, const std::string& symbol)
{
    int32_t knownId = 0;
    bool listening = false, waiting = false;
    {
        std::lock_guard lock(FPool.Lock());
        if (TListenTicksRequest* l = FPool.FindListener(symbol, kind)) {
            listening = true;
            knownId = l->Id;
        } else if (TSubscribeRequest* r = FPool.FindSubscribing(symbol, kind)) {
            waiting = true;
            knownId = r->Id;
        }
    }
    const int users = FSymbols.Add(kind, symbol);
    // A request still on its way serves this user too: a second one would
    // leave the server a listener that no cancel ends.
    if ((listening && users > 1) || waiting)
        return knownId;
    const TSubscribeParams p = MakeSubscribeParams(0, symbol);
    return SendRequest(kind == 0 ? kvt::cmdRequestTicks : kvt::cmdRequestMarketBook, &p);
}

void TKvtClient::Unsubscribe(int kind, const std::string& symbol)
{
    // Counted down even before the server grants the listener: a grant for
    // a symbol nobody uses any more is cancelled when it arrives.
    if (FSymbols.Remove(kind, symbol) > 0)
        return;
    CancelUnused(kind, symbol);
}

void TKvtClient::CancelUnused(int kind, const std::string& symbol)
{
    int32_t listenerId;
    {
        // Decided under the pool's lock, so that the user's cancel and the
        // connection's grant never both send one.
        std::lock_guard lock(FPool.Lock());
        TListenTicksRequest* l = FPool.FindListener(symbol, kind);
        if (!l || l->Cancelling || FSymbols.Users(kind, symbol) > 0)
            return;
        l->Cancelling = true;
        listenerId = l->Id;
    }
    const TSubscribeParams p = MakeSubscribeParams(listenerId, symbol);
    SendRequest(kind == 0 ? kvt::cmdCancelTicks : kvt::cmdCancelMarketBook, &p);
}

int32_t TKvtClient::RequestTicks(const std::string& symbol)
{
    return Subscribe(0, symbol);
}
void TKvtClient::CancelTicks(const std::string& symbol)
{
    Unsubscribe(0, symbol);
}
int32_t TKvtClient::RequestMarketBook(const std::string& symbol)
{
    return Subscribe(1, symbol);
}
void TKvtClient::CancelMarketBook(const std::string& symbol)
{
    Unsubscribe(1, symbol);
}

void TKvtClient::Connect()
{
    if (FDisabled || (MayConnect && !MayConnect()))
        return;
    TTailTCPClient::Connect();
}

void TKvtClient::DoConnecting()
{
    if (!FInBeforeOpen) {
        FInBeforeOpen = true;
        try {
            if (BeforeOpen)
                BeforeOpen(this);
        } catch (...) {
            FInBeforeOpen = false;
            throw;
        }
        FInBeforeOpen = false;
    }
    TTailTCPClient::DoConnecting();
}

void TKvtClient::DoConnected()
{
    TTailTCPClient::DoConnected();
    {
        std::lock_guard lock(FPool.Lock());
        std::vector<TRequest*> stale;
        // Every request is written again after the login and answered from
        // the start: what a cut answer brought is dropped, never put in
        // front of the new one. The frames of the last connection were all
        // handled before its disconnection was reported.
        for (const auto& r : FPool.Items()) {
            r->Sent = false;
            r->Reset();
            r->ClearKept(); // its next frame is an answer again
            if (r->Command == kvt::cmdGetAddress || r->Command == kvt::cmdLogin)
                stale.push_back(r.get());
        }
        for (TRequest* r : stale)
            FPool.Free(r);
    }
    SendRequest(kvt::cmdGetAddress, nullptr);
}

void TKvtClient::DoDisconnected()
{
    {
        // What came before the disconnection is handled first; when this
        // side ends the connection (a shutdown) what still waits is dropped,
        // so that ending never waits for a backlog of ticks.
        TDispatchQueue& q = *FQueue;
        std::unique_lock lock(q.Lock);
        // The books held for the connection go with its listeners.
        q.Held.clear();
        if (State() == csClosing || q.Overflowed) {
            for (TFrameBuffer& frames : q.Waiting) {
                q.Bytes.fetch_sub(frames.Size(), std::memory_order_relaxed);
                q.Recycle(frames);
            }
            q.Waiting.clear();
            q.Discard = true;
        }
        q.Drained.wait(lock, [&] { return q.Waiting.empty() && !q.Busy; });
        q.Discard = false;
        q.Held.clear();
        q.Overflowed = false;
    }
    FLoggedIn = false;
    FPool.LoggedIn = false;
    // A drop this side did not make keeps every waiting request: it is
    // written again after the next login. When this side ends the
    // connection, symbol information goes with it and its owner hears "not
    // found" rather than nothing.
    const bool ownClose = State() == csClosing;
    std::vector<int32_t> unanswered;
    {
        std::lock_guard lock(FPool.Lock());
        std::vector<TRequest*> gone;
        for (const auto& r : FPool.Items()) {
            if (dynamic_cast<TListenTicksRequest*>(r.get())) {
                gone.push_back(r.get());
            } else if (ownClose && dynamic_cast<TGetSymbolInfoRequest*>(r.get())) {
                gone.push_back(r.get());
                unanswered.push_back(r->Id);
            }
        }
        for (auto it = gone.rbegin(); it != gone.rend(); ++it)
            FPool.Free(*it);
    }
    if (OnGetSymbolInfo && !unanswered.empty()) {
        TClientSymbolInfo none;
        std::memset(static_cast<void*>(&none), 0, sizeof none);
        none.Symbol.SymbolNumber = -1;
        for (const int32_t id : unanswered) {
            try {
                OnGetSymbolInfo(this, id, none);
            } catch (const Exception& e) {
                if (OnFrameError)
                    OnFrameError(this, e.Message());
            }
        }
    }
    TTailTCPClient::DoDisconnected();
}

// Reader thread: the frames of one read go to the dispatch thread together,
// once the read is cut into frames (also when that fails).
void TKvtClient::DoDataRead(const void* data, size_t size)
{
    try {
        TTailTCPClient::DoDataRead(data, size);
    } catch (...) {
        HandOver();
        throw;
    }
    HandOver();
}

void TKvtClient::HandOver()
{
    TDispatchQueue& q = *FQueue;
    bool wake;
    {
        std::lock_guard lock(q.Lock);
        ++q.ReadsHanded;
        if (!q.Batch.Empty()) {
            const size_t bytes = q.Batch.Size();
            q.Waiting.push_back(std::move(q.Batch));
            q.Bytes.fetch_add(bytes, std::memory_order_relaxed);
            if (!q.Spare.empty()) {
                q.Batch = std::move(q.Spare.back());
                q.Spare.pop_back();
            }
        } else if (q.Held.empty()) {
            return;
        }
        wake = q.Sleeping;
    }
    if (wake)
        q.Filled.notify_one();
}

// Reader thread: a book listener's reset or full book while dropping.
void TKvtClient::HoldBook(int32_t id, const uint8_t* data, int32_t length)
{
    TDispatchQueue& q = *FQueue;
    std::lock_guard lock(q.Lock);
    TDispatchQueue::THeldBook& h = q.Held[id];
    if (!h.FullBook.empty()) {
        // Superseded: the newest goes alone, after a reset.
        q.Dropped.fetch_add(1, std::memory_order_relaxed);
        h.FullBook.clear();
        h.Reset = true;
    }
    if ((data[0] & kvt::RecordKindMask) == kvt::rkBookReset)
        h.Reset = true;
    else
        h.FullBook.assign(reinterpret_cast<const char*>(data), size_t(length));
    h.Read = q.ReadsHanded;
}

// Reader thread: dropping has ended; the held books go in line before
// anything that came after them.
void TKvtClient::ReleaseHeld()
{
    TDispatchQueue& q = *FQueue;
    std::map<int32_t, TDispatchQueue::THeldBook> held;
    {
        std::lock_guard lock(q.Lock);
        held.swap(q.Held);
    }
    static const uint8_t reset = kvt::rkBookReset;
    for (const auto& [id, h] : held) {
        if (h.Reset)
            Gather(uint32_t(id), &reset, 1);
        if (!h.FullBook.empty())
            Gather(uint32_t(id), h.FullBook.data(), h.FullBook.size());
    }
}

// Dispatch thread.
void TKvtClient::HandleHeldBook(int32_t id, bool reset, const std::string& fullBook)
{
    static const uint8_t resetRecord = kvt::rkBookReset;
    try {
        if (reset)
            HandleFrame(id, &resetRecord, 1);
        if (!fullBook.empty())
            HandleFrame(id, reinterpret_cast<const uint8_t*>(fullBook.data()), int32_t(fullBook.size()));
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// Reader thread: a keep-alive is answered at once, before the frames still
// waiting; any other frame waits its turn. Past the limit only replies are
// kept: a listener record (or a frame nobody waits for) is dropped.
void TKvtClient::DoMessage(uint32_t frameId, const uint8_t* data, int32_t length)
{
    const int32_t id = int32_t(frameId);
    if (id == kvt::FrameKeepAlive) {
        // Always answered with an empty keep-alive, whatever came with it.
        static const uint8_t answer[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
        try {
            Send(answer, sizeof answer);
        } catch (const Exception&) {
            // closed meanwhile: the disconnection reports it
        }
        return;
    }
    TDispatchQueue& q = *FQueue;
    if (q.Overflowed)
        return; // the connection is being dropped
    const size_t waiting = q.Bytes.load(std::memory_order_relaxed) + q.Batch.Size();
    if (q.Dropping && waiting <= MaxDispatchBytes / 2) {
        q.Dropping = false;
        q.StaleBooks.clear();
        ReleaseHeld();
    }
    if ((q.Dropping || waiting > MaxDispatchBytes) && id != kvt::FrameForcedDisconnect) {
        std::string symbol;
        const TBacklogAction action = BacklogAction(id, data, length, symbol);
        if (action == baKeep && waiting > CeilingBytes()) {
            // Answers alone outgrow any bound: the connection goes, and every
            // request is asked again after the next login.
            q.Overflowed = true;
            // What waits for the dispatch thread belongs to requests that are
            // asked again: none of it is handed on, also before the
            // disconnection is reported.
            q.Discard = true;
            DropConnection();
            if (OnFrameError)
                OnFrameError(this, "The server sent more than " + std::to_string(CeilingBytes() >> 20) +
                                       " MiB that could not be taken in time: the connection was dropped, and "
                                       "every request is asked again");
            return;
        }
        if (action != baKeep) {
            if (!q.Dropping) {
                q.Dropping = true;
                GatherNote(ntDropping);
            }
            if (action == baHoldBook) {
                HoldBook(id, data, length);
                return;
            }
            q.Dropped.fetch_add(1, std::memory_order_relaxed);
            if (action == baDropBookLevel && q.StaleBooks.insert(symbol).second)
                GatherNote(ntBookDropped, symbol);
            return;
        }
    }
    Gather(frameId, data, size_t(length));
}

// Pushed frames go (a listener's record, a subscription's update, a frame
// nobody waits for); an answer stays. A book's reset and full book, which
// make it whole again, are held (the newest full book of each book). A
// dropped book level leaves the book wrong: the book is named so that it
// can be made whole.
TKvtClient::TBacklogAction TKvtClient::BacklogAction(int32_t id, const uint8_t* data, int32_t length,
                                                     std::string& symbol)
{
    std::lock_guard lock(FPool.Lock());
    const TRequest* r = FPool.Find(id);
    if (!r)
        return baDrop;
    const auto* listener = dynamic_cast<const TListenTicksRequest*>(r);
    if (!listener)
        return r->Pushed() ? baDrop : baKeep;
    switch (length > 0 ? data[0] & kvt::RecordKindMask : -1) {
    case kvt::rkFullBook:
    case kvt::rkBookReset: return listener->Kind == 1 ? baHoldBook : baDrop;
    case kvt::rkBookLevel: symbol = listener->Symbol; return baDropBookLevel;
    default: return baDrop;
    }
}

void TKvtClient::Gather(uint32_t id, const void* data, size_t length)
{
    TDispatchQueue& q = *FQueue;
    if (q.Batch.Empty()) {
        uint8_t note[1 + sizeof(TDateTime)] = {ntArrival};
        const TDateTime now = NowUTC();
        std::memcpy(note + 1, &now, sizeof now);
        q.Batch.Append(NoteRecord, note, sizeof note);
    }
    q.Batch.Append(id, data, length);
}

void TKvtClient::GatherNote(uint8_t note, const std::string& symbol)
{
    std::string record(1, char(note));
    record += symbol;
    Gather(NoteRecord, record.data(), record.size());
}

// Dispatch thread.
void TKvtClient::HandleNote(const uint8_t* data, int32_t length)
{
    if (length < 1)
        return;
    switch (data[0]) {
    case ntArrival:
        if (size_t(length) >= 1 + sizeof FArrival)
            std::memcpy(&FArrival, data + 1, sizeof FArrival);
        return;
    case ntDropping:
        if (OnRecordsDropped)
            OnRecordsDropped(this);
        return;
    case ntBookDropped: {
        const std::string symbol(reinterpret_cast<const char*>(data + 1), size_t(length - 1));
        if (OnMarketBookReset)
            OnMarketBookReset(this, symbol, nullptr);
        RenewBook(symbol);
        return;
    }
    default: return;
    }
}

void TKvtClient::RenewBook(const std::string& symbol)
{
    int32_t listenerId;
    {
        std::lock_guard lock(FPool.Lock());
        TListenTicksRequest* l = FPool.FindListener(symbol, 1);
        if (!l || l->Cancelling)
            return; // no book, or its end is on its way
        l->Cancelling = true;
        listenerId = l->Id;
    }
    const TSubscribeParams cancel = MakeSubscribeParams(listenerId, symbol);
    SendRequest(kvt::cmdCancelMarketBook, &cancel);
    const TSubscribeParams renew = MakeSubscribeParams(0, symbol);
    SendRequest(kvt::cmdRequestMarketBook, &renew);
}

// Dispatch thread: the pool lets go of the last frame's request.
void TKvtClient::EndDispatch()
{
    FDispatchedListener = nullptr;
    if (std::exchange(FDispatching, false))
        FPool.EndDispatch();
}

// Dispatch thread: one frame to its request and the request's event.
void TKvtClient::HandleFrame(int32_t id, const uint8_t* data, int32_t length)
{
    FFrameId = id;
    FFrameLength = length;
    try {
        if (id == kvt::FrameForcedDisconnect) {
            EndDispatch();
            // Signed in elsewhere: stay off until the owner activates again.
            FDisabled = true;
            AutoReconnect = false;
            if (OnForciblyDisconnected)
                OnForciblyDisconnected(this);
            DropConnection();
            return;
        }
        // The next record of the listener just handled goes to it without
        // the pool's lock while the pool still keeps it for this thread.
        if (FDispatchedListener && FDispatchedListener->Id == id && !OnHandleCommand &&
            FPool.StillDispatching(FDispatchedListener)) {
            HandleListenerRecord(*FDispatchedListener, data, length);
            return;
        }
        TRequest* request;
        {
            // Another thread may cancel the request meanwhile: the pool keeps
            // it until this frame is handled. The previous frame's request is
            // let go under the same lock.
            std::lock_guard lock(FPool.Lock());
            EndDispatch();
            request = FPool.Find(id);
            if (request) {
                FPool.BeginDispatch(request);
                FDispatching = true;
                if (OnHandleCommand)
                    OnHandleCommand(this, request);
            } else if (OnUnknownCommand) {
                OnUnknownCommand(this, id, data, length);
            }
        }
        if (!request)
            return;
        if (auto* listener = dynamic_cast<TListenTicksRequest*>(request)) {
            FDispatchedListener = listener;
            HandleListenerRecord(*listener, data, length);
            return;
        }
        request->ReadReply(data, length);
        CompleteRequest(request);
    } catch (const Exception& e) {
        if (OnFrameError)
            OnFrameError(this, e.Message());
    }
}

void TKvtClient::CompleteRequest(TRequest* request)
{
    switch (request->Command) {
    case kvt::cmdGetAddress: {
        auto* r = static_cast<TGetAddressRequest*>(request);
        const bool move = r->NewAddress && OnRecieveNewAddress;
        const std::string host = r->NewHost;
        FPool.Free(request);
        if (move)
            OnRecieveNewAddress(this, host);
        else
            SendLogin();
        return;
    }
    case kvt::cmdLogin: {
        const uint8_t result = static_cast<TLoginRequest*>(request)->Result;
        FPool.Free(request);
        HandleLoginResult(result);
        return;
    }
    case kvt::cmdRequestTicks:
    case kvt::cmdRequestMarketBook: {
        auto* r = static_cast<TSubscribeRequest*>(request);
        const bool granted = r->Granted;
        const std::string symbol = r->Symbol;
        const bool ticks = r->Command == kvt::cmdRequestTicks;
        FPool.Free(request);
        if (!granted) {
            if (ticks && OnRealTimeTick)
                OnRealTimeTick(this, symbol, false, nullptr);
            else if (!ticks && OnMarketBook)
                OnMarketBook(this, symbol, nullptr);
        } else {
            CancelUnused(ticks ? 0 : 1, symbol); // cancelled while it was on its way
        }
        return;
    }
    case kvt::cmdGetHistoryWire: {
        if ((FFrameLength != 0) != PagedOutput)
            return;
        auto* r = static_cast<TGetHistoryRequest*>(request);
        r->History.Sort();
        if (OnHistoryCompleted)
            OnHistoryCompleted(this, r->Id, r->History);
        FPool.Free(request);
        return;
    }
    case kvt::cmdGetHistoryPartially: {
        auto* r = static_cast<TGetHistoryPartiallyRequest*>(request);
        if (!r->DecodeError.empty() && OnFrameError)
            OnFrameError(this, r->DecodeError);
        r->History.Sort();
        try {
            if (OnHistoryPartialDerived)
                OnHistoryPartialDerived(this, r->Id, r->History);
        } catch (...) {
            r->History.Clear();
            throw;
        }
        r->History.Clear();
        if (r->Finished)
            FPool.Free(request);
        return;
    }
    case kvt::cmdUpdateHistory: {
        if (FFrameLength != 0)
            return;
        auto* r = static_cast<TUpdateHistoryRequest*>(request);
        r->Data().SetPosition(0);
        if (OnHistoryUpdateCompleted)
            OnHistoryUpdateCompleted(this, r->Id, r->Data());
        FPool.Free(request);
        return;
    }
    default:
        switch (request->Complete(*this, FFrameLength)) {
        case cpFree: FPool.Free(request); return;
        case cpKeep: request->NoteKept(); return;
        case cpWait: return;
        }
        return;
    }
}

int32_t TKvtClient::ListenNews()
{
    return SendRequest(kvt::cmdNewsListener, nullptr);
}

int32_t TKvtClient::GetNewsgroupContent(const TGUID& group)
{
    return SendRequest(kvt::cmdGetNewsgroupContent, &group);
}

int32_t TKvtClient::GetObjects(uint8_t kind)
{
    return SendRequest(kvt::cmdGetObjects, &kind);
}

int32_t TKvtClient::GetMarkets()
{
    return SendRequest(kvt::cmdGetMarkets, nullptr);
}

int32_t TKvtClient::GetMarketSnapshotCategories()
{
    return SendRequest(kvt::cmdGetMarketSnapshotCategory, nullptr);
}

namespace {

TLeadersParams LeadersParams(int32_t kind, const std::string& market, uint16_t category)
{
    TLeadersParams p{};
    p.Kind = kind;
    p.Category = category;
    p.Market.Set(market);
    return p;
}

TChainParams ChainParams(const std::string& symbol)
{
    TChainParams p{};
    p.Kind = 1;
    p.Data[0] = uint8_t(std::min<size_t>(symbol.size(), 15));
    std::memcpy(p.Data + 1, symbol.data(), p.Data[0]);
    return p;
}

// A string[n] parameter block.
std::vector<uint8_t> ShortStringBlock(const std::string& text, size_t n)
{
    std::vector<uint8_t> block(n + 1, 0);
    block[0] = uint8_t(std::min(text.size(), n));
    std::memcpy(block.data() + 1, text.data(), block[0]);
    return block;
}

} // namespace

int32_t TKvtClient::RequestMarketSnapshot(const std::string& market, uint16_t category)
{
    const TLeadersParams p = LeadersParams(1, market, category);
    return SendRequest(kvt::cmdRequestMarketSnapshot, &p);
}

int32_t TKvtClient::GetMarketSnapshot(const std::string& market, uint16_t category)
{
    const TLeadersParams p = LeadersParams(0, market, category);
    return SendRequest(kvt::cmdGetMarketSnapshot, &p);
}

void TKvtClient::CancelMarketSnapshot(const std::string& market, uint16_t category)
{
    std::lock_guard lock(FPool.Lock());
    std::vector<TRequestMarketSnapshotRequest*> found;
    for (const auto& r : FPool.Items())
        if (auto* l = dynamic_cast<TRequestMarketSnapshotRequest*>(r.get());
            l && !l->Cancelled && l->Market == market && l->Category == category)
            found.push_back(l);
    for (TRequestMarketSnapshotRequest* l : found) {
        l->Cancelled = true;
        l->Sent = false;
        FPool.SendNow(l);
    }
}

int32_t TKvtClient::GetOptionChain(const std::string& symbol)
{
    const TChainParams p = ChainParams(symbol);
    return SendRequest(kvt::cmdGetOptionChain, &p);
}

int32_t TKvtClient::GetFutureChain(const std::string& symbol)
{
    const TChainParams p = ChainParams(symbol);
    return SendRequest(kvt::cmdGetFutureChain, &p);
}

int32_t TKvtClient::GetSymbolChain(const std::string& symbol)
{
    return SendRequest(kvt::cmdGetSymbolChain, ShortStringBlock(symbol, 15).data());
}

int32_t TKvtClient::GetFundamental(const std::string& symbol)
{
    return SendRequest(kvt::cmdFundamental, ShortStringBlock(symbol, 22).data());
}

void TKvtClient::HandleLoginResult(uint8_t result)
{
    if (result == kvt::lrLoggedIn) {
        FLoggedIn = true;
        LoginInfoValid = true;
    } else if (result == kvt::lrInvalidLogin || result == kvt::lrAlreadyLogged || result == kvt::lrAccountDisabled) {
        LoginInfoValid = false;
    }
    FPool.LoggedIn = FLoggedIn.load();
    if (FLoggedIn) {
        // Index walk: a request written here may leave the pool meanwhile.
        std::lock_guard lock(FPool.Lock());
        std::vector<TRequest*> unsent;
        for (const auto& r : FPool.Items())
            if (!r->Sent)
                unsent.push_back(r.get());
        for (TRequest* r : unsent)
            FPool.SendNow(r);
    }
    if (OnLoggedIn)
        OnLoggedIn(this, result);
    for (int kind = 0; kind < 2; ++kind)
        for (const std::string& symbol : FSymbols.Symbols(kind)) {
            if (SubscriptionPending(kind, symbol))
                continue; // a waiting subscription renews it, no second listener
            const TSubscribeParams p = MakeSubscribeParams(0, symbol);
            SendRequest(kind == 0 ? kvt::cmdRequestTicks : kvt::cmdRequestMarketBook, &p);
        }
}

bool TKvtClient::SubscriptionPending(int kind, const std::string& symbol)
{
    std::lock_guard lock(FPool.Lock());
    for (const auto& r : FPool.Items())
        if (auto* s = dynamic_cast<TSubscribeRequest*>(r.get()); s && s->Kind() == kind && s->Symbol == symbol)
            return true;
    return false;
}

void TKvtClient::HandleListenerRecord(const TListenTicksRequest& listener, const uint8_t* data, int32_t length)
{
    struct THandled {
        const TListenTicksRequest*& Slot;
        ~THandled() { Slot = nullptr; }
    } handled{FHandledListener};
    FHandledListener = &listener;
    TWireReader r(data, size_t(length));
    const uint8_t header = r.U8();
    const bool compact = header & kvt::RecordCompact;
    switch (header & kvt::RecordKindMask) {
    case kvt::rkTick:
    case kvt::rkTickSnapshot: {
        TTickReader tick;
        tick.Decode(r, header, FArrival);
        const auto& event = (header & kvt::RecordKindMask) == kvt::rkTick ? OnRealTimeTick : OnTickSnapshot;
        if (event)
            event(this, listener.Symbol, true, &tick);
        break;
    }
    case kvt::rkBookLevel: {
        if (!OnMarketBook)
            break;
        TMarketBookReader level;
        if (compact)
            level.DecodeCompact(r, header & kvt::RecordReal48);
        else
            level.DecodePlain(r);
        OnMarketBook(this, listener.Symbol, &level);
        break;
    }
    case kvt::rkFullBook: {
        if (!OnMarketBook)
            break;
        r.Need(kvt::FullBookSize);
        const uint8_t* book = r.Current();
        TMarketBookReader level;
        for (int i = 0; i < kvt::BookLevels; ++i)
            for (uint8_t side : {kvt::BookBid, kvt::BookAsk})
                if (TMarketBookReader::FullBookLevelFilled(book, side, i)) {
                    level.LoadFullBookLevel(book, side, i);
                    OnMarketBook(this, listener.Symbol, &level);
                }
        break;
    }
    case kvt::rkBookReset:
        if (OnMarketBookReset)
            OnMarketBookReset(this, listener.Symbol, nullptr);
        break;
    default: break;
    }
}
