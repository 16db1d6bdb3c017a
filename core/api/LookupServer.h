#pragma once
// The mailslot lookup server: other programs of the same user ask the running
// program for the online feed's markets and symbol lookups by writing a
// request to the mailslot "HalvernLookupInputMailSlot"; each answer goes to
// the mailslot named after the client's GUID (braced upper-case text).
//
// Request:        ClientId 16 | Kind 4 (0 markets, 1 lookup) | RequestId 4 |
//                 lookup parameters 34 (kind 1 only)
// Markets reply:  ClientId 16 | RequestId 4 | market lines, no terminator
// Lookup reply:   ClientId 16 | RequestId 4 | Count 4 | Count 1399-byte records
// Integers are 32-bit little-endian.
//
// Requests shorter than their kind's fixed part are dropped; the texts of the
// lookup parameters are clamped to their fields. One client object serves
// each client id; clients silent for ClientExpiryMs are forgotten, and at
// most MaxClients are kept (requests of further ids are dropped).
#include "core/api/FeedClientService.h"
#include "core/contract/DataFeedIntf.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TMailSlotThread;

#pragma pack(push, 1)
struct TLookupRequestHeader {
    TGUID ClientId;
    int32_t Kind;
    int32_t RequestId;
};
#pragma pack(pop)
static_assert(sizeof(TLookupRequestHeader) == 24);
static_assert(sizeof(TLookupSymbolParams) == 34);

class TMailSlotLookupServer final : public IFeedClientService {
public:
    using TFeedSource = std::function<IDataFeed*()>;

    static constexpr const char* SlotName = "HalvernLookupInputMailSlot";
    static constexpr size_t MaxClients = 64;
    static constexpr int ClientExpiryMs = 10 * 60 * 1000;

    // Starts reading the slot; onlineFeed gives the feed that answers (none:
    // requests are not answered). Raises EMailSlotError when the slot is taken.
    explicit TMailSlotLookupServer(TFeedSource onlineFeed, const std::string& slotName = SlotName);
    ~TMailSlotLookupServer() override;

    void Stop() override;
    int ClientCount() const;

    // Handles one request body, as the mailslot thread does.
    void HandleRequest(const void* data, size_t size);

private:
    class TClient;
    friend class TClient;
    TClient* FindClient(const TGUID& id);
    bool SendReply(const TGUID& client, const std::string& body);

    TFeedSource FOnlineFeed;
    std::unique_ptr<TMailSlotThread> FSlot;
    mutable std::mutex FLock; // guards FClients and FStopped
    std::vector<std::unique_ptr<TClient>> FClients;
    bool FStopped = false;
    std::mutex FSendLock; // one peer name per send
};
