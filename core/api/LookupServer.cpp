/*
 * Passes markets and symbol lookup requests that arrive through a mailslot to the online feed and
 * sends its answers back. HandleRequest checks a request's size and kind, finds or makes the
 * client object for its id and calls the feed with that object as the listener. The feed answers
 * through the object's Receive methods, which build a reply and send it through the same slot
 * object. FLock guards the client list and FSendLock the sending; the two are not held together.
 * Stop ends the reading first, then the clients, then the slot.
 */
#include "core/api/LookupServer.h"

#include "base/networking/MailSlot.h"
#include "core/contract/EmptyDataFeedListener.h"
#include "platform/ExceptionHandler.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// One client of the server: the listener that the online feed answers.
class TMailSlotLookupServer::TClient final : public TEmptyDataFeedListener<> {
public:
    TClient(TMailSlotLookupServer& server, const TGUID& id) : FServer(server), ClientId(id) { Touch(); }

    void Touch() { LastSeen = std::chrono::steady_clock::now(); }

    HRESULT QueryInterface(const TGUID& iid, void** obj) override
    {
        *obj = iid == IDataFeedListener::IID ? this : nullptr;
        return *obj ? S_OK : E_NOINTERFACE;
    }
    // Reference counts are not kept: FClients owns the client, and a Release by the feed frees
    // nothing. A client must therefore be unregistered from the feed before it is destroyed.
    int32_t AddRef() override { return 0; }
    int32_t Release() override { return 0; }

    void ReceiveMarkets(IDataFeed*, const char* markets) override
    {
        std::string body = Header();
        if (markets)
            body += markets;
        FServer.SendReply(ClientId, body);
    }
    void ReceiveLookupSymbols(IDataFeed*, TSymbolInfoArray symbols) override
    {
        // A null array or a negative count becomes 0, and the reply still goes out, as 16 + 4 + 4
        // = 24 bytes. Two symbols make 24 + 2 * 1399 = 2822 bytes.
        const int32_t count = symbols.Items ? std::max<int32_t>(symbols.Count, 0) : 0;
        std::string body = Header();
        body.append(reinterpret_cast<const char*>(&count), 4);
        if (count > 0)
            body.append(reinterpret_cast<const char*>(symbols.Items), size_t(count) * sizeof(TSymbolInfo));
        FServer.SendReply(ClientId, body);
    }

    const char* GetListenerName() override { return "MailSlotLookupClient"; }

    TMailSlotLookupServer& FServer;
    const TGUID ClientId;
    std::atomic<int32_t> RequestId{0};
    std::chrono::steady_clock::time_point LastSeen; // under the server's lock

private:
    std::string Header() const
    {
        const int32_t request = RequestId.load();
        std::string h(reinterpret_cast<const char*>(&ClientId), 16);
        h.append(reinterpret_cast<const char*>(&request), 4);
        return h;
    }
};

TMailSlotLookupServer::TMailSlotLookupServer(TFeedSource onlineFeed, const std::string& slotName)
    : FOnlineFeed(std::move(onlineFeed))
{
    FSlot = std::make_unique<TMailSlotThread>(slotName, std::string(),
                                              [this](void*, const void* data, size_t size) { HandleRequest(data, size); });
}

TMailSlotLookupServer::~TMailSlotLookupServer()
{
    Stop();
}

int TMailSlotLookupServer::ClientCount() const
{
    std::lock_guard lock(FLock);
    return static_cast<int>(FClients.size());
}

void TMailSlotLookupServer::Stop()
{
    {
        // The flag is set under the lock that FindClient takes, so no client is added once the
        // stop has begun, and a second call returns here.
        std::lock_guard lock(FLock);
        if (FStopped)
            return;
        FStopped = true;
    }
    // The reader ends first, so no request is being handled; the slot stays
    // to send the replies that are under way.
    if (FSlot) {
        FSlot->Stop();
        FSlot->WaitFor();
    }
    IDataFeed* feed = FOnlineFeed ? FOnlineFeed() : nullptr;
    std::vector<std::unique_ptr<TClient>> clients;
    {
        std::lock_guard lock(FLock);
        clients = std::move(FClients);
        FClients.clear();
    }
    for (auto& c : clients)
        if (feed)
            feed->UnregisterListener(c.get()); // waits for a reply in progress
    // Taken only after the clients are unregistered: a reply in progress needs this lock in
    // SendReply, and holding it while UnregisterListener waits for that reply would block both.
    std::lock_guard lock(FSendLock);
    FSlot.reset();
}

TMailSlotLookupServer::TClient* TMailSlotLookupServer::FindClient(const TGUID& id)
{
    const auto now = std::chrono::steady_clock::now();
    // Expired clients are moved here under the lock and unregistered after it is released, since
    // UnregisterListener may wait for a reply. They are destroyed when the function returns.
    std::vector<std::unique_ptr<TClient>> expired;
    TClient* found = nullptr;
    {
        std::lock_guard lock(FLock);
        if (FStopped)
            return nullptr;
        for (auto it = FClients.begin(); it != FClients.end();) {
            if (std::memcmp(&(*it)->ClientId, &id, sizeof id) == 0) {
                found = it->get();
                ++it;
            } else if (now - (*it)->LastSeen > std::chrono::milliseconds(ClientExpiryMs)) {
                expired.push_back(std::move(*it));
                it = FClients.erase(it);
            } else {
                ++it;
            }
        }
        // The limit is tested after the sweep: with 64 clients of which one has expired, 63 remain
        // and the new id gets the free place in the same call.
        if (!found && FClients.size() < MaxClients) {
            FClients.push_back(std::make_unique<TClient>(*this, id));
            found = FClients.back().get();
        }
        if (found)
            found->Touch();
    }
    if (!expired.empty())
        if (IDataFeed* feed = FOnlineFeed ? FOnlineFeed() : nullptr)
            for (auto& c : expired)
                feed->UnregisterListener(c.get());
    return found;
}

void TMailSlotLookupServer::HandleRequest(const void* data, size_t size)
{
    if (size < sizeof(TLookupRequestHeader))
        return;
    TLookupRequestHeader header;
    std::memcpy(&header, data, sizeof header);
    // A lookup needs 24 + 34 = 58 bytes; the parameters are copied below without a further size
    // check.
    if (header.Kind == 1 && size < sizeof header + sizeof(TLookupSymbolParams))
        return;
    if (header.Kind != 0 && header.Kind != 1)
        return;
    IDataFeed* feed = FOnlineFeed ? FOnlineFeed() : nullptr;
    if (!feed)
        return;
    TClient* client = FindClient(header.ClientId);
    if (!client)
        return;
    // Stored before the feed is called, because an answer that comes during the call already puts
    // it in its header.
    client->RequestId = header.RequestId;
    try {
        if (header.Kind == 0) {
            feed->RequestMarkets(client);
        } else {
            TLookupSymbolParams params;
            std::memcpy(&params, static_cast<const uint8_t*>(data) + sizeof header, sizeof params);
            // The length bytes come from the request, so they are cut to the field sizes before
            // the feed uses them to read the characters.
            params.Pattern.Length = std::min<uint8_t>(params.Pattern.Length, sizeof params.Pattern.Chars);
            params.Exchange.Length = std::min<uint8_t>(params.Exchange.Length, sizeof params.Exchange.Chars);
            feed->RequestLookupSymbols(client, params);
        }
    } catch (...) {
        HandleException(std::current_exception());
    }
}

bool TMailSlotLookupServer::SendReply(const TGUID& client, const std::string& body)
{
    std::lock_guard lock(FSendLock);
    if (!FSlot)
        return false;
    try {
        FSlot->SetPeerName(GUIDToString(client));
        return FSlot->Send(body.data(), body.size());
    } catch (const Exception&) {
        return false;
    }
}
