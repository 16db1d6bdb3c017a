// The client library's exports and its connection object: a framed TCP
// client that sends the query commands of the local API and hands the
// decoded results to the caller's callbacks on its worker thread.
#include "apiclient/corvapi.h"

#include "base/networking/TailTCPClient.h"
#include "core/api/ApiIntf.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

// Deliver hands out the TApi structs by casting them to the TZyk structs, without a copy, so each
// pair must share one layout. Only the sizes are compared here: two fields of equal size that
// trade places in one header would still compile, so both headers have to be changed together.
static_assert(sizeof(TZykQuote) == sizeof(TApiRealtimeRow) && sizeof(TZykSymbolInfo) == sizeof(TApiSymbolInfoRecord)
              && sizeof(TZykSnapshot) == sizeof(TApiSnapshotRecord) && sizeof(TZykLookupRow) == sizeof(TApiLookupRow)
              && sizeof(TZykLevel2) == sizeof(TApiLevel2Record) && sizeof(TZykDailyRow) == sizeof(TApiDailyRow));

namespace {

constexpr uint16_t DefaultPort = 27000;

// strnlen stops at the end of the array, so a name that fills all 90 bytes without a terminator is
// read whole and no further. A record whose first byte is zero gives "localhost".
std::string HostOf(const TConnectInfo& record)
{
    const size_t n = strnlen(record.Host, sizeof record.Host);
    const std::string host(record.Host, n);
    return host.empty() ? "localhost" : host;
}

// The whole text must be a number from 1 to 65535, or the default is used. "27001" gives 27001;
// "27001x" leaves end at the x, and "0" and "65536" are out of range, so all three give 27000. The
// same holds for text without digits, where end stays at the start.
uint16_t PortFromEnvironment()
{
    const char* text = std::getenv("CORVAPI_PORT");
    if (!text || !*text)
        return DefaultPort;
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    return *end == 0 && port > 0 && port < 65536 ? uint16_t(port) : DefaultPort;
}

// Used from two sides: the caller's threads send and keep the book subscriptions, while the worker
// decodes answers and calls back. What both touch is constant (FRecord), atomic (FUp) or under
// FLevel2Lock. The handlers set in the constructor capture this, so an object must stay at its
// address, which is why clients are held by pointer.
class TClient : public TTailTCPClient {
public:
    explicit TClient(const TConnectInfo& record) : FRecord(record)
    {
        Host = HostOf(record);
        Port = PortFromEnvironment();
        AutoReconnect = false;
        SynchronizeReads = false;
        // FUp is set whether or not the caller has an OnStatus, because the handler below depends
        // on it.
        OnConnected = [this](TXvCustomIPClient*) {
            FUp = true;
            if (FRecord.OnStatus)
                FRecord.OnStatus(0);
        };
        // Once per connection: the base client may report the end of one
        // connection twice when it ends with an error.
        OnDisconnected = [this](TXvCustomIPClient*, bool) {
            // exchange reads and clears the flag in one step: the first report of an ended
            // connection finds true and calls back, a second one finds false. An attempt that
            // failed before it was connected finds false too, so it gives no OnDisconnected call.
            if (FUp.exchange(false) && FRecord.OnDisconnected)
                FRecord.OnDisconnected();
        };
        // Socket and protocol errors reach the caller as a status only.
        OnError = [this](TXvCustomIPClient*, std::exception_ptr, bool& handled) {
            handled = true;
            if (FRecord.OnStatus)
                FRecord.OnStatus(-1);
        };
    }
    // Called here and not left to the base destructor: by then FRecord, the lock and the DoMessage
    // override would be gone, though a message still being read needs them.
    ~TClient() override { Shutdown(); }

    // Raises when not connected.
    void SendCommand(const TBaseCommand& command)
    {
        std::vector<uint8_t> frame;
        command.WriteToBuffer(frame);
        Send(frame.data(), frame.size());
    }

protected:
    // Decodes before any callback, so a bad body raises into the worker's
    // error path; a caller's callback that fails is not our error.
    void DoMessage(uint32_t id, const uint8_t* data, int32_t length) override
    {
        // An id without a command gives null and is passed over quietly, as is one below 101, so
        // such a message neither raises nor reaches the caller.
        std::unique_ptr<TBaseCommand> result = CreateApiCommand(int32_t(id));
        if (!result || id < 101)
            return;
        result->LoadFromBuffer(data, length);
        try {
            Deliver(int32_t(id), *result);
        } catch (...) {
        }
    }

private:
    // The row pointer leads into the decoded command, which DoMessage frees on return; a callback
    // that wants to keep rows has to copy them. Row is not checked against what the command holds,
    // so the pairing in Deliver must be right.
    template <class Row, class Proc>
    static void Rows(Proc proc, const TBaseCommand& result)
    {
        const auto& r = static_cast<const TRowsResultCommand&>(result);
        if (proc)
            proc(static_cast<const Row*>(r.Rows()), r.RowCount(), r.RequestId);
    }

    // For answers of one fixed record. The cast relies on the size checks at the top of the file
    // and on packed structs on both sides.
    template <class Record, class Command, class Proc>
    static void One(Proc proc, const TBaseCommand& result)
    {
        const auto& r = static_cast<const Command&>(result);
        if (proc)
            proc(reinterpret_cast<const Record*>(&r.Record), r.RequestId);
    }

    // Chooses the callback by message id. The static casts trust that CreateApiCommand made the
    // class that belongs to the id; a wrong pair would compile and read foreign memory. Weekly to
    // yearly rows share the daily layout but have callbacks of their own.
    void Deliver(int32_t id, const TBaseCommand& result)
    {
        const TConnectInfo& c = FRecord;
        switch (id) {
        case ciTickHistoryResult:
            Rows<TZykTickRow>(c.OnTickHistory, result);
            break;
        case ciIntradayHistoryResult:
            Rows<TZykIntradayRow>(c.OnIntradayHistory, result);
            break;
        case ciDailyHistoryResult:
            Rows<TZykDailyRow>(c.OnDailyHistory, result);
            break;
        case ciWeeklyHistoryResult:
            Rows<TZykDailyRow>(c.OnWeeklyHistory, result);
            break;
        case ciMonthlyHistoryResult:
            Rows<TZykDailyRow>(c.OnMonthlyHistory, result);
            break;
        case ciQuarterlyHistoryResult:
            Rows<TZykDailyRow>(c.OnQuarterlyHistory, result);
            break;
        case ciYearlyHistoryResult:
            Rows<TZykDailyRow>(c.OnYearlyHistory, result);
            break;
        case ciLookupResult:
            Rows<TZykLookupRow>(c.OnLookup, result);
            break;
        case ciRealtimeResult:
            One<TZykQuote, TRealtimeResultCommand>(c.OnRealtime, result);
            break;
        case ciSnapshotResult:
            One<TZykSnapshot, TSnapshotResultCommand>(c.OnSnapshot, result);
            break;
        case ciLevel2Result:
            // The lock is held for the test alone and is free again when the callback runs, so a
            // callback may itself request or cancel a book without locking the same mutex twice on
            // one thread.
            if (!Level2Stopped(result.RequestId))
                One<TZykLevel2, TLevel2ResultCommand>(c.OnLevel2, result);
            break;
        case ciErrorResult:
            DeliverError(static_cast<const TErrorResultCommand&>(result));
            break;
        case ciSymbolInfoResult: {
            const auto& r = static_cast<const TSymbolInfoResultCommand&>(result);
            // One is not used here, as a null record is itself an answer: the symbol was not
            // found.
            if (c.OnSymbolInfo)
                c.OnSymbolInfo(r.Found ? reinterpret_cast<const TZykSymbolInfo*>(&r.Record) : nullptr, r.RequestId);
            break;
        }
        default:
            break;
        }
    }

    // An answer ended early reaches the history callback of its kind with
    // no rows and a count of -1; a connection the server ends for a slow
    // reader, OnStatus with -2 (the close follows).
    void DeliverError(const TErrorResultCommand& e)
    {
        const TConnectInfo& c = FRecord;
        if (e.Code == aeTooSlow) {
            if (c.OnStatus)
                c.OnStatus(-2);
            return;
        }
        // Other error codes are dropped without telling the caller.
        if (e.Code != aeAnswerStartedOver)
            return;
        const int32_t id = e.RequestId;
        // ResultId names the kind of answer that was broken off. The count of -1 sets it apart
        // from a history without rows, whose count is 0. Weekly and coarser histories have no
        // case, as they come in one answer and not in parts.
        switch (e.ResultId) {
        case ciTickHistoryResult:
            if (c.OnTickHistory)
                c.OnTickHistory(nullptr, -1, id);
            break;
        case ciIntradayHistoryResult:
            if (c.OnIntradayHistory)
                c.OnIntradayHistory(nullptr, -1, id);
            break;
        case ciDailyHistoryResult:
            if (c.OnDailyHistory)
                c.OnDailyHistory(nullptr, -1, id);
            break;
        default: break;
        }
    }

public:
    // A book's subscription as the server keys it, by symbol: the first
    // request's id is the one its levels carry. Once cancelled, levels that
    // were on their way are not handed on. A request is entered before it is
    // sent, as the server may answer it with the whole book at once: every
    // level read after the send is the new request's. Returns how to take
    // the entry back when the request could not be sent.
    struct TLevel2Entry {
        std::string Symbol;
        // The id under which the book's levels arrive, which is not the id just requested when the
        // symbol was already subscribed.
        int32_t Id;
        // What Level2Requested changed: Added when it made the map entry, WasStopped when it
        // lifted a stop on Id. Level2NotSent undoes exactly these.
        bool Added, WasStopped;
    };
    TLevel2Entry Level2Requested(const std::string& symbol, int32_t requestId)
    {
        std::lock_guard lock(FLevel2Lock);
        // try_emplace leaves an existing entry alone, which keeps the first id. With A requested
        // under 7 and then under 9, the second call returns Id 7 and Added false, and a failed
        // send then takes nothing away from the running subscription.
        const auto [at, added] = FLevel2.try_emplace(symbol, requestId);
        // Lifts the stop left by an earlier cancel of the same id; otherwise the new
        // subscription's levels would be held back. A stop on a different id stays, so late levels
        // of the old subscription are still dropped.
        const bool wasStopped = FStopped.erase(at->second) > 0;
        return {symbol, at->second, added, wasStopped};
    }
    void Level2NotSent(const TLevel2Entry& entry)
    {
        std::lock_guard lock(FLevel2Lock);
        if (entry.Added)
            FLevel2.erase(entry.Symbol);
        if (entry.WasStopped)
            FStopped.insert(entry.Id);
    }
    void Level2Cancelled(const std::string& symbol)
    {
        std::lock_guard lock(FLevel2Lock);
        // A symbol without an entry changes nothing, so cancelling twice does no harm to the
        // stops.
        auto it = FLevel2.find(symbol);
        if (it == FLevel2.end())
            return;
        const int32_t id = it->second;
        FLevel2.erase(it);
        // Levels are filtered by id and not by symbol, so an id still in use must not be stopped.
        // With A and B both under 7, cancelling A stops nothing; cancelling B afterwards finds no
        // other user and stops 7.
        for (const auto& [other, otherId] : FLevel2)
            if (otherId == id)
                return; // another book's levels carry the id
        FStopped.insert(id);
    }

private:
    bool Level2Stopped(int32_t requestId)
    {
        std::lock_guard lock(FLevel2Lock);
        return FStopped.count(requestId) > 0;
    }

    // A copy, so the caller's record may go once Zyk_Connect returns. Being const, it is read on
    // the worker without a lock.
    const TConnectInfo FRecord;
    std::atomic<bool> FUp{false};
    std::mutex FLevel2Lock;
    // Symbol to the id of its first request since the last cancel.
    std::map<std::string, int32_t> FLevel2; // under FLevel2Lock
    // Ids whose levels are held back; an id leaves when a book is requested under it again.
    std::set<int32_t> FStopped;             // under FLevel2Lock
};

// Every connection made lives until the library is unloaded, so a handle
// stays a valid argument after Zyk_Disconnect.
std::mutex GLock;
// The set itself is on the heap and is not freed, so it exists from its first use until the very
// end, whatever the order in which static objects are destroyed.
std::set<TClient*>& Clients()
{
    static auto* clients = new std::set<TClient*>;
    return *clients;
}

// Deletes the clients when the library's static objects are destroyed. GLock is declared earlier
// in this file and is therefore destroyed later, so it can still be locked here.
struct TUnload {
    ~TUnload()
    {
        std::lock_guard lock(GLock);
        for (TClient* c : Clients())
            delete c;
        Clients().clear();
    }
} GUnload;

// The handle is compared with the known pointers and not dereferenced, so null or a foreign value
// gives nullptr. The result stays usable after the lock is released because clients are deleted at
// unload and not on disconnect.
TClient* ClientOf(TZykHandle handle)
{
    std::lock_guard lock(GLock);
    auto* c = static_cast<TClient*>(handle);
    return Clients().count(c) ? c : nullptr;
}

// Not 1: callers have to test for non-zero.
constexpr int32_t True = -1;
constexpr int32_t False = 0;

// The shared path of the request exports. No exception may cross the C boundary, so the raise of
// SendCommand without a connection becomes False, the same result as for an unknown handle. True
// means sent; whether the server can answer shows later in a callback.
template <class Command, class... A>
int32_t Request(TZykHandle handle, A&&... args)
{
    try {
        TClient* c = ClientOf(handle);
        if (!c)
            return False;
        c->SendCommand(Command(std::forward<A>(args)...));
        return True;
    } catch (...) {
        return False;
    }
}

// Building a std::string from a null pointer is undefined, so null becomes an empty symbol, which
// is still sent.
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

} // namespace

extern "C" {

ZYK_API TZykHandle Zyk_Connect(const TConnectInfo* record)
{
    if (!record)
        return nullptr;
    try {
        auto c = std::make_unique<TClient>(*record);
        // Called for its exception alone; the address is not kept.
        MakeSockAddr(c->Host, c->Port); // a host that cannot be resolved makes no connection
        c->Open();
        // The client is entered after Open has succeeded, so a failed start leaves no entry and
        // the unique_ptr frees the object. It is released last because insert may throw as well.
        std::lock_guard lock(GLock);
        Clients().insert(c.get());
        return c.release();
    } catch (...) {
        return nullptr;
    }
}

ZYK_API int32_t Zyk_Disconnect(TZykHandle handle)
{
    try {
        TClient* c = ClientOf(handle);
        if (!c)
            return False;
        // The client stays in Clients, so later requests still find it and fail in the send.
        c->Disconnect();
        return True;
    } catch (...) {
        return False;
    }
}

ZYK_API int32_t Zyk_RequestTickCountBackHistory(TZykHandle h, const char* symbol, int32_t count, int32_t requestId,
                                                int32_t flag)
{
    // The export takes requestId before flag, while the command takes the flag first. Integers and
    // booleans convert silently, so swapped arguments could compile and send a wrong id.
    return Request<TTickCountBackHistoryQueryCommand>(h, Text(symbol), count, flag != 0, requestId);
}

ZYK_API int32_t Zyk_RequestTickDateRangeHistory(TZykHandle h, const char* symbol, double from, double to,
                                                int32_t requestId, int32_t flag)
{
    return Request<TTickDateRangeHistoryQueryCommand>(h, Text(symbol), from, to, flag != 0, requestId);
}

ZYK_API int32_t Zyk_RequestIntradayCountBackHistory(TZykHandle h, const char* symbol, int32_t interval, int32_t count,
                                                    int32_t requestId, int32_t flag)
{
    return Request<TIntradayCountBackHistoryQueryCommand>(h, Text(symbol), interval, count, flag != 0, requestId);
}

ZYK_API int32_t Zyk_RequestIntradayDateRangeHistory(TZykHandle h, const char* symbol, int32_t interval, double from,
                                                    double to, int32_t requestId, int32_t flag)
{
    return Request<TIntradayDateRangeHistoryQueryCommand>(h, Text(symbol), interval, from, to, flag != 0, requestId);
}

// Makes the two exports of one period by pasting its name: Daily gives
// Zyk_RequestDailyCountBackHistory, which sends TDailyCountBackHistoryQueryCommand. The names must
// match the declarations in corvapi.h, from which they take their C linkage and argument types.
#define HV_ZYK_HISTORY(Period)                                                                                      \
    ZYK_API int32_t Zyk_Request##Period##CountBackHistory(TZykHandle h, const char* symbol, int32_t count,          \
                                                          int32_t requestId, int32_t flag)                          \
    {                                                                                                               \
        return Request<T##Period##CountBackHistoryQueryCommand>(h, Text(symbol), count, flag != 0, requestId);      \
    }                                                                                                               \
    ZYK_API int32_t Zyk_Request##Period##DateRangeHistory(TZykHandle h, const char* symbol, double from, double to, \
                                                          int32_t requestId, int32_t flag)                          \
    {                                                                                                               \
        return Request<T##Period##DateRangeHistoryQueryCommand>(h, Text(symbol), from, to, flag != 0, requestId);   \
    }

HV_ZYK_HISTORY(Daily)
HV_ZYK_HISTORY(Weekly)
HV_ZYK_HISTORY(Monthly)
HV_ZYK_HISTORY(Quarterly)
HV_ZYK_HISTORY(Yearly)

ZYK_API int32_t Zyk_RequestRealtime(TZykHandle h, const char* symbol, int32_t requestId)
{
    return Request<TRealtimeQueryCommand>(h, Text(symbol), requestId);
}

ZYK_API int32_t Zyk_CancelRealtime(TZykHandle h, const char* symbol, int32_t requestId)
{
    return Request<TCancelRealtimeQueryCommand>(h, Text(symbol), requestId);
}

ZYK_API int32_t Zyk_RequestLevel2(TZykHandle h, const char* symbol, int32_t requestId)
{
    try {
        TClient* c = ClientOf(h);
        if (!c)
            return False;
        const auto entry = c->Level2Requested(Text(symbol), requestId);
        const int32_t sent = Request<TLevel2QueryCommand>(h, Text(symbol), requestId);
        // Without this, a failed request would remain the symbol's first. If A fails under 4 and
        // then succeeds under 9, the map would still say 4, and a later cancel would stop 4 while
        // the levels carry 9.
        if (sent != True)
            c->Level2NotSent(entry);
        return sent;
    } catch (...) {
        return False;
    }
}

ZYK_API int32_t Zyk_CancelLevel2(TZykHandle h, const char* symbol, int32_t requestId)
{
    // Stopped here first: no level of the book is handed on from now.
    if (TClient* c = ClientOf(h))
        c->Level2Cancelled(Text(symbol));
    // The stop stays in force even when this send fails. It went by the id noted for the symbol,
    // while the requestId given here goes to the server alone.
    return Request<TCancelLevel2QueryCommand>(h, Text(symbol), requestId);
}

ZYK_API int32_t Zyk_RequestSnapshot(TZykHandle h, const char* symbol, int32_t requestId)
{
    return Request<TSnapshotQueryCommand>(h, Text(symbol), requestId);
}

ZYK_API int32_t Zyk_RequestSymbolInfo(TZykHandle h, const char* symbol, int32_t requestId)
{
    return Request<TSymbolInfoQueryCommand>(h, Text(symbol), requestId);
}

ZYK_API int32_t Zyk_RequestLookup(TZykHandle h, const char* pattern, int32_t mode, int32_t requestId)
{
    // The mask keeps the low byte, so 257 is sent as 1 and -1 as 255.
    return Request<TLookupQueryCommand>(h, Text(pattern), uint8_t(mode & 0xFF), requestId);
}

} // extern "C"
