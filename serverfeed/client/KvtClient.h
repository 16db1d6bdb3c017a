#pragma once
// The data-server client: one framed TCP connection to the data server. It
// answers keep-alives, runs the session start (address check, login) on
// every connection, keeps the request pool, decodes the pushed listener
// records and fires one event per result. The reader thread answers the
// server's keep-alives as their frames arrive and hands every other frame,
// in order, to the client's dispatch thread, where the events fire (set
// them before the first Open): a flood of ticks never holds a keep-alive
// back. While the frames waiting for dispatch exceed MaxDispatchBytes, the
// pushed frames that arrive (listener records, news items, leaders updates)
// are dropped; a book keeps its reset and its newest full book, held aside
// until dispatch catches up. A book that lost a level is reset and asked
// for again, and each such episode is told once (OnRecordsDropped). Replies
// are kept up to CeilingBytes; past it the connection is dropped and every
// request asked again. A disconnection is reported once the frames before
// it were dispatched.
#include "serverfeed/client/KvtReaders.h"
#include "serverfeed/client/KvtRequests.h"
#include "serverfeed/client/KvtHistory.h"
#include "serverfeed/client/KvtRecords.h"

#include "platform/Guid.h"
#include "platform/Stream.h"

#include "base/networking/TailTCPClient.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The login record the owner fills; fields are cut to 200 characters.
struct TKvtLogin {
    std::string Login;
    std::string Password;
    std::string ClientDescription;
    std::string Version; // empty: kvt::DefaultProtocolVersion
};

// The symbols subscribed through the client, per kind (0 ticks, 1 book),
// with the number of users of each, so that every subscription is renewed
// after a login with its users intact.
class TRequestSymbols {
public:
    // Both return the new user count.
    int Add(int kind, const std::string& symbol);
    int Remove(int kind, const std::string& symbol);
    int Users(int kind, const std::string& symbol) const;
    std::vector<std::string> Symbols(int kind) const;

private:
    mutable std::mutex FLock;
    std::map<std::string, int> FUsers[2]; // FLock
};

class TKvtClient : public TTailTCPClient {
public:
    using TNotifyEvent = std::function<void(TKvtClient* Sender)>;
    using TLoggedInEvent = std::function<void(TKvtClient* Sender, uint8_t Result)>;
    using TLoginEvent = std::function<void(TKvtClient* Sender, TKvtLogin& LoginInfo)>;
    using TRealTimeTickEvent =
        std::function<void(TKvtClient* Sender, const std::string& Ident, bool Available, const TTickReader* Reader)>;
    using TMarketBookEvent =
        std::function<void(TKvtClient* Sender, const std::string& Ident, const TMarketBookReader* Reader)>;
    using TRecieveNewAddressEvent = std::function<void(TKvtClient* Sender, const std::string& NewHost)>;
    using THandleCommandEvent = std::function<void(TKvtClient* Sender, TRequest* Request)>;
    using TUnknownCommandEvent =
        std::function<void(TKvtClient* Sender, int32_t Command, const uint8_t* Data, int32_t Size)>;
    // Id is the id SendRequest returned.
    using THistoryCompletedEvent = std::function<void(TKvtClient* Sender, int32_t Id, THistory& History)>;
    using THistoryUpdateCompletedEvent = std::function<void(TKvtClient* Sender, int32_t Id, TStream& Data)>;
    using TSymbolInfoEvent = std::function<void(TKvtClient* Sender, int32_t Id, const TClientSymbolInfo& Data)>;
    using TLookupCompletedEvent = std::function<void(TKvtClient* Sender, int32_t Id, TKvtSymbols& Data)>;
    using TReceiveDataEvent = std::function<void(TKvtClient* Sender, const uint8_t* Data, int32_t Size)>;
    using TNewsGroupsRetrievedEvent = std::function<void(TKvtClient* Sender, int32_t Id, TNewsGroups& Data)>;
    using TNewsHistoryRetrievedEvent = std::function<void(TKvtClient* Sender, int32_t Id, TNewsMessages& Data)>;
    using TNewsNewMessageCameEvent = std::function<void(TKvtClient* Sender, int32_t Id, const TNewsMessage& Data)>;
    using TNewsBodyRetrievedEvent = std::function<void(TKvtClient* Sender, int32_t Id, const std::string& Data)>;
    using TNewsBodyFailedEvent = std::function<void(TKvtClient* Sender, int32_t Id)>;
    using TNewsParamsSetEvent = std::function<void(TKvtClient* Sender, int32_t Id)>;
    using TNewsgroupContentEvent =
        std::function<void(TKvtClient* Sender, int32_t Id, const TGUID& Group, TGUIDList& List)>;
    using TReceiveObjectsEvent = std::function<void(TKvtClient* Sender, int32_t Id, TStream& Stream)>;
    using TMarketsEvent = std::function<void(TKvtClient* Sender, int32_t Id, const std::vector<std::string>& Markets)>;
    using TListEvent = std::function<void(TKvtClient* Sender, const std::vector<std::string>& List)>;
    using TLeadersEvent = std::function<void(TKvtClient* Sender, const std::string& Market, uint16_t Category,
                                             const std::vector<std::string>& List)>;
    using TChainEvent = std::function<void(TKvtClient* Sender, const std::string& Symbol, TChainResult& Rows)>;
    using TSymbolChainEvent =
        std::function<void(TKvtClient* Sender, const std::string& Ident, const std::vector<std::string>& Symbols)>;
    using TTextEvent = std::function<void(TKvtClient* Sender, const std::string& Text)>;
    using TReceiveStreamEvent = std::function<void(TKvtClient* Sender, TStream& Stream)>;
    using TSymbolLimitationEvent = std::function<void(TKvtClient* Sender, int32_t SymbolLimitation)>;
    using TFundamentalEvent = std::function<void(TKvtClient* Sender, int32_t Id, const std::vector<std::string>& Info)>;
    using TFrameErrorEvent = std::function<void(TKvtClient* Sender, const std::string& Message)>;

    TKvtClient();
    ~TKvtClient() override;

    // Opens the connection first when it is closed and the login is valid;
    // returns the new request's id, 0 for a command outside the table.
    int32_t SendRequest(int32_t command, const void* params);
    // Writes the 8-byte keep-alive frame; raises ETcpClientError when closed.
    void SendKeepAlive();
    // Builds, scrambles and sends the login block.
    void SendLogin();

    // Real-time subscriptions: the first user of a symbol subscribes, the
    // last one cancels. RequestTicks returns the new request's id or the
    // listener's id.
    int32_t RequestTicks(const std::string& symbol);
    void CancelTicks(const std::string& symbol);
    int32_t RequestMarketBook(const std::string& symbol);
    void CancelMarketBook(const std::string& symbol);

    // News: a listener entry for pushed items (the reply to a subscription
    // makes one too); the content of a newsgroup; objects of a kind (8:
    // the newsgroups as a streamed collection).
    int32_t ListenNews();
    int32_t GetNewsgroupContent(const TGUID& group);
    int32_t GetObjects(uint8_t kind);
    // Markets, leaders and chains.
    int32_t GetMarkets();
    int32_t GetMarketSnapshotCategories();
    int32_t RequestMarketSnapshot(const std::string& market, uint16_t category);
    int32_t GetMarketSnapshot(const std::string& market, uint16_t category);
    // Ends every leaders subscription of the market and category.
    void CancelMarketSnapshot(const std::string& market, uint16_t category);
    int32_t GetOptionChain(const std::string& symbol);
    int32_t GetFutureChain(const std::string& symbol);
    int32_t GetSymbolChain(const std::string& symbol);
    int32_t GetFundamental(const std::string& symbol);

    bool LoggedIn() const { return FLoggedIn; }
    // During a reply's event: the frame handled is the reply's empty last
    // frame (a frame whose block decodes to no bars is not).
    bool FrameEndsReply() const { return FFrameLength == 0; }
    // False after a login refused for its data (2, 3, 4): requests then no
    // longer open a connection; a successful login makes it true again.
    std::atomic<bool> LoginInfoValid{true};
    bool PagedOutput = false;

    // After a forced disconnection the client refuses to connect until
    // Activate is called.
    bool Disabled() const { return FDisabled; }
    void Activate() { FDisabled = false; }
    // Asked before every connection attempt, whoever opens it (a request
    // made while offline, an automatic reconnection): false leaves the
    // attempt to whoever paces the connections, and requests made meanwhile
    // go out after the next login. Set before the client connects.
    std::function<bool()> MayConnect;

    // Frames waiting for the dispatch thread, in bytes, above which pushed
    // frames are dropped until the thread has caught up to half of it. Set
    // before the first Open.
    size_t MaxDispatchBytes = 16 * 1024 * 1024;
    // Pushed frames dropped so far because dispatch fell that far behind.
    int64_t DroppedRecords() const;
    // Frames waiting for dispatch, in bytes, past which even answers are not
    // kept: the connection is dropped and every request asked again after
    // the next login.
    size_t CeilingBytes() const { return MaxDispatchBytes * 4; }

    TRequestPool& Pool() { return FPool; }
    // The listener whose record the connection's thread is handing to an
    // event; nil elsewhere. For that thread only.
    const TListenTicksRequest* HandledListener() const { return FHandledListener; }
    TRequestSymbols& Symbols() { return FSymbols; }

    TNotifyEvent BeforeOpen;
    TLoggedInEvent OnLoggedIn;
    TLoginEvent OnLoginNeeded;
    TNotifyEvent OnSendRequest;
    TRealTimeTickEvent OnRealTimeTick;
    TRealTimeTickEvent OnTickSnapshot;
    TMarketBookEvent OnMarketBook;
    // Also when levels of the book were dropped; the book is then asked for
    // again.
    TMarketBookEvent OnMarketBookReset;
    // Dispatch fell so far behind that pushed frames are being dropped;
    // once for each such episode, where the first one went.
    TNotifyEvent OnRecordsDropped;
    TRecieveNewAddressEvent OnRecieveNewAddress;
    THandleCommandEvent OnHandleCommand;
    TUnknownCommandEvent OnUnknownCommand;
    TNotifyEvent OnForciblyDisconnected;
    // 12: the whole history, sorted, once.
    THistoryCompletedEvent OnHistoryCompleted;
    // 45: one call per reply frame with that frame's bars, sorted; the last
    // call (the reply's end) has none. The history is cleared after each.
    THistoryCompletedEvent OnHistoryPartialDerived;
    // 106: every data frame of the reply, concatenated (the compressed
    // replication stream), at the reply's end.
    THistoryUpdateCompletedEvent OnHistoryUpdateCompleted;
    // 4; not found (-1) for a reply short of the record and both its blocks,
    // and for those this side's close ends
    TSymbolInfoEvent OnGetSymbolInfo;
    TLookupCompletedEvent OnLookupCompleted;           // 13, 35 at the reply's end
    TReceiveDataEvent OnReceiveSymbolList;             // 101: valid during the event
    TNewsGroupsRetrievedEvent OnNewsGroupsRetrieved;   // 120, 126
    TNewsHistoryRetrievedEvent OnNewsHistoryRetrieved; // 121
    TNewsNewMessageCameEvent OnNewNewsMessageCame;     // pushed items
    TNewsBodyRetrievedEvent OnNewsBodyRetrieved;       // 122
    TNewsBodyFailedEvent OnNewsBodyFailed;             // 122 whose reply cannot be read
    TNewsParamsSetEvent OnNewsParamsSet;               // 123
    TNewsgroupContentEvent OnReceiveNewsgroupContent;  // 127
    TReceiveObjectsEvent OnReceiveObjects;             // 5
    TMarketsEvent OnGetMarkets;                        // 10: lines code=name
    TMarketsEvent OnSubscribedMarkets;                 // 27
    TListEvent OnSubscribedSymbols;                    // 28
    TListEvent OnMarketSnapshotCategory;               // 173: lines id;name
    TLeadersEvent OnLeadersUpdated;                    // 153 (every update), 155
    TChainEvent OnOptionChain;                         // 171
    TChainEvent OnFutureChain;                         // 172
    TSymbolChainEvent OnSymbolChain;                   // 36
    TTextEvent OnReceiveCreatedFuture;                 // 99
    TTextEvent OnReceiveCreatedOption;                 // 100
    TTextEvent OnUserInfo;                             // 68
    TTextEvent OnUserInfoUpdated;                      // 113
    TReceiveStreamEvent OnReceivePermissions;          // 48: position at the end of the data
    TSymbolLimitationEvent OnReceiveSymbolLimitation;  // 67
    TFundamentalEvent OnFundamental;                   // 40
    // A frame that could not be decoded (it is dropped; the connection stays).
    TFrameErrorEvent OnFrameError;

protected:
    void DoDataRead(const void* data, size_t size) override;
    void DoMessage(uint32_t id, const uint8_t* data, int32_t length) override;
    void DoFrameSkipped(uint32_t id, int32_t length) override;
    void Connect() override;
    void DoConnecting() override;
    void DoConnected() override;
    void DoDisconnected() override;

private:
    struct TDispatchQueue;
    // What becomes of a frame while dispatch is far behind.
    enum TBacklogAction { baKeep, baDrop, baDropBookLevel, baHoldBook };
    TBacklogAction BacklogAction(int32_t id, const uint8_t* data, int32_t length, std::string& symbol);
    // Reader thread: a frame, or a note of the client's own, for the dispatch thread.
    void Gather(uint32_t id, const void* data, size_t length);
    void GatherNote(uint8_t note, const std::string& symbol = {});
    void HandleNote(const uint8_t* data, int32_t length);
    // Cancels the book's listener and subscribes again: the server sends the
    // whole book anew.
    void RenewBook(const std::string& symbol);
    void HandleFrame(int32_t id, const uint8_t* data, int32_t length);
    void HandOver();
    void HoldBook(int32_t id, const uint8_t* data, int32_t length);
    void ReleaseHeld();
    // Dispatch thread: a held book's reset and full book.
    void HandleHeldBook(int32_t id, bool reset, const std::string& fullBook);
    void EndDispatch();
    void RunDispatch();
    void CompleteRequest(TRequest* request);
    void HandleLoginResult(uint8_t result);
    void HandleListenerRecord(const TListenTicksRequest& listener, const uint8_t* data, int32_t length);
    bool SubscriptionPending(int kind, const std::string& symbol);
    int32_t Subscribe(int kind, const std::string& symbol);
    void Unsubscribe(int kind, const std::string& symbol);
    // Cancels the symbol's granted listener once, when nobody uses the symbol.
    void CancelUnused(int kind, const std::string& symbol);

    TRequestPool FPool;
    TRequestSymbols FSymbols;
    std::atomic<bool> FLoggedIn{false};
    std::atomic<bool> FDisabled{false};
    bool FInBeforeOpen = false;
    int32_t FFrameId = 0;                                  // dispatch thread: the frame being handled
    const TListenTicksRequest* FHandledListener = nullptr; // dispatch thread
    int32_t FFrameLength = 0;
    // Dispatch thread: the frame's request is marked in the pool as being
    // handled, until the next frame or the end of the batch.
    bool FDispatching = false;
    TListenTicksRequest* FDispatchedListener = nullptr; // the marked request, when a listener
    // Dispatch thread: when the frame's read arrived; dates compact ticks.
    TDateTime FArrival = 0;
    std::unique_ptr<TDispatchQueue> FQueue; // last: its thread goes first
};
