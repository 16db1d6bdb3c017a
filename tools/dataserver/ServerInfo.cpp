// The data server's answers about symbols (lookup, information, lists),
// news, markets, leaders, chains and the account, from the synthetic data.
#include "base/VdfTypes.h"
#include "serverfeed/client/KvtProtocol.h"
#include "tools/dataserver/ServerReplies.h"
#include "tools/dataserver/SyntheticHistory.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>

namespace dsrv {

namespace {

// The field takes n + 1 bytes whatever the text: a length byte, the text cut to n, zeros to the
// end. "NAM" with n = 9 gives 3, three letters and six zeros, ten bytes. The fixed offsets of the
// records below depend on this.
void PutShort(TBytes& out, const std::string& s, size_t n)
{
    const size_t len = std::min(s.size(), n);
    out.push_back(uint8_t(len));
    out.insert(out.end(), s.begin(), s.begin() + long(len));
    out.insert(out.end(), n - len, 0);
}

// A zero-terminated text in a field of n bytes.
void PutText(TBytes& out, const std::string& s, size_t n)
{
    // One byte is kept for the terminator, so a field of 60 holds at most 59 characters. n must be
    // at least 1, or n - 1 wraps round.
    const size_t len = std::min(s.size(), n - 1);
    out.insert(out.end(), s.begin(), s.begin() + long(len));
    out.insert(out.end(), n - len, 0);
}

// The 16 bytes go out in memory order, so the layout of TGUID is the layout on the wire.
void PutGuid(TBytes& out, const TGUID& g)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&g);
    out.insert(out.end(), b, b + 16);
}

std::string Upper(std::string s)
{
    // std::toupper is undefined for negative values other than EOF, hence the cast for characters
    // above 127.
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Most requests start with their 32-bit id. The body must hold at least four bytes, as no size is
// passed here; memcpy spares the read any alignment.
int32_t IdOf(const uint8_t* body)
{
    int32_t id;
    std::memcpy(&id, body, 4);
    return id;
}

// Reads what PutShort writes: a length byte at offset at, then the text. The length is held to the
// field's n and to the bytes really present, so a wrong length byte cannot lead past the body.
// With size 21 and at 5, at most 15 characters are read.
std::string ShortAt(const uint8_t* body, int32_t size, size_t at, size_t n)
{
    if (size_t(size) < at + 1)
        return {};
    const size_t len = std::min<size_t>({body[at], n, size_t(size) - at - 1});
    return std::string(reinterpret_cast<const char*>(body + at + 1), len);
}

// A chunked string at the start of data (as much as is present); used gets
// the bytes it took.
std::string ChunkedAt(const uint8_t* data, int32_t size, size_t* used = nullptr)
{
    std::string s;
    size_t at = 0;
    while (size > 0 && at < size_t(size)) {
        // Each chunk is a length byte and its bytes; a length of 255 says that another chunk
        // follows. A text of 300 characters comes as 255 + 45, and one of exactly 255 ends with a
        // chunk of length 0.
        const size_t claimed = data[at];
        ++at;
        const size_t n = std::min<size_t>(claimed, size_t(size) - at);
        s.append(reinterpret_cast<const char*>(data + at), n);
        at += n;
        // n is the length after clipping, so a chunk cut short by the end of the data ends the
        // string as well.
        if (n < 255)
            break;
    }
    // The count includes the length bytes, so data + used is where a following string starts;
    // AnswerAddNews reads its second text there.
    if (used)
        *used = at;
    return s;
}

// Days to whole minutes: 45000.5 becomes 64800720. The small addend keeps a time that is a whole
// minute, but lies a rounding error below it as a double, from falling into the minute before.
uint32_t Stamp(double dateTime)
{
    return uint32_t(std::floor(dateTime * 1440.0 + 1e-7));
}

// The GUID depends on the symbol's Key alone, so every record of a symbol carries the same one.
// The two halves are separate declarators and so are drawn in a fixed order, a before b.
TGUID SymbolGuid(const TSyntheticSymbol& s)
{
    uint64_t state = s.Key ^ 0x475549440000ull;
    TGUID g;
    const uint64_t a = SplitMix(state), b = SplitMix(state);
    std::memcpy(static_cast<void*>(&g), &a, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(&g) + 8, &b, 8);
    return g;
}

// The lookup by description searches this same text that the records carry, so a hit always shows
// the text that matched.
std::string DescriptionOf(const TSyntheticSymbol& s)
{
    return s.Name + " Synthetic Corp.";
}

// What a symbol is, read from its name: the chains name their contracts
// "<root> F<quarter>" (futures) and "<root><C|P><strike>.<month>" (options),
// the root being the underlying's first six characters; any other name is a
// stock. A contract asked for later (its details, a saved workspace) is known
// again without its chain.
struct TContract {
    uint8_t Category = scStock;
    // Stays empty for stocks and future roots; SymbolRecord then writes an empty fourth code.
    std::string Underlying;
    double Strike = 0;
    bool Call = false;
    // In days, on the same scale as NowDateTime; 0 where the name gives no expiration.
    double Expiration = 0;
};

// The future roots the lookup lists beside the market's symbols; a root's
// chain holds "<root> F1" to "<root> F4".
const char* const FutureRoots[] = {"ES", "NQ", "CL", "GC"};

bool IsFutureRoot(const std::string& name)
{
    return std::any_of(std::begin(FutureRoots), std::end(FutureRoots), [&](const char* r) { return name == r; });
}

// Tries the forms in turn: a root, a future, an option. Whatever fails a test is returned with the
// default category of a stock, so no name is refused.
TContract ContractOf(const std::string& name)
{
    TContract c;
    if (IsFutureRoot(name)) {
        c.Category = scFutureRoot;
        return c;
    }
    // The number must be there and have at most six digits, so the std::stoi calls below can
    // neither throw nor overflow.
    const auto digits = [](const std::string& t) {
        return !t.empty() && t.size() <= 6 &&
               std::all_of(t.begin(), t.end(), [](unsigned char ch) { return std::isdigit(ch); });
    };
    const double today = std::floor(NowDateTime());
    // f is the length of the root, which AnswerChain cuts to six characters. "ES F2" has f = 2 and
    // the digits "2", so its underlying is "ES" and it expires 182 days from today.
    if (const size_t f = name.rfind(" F"); f != std::string::npos && f >= 1 && f <= 6 && digits(name.substr(f + 2))) {
        c.Category = scFuture;
        c.Underlying = name.substr(0, f);
        // Counted from the current day with the same step as in AnswerChain; change both together,
        // or a contract's details will disagree with its chain. The same holds for the 30 days of
        // options below.
        c.Expiration = today + 91 * std::stoi(name.substr(f + 2));
        return c;
    }
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || !digits(name.substr(dot + 1)))
        return c;
    // Walks back from the dot over the strike's digits. In "ABCC105.2" the dot is at 7 and the
    // walk stops at 4: the letter before is C, the underlying "ABC", the strike 105, the
    // expiration 60 days ahead.
    size_t at = dot;
    while (at > 0 && std::isdigit(static_cast<unsigned char>(name[at - 1])))
        --at;
    // Refused are a name without strike digits, one without C or P before them, and a root outside
    // one to six characters (at counts the root and the letter, so 2 to 7).
    if (at == dot || at < 2 || at > 7 || (name[at - 1] != 'C' && name[at - 1] != 'P'))
        return c;
    c.Category = scStockOption;
    c.Underlying = name.substr(0, at - 1);
    c.Call = name[at - 1] == 'C';
    c.Strike = std::stod(name.substr(at, dot - at));
    c.Expiration = today + 30 * std::stoi(name.substr(dot + 1));
    return c;
}

// The 400-byte symbol record; fourth code: the underlying of a derivative.
TBytes SymbolRecord(const TSyntheticSymbol& s, const std::string& ident, const std::string& description,
                    uint8_t category, const std::string& fourthCode)
{
    // The clock is read once, so the day and the time handed to the history belong together even
    // around midnight.
    const double now = NowDateTime();
    const TSyntheticHistory history(std::floor(now), now);
    const std::vector<int> days = history.IntradayDays();
    const std::vector<TServerBar> daily = history.Daily(s);
    TBytes r;
    PutI32(r, s.Number);
    PutI32(r, 0);
    static const uint16_t periods[10] = {65535, 1, 5, 10, 15, 30, 60, 1440, 0, 0};
    // Ten slots of 24 bytes each, after the 8 bytes above. Slots with period 0 are unused and
    // written as zeros, so that the fields behind them start at offset 248.
    for (uint16_t p : periods) {
        const bool present = p != 0;
        uint32_t first = 0, last = 0;
        // Without daily bars the period 1440 takes the next branch and gets the span of the
        // intraday days.
        if (p == 1440 && !daily.empty()) {
            first = Stamp(daily.front().DateTime);
            last = Stamp(daily.back().DateTime);
        } else if (present) {
            // front and back need at least one intraday day in the list.
            first = Stamp(days.front() + SessionStartMinute / 1440.0);
            // On the current day the session's last minute may still lie ahead; the minimum keeps
            // the record from claiming bars later than now.
            last = Stamp(std::min(now, days.back() + (SessionStartMinute + SessionMinutes - 1) / 1440.0));
        }
        PutI32(r, present ? 1 : 0);
        PutI32(r, 0);
        PutU32(r, first);
        PutU32(r, last);
        PutI32(r, present ? 1 : 0);
        PutU16(r, p);
        PutU16(r, 0);
    }
    // Offset 248, where the description of the symbol itself starts. AnswerUpdateHistory sends the
    // record from here on, so the slots above must keep their size.
    PutU8(r, 0);        // flag
    PutU8(r, category); // TFullSymbolCategory
    PutGuid(r, SymbolGuid(s));
    PutShort(r, ident, 15);
    PutShort(r, description, 45);
    PutShort(r, ident, 13);
    PutShort(r, s.Market, 9);
    PutShort(r, ident, 15);
    PutShort(r, "", 11);
    PutShort(r, fourthCode, 15);
    // The fields end at 396; the zeros fill the record up to its fixed size.
    r.resize(400, 0);
    return r;
}

// For a symbol under its own name: category and underlying come from ContractOf. AnswerChain calls
// the longer form instead, to put a contract's ident on its underlying's record.
TBytes SymbolRecord(const TSyntheticSymbol& s)
{
    const TContract c = ContractOf(s.Name);
    return SymbolRecord(s, s.Name, DescriptionOf(s), c.Category, c.Underlying);
}

// The 312-byte record of the extended lookup.
TBytes ExtendedRecord(const TSyntheticSymbol& s)
{
    const double now = NowDateTime();
    const std::vector<TServerBar> daily = TSyntheticHistory(std::floor(now), now).Daily(s);
    TBytes r;
    PutI32(r, 0);
    PutI32(r, s.Number);
    PutGuid(r, SymbolGuid(s));
    for (int i = 0; i < 8; ++i)
        PutI32(r, i == 7 ? 0 : 5);
    const TContract c = ContractOf(s.Name);
    PutU8(r, c.Category);
    PutShort(r, s.Name, 15);
    // The resize calls pad to the fixed offset of the next field. They must never fall below what
    // is already written, since a smaller size would cut the fields before: here the name ends at
    // 73 and the description starts at 83.
    r.resize(83, 0);
    PutShort(r, DescriptionOf(s), 45);
    r.resize(184, 0);
    PutShort(r, s.Name, 13);
    PutShort(r, s.Market, 9);
    r.resize(239, 0);
    PutShort(r, "", 11);
    r.resize(260, 0);
    PutShort(r, c.Underlying, 15);
    r.resize(296, 0);
    // The span of the daily bars as full date-times, not the minute stamps of the 400-byte record;
    // both are 0 if there are none.
    PutF64(r, daily.empty() ? 0 : daily.front().DateTime);
    PutF64(r, daily.empty() ? 0 : daily.back().DateTime);
    return r;
}

// 157 bytes: price scale, point value, (unnamed), minimum move, strike, ...
// Prices are in cents: the price scale of hundredths (6).
TBytes InstrumentBlock(double strike, bool call, double expiration)
{
    // The fields fill the first 61 bytes, with the strike at 25, the call flag at 44 and the
    // expiration at 53; the rest is zero.
    TBytes b;
    PutU8(b, 6);
    PutF64(b, 1.0);
    PutF64(b, 0);
    PutF64(b, 0.01);
    PutF64(b, strike);
    PutF64(b, 0);
    PutU16(b, 0);
    PutU8(b, 0);
    // 0 stands for puts and also for anything that is no option; the category in the symbol record
    // tells them apart.
    PutU8(b, call ? 1 : 0);
    PutF64(b, 0);
    PutF64(b, expiration);
    b.resize(157, 0);
    return b;
}

// Sends data in frames of at most 64 KiB and the empty frame.
void SendInFrames(TSession& session, int32_t id, const TBytes& data)
{
    // The loop never sends an empty frame itself, so the empty frame marks the end without doubt.
    // Empty data gives that frame alone.
    for (size_t at = 0; at < data.size(); at += HistoryFrameBytes)
        session.Send(id, data.data() + at, std::min(HistoryFrameBytes, data.size() - at));
    session.Send(id, nullptr, 0);
}

// The count comes first, so an empty list is four zero bytes and not an empty reply.
TBytes StringList(const std::vector<std::string>& list)
{
    TBytes b;
    PutI32(b, int32_t(list.size()));
    for (const auto& s : list)
        PutChunked(b, s);
    return b;
}

// The bits of options as used here: 1 matches at the start instead of anywhere, 2 searches the
// code, 4 the description, 0x10 filters by category, 0x80 by exchange. Case is ignored, and an
// empty pattern matches every symbol that passes the filters.
std::vector<const TSyntheticSymbol*> Matching(TServerData& data, const std::string& pattern,
                                              const std::string& exchange, uint16_t options, uint16_t categories)
{
    const std::string p = Upper(pattern);
    // The code is searched unless only the description was asked for: options 0 and 2 search the
    // code, 4 the description, 6 both.
    const bool byCode = (options & 2) || !(options & 4);
    std::vector<const TSyntheticSymbol*> found;
    auto take = [&](const TSyntheticSymbol* s) {
        if ((options & 0x80) && !exchange.empty() && Upper(s->Market) != Upper(exchange))
            return;
        // categories is a bit set indexed by the category's number: a symbol passes if bit number
        // Category is set.
        if ((options & 0x10) && !(categories & (1u << ContractOf(s->Name).Category)))
            return;
        auto matches = [&](const std::string& text) {
            const std::string t = Upper(text);
            // rfind with position 0 can only match at the very start, so it tests for a prefix
            // without scanning the text.
            return (options & 1) ? t.rfind(p, 0) == 0 : t.find(p) != std::string::npos;
        };
        if ((byCode && matches(s->Name)) || ((options & 4) && matches(DescriptionOf(*s))))
            found.push_back(s);
    };
    // The roots first: they are made on demand, as a chain's contracts are.
    for (const char* root : FutureRoots)
        take(data.Market.Find(root));
    // The roots taken above count towards the limit of 500.
    for (const TSyntheticSymbol* s : data.Market.All()) {
        if (found.size() >= 500)
            break;
        // Roots have been offered already; without this test one that All() also holds would be
        // listed twice.
        if (!IsFutureRoot(s->Name))
            take(s);
    }
    return found;
}

void AnswerLookup(TSession& session, TServerData& data, int32_t command, const uint8_t* body, int32_t size)
{
    TBytes plain;
    // The body is the id, the pattern as string[14] at 4, the exchange as string[9] at 20 and the
    // two words at 30 and 32. A shorter body still gets a well-formed reply that holds only the
    // end record.
    if (size >= 34) {
        uint16_t options, categories;
        std::memcpy(&options, body + 30, 2);
        std::memcpy(&categories, body + 32, 2);
        for (const TSyntheticSymbol* s :
             Matching(data, ShortAt(body, size, 4, 14), ShortAt(body, size, 20, 9), options, categories)) {
            const TBytes r = command == kvt::cmdLookupSymbolEx ? ExtendedRecord(*s) : SymbolRecord(*s);
            plain.insert(plain.end(), r.begin(), r.end());
        }
    }
    plain.resize(plain.size() + (command == kvt::cmdLookupSymbolEx ? 312 : 400), 0); // the empty-Ident end
    SendInFrames(session, IdOf(body), Deflate(plain));
}

// The symbol's whole reply: its record, the trading block and the
// instrument block.
TBytes SymbolInfoReply(const TSyntheticSymbol& s)
{
    // The parts lie at fixed offsets: the record at 0, the trading block at 400, the instrument
    // block at 416, 573 bytes in all. HostileSymbolInfo writes to these offsets, so a change here
    // must be made there too.
    TBytes r = SymbolRecord(s);
    // Trading block: the zone of the server's times (UTC), then one session
    // of the whole day on all seven weekdays, as the ticks stream at every
    // hour of every day.
    PutI32(r, 1000);
    // 127 sets seven bits, one for each weekday; 0 and 1440 are the session's first minute and its
    // end.
    PutU8(r, 127);
    PutU16(r, 0);
    PutU16(r, 1440);
    PutU8(r, 0);
    PutU16(r, 0);
    PutU16(r, 0);
    PutU16(r, 0);
    const TContract c = ContractOf(s.Name);
    const TBytes instrument = InstrumentBlock(c.Strike, c.Call, c.Expiration);
    r.insert(r.end(), instrument.begin(), instrument.end());
    return r;
}

// A reply of the hostile mode, the kinds in turn (see siHostile).
TBytes HostileSymbolInfo(TServerData& data, const TSyntheticSymbol* s)
{
    // The counter picks the kind of reply and also seeds the noise, so the same market seed and
    // the same order of requests give the same bytes again.
    const uint64_t turn = data.HostileInfoReplies++;
    uint64_t state = data.Market.Seed() ^ (0x494E464Full + turn);
    auto noise = [&](TBytes& b, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            b[i] = uint8_t(SplitMix(state));
    };
    // An unknown symbol starts from zeros of the full length, so the writes at 400 and 416 below
    // stay inside the buffer.
    TBytes r = s ? SymbolInfoReply(*s) : TBytes(573, 0);
    switch (turn % 5) {
    // In turn: the record without its blocks, a trading block two bytes short, noise throughout, a
    // sound record with noise in its blocks, and a reply too short for even one 32-bit number.
    case 0: r.resize(400); break;
    case 1: r.resize(414); break;
    case 2: noise(r, 0, r.size()); break;
    case 3: {
        noise(r, 400, r.size());
        // A zone and a price scale no table has.
        const int32_t zone = int32_t(0x40000000 | uint32_t(SplitMix(state)));
        // Written after the noise, which would otherwise overwrite it.
        std::memcpy(r.data() + 400, &zone, 4);
        // Yields 27 to 255, so the sum always fits the byte.
        r[416] = uint8_t(27 + SplitMix(state) % 229);
        break;
    }
    default: r.resize(3); break;
    }
    return r;
}

void AnswerSymbolInfo(TSession& session, TServerData& data, const uint8_t* body, int32_t size)
{
    const TSyntheticSymbol* s = data.Market.Find(ShortAt(body, size, 4, 40));
    TBytes r;
    // Tested before the null check, so in this mode unknown symbols get a hostile reply too.
    if (data.SymbolInfoMode == siHostile)
        r = HostileSymbolInfo(data, s);
    else if (!s)
        PutI32(r, -1); // shorter than a record: unknown
    else
        r = SymbolInfoReply(*s);
    session.Send(IdOf(body), r);
}

void AnswerSymbolList(TSession& session, TServerData& data, const uint8_t* body, int32_t size)
{
    // The body names a market by its code in any case; no name or "ALL" lists the symbols of every
    // market.
    const std::string name = Upper(ChunkedAt(body + 4, size - 4));
    std::vector<std::string> names;
    for (const TSyntheticSymbol* s : data.Market.All())
        if (name.empty() || name == "ALL" || Upper(s->Market) == name)
            names.push_back(s->Name);
    session.Send(IdOf(body), StringList(names));
}

// ---- news

void PutNewsHead(TBytes& out, const TNewsItem& item)
{
    PutGuid(out, item.Ident);
    PutF64(out, item.DateTime);
    PutGuid(out, item.Group);
}

void AnswerNews(TSession& session, TServerData& data, int32_t command, const uint8_t* body, int32_t size)
{
    const int32_t id = IdOf(body);
    switch (command) {
    case kvt::cmdGetNewsGroups: {
        TBytes r;
        // No count is sent: the groups simply follow each other to the end of the reply.
        for (const auto& g : data.News.Groups()) {
            PutGuid(r, g.Ident);
            PutChunked(r, g.Name);
            PutI32(r, g.CharSet);
        }
        session.Send(id, r);
        return;
    }
    case kvt::cmdSubscribeNews:
        // Keeps everything after the id as raw bytes and replaces the earlier subscription; a body
        // with nothing but the id clears it.
        session.NewsGroups.assign(body + 4, body + size);
        session.Send(id, TBytes{0, 0, 0, 0});
        return;
    case kvt::cmdGetNewsHistory: {
        // A body too short for a time leaves 0, which asks for the whole history.
        double since = 0;
        if (size >= 12)
            std::memcpy(&since, body + 4, 8);
        TBytes plain;
        for (const TNewsItem& item : data.News.Items())
            if (item.DateTime >= since) {
                // Each item is led by a 1; the 0 after the loop ends the list, so no count is
                // needed.
                PutU8(plain, 1);
                PutNewsHead(plain, item);
                // The length goes out as 16 bits, so a longer header is cut to the largest length
                // they can hold.
                const std::string h = item.Header.substr(0, 65535);
                PutU16(plain, uint16_t(h.size()));
                plain.insert(plain.end(), h.begin(), h.end());
            }
        PutU8(plain, 0);
        session.Send(id, Deflate(plain));
        return;
    }
    case kvt::cmdGetNewsBody: {
        // A preset long body answers for any item and is sent just as stored, without the length
        // and compression added below. EmptyNewsBodies overrides it.
        if (!data.LongNewsBody.empty() && !data.EmptyNewsBodies) {
            session.Send(id, data.LongNewsBody);
            return;
        }
        TGUID g;
        const TNewsItem* item = nullptr;
        if (size >= 20) {
            std::memcpy(static_cast<void*>(&g), body + 4, 16);
            item = data.EmptyNewsBodies ? nullptr : data.News.Find(g);
        }
        TBytes r;
        // The length is that of the text before compression. For an unknown item or an empty body
        // it is 0 and no stream follows.
        PutI32(r, item ? int32_t(item->Body.size()) : 0);
        if (item && !item->Body.empty()) {
            const TBytes z = Deflate(TBytes(item->Body.begin(), item->Body.end()));
            r.insert(r.end(), z.begin(), z.end());
        }
        session.Send(id, r);
        return;
    }
    case kvt::cmdSetNewsParams: session.Send(id, TBytes{0, 0, 0, 0}); return;
    default: return;
    }
}

void AnswerNewsgroupContent(TSession& session, TServerData& data, const uint8_t* body, int32_t size)
{
    // Here the group's GUID comes first and the id behind it at 16, so IdOf does not fit. Without
    // a full body there is no id to answer to, and nothing is sent.
    if (size < 20)
        return;
    TGUID group;
    std::memcpy(static_cast<void*>(&group), body, 16);
    int32_t id;
    std::memcpy(&id, body + 16, 4);
    // A provider carries the categories of its name: here the newsgroup itself.
    TBytes r;
    for (const auto& g : data.News.Groups())
        if (g.Ident == group)
            PutGuid(r, g.Ident);
    session.Send(id, r);
}

// Kind 8: the newsgroups as 337-byte records (GUID, in use, name and
// description as zero-terminated texts of 60 and 256 bytes, language).
void AnswerObjects(TSession& session, TServerData& data, const uint8_t* body, int32_t size)
{
    if (size < 5)
        return;
    int32_t id;
    // The kind takes the first byte, which moves the id to offset 1. A kind other than the
    // newsgroups is answered with an empty reply.
    std::memcpy(&id, body + 1, 4);
    TBytes r;
    if (body[0] == kvt::ObjectKindNewsgroups)
        for (const auto& g : data.News.Groups()) {
            PutGuid(r, g.Ident);
            PutU8(r, 1);
            PutText(r, g.Name, 60);
            PutText(r, g.Description, 256);
            PutU32(r, 0);
        }
    session.Send(id, r);
}

// A one-way message: it carries no id and gets no reply. The time is at 0, the group at 24, and
// two chunked texts follow from 40.
void AnswerAddNews(TServerData& data, const uint8_t* body, int32_t size)
{
    if (size < 40)
        return;
    double at;
    TGUID group;
    std::memcpy(&at, body, 8);
    std::memcpy(static_cast<void*>(&group), body + 24, 16);
    size_t used = 0;
    const std::string first = ChunkedAt(body + 40, size - 40, &used);
    // If the first text used up the body, the remaining size is 0 and the second text is empty.
    const std::string second = ChunkedAt(body + 40 + used, size - 40 - int32_t(used));
    data.News.Add(group, at, first, second);
}

// ---- markets, leaders and chains

const char* const MarketCodes[3] = {"NAM", "EUR", "ASI"};
// Runs parallel to MarketCodes: the same index names the same market, in AnswerLists as in
// MarketRecords.
const char* const MarketNames[3] = {"North American market", "European market", "Asian market"};
// Sent with the numbers 1 to 3, which come back as the category of LeadersText; the order here
// must match its switch.
const char* const LeaderCategories[3] = {"Gainers", "Losers", "Most active"};

void AnswerLists(TSession& session, TServerData& data, int32_t command, const uint8_t* body)
{
    const int32_t id = IdOf(body);
    TBytes r;
    switch (command) {
    case kvt::cmdGetMarkets:
        for (int m = 0; m < 3; ++m) {
            PutChunked(r, MarketCodes[m]);
            PutChunked(r, MarketNames[m]);
        }
        session.Send(id, r);
        return;
    case kvt::cmdGetSubscribedMarkets:
        // The two pointers select the vector's range constructor, which makes one string of each
        // of the three codes.
        SendInFrames(session, id, Deflate(StringList({MarketCodes, MarketCodes + 3})));
        return;
    case kvt::cmdGetSubscribedSymbols: SendInFrames(session, id, Deflate(StringList(data.Market.BaseNames()))); return;
    case kvt::cmdGetMarketSnapshotCategory:
        for (int c = 0; c < 3; ++c) {
            PutI32(r, c + 1);
            PutChunked(r, LeaderCategories[c]);
        }
        session.Send(id, r);
        return;
    default: return;
    }
}

void AnswerLeaders(TSession& session, TServerData& data, int32_t command, const uint8_t* body, int32_t size)
{
    if (size < 16)
        return;
    const int32_t id = IdOf(body);
    uint16_t category;
    std::memcpy(&category, body + 4, 2);
    const std::string market = ShortAt(body, size, 6, 9);
    // Both commands are answered at once, but only this one leaves a subscription in the session.
    // It stays until a cancel request with the same id.
    if (command == kvt::cmdRequestMarketSnapshot)
        session.Leaders.push_back({id, market, category});
    session.Send(id, LeadersText(data, market, category));
}

std::string UnderlyingOf(const uint8_t* body, int32_t size, bool future)
{
    if (size < 21)
        return {};
    // The field starts at 5; its width is 15, except for a future request whose kind byte is not
    // 1, where it is 11. The size of 21 covers the wider form.
    return ShortAt(body, size, 5, body[4] == 1 ? 15 : future ? 11 : 15);
}

// A chain of n options nobody quotes: calls and puts at strikes 1, 2, ...
// for up to 99 monthly expirations, 1000 strikes each.
template <class TRow> void LongChain(TServerData& data, TRow& row, const std::string& root, double today)
{
    for (int i = 0; i < data.ChainRows; ++i) {
        const bool call = i % 2 == 0;
        // Calls and puts alternate, so two rows share a strike: rows 0 and 1 are C1.1 and P1.1,
        // row 2 is C2.1, and row 2000 starts again at C1.2. After 198000 rows the idents repeat.
        const int strike = 1 + i / 2 % 1000, expiration = 1 + i / 2000 % 99;
        const std::string ident = root + (call ? "C" : "P") + std::to_string(strike) + "." + std::to_string(expiration);
        data.QuietSymbols.insert(ident);
        row(ident, scStockOption, strike, call, today + 30 * expiration);
    }
}

// Option chains: calls and puts at five strikes around the price for two
// expirations, named without blanks so that they tick like any symbol;
// future chains: four quarterly contracts.
void AnswerChain(TSession& session, TServerData& data, int32_t command, const uint8_t* body, int32_t size)
{
    const bool future = command == kvt::cmdGetFutureChain;
    const std::string underlying = UnderlyingOf(body, size, future);
    // A request of another kind, a short body or an unknown underlying leaves s null, and the
    // reply then holds only its end row.
    const TSyntheticSymbol* s = size >= 21 && (body[4] == 1 || future) ? data.Market.Find(underlying) : nullptr;
    TBytes plain;
    if (s) {
        const double today = std::floor(NowDateTime());
        auto row = [&](const std::string& ident, uint8_t category, double strike, bool call, double expiration) {
            // A row is 606 bytes: a 400-byte symbol record and a 206-byte contract part with the
            // instrument block at 34. The record's number, GUID and time spans are the
            // underlying's; only the ident, the description and the category are the contract's.
            const TBytes r = SymbolRecord(*s, ident, underlying + (future ? " future" : " option"), category, s->Name);
            plain.insert(plain.end(), r.begin(), r.end());
            TBytes contract(34, 0);
            const TBytes instrument = InstrumentBlock(strike, call, expiration);
            contract.insert(contract.end(), instrument.begin(), instrument.end());
            contract.resize(206, 0);
            plain.insert(plain.end(), contract.begin(), contract.end());
        };
        // ContractOf accepts roots of at most six characters, so a longer name must be cut here
        // for its contracts to be recognised later.
        const std::string root = s->Name.substr(0, 6);
        if (future) {
            for (int q = 1; q <= 4; ++q)
                row(root + " F" + std::to_string(q), scFuture, 0, false, today + 91 * q);
        } else if (data.ChainRows > 0) {
            LongChain(data, row, root, today);
        } else {
            // The step grows with the price, and the middle strike is the nearest multiple of it.
            // A price of 47.3 has step 5 and middle 45, so the strikes run from 35 to 55.
            const double step = s->StartPrice < 20 ? 1 : s->StartPrice < 100 ? 5 : 10;
            const double atm = std::round(s->StartPrice / step) * step;
            for (int e = 1; e <= 2; ++e)
                for (int k = -2; k <= 2; ++k)
                    for (bool call : {true, false}) {
                        const double strike = atm + k * step;
                        // Step and middle are whole numbers, so the cast loses nothing and the
                        // name holds digits only, as ContractOf expects.
                        row(root + (call ? "C" : "P") + std::to_string(int(strike)) + "." + std::to_string(e),
                            scStockOption, strike, call, today + 30 * e);
                    }
        }
    }
    // One row of zeros ends the chain, whether or not any contract came before it.
    plain.resize(plain.size() + 606, 0);
    SendInFrames(session, IdOf(body), Deflate(plain));
}

void AnswerSymbolChain(TSession& session, TServerData& data, const uint8_t* body, int32_t size)
{
    const std::string symbol = ChunkedAt(body + 4, size - 4);
    std::vector<std::string> list;
    if (const TSyntheticSymbol* s = data.Market.Find(symbol)) {
        // Without a dot, find returns npos and substr keeps the whole name. "ABC" and "ABC.E"
        // therefore give the same list: ABC, ABC.E, ABC.A.
        const std::string root = s->Name.substr(0, s->Name.find('.'));
        for (const char* suffix : {"", ".E", ".A"})
            list.push_back(root + suffix);
    }
    session.Send(IdOf(body), Deflate(StringList(list)));
}

void AnswerCreate(TSession& session, int32_t command, const uint8_t* body, int32_t size)
{
    // The block's first bytes as a string[15] name the underlying.
    const std::string underlying = ShortAt(body, size, 4, 15);
    const std::string text =
        (underlying.empty() ? std::string("SYN") : underlying) + (command == kvt::cmdCreateFuture ? " F1" : " C100");
    // This reply goes out under the command's number, not under an id read from the body.
    session.Send(command, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// ---- account

void AnswerAccount(TSession& session, TServerData& data, int32_t command, const uint8_t* body, int32_t size)
{
    const int32_t id = IdOf(body);
    switch (command) {
    case kvt::cmdUserInfo: {
        const std::string text =
            "Login: " + session.Login() + "\r\nAccount: synthetic\r\nSymbol limit: " + std::to_string(data.SymbolLimit);
        session.Send(id, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        return;
    }
    case kvt::cmdUpdateUserInfo: {
        TBytes r;
        // Only the size of the block decides the answer; its contents are neither read nor kept.
        PutChunked(r, size >= 311 ? "User information updated" : "Update refused: short block");
        session.Send(id, r);
        return;
    }
    case kvt::cmdGetPermissions: {
        // The rights held: their indexes as 32-bit numbers.
        TBytes r;
        for (int32_t right : {0, 1, 2, 11})
            PutI32(r, right);
        session.Send(id, r);
        return;
    }
    case kvt::cmdGetSymbolLimitation: {
        TBytes r;
        PutI32(r, data.SymbolLimit);
        session.Send(id, r);
        return;
    }
    case kvt::cmdFundamental: {
        std::vector<std::string> list;
        // An unknown symbol gets an empty list, not an error.
        if (const TSyntheticSymbol* s = data.Market.Find(ChunkedAt(body + 4, size - 4))) {
            list = {"Name=" + DescriptionOf(*s), "Market=" + s->Market,
                    "SharesOutstanding=" + std::to_string(1000000 + (s->Key % 900) * 100000),
                    "DividendYield=" + std::to_string(double(s->Key % 500) / 100).substr(0, 4)};
        }
        session.Send(id, Deflate(StringList(list)));
        return;
    }
    default: return;
    }
}

} // namespace

// Makes the file's own record builder available to AnswerUpdateHistory.
TBytes SymbolRecordOf(const TSyntheticSymbol& s)
{
    return SymbolRecord(s);
}

std::vector<TBytes> MarketRecords(TServerData& data)
{
    std::vector<TBytes> out;
    for (int m = 0; m < 3; ++m) {
        TBytes r;
        PutU8(r, 1);
        // The seed differs by market number only, so a market has the same GUID in each call. It
        // must stay right behind the first byte, as AnswerUpdateHistory copies bytes 1 to 16 of
        // the record as the GUID.
        uint64_t state = data.Market.Seed() ^ (0x4D4B54ull + uint64_t(m));
        const uint64_t a = SplitMix(state), b = SplitMix(state);
        PutU32(r, uint32_t(a));
        PutU32(r, uint32_t(a >> 32));
        PutU32(r, uint32_t(b));
        PutU32(r, uint32_t(b >> 32));
        PutShort(r, MarketCodes[m], 9);
        PutShort(r, MarketNames[m], 59);
        PutI32(r, m);
        PutU32(r, Stamp(std::floor(NowDateTime())));
        PutU8(r, 0x1F);
        PutU16(r, uint16_t(SessionStartMinute));
        // The end is the minute after the session's last one, which SymbolRecord computes with -
        // 1.
        PutU16(r, uint16_t(SessionStartMinute + SessionMinutes));
        PutU8(r, 0);
        PutU8(r, 0);
        PutU16(r, 0);
        PutU16(r, 0);
        PutU8(r, 0);
        out.push_back(r);
    }
    return out;
}

TBytes LeadersText(TServerData& data, const std::string& market, uint16_t category)
{
    std::vector<const TSyntheticSymbol*> list;
    for (const TSyntheticSymbol* s : data.Market.All())
        if (s->Market == market)
            list.push_back(s);
    // The relative change since the previous close: 103 after 100 is 0.03.
    auto change = [](const TSyntheticSymbol* s) { return s->Price / s->PreviousClose - 1; };
    // Category 2 sorts the largest losses first and 3 the largest volume; any other number is
    // treated as the gainers. The sort is stable, so equal symbols keep the market's order.
    std::stable_sort(list.begin(), list.end(), [&](auto* a, auto* b) {
        switch (category) {
        case 2: return change(a) < change(b);
        case 3: return a->TotalVolume > b->TotalVolume;
        default: return change(a) > change(b);
        }
    });
    // One ident a line: the client joins the lines into the idents it hands on.
    std::string text;
    // At most ten idents; a market code that no symbol carries exactly, case included, gives an
    // empty text.
    for (size_t i = 0; i < list.size() && i < 10; ++i)
        text += list[i]->Name + "\r\n";
    return TBytes(text.begin(), text.end());
}

// Returns whether the command is known, not whether a reply was sent: a news message that is too
// short still returns true. AnswerRequest hands on every command that is not a history request.
bool AnswerInfoRequest(TSession& session, TServerData& data, int32_t command, const uint8_t* body, int32_t size)
{
    switch (command) {
    case kvt::cmdLookupSymbol:
    case kvt::cmdLookupSymbolEx: AnswerLookup(session, data, command, body, size); return true;
    case kvt::cmdGetSymbolInfo: AnswerSymbolInfo(session, data, body, size); return true;
    case kvt::cmdGetSymbolList: AnswerSymbolList(session, data, body, size); return true;
    case kvt::cmdGetNewsGroups:
    case kvt::cmdSubscribeNews:
    case kvt::cmdGetNewsHistory:
    case kvt::cmdGetNewsBody:
    case kvt::cmdSetNewsParams: AnswerNews(session, data, command, body, size); return true;
    case kvt::cmdGetNewsgroupContent: AnswerNewsgroupContent(session, data, body, size); return true;
    case kvt::cmdGetObjects: AnswerObjects(session, data, body, size); return true;
    case kvt::cmdAddNewsMessage: AnswerAddNews(data, body, size); return true;
    case kvt::cmdGetMarkets:
    case kvt::cmdGetSubscribedMarkets:
    case kvt::cmdGetSubscribedSymbols:
    case kvt::cmdGetMarketSnapshotCategory: AnswerLists(session, data, command, body); return true;
    case kvt::cmdRequestMarketSnapshot:
    case kvt::cmdGetMarketSnapshot: AnswerLeaders(session, data, command, body, size); return true;
    case kvt::cmdCancelMarketSnapshot:
        // Drops every subscription with this id and sends no reply; an id that is not subscribed
        // changes nothing.
        std::erase_if(session.Leaders, [&](const TLeaderSubscription& l) { return l.Id == IdOf(body); });
        return true;
    case kvt::cmdGetOptionChain:
    case kvt::cmdGetFutureChain: AnswerChain(session, data, command, body, size); return true;
    case kvt::cmdGetSymbolChain: AnswerSymbolChain(session, data, body, size); return true;
    case kvt::cmdCreateFuture:
    case kvt::cmdCreateOption: AnswerCreate(session, command, body, size); return true;
    case kvt::cmdUserInfo:
    case kvt::cmdUpdateUserInfo:
    case kvt::cmdGetPermissions:
    case kvt::cmdGetSymbolLimitation:
    case kvt::cmdFundamental: AnswerAccount(session, data, command, body, size); return true;
    default: return false;
    }
}

} // namespace dsrv
