/*
 * Builds the bodies of the symbol, news, market, chain and account requests and turns their
 * replies into values for the client's events. Typically Send writes the request's id with its
 * parameters, ReadReply decodes a frame into a member, and Complete passes that member to the
 * event, if one is set, and returns whether the request is freed, kept or still waiting. Lookups,
 * chains and subscribed lists span several frames: these gather in TReplyData and are inflated at
 * the empty frame. Many decoders fill a local first and move it into the member at the end, so a
 * read that raises midway leaves no half-filled list.
 */
#include "serverfeed/client/KvtInfoRequests.h"

#include "serverfeed/client/KvtClient.h"
#include "serverfeed/client/WireReader.h"

#include <cstring>

namespace {

// Appends s as chunks of one length byte and up to 255 characters; a chunk shorter than 255 ends
// the string. 300 characters become chunks of 255 and 45, exactly 255 become a full chunk and an
// empty one, and an empty string is a single zero byte.
void PutChunked(std::vector<uint8_t>& out, const std::string& s)
{
    size_t at = 0;
    for (;;) {
        const size_t n = std::min<size_t>(s.size() - at, 255);
        out.push_back(uint8_t(n));
        out.insert(out.end(), s.begin() + long(at), s.begin() + long(at + n));
        at += n;
        if (n < 255)
            return;
    }
}

// The head of a news item: its GUID, time and newsgroup.
void ReadNewsHead(TWireReader& r, TNewsMessage& m)
{
    r.Read(static_cast<void*>(&m.Ident), 16);
    m.DateTime = r.Double();
    r.Read(static_cast<void*>(&m.NewsCategory), 16);
}

// Puts the four id bytes in front of rest. Callers build the body at send time, so it carries the
// id the request has then.
std::vector<uint8_t> IdBody(int32_t id, const std::vector<uint8_t>& rest)
{
    std::vector<uint8_t> body(4 + rest.size());
    std::memcpy(body.data(), &id, 4);
    std::copy(rest.begin(), rest.end(), body.begin() + 4);
    return body;
}

} // namespace

TLookupParams MakeLookupParams(const std::string& pattern, const std::string& exchange, uint16_t options,
                               uint16_t categories)
{
    // The id at the front of the block stays zero: the request constructors skip those four bytes
    // and TBlockRequest::Send writes the real id.
    TLookupParams p{};
    p.Pattern.Set(pattern);
    p.Exchange.Set(exchange);
    p.Options = options;
    p.Categories = categories;
    return p;
}

TSymbolInfoParams MakeSymbolInfoParams(const std::string& ident)
{
    TSymbolInfoParams p{};
    // An ident longer than the field is cut to it, so the length byte never counts more characters
    // than were copied.
    p.IdentLength = uint8_t(std::min<size_t>(ident.size(), sizeof p.Ident));
    std::memcpy(p.Ident, ident.data(), p.IdentLength);
    return p;
}

// ---- a body of the id and a block

TBlockRequest::TBlockRequest(TRequestPool& pool, int32_t command, const void* block, size_t size, bool needsLogin,
                             bool markSent)
    : TRequest(pool, command), FBody(4 + size), FNeedsLogin(needsLogin), FMarkSent(markSent)
{
    // The first four bytes stay free for the id, which Send fills in. A request without a block
    // passes null and size 0, and its body is the id alone.
    if (size > 0)
        std::memcpy(FBody.data() + 4, block, size);
}

void TBlockRequest::Send()
{
    std::memcpy(FBody.data(), &Id, 4);
    WriteFrame(FBody.data(), int32_t(FBody.size()), FNeedsLogin, FMarkSent);
}

// ---- symbols

TGetSymbolInfoRequest::TGetSymbolInfoRequest(TRequestPool& pool, const TSymbolInfoParams& p)
    : TBlockRequest(pool, kvt::cmdGetSymbolInfo, reinterpret_cast<const uint8_t*>(&p) + 4, sizeof p - 4, true)
{
    // Until a reply is read, Info already is the unknown-symbol record: all zero, with symbol
    // number -1.
    std::memset(static_cast<void*>(&Info), 0, sizeof Info);
    Info.Symbol.SymbolNumber = -1;
}

void TGetSymbolInfoRequest::ReadReply(const uint8_t* data, int32_t size)
{
    // Only a whole reply informs: one cut before the end of its blocks lacks
    // the symbol's time zone, sessions or price scale, and defaults put in
    // their place would pass for the server's. It stands for no answer, the
    // unknown-symbol record.
    std::memset(static_cast<void*>(&Info), 0, sizeof Info);
    Info.Symbol.SymbolNumber = -1;
    if (size >= int32_t(sizeof Info))
        std::memcpy(static_cast<void*>(&Info), data, sizeof Info);
}

// The event also fires for an unknown symbol, so a listener has to look at the symbol number
// before it uses the rest of Info.
TCompletion TGetSymbolInfoRequest::Complete(TKvtClient& client, int32_t)
{
    if (client.OnGetSymbolInfo)
        client.OnGetSymbolInfo(&client, Id, Info);
    return cpFree;
}

TLookupSymbolRequest::TLookupSymbolRequest(TRequestPool& pool, int32_t command, const TLookupParams& p)
    : TBlockRequest(pool, command, reinterpret_cast<const uint8_t*>(&p) + 4, sizeof p - 4, true)
{
}

// Collects the compressed frames and, at the empty one, inflates them into a row of fixed-size
// records. The command decides the record type, and a record with an empty ident ends the list.
void TLookupSymbolRequest::ReadReply(const uint8_t* data, int32_t size)
{
    if (size > 0) {
        FData.Add(data, size);
        return;
    }
    FData.End();
    std::vector<uint8_t> plain;
    // The destructor empties the stream on every way out, including a raise while inflating or
    // reading, so these bytes are not mixed with a later reply.
    struct TClear {
        TMemoryStreamEx& Stream;
        ~TClear() { Stream.Clear(); }
    } clear{FData.Stream};
    InflateCapped(FData.Stream.Memory(), size_t(FData.Stream.GetSize()), plain, size_t(kvt::MaxDecodedSize));
    TWireReader r(plain.data(), plain.size());
    Symbols.Clear();
    // Records go into a local list first; if a read raises before the end record, Symbols stays
    // empty instead of holding part of the answer.
    TKvtSymbols found;
    for (;;) {
        if (Command == kvt::cmdLookupSymbolEx) {
            TExtendedSymbolRecord e;
            r.Read(static_cast<void*>(&e), sizeof e);
            if (e.Ident.Length == 0)
                break;
            ConvertExtendedRecord(e, found.Add());
        } else {
            TKvtSymbolRecord s;
            r.Read(static_cast<void*>(&s), sizeof s);
            if (s.Ident.Length == 0)
                break;
            found.Add() = s;
        }
    }
    Symbols.Assign(found);
}

void TLookupSymbolRequest::Reset()
{
    FData.Clear();
    Symbols.Clear();
}

TCompletion TLookupSymbolRequest::Complete(TKvtClient& client, int32_t frameLength)
{
    // Data frames only add to the buffer; Symbols is filled at the empty frame, so the event has
    // to wait for it.
    if (frameLength != 0)
        return cpWait;
    if (client.OnLookupCompleted)
        client.OnLookupCompleted(&client, Id, Symbols);
    return cpFree;
}

TGetSymbolListRequest::TGetSymbolListRequest(TRequestPool& pool, const char* name)
    : TRequest(pool, kvt::cmdGetSymbolList), FName(name ? name : "")
{
}

void TGetSymbolListRequest::Send()
{
    // The id of this request is its command code, and it must be set before IdBody copies Id into
    // the body.
    SetId(kvt::cmdGetSymbolList);
    std::vector<uint8_t> name;
    PutChunked(name, FName);
    const std::vector<uint8_t> body = IdBody(Id, name);
    WriteFrame(body.data(), int32_t(body.size()), true);
}

void TGetSymbolListRequest::ReadReply(const uint8_t* data, int32_t size)
{
    Data.assign(data, data + size);
}

// The listener gets a pointer into Data, not a copy, so it must take what it needs before this
// request changes or goes.
TCompletion TGetSymbolListRequest::Complete(TKvtClient& client, int32_t)
{
    if (client.OnReceiveSymbolList)
        client.OnReceiveSymbolList(&client, Data.data(), int32_t(Data.size()));
    return cpFree;
}

// ---- news

void TGetNewsGroupsRequest::ReadReply(const uint8_t* data, int32_t size)
{
    // The reply has no count: groups of a 16-byte id, a chunked name and a 32-bit character set
    // follow each other until the bytes run out. Names are cut to 200 characters.
    TWireReader r(data, size_t(size));
    TNewsGroups groups;
    while (!r.AtEnd()) {
        TNewsGroup g;
        r.Read(static_cast<void*>(&g.GroupId), 16);
        g.Name = r.ChunkedString().substr(0, 200);
        g.CharSet = r.I32();
        groups.push_back(std::move(g));
    }
    Groups = std::move(groups);
}

TCompletion TGetNewsGroupsRequest::Complete(TKvtClient& client, int32_t)
{
    if (client.OnNewsGroupsRetrieved)
        client.OnNewsGroupsRetrieved(&client, Id, Groups);
    return cpFree;
}

namespace {

std::vector<uint8_t> CopyOf(const TSubscribeNewsParams& p)
{
    // A length of zero is accepted even with a null pointer and gives an empty list; a negative
    // length, or a positive one without data, raises before any memory is sized by it.
    if (p.Length < 0 || (p.Length > 0 && !p.Data))
        throw EKvtDecodeError("News subscription without its data");
    return std::vector<uint8_t>(p.Data, p.Data + p.Length);
}

} // namespace

// The groups are copied now: the caller's data may change or go at once.
TSubscribeNewsRequest::TSubscribeNewsRequest(TRequestPool& pool, const TSubscribeNewsParams& p)
    : TBlockRequest(pool, kvt::cmdSubscribeNews, nullptr, 0, true)
{
    // The base was given no block, so FBody holds just the four id bytes here and the groups land
    // right behind them.
    const std::vector<uint8_t> groups = CopyOf(p);
    FBody.insert(FBody.end(), groups.begin(), groups.end());
}

TCompletion TSubscribeNewsRequest::Complete(TKvtClient& client, int32_t)
{
    // Listening starts once the server has answered the subscription, not when the subscription is
    // sent.
    client.ListenNews();
    return cpFree;
}

// Writes no frame. It takes the fixed listener id and counts as sent, so that it can receive news
// nobody asked for one by one.
void TNewsListenerRequest::Send()
{
    SetId(ListenerId);
    Sent = true;
}

void TNewsListenerRequest::ReadReply(const uint8_t* data, int32_t size)
{
    TWireReader r(data, size_t(size));
    TNewsMessage m;
    ReadNewsHead(r, m);
    // The header has no length of its own: everything after the id, time and newsgroup belongs to
    // it.
    m.Header.assign(reinterpret_cast<const char*>(r.Current()), r.Remaining());
    Message = std::move(m);
}

TCompletion TNewsListenerRequest::Complete(TKvtClient& client, int32_t)
{
    if (client.OnNewNewsMessageCame)
        client.OnNewNewsMessageCame(&client, Id, Message);
    // Kept after each message, since one listener serves all the news that follows.
    return cpKeep;
}

TGetNewsHistoryRequest::TGetNewsHistoryRequest(TRequestPool& pool, const TNewsHistoryParams& p)
    : TBlockRequest(pool, kvt::cmdGetNewsHistory, &p.FirstDateTime, 8, true)
{
}

void TGetNewsHistoryRequest::ReadReply(const uint8_t* data, int32_t size)
{
    // Cleared first, so an empty reply or one that fails to decode leaves no messages of an
    // earlier answer behind.
    Messages.clear();
    if (size == 0)
        return;
    std::vector<uint8_t> plain;
    InflateCapped(data, size_t(size), plain, size_t(kvt::MaxDecodedSize));
    TWireReader r(plain.data(), plain.size());
    TNewsMessages list;
    // A nonzero byte stands before each item and a zero byte ends the list, so the end is read
    // from the data and not from the number of bytes left.
    while (r.U8() != 0) {
        TNewsMessage m;
        ReadNewsHead(r, m);
        const uint16_t n = r.U16();
        // The length comes from the server and is checked against the bytes left before the header
        // is copied straight from the buffer.
        r.Need(n);
        m.Header.assign(reinterpret_cast<const char*>(r.Current()), n);
        r.Skip(n);
        list.push_back(std::move(m));
    }
    Messages = std::move(list);
}

TCompletion TGetNewsHistoryRequest::Complete(TKvtClient& client, int32_t)
{
    if (client.OnNewsHistoryRetrieved)
        client.OnNewsHistoryRetrieved(&client, Id, Messages);
    return cpFree;
}

TGetNewsBodyRequest::TGetNewsBodyRequest(TRequestPool& pool, const TNewsBodyParams& p)
    : TBlockRequest(pool, kvt::cmdGetNewsBody, &p.News, 16, true)
{
}

void TGetNewsBodyRequest::ReadReply(const uint8_t* data, int32_t size)
{
    // Both results are reset because Complete tells success from failure by DecodeError alone; an
    // old error text would turn a good body into a failed one.
    Text.clear();
    DecodeError.clear();
    if (size == 0)
        return;
    // A reply that cannot be read still completes the request, as a failure,
    // so whoever waits for it hears of the end.
    try {
        TWireReader r(data, size_t(size));
        const int32_t length = r.I32();
        // The length is checked against the cap before anything is sized by it.
        if (length < 0 || length > kvt::MaxDecodedSize)
            throw EKvtDecodeError("News body length " + std::to_string(length) + " outside 0.." +
                                  std::to_string(kvt::MaxDecodedSize));
        // An announced length of zero is a valid empty body: Text and DecodeError both stay empty
        // and Complete reports success.
        if (length == 0)
            return;
        std::vector<uint8_t> plain;
        // The announced length is also the cap for inflating, and a result shorter than it is
        // refused below, so Text holds exactly that many characters or none.
        InflateCapped(r.Current(), r.Remaining(), plain, size_t(length));
        if (plain.size() < size_t(length))
            throw EKvtDecodeError("News body of " + std::to_string(length) + " characters holds " +
                                  std::to_string(plain.size()));
        Text.assign(reinterpret_cast<const char*>(plain.data()), size_t(length));
    } catch (const EKvtDecodeError& e) {
        Text.clear();
        DecodeError = e.Message();
    }
}

// A failure raises two events, first the general frame error with its text, then the failure of
// this id. An empty Text without an error still goes to OnNewsBodyRetrieved.
TCompletion TGetNewsBodyRequest::Complete(TKvtClient& client, int32_t)
{
    if (!DecodeError.empty()) {
        if (client.OnFrameError)
            client.OnFrameError(&client, DecodeError);
        if (client.OnNewsBodyFailed)
            client.OnNewsBodyFailed(&client, Id);
    } else if (client.OnNewsBodyRetrieved) {
        client.OnNewsBodyRetrieved(&client, Id, Text);
    }
    return cpFree;
}

TSetNewsParamsRequest::TSetNewsParamsRequest(TRequestPool& pool, const TNewsParamsParams& p)
    : TBlockRequest(pool, kvt::cmdSetNewsParams, &p.Value, 4, true)
{
}

TCompletion TSetNewsParamsRequest::Complete(TKvtClient& client, int32_t)
{
    if (client.OnNewsParamsSet)
        client.OnNewsParamsSet(&client, Id);
    return cpFree;
}

TGetNewsgroupContentRequest::TGetNewsgroupContentRequest(TRequestPool& pool, const TGUID& group)
    : TRequest(pool, kvt::cmdGetNewsgroupContent), Group(group)
{
}

void TGetNewsgroupContentRequest::Send()
{
    // Here the group comes first and the id last: 16 + 4 = 20 bytes. The two false arguments mean
    // that the frame needs no login and the request is not marked as sent.
    uint8_t body[20];
    std::memcpy(body, &Group, 16);
    std::memcpy(body + 16, &Id, 4);
    WriteFrame(body, sizeof body, false, false);
}

void TGetNewsgroupContentRequest::ReadReply(const uint8_t* data, int32_t size)
{
    Items.LoadFromBuffer(data, size_t(size));
}

TCompletion TGetNewsgroupContentRequest::Complete(TKvtClient& client, int32_t)
{
    if (client.OnReceiveNewsgroupContent)
        client.OnReceiveNewsgroupContent(&client, Id, Group, Items);
    // Kept, so further content of the same group can still be delivered through this request.
    return cpKeep;
}

void TGetObjectsRequest::Send()
{
    // One kind byte and then the id, packed without padding into 5 bytes; the id is copied with
    // memcpy because it starts at an odd offset.
    uint8_t body[5];
    body[0] = FKind;
    std::memcpy(body + 1, &Id, 4);
    WriteFrame(body, sizeof body, false, false);
}

void TGetObjectsRequest::ReadReply(const uint8_t* data, int32_t size)
{
    if (size > 0)
        FData.Add(data, size);
    // Rewound so that the listener reads from the first byte. Add moves to the end by itself
    // before writing, so the next frame is still appended.
    FData.Stream.SetPosition(0);
}

TCompletion TGetObjectsRequest::Complete(TKvtClient& client, int32_t)
{
    if (client.OnReceiveObjects)
        client.OnReceiveObjects(&client, Id, FData.Stream);
    return cpKeep;
}

TAddNewsMessageRequest::TAddNewsMessageRequest(TRequestPool& pool, const TAddNewsParams& p)
    : TRequest(pool, kvt::cmdAddNewsMessage), FBody(8 + 16 + 16)
{
    // The fixed part is 8 + 16 + 16 = 40 bytes: time at 0, news id at 8, group at 24. The two
    // chunked strings follow from byte 40, and the body carries no request id.
    std::memcpy(FBody.data(), &p.DateTime, 8);
    std::memcpy(FBody.data() + 8, &p.News, 16);
    std::memcpy(FBody.data() + 24, &p.Group, 16);
    PutChunked(FBody, p.First);
    PutChunked(FBody, p.Second);
}

void TAddNewsMessageRequest::Send()
{
    WriteFrame(FBody.data(), int32_t(FBody.size()), true);
}

// ---- markets, leaders, chains

void TGetMarketsRequest::ReadReply(const uint8_t* data, int32_t size)
{
    TWireReader r(data, size_t(size));
    std::vector<std::string> lines;
    while (!r.AtEnd()) {
        // The code is read in a statement of its own: within one expression C++ does not fix which
        // of two reads runs first, and code and name could change places.
        std::string code = r.ChunkedString();
        lines.push_back(code + "=" + r.ChunkedString());
    }
    Lines = std::move(lines);
}

TCompletion TGetMarketsRequest::Complete(TKvtClient& client, int32_t)
{
    if (client.OnGetMarkets)
        client.OnGetMarkets(&client, Id, Lines);
    return cpFree;
}

void TGetSubscribedListRequest::ReadReply(const uint8_t* data, int32_t size)
{
    if (size > 0) {
        FData.Add(data, size);
        return;
    }
    FData.End();
    // Empties the stream even when inflating raises, so the collected bytes are not decoded again
    // with the next answer.
    struct TClear {
        TMemoryStreamEx& Stream;
        ~TClear() { Stream.Clear(); }
    } clear{FData.Stream};
    List = InflateStringList(FData.Stream.Memory(), size_t(FData.Stream.GetSize()));
}

void TGetSubscribedListRequest::Reset()
{
    FData.Clear();
    List.clear();
}

TCompletion TGetSubscribedListRequest::Complete(TKvtClient& client, int32_t frameLength)
{
    if (frameLength != 0)
        return cpWait;
    // Both lists arrive in the same form; the command alone decides which event gets them, and
    // only the markets event is passed the id.
    if (Command == kvt::cmdGetSubscribedMarkets) {
        if (client.OnSubscribedMarkets)
            client.OnSubscribedMarkets(&client, Id, List);
    } else if (client.OnSubscribedSymbols) {
        client.OnSubscribedSymbols(&client, List);
    }
    return cpFree;
}

void TGetMarketSnapsotCategoryRequest::ReadReply(const uint8_t* data, int32_t size)
{
    TWireReader r(data, size_t(size));
    std::vector<std::string> lines;
    while (!r.AtEnd()) {
        // Read before the text for the same reason as the market code above: the order of the two
        // reads must be fixed. An id 7 with text "Gainers" gives the line "7;Gainers".
        const int32_t id = r.I32();
        lines.push_back(std::to_string(id) + ";" + r.ChunkedString());
    }
    Lines = std::move(lines);
}

TCompletion TGetMarketSnapsotCategoryRequest::Complete(TKvtClient& client, int32_t)
{
    if (client.OnMarketSnapshotCategory)
        client.OnMarketSnapshotCategory(&client, Lines);
    return cpFree;
}

// A nonzero Kind selects the subscribing command and keeps the request alive after each answer;
// zero asks once, and the request is freed with its answer.
TRequestMarketSnapshotRequest::TRequestMarketSnapshotRequest(TRequestPool& pool, const TLeadersParams& p)
    : TRequest(pool, p.Kind != 0 ? kvt::cmdRequestMarketSnapshot : kvt::cmdGetMarketSnapshot),
      Market(p.Market.Get()), Category(p.Category), Subscribed(p.Kind != 0)
{
}

void TRequestMarketSnapshotRequest::Send()
{
    if (Cancelled) {
        // The cancel names the request it ends: [154][4][its id].
        TKvtClient& client = FPool.Client();
        // The cancel is written once, and only while connected and logged in; otherwise the call
        // returns and leaves Sent as it was.
        if (Sent || client.State() != csConnected || !FPool.LoggedIn)
            return;
        try {
            client.SendFrame(uint32_t(kvt::cmdCancelMarketSnapshot), &Id, 4);
            // Reached only when SendFrame did not raise. After a connection error Sent stays
            // false, so a later call can try the cancel again.
            Sent = true;
        } catch (const ETcpClientError&) {
        }
        return;
    }
    TLeadersParams body{};
    // On the wire this field carries the request id. The caller's Kind was used up in the
    // constructor, where it chose the command.
    body.Kind = Id;
    body.Category = Category;
    body.Market.Set(Market);
    WriteFrame(&body, sizeof body, true);
}

void TRequestMarketSnapshotRequest::ReadReply(const uint8_t* data, int32_t size)
{
    Lines = SplitLines(std::string(reinterpret_cast<const char*>(data), size_t(size)));
}

TCompletion TRequestMarketSnapshotRequest::Complete(TKvtClient& client, int32_t)
{
    if (Cancelled)
        return cpKeep; // a late frame; the request goes once its cancel is written
    if (client.OnLeadersUpdated)
        client.OnLeadersUpdated(&client, Market, Category, Lines);
    return Subscribed ? cpKeep : cpFree;
}

TGetChainRequest::TGetChainRequest(TRequestPool& pool, int32_t command, const TChainParams& p)
    : TRequest(pool, command), FParams(p)
{
    // Data starts with a length byte followed by the characters. The length is held to the room of
    // the field, 15 here and 11 in the other future-chain form, so a length byte of 200 still
    // copies no more than that. An option chain of another kind takes no symbol from Data.
    if (p.Kind == 1) {
        Symbol = std::string(reinterpret_cast<const char*>(p.Data + 1), std::min<uint8_t>(p.Data[0], 15));
    } else if (command == kvt::cmdGetFutureChain) {
        Symbol = std::string(reinterpret_cast<const char*>(p.Data + 1), std::min<uint8_t>(p.Data[0], 11));
    }
}

void TGetChainRequest::Send()
{
    FParams.Id = Id;
    WriteFrame(&FParams, sizeof FParams, true);
}

void TGetChainRequest::ReadReply(const uint8_t* data, int32_t size)
{
    if (size > 0) {
        FData.Add(data, size);
        return;
    }
    FData.End();
    struct TClear {
        TMemoryStreamEx& Stream;
        ~TClear() { Stream.Clear(); }
    } clear{FData.Stream};
    std::vector<uint8_t> plain;
    InflateCapped(FData.Stream.Memory(), size_t(FData.Stream.GetSize()), plain, size_t(kvt::MaxDecodedSize));
    TWireReader r(plain.data(), plain.size());
    TChainResult rows;
    // Rows end at one with an empty ident or when fewer bytes than a whole row are left; such a
    // remainder is ignored.
    while (r.Remaining() >= sizeof(TChainRow)) {
        TChainRow row;
        r.Read(static_cast<void*>(&row), sizeof row);
        if (row.Symbol.Ident.Length == 0)
            break;
        rows.push_back(row);
    }
    Rows = std::move(rows);
    // Set last, after the rows are in place: Complete answers cpWait until then, so a reply that
    // raised while decoding is not reported as a finished chain.
    FComplete = true;
}

void TGetChainRequest::Reset()
{
    FData.Clear();
    Rows.clear();
    // Has to fall together with the rows, or the first data frame of a new answer would complete
    // the request with an empty chain.
    FComplete = false;
}

TCompletion TGetChainRequest::Complete(TKvtClient& client, int32_t)
{
    if (!FComplete)
        return cpWait;
    const auto& event = Command == kvt::cmdGetOptionChain ? client.OnOptionChain : client.OnFutureChain;
    if (event)
        event(&client, Symbol, Rows);
    return cpFree;
}

TGetSymbolChainRequest::TGetSymbolChainRequest(TRequestPool& pool, const std::string& symbol)
    : TRequest(pool, kvt::cmdGetSymbolChain), Symbol(symbol.substr(0, 15))
{
}

void TGetSymbolChainRequest::Send()
{
    std::vector<uint8_t> text;
    PutChunked(text, Symbol);
    const std::vector<uint8_t> body = IdBody(Id, text);
    WriteFrame(body.data(), int32_t(body.size()), true);
}

void TGetSymbolChainRequest::ReadReply(const uint8_t* data, int32_t size)
{
    // Cleared before inflating, so a reply that raises leaves an empty list and not the previous
    // one.
    List.clear();
    List = InflateStringList(data, size_t(size));
}

TCompletion TGetSymbolChainRequest::Complete(TKvtClient& client, int32_t)
{
    if (client.OnSymbolChain)
        client.OnSymbolChain(&client, Symbol, List);
    return cpFree;
}

TCreateSymbolRequest::TCreateSymbolRequest(TRequestPool& pool, int32_t command, const uint8_t* block, size_t size)
    : TRequest(pool, command), FBody(4 + size)
{
    std::memcpy(FBody.data() + 4, block, size);
}

void TCreateSymbolRequest::Send()
{
    // The command code serves as the id, so it is set before the id is copied into the space the
    // constructor left at the front of the body.
    SetId(Command);
    std::memcpy(FBody.data(), &Id, 4);
    WriteFrame(FBody.data(), int32_t(FBody.size()), true);
}

void TCreateSymbolRequest::ReadReply(const uint8_t* data, int32_t size)
{
    Text.assign(reinterpret_cast<const char*>(data), size_t(size));
}

TCompletion TCreateSymbolRequest::Complete(TKvtClient& client, int32_t)
{
    // One class serves futures and options; the command picks the event. The request is kept
    // afterwards, so later replies under the same id still find it.
    const auto& event = Command == kvt::cmdCreateFuture ? client.OnReceiveCreatedFuture : client.OnReceiveCreatedOption;
    if (event)
        event(&client, Text);
    return cpKeep;
}

// ---- account

void TUserInfoRequest::ReadReply(const uint8_t* data, int32_t size)
{
    Text.assign(reinterpret_cast<const char*>(data), size_t(size));
}

TCompletion TUserInfoRequest::Complete(TKvtClient& client, int32_t)
{
    if (client.OnUserInfo)
        client.OnUserInfo(&client, Text);
    return cpFree;
}

void TUpdateUserInfoRequest::ReadReply(const uint8_t* data, int32_t size)
{
    TWireReader r(data, size_t(size));
    Result = r.ChunkedString();
}

TCompletion TUpdateUserInfoRequest::Complete(TKvtClient& client, int32_t)
{
    if (client.OnUserInfoUpdated)
        client.OnUserInfoUpdated(&client, Result);
    return cpFree;
}

void TGetPermissionsRequest::Send()
{
    // Uses a fixed id, which is also the whole body: four bytes, sent without waiting for a login.
    SetId(FixedId);
    WriteFrame(&Id, 4, false);
}

void TGetPermissionsRequest::ReadReply(const uint8_t* data, int32_t size)
{
    if (size > 0)
        FData.Add(data, size);
    FData.Stream.Seek(0, soEnd);
}

TCompletion TGetPermissionsRequest::Complete(TKvtClient& client, int32_t)
{
    if (client.OnReceivePermissions)
        client.OnReceivePermissions(&client, FData.Stream);
    return cpKeep;
}

void TGetSymbolLimitation::ReadReply(const uint8_t* data, int32_t size)
{
    // A reply shorter than four bytes is filled up with zeros and a longer one is cut, so Limit is
    // always built from four defined bytes. On a little-endian machine the two bytes 2C 01 give
    // 300.
    uint8_t bytes[4] = {};
    std::memcpy(bytes, data, std::min<size_t>(size_t(size), 4));
    std::memcpy(&Limit, bytes, 4);
}

TCompletion TGetSymbolLimitation::Complete(TKvtClient& client, int32_t)
{
    if (client.OnReceiveSymbolLimitation)
        client.OnReceiveSymbolLimitation(&client, Limit);
    return cpKeep;
}

// The symbol is cut to 22 characters here, so the text sent later always fits one chunk: a length
// byte and the characters.
TFundementalRequest::TFundementalRequest(TRequestPool& pool, const std::string& symbol)
    : TRequest(pool, kvt::cmdFundamental), FSymbol(symbol.substr(0, 22))
{
}

void TFundementalRequest::Send()
{
    std::vector<uint8_t> text;
    PutChunked(text, FSymbol);
    const std::vector<uint8_t> body = IdBody(Id, text);
    WriteFrame(body.data(), int32_t(body.size()), false, false);
}

void TFundementalRequest::ReadReply(const uint8_t* data, int32_t size)
{
    List.clear();
    List = InflateStringList(data, size_t(size));
}

TCompletion TFundementalRequest::Complete(TKvtClient& client, int32_t)
{
    if (client.OnFundamental)
        client.OnFundamental(&client, Id, List);
    // Kept after the event, so each further reply replaces List and is reported again.
    return cpKeep;
}
