/*
 * Creates the client's requests, writes their frames and keeps them in a pool until they are
 * answered, cancelled or done. CreateRequest builds the object for a command, gives it an id, adds
 * it to the pool and tries to send it; one that can't be written yet stays there for a later Send.
 * Replies are matched through the id index, and a granted subscription adds or renumbers a
 * listener for its symbol. The pool lock guards the indexes and is taken again by nested calls, so
 * it must be recursive. Between BeginDispatch and EndDispatch, a free from another thread is
 * postponed.
 */
#include "serverfeed/client/KvtRequests.h"

#include "serverfeed/client/FeedSupport.h"
#include "serverfeed/client/KvtClient.h"
#include "serverfeed/client/KvtHistoryRequests.h"
#include "serverfeed/client/KvtInfoRequests.h"
#include "serverfeed/client/WireReader.h"

#include <utility>
#include <algorithm>
#include <cstring>

// Moves a pooled request to its new place in the id index. Unindex looks the request up by its
// current Id, so it must run before the change and Index after it. A request not yet in the pool
// just takes the number, as Add files it later.
void TRequest::SetId(int32_t id)
{
    std::lock_guard lock(FPool.FLock);
    if (id == Id)
        return;
    if (!FPooled) {
        Id = id;
        return;
    }
    FPool.Unindex(this);
    Id = id;
    FPool.Index(this);
}

TCompletion TRequest::Complete(TKvtClient&, int32_t)
{
    return cpFree;
}

// Writes the frame if the request is unsent, the client is connected and any login it needs is
// done; otherwise it returns quietly and Sent stays false, so a later Send can try again. Sent is
// set only once SendFrame has returned. With markSent false the request still counts as unsent
// after a successful write.
void TRequest::WriteFrame(const void* body, int32_t size, bool needsLogin, bool markSent)
{
    TKvtClient& client = FPool.Client();
    if (Sent || client.State() != csConnected || (needsLogin && !FPool.LoggedIn))
        return;
    try {
        client.SendFrame(uint32_t(Command), body, size);
        Sent = markSent;
    } catch (const ETcpClientError&) {
        // Closed meanwhile: written after the next login.
    }
}

// Symbols longer than the field are cut without notice. The text has no terminator when it fills
// the field, so readers must go by SymbolLength.
TSubscribeParams MakeSubscribeParams(int32_t id, const std::string& symbol)
{
    TSubscribeParams p{};
    p.Id = id;
    p.SymbolLength = uint8_t(std::min<size_t>(symbol.size(), sizeof p.Symbol));
    std::memcpy(p.Symbol, symbol.data(), p.SymbolLength);
    return p;
}

namespace {

std::string SymbolOf(const TSubscribeParams& p)
{
    // The length byte comes from the caller's struct, so it is clamped to keep the read inside the
    // array.
    return std::string(p.Symbol, std::min<size_t>(p.SymbolLength, sizeof p.Symbol));
}

} // namespace

void TGetAddressRequest::Send()
{
    // No login is needed here, so the address can be asked for before one.
    WriteFrame(&Id, sizeof Id, false);
}

void TGetAddressRequest::ReadReply(const uint8_t* data, int32_t size)
{
    // Only the first fields are read: the rest is never inflated.
    TInflatingReader r(data, size_t(size));
    NewAddress = r.U8() != 0;
    NewHost = r.ChunkedString();
}

// Leaves four bytes free in front of a copy of the login data. The id isn't known yet, as it is
// set after construction, so Send fills them in.
TLoginRequest::TLoginRequest(TRequestPool& pool, const TLoginParams& params)
    : TRequest(pool, kvt::cmdLogin), FBlock(size_t(4) + size_t(params.Size))
{
    std::memcpy(FBlock.data() + 4, params.Data, size_t(params.Size));
}

void TLoginRequest::Send()
{
    std::memcpy(FBlock.data(), &Id, 4);
    // needsLogin must be false: the login frame itself has to go out while LoggedIn is still
    // unset.
    WriteFrame(FBlock.data(), int32_t(FBlock.size()), false);
}

void TLoginRequest::ReadReply(const uint8_t* data, int32_t size)
{
    TWireReader r(data, size_t(size));
    Result = r.U8();
}

TSubscribeRequest::TSubscribeRequest(TRequestPool& pool, int32_t command, const TSubscribeParams& params)
    : TRequest(pool, command), Symbol(SymbolOf(params)), FParams(params)
{
}

void TSubscribeRequest::Send()
{
    // The id is stamped at each send, because SetId may have changed it since the params were
    // copied.
    FParams.Id = Id;
    WriteFrame(&FParams, sizeof FParams, true);
}

// A non-negative number in the reply is the id granted to the symbol's listener. An empty body or
// a negative number changes nothing and leaves Granted as it was.
void TSubscribeRequest::ReadReply(const uint8_t* data, int32_t size)
{
    int32_t granted = -1;
    if (size > 0) {
        TWireReader r(data, size_t(size));
        granted = r.I32();
    }
    if (granted < 0)
        return;
    // Held from the search to the renumbering, so no other thread can add a second listener for
    // the symbol or free this one in between.
    std::lock_guard lock(FPool.Lock());
    TListenTicksRequest* listener = FPool.FindListener(Symbol, Kind());
    if (!listener)
        listener =
            static_cast<TListenTicksRequest*>(FPool.Add(std::make_unique<TListenTicksRequest>(FPool, Symbol, Kind())));
    // The listener is already pooled, so this also refiles it: with a grant of 7, Find(7) can now
    // reach it. After a repeated subscription the same listener simply moves to the new id.
    listener->SetId(granted);
    Granted = true;
}

TCancelSubscriptionRequest::TCancelSubscriptionRequest(TRequestPool& pool, int32_t command,
                                                       const TSubscribeParams& params)
    : TRequest(pool, command), Symbol(SymbolOf(params)), FParams(params)
{
}

void TCancelSubscriptionRequest::Send()
{
    // The request's own id goes in front, and the params follow unchanged, including the Id the
    // caller put in them.
    uint8_t body[4 + sizeof FParams];
    std::memcpy(body, &Id, 4);
    std::memcpy(body + 4, &FParams, sizeof FParams);
    WriteFrame(body, sizeof body, true);
}

// The reply's content is not looked at: its arrival alone ends the listener. If there is none for
// the symbol, nothing happens.
void TCancelSubscriptionRequest::ReadReply(const uint8_t*, int32_t)
{
    std::lock_guard lock(FPool.Lock());
    if (TListenTicksRequest* listener = FPool.FindListener(Symbol, Kind()))
        FPool.Free(listener);
}

TRequestPool::~TRequestPool() = default;

// Ids count down and wrap from the lowest negative number to the highest positive one. When the
// counter reaches 0 to 10000000 it restarts at -2: after 10000001 the id 10000000 is still handed
// out, and the next is -3. The restart thus skips -1 and -2, which are the server's own frame ids.
int32_t TRequestPool::NextId()
{
    const int32_t id = --FIdCounter;
    if (uint32_t(FIdCounter.load()) <= 10000000u)
        FIdCounter = -2;
    return id;
}

// The type behind params depends on the command and can't be checked here, so each caller must
// pass the struct that its case casts to. An unknown command returns 0 and adds nothing. Otherwise
// the id is returned whether or not the frame could be written yet.
int32_t TRequestPool::CreateRequest(int32_t command, const void* params)
{
    std::unique_ptr<TRequest> r;
    switch (command) {
    case kvt::cmdGetAddress: r = std::make_unique<TGetAddressRequest>(*this, command); break;
    case kvt::cmdLogin: r = std::make_unique<TLoginRequest>(*this, *static_cast<const TLoginParams*>(params)); break;
    case kvt::cmdRequestTicks:
    case kvt::cmdRequestMarketBook:
        r = std::make_unique<TSubscribeRequest>(*this, command, *static_cast<const TSubscribeParams*>(params));
        break;
    case kvt::cmdCancelTicks:
    case kvt::cmdCancelMarketBook:
        r = std::make_unique<TCancelSubscriptionRequest>(*this, command, *static_cast<const TSubscribeParams*>(params));
        break;
    case kvt::cmdGetHistory:
        r = std::make_unique<TGetHistoryRequest>(*this, *static_cast<const THistoryRequestParams*>(params));
        break;
    case kvt::cmdGetHistoryPartially:
        r = std::make_unique<TGetHistoryPartiallyRequest>(*this, *static_cast<const THistoryRequestParams*>(params));
        break;
    case kvt::cmdUpdateHistory:
        r = std::make_unique<TUpdateHistoryRequest>(*this, *static_cast<const TUpdateHistoryParams*>(params));
        break;
    case kvt::cmdGetSymbolInfo:
        r = std::make_unique<TGetSymbolInfoRequest>(*this, *static_cast<const TSymbolInfoParams*>(params));
        break;
    case kvt::cmdLookupSymbol:
    case kvt::cmdLookupSymbolEx:
        r = std::make_unique<TLookupSymbolRequest>(*this, command, *static_cast<const TLookupParams*>(params));
        break;
    case kvt::cmdGetSymbolList:
        r = std::make_unique<TGetSymbolListRequest>(*this, static_cast<const char*>(params));
        break;
    case kvt::cmdGetNewsGroupsOld:
    // Both commands build the same request, which isn't told which of the two was asked for.
    case kvt::cmdGetNewsGroups: r = std::make_unique<TGetNewsGroupsRequest>(*this); break;
    case kvt::cmdSubscribeNews:
        r = std::make_unique<TSubscribeNewsRequest>(*this, *static_cast<const TSubscribeNewsParams*>(params));
        break;
    case kvt::cmdNewsListener: r = std::make_unique<TNewsListenerRequest>(*this); break;
    case kvt::cmdGetNewsHistory:
        r = std::make_unique<TGetNewsHistoryRequest>(*this, *static_cast<const TNewsHistoryParams*>(params));
        break;
    case kvt::cmdGetNewsBody:
        r = std::make_unique<TGetNewsBodyRequest>(*this, *static_cast<const TNewsBodyParams*>(params));
        break;
    case kvt::cmdSetNewsParams:
        r = std::make_unique<TSetNewsParamsRequest>(*this, *static_cast<const TNewsParamsParams*>(params));
        break;
    case kvt::cmdGetNewsgroupContent:
        r = std::make_unique<TGetNewsgroupContentRequest>(*this, *static_cast<const TGUID*>(params));
        break;
    case kvt::cmdGetObjects:
        r = std::make_unique<TGetObjectsRequest>(*this, *static_cast<const uint8_t*>(params));
        break;
    case kvt::cmdAddNewsMessage:
        r = std::make_unique<TAddNewsMessageRequest>(*this, *static_cast<const TAddNewsParams*>(params));
        break;
    case kvt::cmdGetMarkets: r = std::make_unique<TGetMarketsRequest>(*this); break;
    case kvt::cmdGetSubscribedMarkets:
    case kvt::cmdGetSubscribedSymbols: r = std::make_unique<TGetSubscribedListRequest>(*this, command); break;
    case kvt::cmdGetMarketSnapshotCategory: r = std::make_unique<TGetMarketSnapsotCategoryRequest>(*this); break;
    case kvt::cmdRequestMarketSnapshot:
    case kvt::cmdGetMarketSnapshot:
        r = std::make_unique<TRequestMarketSnapshotRequest>(*this, *static_cast<const TLeadersParams*>(params));
        break;
    case kvt::cmdGetOptionChain:
    case kvt::cmdGetFutureChain:
        r = std::make_unique<TGetChainRequest>(*this, command, *static_cast<const TChainParams*>(params));
        break;
    case kvt::cmdGetSymbolChain: {
        const auto* p = static_cast<const uint8_t*>(params); // string[15]
        // The first byte is the length and the text follows it. A length of 200 is cut to 15, so
        // the read stays within the 16 bytes.
        r = std::make_unique<TGetSymbolChainRequest>(
            *this, std::string(reinterpret_cast<const char*>(p + 1), std::min<uint8_t>(p[0], 15)));
        break;
    }
    case kvt::cmdCreateFuture:
        // Futures and options share one class; the size tells it how many bytes of params belong
        // to the command.
        r = std::make_unique<TCreateSymbolRequest>(*this, command, static_cast<const uint8_t*>(params),
                                                   sizeof(TCreateFutureParams));
        break;
    case kvt::cmdCreateOption:
        r = std::make_unique<TCreateSymbolRequest>(*this, command, static_cast<const uint8_t*>(params),
                                                   sizeof(TCreateOptionParams));
        break;
    case kvt::cmdUserInfo: r = std::make_unique<TUserInfoRequest>(*this); break;
    case kvt::cmdUpdateUserInfo:
        r = std::make_unique<TUpdateUserInfoRequest>(*this, *static_cast<const TUpdateUserInfoParams*>(params));
        break;
    case kvt::cmdGetPermissions: r = std::make_unique<TGetPermissionsRequest>(*this); break;
    case kvt::cmdGetSymbolLimitation: r = std::make_unique<TGetSymbolLimitation>(*this); break;
    case kvt::cmdFundamental: {
        const auto* p = static_cast<const uint8_t*>(params); // string[22]
        r = std::make_unique<TFundementalRequest>(
            *this, std::string(reinterpret_cast<const char*>(p + 1), std::min<uint8_t>(p[0], 22)));
        break;
    }
    default: return 0;
    }
    // Set while the request is still outside the pool, so nothing is indexed until Add files it
    // under this id.
    r->SetId(NextId());
    // Under the lock the request cannot be answered and freed yet; fixed-id
    // requests set their id when they are written.
    std::lock_guard lock(FLock);
    TRequest* request = Add(std::move(r));
    request->Send();
    // Read after Send, which may have set a fixed id, and before Free, which may destroy the
    // request.
    const int32_t id = request->Id;
    if (request->Sent && request->DoneWhenSent())
        Free(request);
    return id;
}

// Tries again to write a request that is already pooled. One that is done when sent is freed here,
// so the caller must not use the pointer afterwards.
void TRequestPool::SendNow(TRequest* request)
{
    std::lock_guard lock(FLock);
    request->Send();
    if (request->Sent && request->DoneWhenSent())
        Free(request);
}

TRequest* TRequestPool::Find(int32_t id) const
{
    const auto it = FById.find(id);
    // When several requests share an id, the one added first is returned. front() is valid because
    // Unindex removes emptied buckets. No lock is taken here, so the caller should hold it.
    return it == FById.end() ? nullptr : it->second.front();
}

void TRequestPool::Index(TRequest* request)
{
    std::vector<TRequest*>& bucket = FById[request->Id];
    // Buckets are sorted by the order of adding, not of indexing: a request with order 5 that
    // changes to an id held by orders 3 and 8 goes between them.
    const auto at = std::upper_bound(bucket.begin(), bucket.end(), request,
                                     [](const TRequest* a, const TRequest* b) { return a->FOrder < b->FOrder; });
    bucket.insert(at, request);
}

void TRequestPool::Unindex(TRequest* request)
{
    const auto it = FById.find(request->Id);
    if (it == FById.end())
        return;
    std::erase(it->second, request);
    if (it->second.empty())
        FById.erase(it);
}

TListenTicksRequest* TRequestPool::FindListener(const std::string& symbol, int kind) const
{
    // Kind is used as an array index, and only 0 and 1 have a map.
    if (kind < 0 || kind > 1)
        return nullptr;
    const auto it = FListeners[kind].find(symbol);
    return it == FListeners[kind].end() ? nullptr : it->second;
}

TSubscribeRequest* TRequestPool::FindSubscribing(const std::string& symbol, int kind) const
{
    if (kind < 0 || kind > 1)
        return nullptr;
    const auto it = FSubscribing[kind].find(symbol);
    return it == FSubscribing[kind].end() ? nullptr : it->second;
}

TRequest* TRequestPool::Add(std::unique_ptr<TRequest> request)
{
    std::lock_guard lock(FLock);
    TRequest* r = request.get();
    // The order number must be set before Index, which sorts by it.
    r->FOrder = ++FAdded;
    r->FPooled = true;
    Index(r);
    if (auto* l = dynamic_cast<TListenTicksRequest*>(r); l && l->Kind >= 0 && l->Kind <= 1)
        FListeners[l->Kind].emplace(l->Symbol, l);
    else if (auto* sr = dynamic_cast<TSubscribeRequest*>(r))
        FSubscribing[sr->Kind()].emplace(sr->Symbol, sr);
    FItems.push_back(std::move(request));
    // Remembers the place in the list, so Erase can remove the request without a search.
    r->FAt = std::prev(FItems.end());
    return r;
}

// Removes a request, or postpones that if another thread is dispatching it. When the dispatching
// thread itself frees it, the dispatch marks are cleared first, so EndDispatch finds nothing left
// and doesn't touch the destroyed object.
void TRequestPool::Free(TRequest* request)
{
    std::lock_guard lock(FLock);
    if (request && request == FDispatching) {
        if (std::this_thread::get_id() != FDispatchThread) {
            FFreeAfterDispatch = true; // the connection's thread still reads it
            return;
        }
        FDispatching = nullptr;
        FFreeAfterDispatch = false;
    }
    Erase(request);
}

void TRequestPool::Erase(TRequest* request)
{
    // Null, a request not in the pool and one of another pool are ignored.
    if (!request || !request->FPooled || &request->FPool != this)
        return;
    Unindex(request);
    if (auto* l = dynamic_cast<TListenTicksRequest*>(request); l && l->Kind >= 0 && l->Kind <= 1) {
        const auto at = FListeners[l->Kind].find(l->Symbol);
        // The entry may belong to another request for the same symbol, so it is removed only if it
        // points to this one.
        if (at != FListeners[l->Kind].end() && at->second == l)
            FListeners[l->Kind].erase(at);
    } else if (auto* sr = dynamic_cast<TSubscribeRequest*>(request)) {
        const auto at = FSubscribing[sr->Kind()].find(sr->Symbol);
        if (at != FSubscribing[sr->Kind()].end() && at->second == sr)
            FSubscribing[sr->Kind()].erase(at);
    }
    request->FPooled = false;
    // Comes last: the list owns the request, so this destroys it and the pointer is dead
    // afterwards.
    FItems.erase(request->FAt);
}

// Marks the request as in use by the calling thread until EndDispatch. The flag is reset so that a
// postponed free can't carry over from an earlier dispatch.
void TRequestPool::BeginDispatch(TRequest* request)
{
    FDispatching = request;
    FDispatchThread = std::this_thread::get_id();
    FFreeAfterDispatch = false;
}

void TRequestPool::EndDispatch()
{
    std::lock_guard lock(FLock);
    // The mark is cleared before erasing, and a free postponed by another thread is carried out
    // now. It is null if the request was freed on the dispatching thread.
    TRequest* request = std::exchange(FDispatching, nullptr);
    if (request && FFreeAfterDispatch.exchange(false))
        Erase(request);
}
