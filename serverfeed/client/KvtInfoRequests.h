#pragma once
// The requests of the data-server client beyond the session start, the
// real-time stream and history: symbols (lookup, information, lists), news,
// markets, leaders and chains, and the account. Each class decodes its reply
// through the bounds-checked reader and fires its own event on completion.
#include "serverfeed/client/FeedSupport.h"
#include "serverfeed/client/KvtHistoryRequests.h"
#include "serverfeed/client/KvtRecords.h"

#include "platform/Guid.h"

#include <string>
#include <vector>

#pragma pack(push, 1)
// 13 and 35: the lookup body.
struct TLookupParams {
    int32_t Id;
    TShortText<14> Pattern;
    uint8_t Spare;
    TShortText<9> Exchange;
    uint16_t Options; // 1 start, 2 code, 4 description, 0x10 categories, 0x80 exchange
    uint16_t Categories;
};
// 4: the symbol-information body.
struct TSymbolInfoParams {
    int32_t Id;
    uint8_t IdentLength;
    char Ident[40];
    uint8_t Zero;
};
// 153, 155: kind (non-zero: subscribed) over the request id, category, market.
struct TLeadersParams {
    int32_t Kind;
    uint16_t Category;
    TShortText<9> Market;
};
// 171, 172: kind 0 a GUID (option chain) or a root string[11] (future
// chain), kind 1 a symbol string[15].
struct TChainParams {
    int32_t Id;
    uint8_t Kind;
    uint8_t Data[16];
};
#pragma pack(pop)
static_assert(sizeof(TLookupParams) == 34 && offsetof(TLookupParams, Exchange) == 20 &&
                  offsetof(TLookupParams, Options) == 30,
              "lookup body is 34 bytes");
static_assert(sizeof(TSymbolInfoParams) == 46, "symbol-information body is 46 bytes");
static_assert(sizeof(TLeadersParams) == 16, "leaders body is 16 bytes");
static_assert(sizeof(TChainParams) == 21, "chain body is 21 bytes");

TLookupParams MakeLookupParams(const std::string& pattern, const std::string& exchange, uint16_t options,
                               uint16_t categories);
TSymbolInfoParams MakeSymbolInfoParams(const std::string& ident);

// 119: the caller's newsgroup GUIDs (copied when the request is made).
struct TSubscribeNewsParams {
    int32_t Free;
    int32_t Length;
    const uint8_t* Data;
};
// 121: news since FirstDateTime.
struct TNewsHistoryParams {
    int32_t Free;
    double FirstDateTime;
};
// 122: the body of one item.
struct TNewsBodyParams {
    int32_t Free;
    TGUID News;
};
// 123: a 32-bit value.
struct TNewsParamsParams {
    int32_t Free;
    int32_t Value;
};
// 139: a news item to post.
struct TAddNewsParams {
    TGUID News;
    double DateTime = 0;
    TGUID Group;
    std::string First, Second;
};
// 99 and 100: the blocks are sent as given.
struct TCreateFutureParams {
    uint8_t Data[36];
};
struct TCreateOptionParams {
    uint8_t Data[45];
};
// 113: the update block; bytes 4 to 310 are sent.
struct TUpdateUserInfoParams {
    uint8_t Data[311];
};

// A request whose body is its id and a fixed block.
class TBlockRequest : public TRequest {
public:
    TBlockRequest(TRequestPool& pool, int32_t command, const void* block, size_t size, bool needsLogin,
                  bool markSent = true);
    void Send() override;

protected:
    std::vector<uint8_t> FBody; // the first four bytes take the id
    bool FNeedsLogin, FMarkSent;
};

// 4
class TGetSymbolInfoRequest : public TBlockRequest {
public:
    TGetSymbolInfoRequest(TRequestPool& pool, const TSymbolInfoParams& p);
    void ReadReply(const uint8_t* data, int32_t size) override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    TClientSymbolInfo Info;
};

// 13 and 35
class TLookupSymbolRequest : public TBlockRequest {
public:
    TLookupSymbolRequest(TRequestPool& pool, int32_t command, const TLookupParams& p);
    void ReadReply(const uint8_t* data, int32_t size) override;
    void Reset() override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    TKvtSymbols Symbols;

private:
    TReplyData FData;
};

// 101: the list name; the reply's raw bytes go to the owner.
class TGetSymbolListRequest : public TRequest {
public:
    TGetSymbolListRequest(TRequestPool& pool, const char* name);
    void Send() override;
    void ReadReply(const uint8_t* data, int32_t size) override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    std::vector<uint8_t> Data;

private:
    std::string FName;
};

// 126 (also given as 120)
class TGetNewsGroupsRequest : public TBlockRequest {
public:
    explicit TGetNewsGroupsRequest(TRequestPool& pool) : TBlockRequest(pool, kvt::cmdGetNewsGroups, nullptr, 0, true) {}
    void ReadReply(const uint8_t* data, int32_t size) override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    TNewsGroups Groups;
};

// 119: the reply registers a news listener.
class TSubscribeNewsRequest : public TBlockRequest {
public:
    TSubscribeNewsRequest(TRequestPool& pool, const TSubscribeNewsParams& p);
    void ReadReply(const uint8_t*, int32_t) override {}
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
};

// 124: sends nothing; stands under the id -2147483648 for pushed news items.
class TNewsListenerRequest : public TRequest {
public:
    static constexpr int32_t ListenerId = INT32_MIN;
    explicit TNewsListenerRequest(TRequestPool& pool) : TRequest(pool, kvt::cmdNewsListener) {}
    bool Pushed() const override { return true; }
    void Send() override;
    void ReadReply(const uint8_t* data, int32_t size) override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    TNewsMessage Message;
};

// 121
class TGetNewsHistoryRequest : public TBlockRequest {
public:
    TGetNewsHistoryRequest(TRequestPool& pool, const TNewsHistoryParams& p);
    void ReadReply(const uint8_t* data, int32_t size) override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    TNewsMessages Messages;
};

// 122
class TGetNewsBodyRequest : public TBlockRequest {
public:
    TGetNewsBodyRequest(TRequestPool& pool, const TNewsBodyParams& p);
    void ReadReply(const uint8_t* data, int32_t size) override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    std::string Text;
    // Why the reply could not be read; empty when it was.
    std::string DecodeError;
};

// 123
class TSetNewsParamsRequest : public TBlockRequest {
public:
    TSetNewsParamsRequest(TRequestPool& pool, const TNewsParamsParams& p);
    void ReadReply(const uint8_t*, int32_t) override {}
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
};

// 127: the group's GUID first, then the id; kept.
class TGetNewsgroupContentRequest : public TRequest {
public:
    TGetNewsgroupContentRequest(TRequestPool& pool, const TGUID& group);
    void Send() override;
    void ReadReply(const uint8_t* data, int32_t size) override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    TGUID Group;
    TGUIDList Items;
};

// 5: the kind byte first, then the id; kept.
class TGetObjectsRequest : public TRequest {
public:
    TGetObjectsRequest(TRequestPool& pool, uint8_t kind) : TRequest(pool, kvt::cmdGetObjects), FKind(kind) {}
    void Send() override;
    void ReadReply(const uint8_t* data, int32_t size) override;
    void Reset() override { FData.Clear(); }
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    // Every frame is part of the one stream it builds: none may be dropped.
    bool Pushed() const override { return false; }

private:
    uint8_t FKind;
    TReplyData FData;
};

// 139: no id in the body, no reply; done once written.
class TAddNewsMessageRequest : public TRequest {
public:
    TAddNewsMessageRequest(TRequestPool& pool, const TAddNewsParams& p);
    void Send() override;
    void ReadReply(const uint8_t*, int32_t) override {}
    bool DoneWhenSent() const override { return true; }

private:
    std::vector<uint8_t> FBody;
};

// 10
class TGetMarketsRequest : public TBlockRequest {
public:
    explicit TGetMarketsRequest(TRequestPool& pool) : TBlockRequest(pool, kvt::cmdGetMarkets, nullptr, 0, false) {}
    void ReadReply(const uint8_t* data, int32_t size) override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    std::vector<std::string> Lines;
};

// 27 and 28: a zlib string list in frames up to the empty one.
class TGetSubscribedListRequest : public TBlockRequest {
public:
    TGetSubscribedListRequest(TRequestPool& pool, int32_t command) : TBlockRequest(pool, command, nullptr, 0, false) {}
    void ReadReply(const uint8_t* data, int32_t size) override;
    void Reset() override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    std::vector<std::string> List;

private:
    TReplyData FData;
};

// 173
class TGetMarketSnapsotCategoryRequest : public TBlockRequest {
public:
    explicit TGetMarketSnapsotCategoryRequest(TRequestPool& pool)
        : TBlockRequest(pool, kvt::cmdGetMarketSnapshotCategory, nullptr, 0, false)
    {
    }
    void ReadReply(const uint8_t* data, int32_t size) override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    std::vector<std::string> Lines;
};

// 153 (subscribed, kept) and 155 (once); cancelled, it writes 154 and is done.
class TRequestMarketSnapshotRequest : public TRequest {
public:
    TRequestMarketSnapshotRequest(TRequestPool& pool, const TLeadersParams& p);
    void Send() override;
    void ReadReply(const uint8_t* data, int32_t size) override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    bool DoneWhenSent() const override { return Cancelled; }
    bool Pushed() const override { return Subscribed || TRequest::Pushed(); }
    std::string Market;
    uint16_t Category;
    bool Subscribed;
    bool Cancelled = false;
    std::vector<std::string> Lines;
};

// 171 and 172
class TGetChainRequest : public TRequest {
public:
    TGetChainRequest(TRequestPool& pool, int32_t command, const TChainParams& p);
    void Send() override;
    void ReadReply(const uint8_t* data, int32_t size) override;
    void Reset() override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    std::string Symbol; // empty for an option chain by GUID
    TChainResult Rows;

private:
    TChainParams FParams;
    TReplyData FData;
    bool FComplete = false;
};

// 36: the symbol as a chunked string.
class TGetSymbolChainRequest : public TRequest {
public:
    TGetSymbolChainRequest(TRequestPool& pool, const std::string& symbol);
    void Send() override;
    void ReadReply(const uint8_t* data, int32_t size) override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    std::string Symbol;
    std::vector<std::string> List;
};

// 99 and 100: a fixed id; kept.
class TCreateSymbolRequest : public TRequest {
public:
    TCreateSymbolRequest(TRequestPool& pool, int32_t command, const uint8_t* block, size_t size);
    void Send() override;
    void ReadReply(const uint8_t* data, int32_t size) override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    std::string Text;

private:
    std::vector<uint8_t> FBody;
};

// 68
class TUserInfoRequest : public TBlockRequest {
public:
    explicit TUserInfoRequest(TRequestPool& pool) : TBlockRequest(pool, kvt::cmdUserInfo, nullptr, 0, true) {}
    void ReadReply(const uint8_t* data, int32_t size) override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    std::string Text;
};

// 113
class TUpdateUserInfoRequest : public TBlockRequest {
public:
    TUpdateUserInfoRequest(TRequestPool& pool, const TUpdateUserInfoParams& p)
        : TBlockRequest(pool, kvt::cmdUpdateUserInfo, p.Data + 4, sizeof p.Data - 4, true)
    {
    }
    void ReadReply(const uint8_t* data, int32_t size) override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    std::string Result;
};

// 48: the fixed id 49; every frame appended; kept.
class TGetPermissionsRequest : public TRequest {
public:
    static constexpr int32_t FixedId = 49;
    explicit TGetPermissionsRequest(TRequestPool& pool) : TRequest(pool, kvt::cmdGetPermissions) {}
    // Every frame adds to the one stream it hands on: none may go missing.
    bool Pushed() const override { return false; }
    void Send() override;
    void ReadReply(const uint8_t* data, int32_t size) override;
    void Reset() override { FData.Clear(); }
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;

private:
    TReplyData FData;
};

// 67; kept.
class TGetSymbolLimitation : public TBlockRequest {
public:
    explicit TGetSymbolLimitation(TRequestPool& pool)
        : TBlockRequest(pool, kvt::cmdGetSymbolLimitation, nullptr, 0, false)
    {
    }
    void ReadReply(const uint8_t* data, int32_t size) override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    int32_t Limit = 0;
};

// 40: the symbol as a chunked string; never marked sent, kept.
class TFundementalRequest : public TRequest {
public:
    TFundementalRequest(TRequestPool& pool, const std::string& symbol);
    void Send() override;
    void ReadReply(const uint8_t* data, int32_t size) override;
    TCompletion Complete(TKvtClient& client, int32_t frameLength) override;
    std::vector<std::string> List;

private:
    std::string FSymbol;
};
