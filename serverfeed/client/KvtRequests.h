#pragma once
// The request pool of the data-server client and the requests of the session
// start and the real-time subscriptions. A request is made by the pool, gets
// a negative id, writes its frame when the connection (and, for most kinds,
// the login) allows, decodes its reply frames and is completed by the client.
//
// Lock contract: the pool lock guards the item list, every search and every
// Send. Requests leave the pool only on the client's dispatch thread
// (replies), on its reader thread while the dispatch thread is idle (the
// session start, the disconnection) or in the client's destructor, so the
// dispatch thread may use a request it found after releasing the lock.
#include "serverfeed/client/KvtProtocol.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <unordered_map>
#include <vector>

class TKvtClient;
class TRequestPool;

// What the client does with a request after a reply frame: free it, keep it
// for further frames with its id, or keep it waiting for the reply's end.
enum TCompletion { cpFree, cpKeep, cpWait };

class TRequest {
public:
    TRequest(TRequestPool& pool, int32_t command) : Command(command), FPool(pool) {}
    virtual ~TRequest() = default;
    TRequest(const TRequest&) = delete;
    TRequest& operator=(const TRequest&) = delete;

    // Writes the request when it may go now; a written request is not
    // written again until the next connection clears Sent.
    virtual void Send() = 0;
    // Decodes one reply frame (length 0 ends a multi-frame reply).
    virtual void ReadReply(const uint8_t* data, int32_t size) = 0;
    // Drops what the frames of an answer brought so far: a request written
    // again on a new connection is answered again from the start. Called
    // while no frame of the request is being handled.
    virtual void Reset() {}
    // Fires the request's event after ReadReply; frameLength 0 is a reply's
    // end. Requests without an event of their own are freed.
    virtual TCompletion Complete(TKvtClient& client, int32_t frameLength);
    // A request that is done once written (no reply comes).
    virtual bool DoneWhenSent() const { return false; }
    // Whether the frames that now come for it are pushed updates (a
    // subscription's) rather than an awaited answer: while dispatch is far
    // behind, those are dropped like listener records. A request the client
    // keeps after an answer gets pushed frames from then on. Any thread,
    // under the pool lock.
    virtual bool Pushed() const { return FKept.load(std::memory_order_relaxed); }
    // The client keeps the request after handing on an answer; a request
    // written again on a new connection awaits its answer again.
    void NoteKept() { FKept.store(true, std::memory_order_relaxed); }
    void ClearKept() { FKept.store(false, std::memory_order_relaxed); }

    // Read freely; written only through SetId, which keeps the pool's index.
    int32_t Id = 0;
    const int32_t Command;
    bool Sent = false; // pool lock
    void SetId(int32_t id);

protected:
    // Writes [Command][size][body] when connected and, with needsLogin, logged
    // in; then sets Sent unless markSent is false (such a request is
    // written again at the next login). A connection lost meanwhile leaves
    // Sent clear.
    void WriteFrame(const void* body, int32_t size, bool needsLogin, bool markSent = true);

    TRequestPool& FPool;

private:
    friend class TRequestPool;
    uint64_t FOrder = 0;                                // when it entered the pool
    bool FPooled = false;                               // pool lock
    std::list<std::unique_ptr<TRequest>>::iterator FAt; // its place in the pool while pooled
    std::atomic<bool> FKept{false};
};

// Parameters of the subscriptions 52, 160 (request id, symbol) and the
// cancels 53, 161 (listener id, symbol): a symbol as string[15].
#pragma pack(push, 1)
struct TSubscribeParams {
    int32_t Id;
    uint8_t SymbolLength;
    char Symbol[15];
};
#pragma pack(pop)
static_assert(sizeof(TSubscribeParams) == 20, "subscription parameter block is 20 bytes");

TSubscribeParams MakeSubscribeParams(int32_t id, const std::string& symbol);

// Parameters of the login request: the scrambled login block.
struct TLoginParams {
    const uint8_t* Data;
    int32_t Size;
};

// 44: whether the server wants the client elsewhere.
class TGetAddressRequest : public TRequest {
public:
    using TRequest::TRequest;
    void Send() override;
    void ReadReply(const uint8_t* data, int32_t size) override;
    bool NewAddress = false;
    std::string NewHost;
};

// 185: the login block; the reply's first byte is the result.
class TLoginRequest : public TRequest {
public:
    TLoginRequest(TRequestPool& pool, const TLoginParams& params);
    void Send() override;
    void ReadReply(const uint8_t* data, int32_t size) override;
    uint8_t Result = kvt::lrDecryptError;

private:
    std::vector<uint8_t> FBlock; // scrambled; never logged
};

// 52 and 160: a subscription; the reply grants a listener id.
class TSubscribeRequest : public TRequest {
public:
    TSubscribeRequest(TRequestPool& pool, int32_t command, const TSubscribeParams& params);
    void Send() override;
    void ReadReply(const uint8_t* data, int32_t size) override;
    int Kind() const { return Command == kvt::cmdRequestTicks ? 0 : 1; }
    std::string Symbol;
    bool Granted = false;

private:
    TSubscribeParams FParams;
};

// 53 and 161: ends a listener; the reply frees it.
class TCancelSubscriptionRequest : public TRequest {
public:
    TCancelSubscriptionRequest(TRequestPool& pool, int32_t command, const TSubscribeParams& params);
    void Send() override;
    void ReadReply(const uint8_t* data, int32_t size) override;
    int Kind() const { return Command == kvt::cmdCancelTicks ? 0 : 1; }
    std::string Symbol;

private:
    TSubscribeParams FParams;
};

// A granted listener: stands in the pool under the listener id and receives
// the pushed records (decoded by the client). Kind 0 ticks, 1 market book.
class TListenTicksRequest : public TRequest {
public:
    TListenTicksRequest(TRequestPool& pool, std::string symbol, int kind)
        : TRequest(pool, 0), Symbol(std::move(symbol)), Kind(kind)
    {
    }
    void Send() override {}
    void ReadReply(const uint8_t*, int32_t) override {}
    const std::string Symbol;
    const int Kind;
    // The events' owner may keep a value of its own for this listener here
    // (0 when granted); the connection's thread only.
    mutable int32_t Mark = 0;
    bool Cancelling = false; // the pool's lock: its cancel is on its way
};

class TRequestPool {
public:
    explicit TRequestPool(TKvtClient& client) : FClient(client) {}
    ~TRequestPool();

    // Makes, numbers and sends the request of a command of the factory
    // table and returns its id (the request may be answered and gone by
    // then); 0, with nothing written, for any other command.
    int32_t CreateRequest(int32_t command, const void* params);
    // The next id: -3, -4, ...; back to -2 before it could enter 0..10000000.
    int32_t NextId();

    std::recursive_mutex& Lock() { return FLock; }
    // Pool lock held by the caller for the next four. Find: the request of
    // an id, the one that entered the pool first when several share it.
    TRequest* Find(int32_t id) const;
    TListenTicksRequest* FindListener(const std::string& symbol, int kind) const;
    // The symbol's subscription request still waiting for its grant, if any.
    TSubscribeRequest* FindSubscribing(const std::string& symbol, int kind) const;
    TRequest* Add(std::unique_ptr<TRequest> request);
    // Sends the request and frees it when it is done once written.
    void SendNow(TRequest* request);
    // Frees the request; while the connection's thread is handling it (see
    // BeginDispatch), a free from another thread waits until it is done.
    void Free(TRequest* request);
    // The connection's thread marks the request whose reply it handles
    // outside the lock (lock held by the caller); EndDispatch carries out a
    // free asked for meanwhile.
    void BeginDispatch(TRequest* request);
    void EndDispatch();
    // For the thread that marked request, without the lock: whether it is
    // still marked and no other thread asked to free it meanwhile (only the
    // marking thread changes the mark; another thread's free only asks).
    bool StillDispatching(const TRequest* request) const
    {
        return FDispatching == request && !FFreeAfterDispatch.load(std::memory_order_acquire);
    }
    // In the order the requests entered the pool.
    const std::list<std::unique_ptr<TRequest>>& Items() const { return FItems; }

    TKvtClient& Client() { return FClient; }
    std::atomic<bool> LoggedIn{false};

private:
    friend class TRequest;
    void Index(TRequest* request);
    void Unindex(TRequest* request);

    TKvtClient& FClient;
    mutable std::recursive_mutex FLock;
    // FLock: a list, so that a request leaves it in constant time however
    // many thousands of subscriptions wait beside it.
    std::list<std::unique_ptr<TRequest>> FItems;
    // FLock: id -> its requests in pool order, so that a frame finds its
    // request without a scan of the pool.
    std::unordered_map<int32_t, std::vector<TRequest*>> FById;
    // FLock: the listener of each symbol, per kind; a subscription's reply
    // adds one only where there is none.
    std::unordered_map<std::string, TListenTicksRequest*> FListeners[2];
    // FLock: the first subscription request of each symbol, per kind, while
    // it is in the pool.
    std::unordered_map<std::string, TSubscribeRequest*> FSubscribing[2];
    uint64_t FAdded = 0;                         // FLock
    TRequest* FDispatching = nullptr;            // FLock
    std::thread::id FDispatchThread;             // FLock
    std::atomic<bool> FFreeAfterDispatch{false}; // written under FLock
    void Erase(TRequest* request);
    std::atomic<int32_t> FIdCounter{-2};
};
