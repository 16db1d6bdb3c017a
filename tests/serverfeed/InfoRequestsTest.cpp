// Symbols, news, markets, leaders, chains and the account against the data
// server: each request as a table of cases, and the edge cases of the reply
// forms with replies made by hand.
#include "ServerSession.h"

#include "serverfeed/client/KvtInfoRequests.h"
#include "serverfeed/client/KvtMarkets.h"
#include "tools/dataserver/ServerEncoders.h"
#include "tools/dataserver/SyntheticMarket.h"

#include <cstring>
#include <map>

namespace {

// The events of one kind, by request id, from the reader thread.
template <class T> struct TSeen {
    // Callbacks add on the reader thread while the test thread polls, so each access to Items goes
    // through this lock.
    std::mutex Lock;
    std::map<int32_t, std::vector<T>> Items;
    void Add(int32_t id, T v)
    {
        std::lock_guard l(Lock);
        Items[id].push_back(std::move(v));
    }
    // An id without events gets an empty entry here and counts as 0, so polling before the first
    // event is fine.
    size_t Count(int32_t id)
    {
        std::lock_guard l(Lock);
        return Items[id].size();
    }
    // Returns a copy taken under the lock, so a test can index it while more events arrive. For an
    // id without events the copy is empty, which is why the tests call Wait before they take
    // element 0.
    std::vector<T> Get(int32_t id)
    {
        std::lock_guard l(Lock);
        return Items[id];
    }
    // Polls Count, which takes and releases the lock on each try, so the reader thread can add in
    // between. The number n is the total since the test began, not the number of new events: a
    // second event under the same id needs n = 2.
    bool Wait(int32_t id, size_t n = 1)
    {
        return Eventually([&] { return Count(id) >= n; });
    }
};

using TLines = std::vector<std::string>;

// Fixture that turns the client's callbacks into recorded values. An event that carries a request
// id is stored under it; one that carries none is stored under its command number, or under 0 for
// the symbol limit. A test therefore sends, waits on the right key and then inspects the copy.
class InfoRequests : public ServerSessionTest {
protected:
    TSeen<TKvtSymbols> Lookups;
    TSeen<TClientSymbolInfo> Infos;
    TSeen<TLines> Lists; // every list event, keyed by id (0 where the event has none)
    // Shared by news bodies, the "set" mark of the news parameters, created contract names and
    // user information. The first two are keyed by request id, the others by command number.
    TSeen<std::string> Texts;
    TSeen<TNewsMessage> Pushed;
    TSeen<TNewsMessages> NewsHistories;
    TSeen<TNewsGroups> Groups;
    TSeen<int32_t> Limits;
    TSeen<std::vector<uint8_t>> Streams;
    TSeen<TChainResult> Chains;

    // The callbacks are assigned between the base SetUp and Connect, so they are in place before
    // the session starts and the first reply can arrive.
    void SetUp() override
    {
        ServerSessionTest::SetUp();
        Client.OnLookupCompleted = [this](TKvtClient*, int32_t id, TKvtSymbols& s) { Lookups.Add(id, s); };
        Client.OnGetSymbolInfo = [this](TKvtClient*, int32_t id, const TClientSymbolInfo& i) { Infos.Add(id, i); };
        // The bytes are copied into a vector so that the test can parse them after the callback
        // has returned.
        Client.OnReceiveSymbolList = [this](TKvtClient*, const uint8_t* d, int32_t n) {
            Streams.Add(kvt::cmdGetSymbolList, std::vector<uint8_t>(d, d + n));
        };
        Client.OnNewsGroupsRetrieved = [this](TKvtClient*, int32_t id, TNewsGroups& g) { Groups.Add(id, g); };
        Client.OnNewsHistoryRetrieved = [this](TKvtClient*, int32_t id, TNewsMessages& m) { NewsHistories.Add(id, m); };
        Client.OnNewNewsMessageCame = [this](TKvtClient*, int32_t id, const TNewsMessage& m) { Pushed.Add(id, m); };
        Client.OnNewsBodyRetrieved = [this](TKvtClient*, int32_t id, const std::string& t) { Texts.Add(id, t); };
        Client.OnNewsParamsSet = [this](TKvtClient*, int32_t id) { Texts.Add(id, "set"); };
        Client.OnReceiveNewsgroupContent = [this](TKvtClient*, int32_t id, const TGUID&, TGUIDList& l) {
            TLines guids;
            for (int i = 0; i < l.Count(); ++i) {
                TGUID g;
                l.Get(i, g);
                guids.push_back(GUIDToString(g));
            }
            Lists.Add(id, guids);
        };
        Client.OnReceiveObjects = [this](TKvtClient*, int32_t id, TStream& s) { Streams.Add(id, ReadAll(s)); };
        Client.OnGetMarkets = [this](TKvtClient*, int32_t id, const TLines& l) { Lists.Add(id, l); };
        Client.OnSubscribedMarkets = [this](TKvtClient*, int32_t id, const TLines& l) { Lists.Add(id, l); };
        Client.OnSubscribedSymbols = [this](TKvtClient*, const TLines& l) { Lists.Add(kvt::cmdGetSubscribedSymbols, l); };
        Client.OnMarketSnapshotCategory = [this](TKvtClient*, const TLines& l) {
            Lists.Add(kvt::cmdGetMarketSnapshotCategory, l);
        };
        // The market and category go in front as one extra line, because the event has no id to
        // tell updates apart. An update for EUR, category 1, with ten idents is stored as "EUR/1"
        // plus ten lines, 11 in all.
        Client.OnLeadersUpdated = [this](TKvtClient*, const std::string& m, uint16_t c, const TLines& l) {
            TLines withKey{m + "/" + std::to_string(c)};
            withKey.insert(withKey.end(), l.begin(), l.end());
            Lists.Add(kvt::cmdRequestMarketSnapshot, withKey);
        };
        Client.OnOptionChain = [this](TKvtClient*, const std::string&, TChainResult& r) {
            Chains.Add(kvt::cmdGetOptionChain, r);
        };
        Client.OnFutureChain = [this](TKvtClient*, const std::string&, TChainResult& r) {
            Chains.Add(kvt::cmdGetFutureChain, r);
        };
        Client.OnSymbolChain = [this](TKvtClient*, const std::string&, const TLines& l) {
            Lists.Add(kvt::cmdGetSymbolChain, l);
        };
        Client.OnReceiveCreatedFuture = [this](TKvtClient*, const std::string& t) { Texts.Add(kvt::cmdCreateFuture, t); };
        Client.OnReceiveCreatedOption = [this](TKvtClient*, const std::string& t) { Texts.Add(kvt::cmdCreateOption, t); };
        Client.OnUserInfo = [this](TKvtClient*, const std::string& t) { Texts.Add(kvt::cmdUserInfo, t); };
        Client.OnUserInfoUpdated = [this](TKvtClient*, const std::string& t) { Texts.Add(kvt::cmdUpdateUserInfo, t); };
        // The position is checked before ReadAll moves it. The client hands over a stream that
        // keeps growing from reply to reply, so its position has to stay at the end.
        Client.OnReceivePermissions = [this](TKvtClient*, TStream& s) {
            EXPECT_EQ(s.GetPosition(), s.GetSize()) << "at the end of the data";
            Streams.Add(kvt::cmdGetPermissions, ReadAll(s));
        };
        Client.OnReceiveSymbolLimitation = [this](TKvtClient*, int32_t v) { Limits.Add(0, v); };
        Client.OnFundamental = [this](TKvtClient*, int32_t id, const TLines& l) { Lists.Add(id, l); };
        Connect();
    }

    // Reads the whole stream from the start wherever its position is, then puts the position back,
    // so that recording an event does not disturb the owner of the stream.
    static std::vector<uint8_t> ReadAll(TStream& s)
    {
        const int64_t at = s.GetPosition();
        std::vector<uint8_t> b(size_t(s.GetSize()));
        s.SetPosition(0);
        s.Read(b.data(), int64_t(b.size()));
        s.SetPosition(at);
        return b;
    }

    // Replaces the server's answer to a command by fixed frames.
    void Reply(int32_t command, std::vector<dsrv::TBytes> frames, bool idAfterGuid = false)
    {
        // The frames are captured by value because the handler runs after Reply has returned. The
        // request id is taken from the first four bytes of the body, or from offset 16 for
        // commands whose body begins with a GUID, and the frames go out under that id. The handler
        // stays until the next Reply for the same command.
        Server.SetHandler(command, [frames, idAfterGuid](dsrv::TSession& s, int32_t, const uint8_t* body, int32_t) {
            int32_t id;
            std::memcpy(&id, body + (idAfterGuid ? 16 : 0), 4);
            for (const auto& f : frames)
                s.Send(id, f);
        });
    }
};

// Builds a plain 400-byte symbol record with just its Ident filled in: the length byte at 266 and
// the characters from 267. "AAA" gives 3 at 266 and the letters at 267 to 269. A record left at
// zero has an Ident of length 0, which is what ends a lookup list.
dsrv::TBytes Record400(const std::string& ident)
{
    dsrv::TBytes r(400, 0);
    r[266] = uint8_t(ident.size());
    std::memcpy(r.data() + 267, ident.data(), ident.size());
    return r;
}

} // namespace

// Sends real requests to the synthetic market and checks lookups, single symbols and the list of
// one exchange, in that order.
TEST_F(InfoRequests, SymbolLookupInformationAndLists)
{
    struct {
        const char* Name;
        int32_t Command;
        std::string Pattern, Exchange;
        uint16_t Options;
        std::vector<std::string> Expected; // the Idents in order; {"*"}: at least 36 symbols
    } lookups[] = {
        {"start of the code", kvt::cmdLookupSymbol, "al", "", 1, {"ALPH", "ALPH.E", "ALPH.A"}},
        {"within the code, one exchange", kvt::cmdLookupSymbol, "LIMA", "EUR", 2 | 0x80, {"LIMA.E"}},
        {"description", kvt::cmdLookupSymbol, "synthetic corp", "", 4, {"*"}},
        {"no match", kvt::cmdLookupSymbol, "QQQQ", "", 2, {}},
        {"extended records", kvt::cmdLookupSymbolEx, "GOLF", "", 1 | 2, {"GOLF", "GOLF.E", "GOLF.A"}},
    };
    // The lookups run one after another and each waits for its own id, so a late reply cannot be
    // taken for the next case.
    for (const auto& c : lookups) {
        SCOPED_TRACE(c.Name);
        const TLookupParams p = MakeLookupParams(c.Pattern, c.Exchange, c.Options, 0);
        const int32_t id = Client.SendRequest(c.Command, &p);
        ASSERT_TRUE(Lookups.Wait(id));
        const TKvtSymbols s = Lookups.Get(id)[0];
        if (c.Expected == std::vector<std::string>{"*"}) {
            EXPECT_GE(s.Count(), 36);
            continue;
        }
        std::vector<std::string> idents;
        for (int i = 0; i < s.Count(); ++i)
            idents.push_back(s.Items(i).Ident.Get());
        EXPECT_EQ(idents, c.Expected);
        if (c.Command == kvt::cmdLookupSymbolEx && s.Count() > 0) {
            const TKvtSymbolRecord& r = s.Items(0);
            EXPECT_EQ(r.SecondCode.Get(), "GOLF");
            // The periodicity is in minutes, so 1440 is the daily series, kept in slot 7.
            EXPECT_EQ(r.Series[7].Periodicity, 1440);
            EXPECT_EQ(r.Series[7].Available, 1);
            EXPECT_GT(r.Series[7].LastBar, r.Series[7].FirstBar);
            EXPECT_EQ(r.Series[0].Periodicity, 65535);
            // Find ignores case and returns the index: the list is GOLF, GOLF.E, GOLF.A, so
            // "golf.e" is at 1.
            EXPECT_EQ(s.Find("golf.e"), 1);
        }
    }

    // An unknown symbol still gets an event, with the number -1, so the loop can wait for it like
    // the others.
    struct {
        const char* Ident;
        int32_t Number;
    } infos[] = {{"ALPH", 1}, {"BRVO.E", 14}, {"NOSUCH", -1}};
    for (const auto& c : infos) {
        const TSymbolInfoParams p = MakeSymbolInfoParams(c.Ident);
        const int32_t id = Client.SendRequest(kvt::cmdGetSymbolInfo, &p);
        ASSERT_TRUE(Infos.Wait(id)) << c.Ident;
        const TClientSymbolInfo info = Infos.Get(id)[0];
        EXPECT_EQ(info.Symbol.SymbolNumber, c.Number) << c.Ident;
        if (c.Number > 0) {
            EXPECT_EQ(info.Symbol.Ident.Get(), c.Ident);
            EXPECT_EQ(info.Instrument[0], 6) << "the server's own price scale";
            // The two-byte value starts at the odd offset 7, so it is copied out instead of being
            // read through a cast pointer.
            uint16_t end;
            std::memcpy(&end, info.Trading + 7, 2);
            EXPECT_EQ(end, 1440);
        }
    }

    const int32_t id = Client.SendRequest(kvt::cmdGetSymbolList, "EUR");
    EXPECT_EQ(id, kvt::cmdGetSymbolList) << "the list request's fixed id";
    ASSERT_TRUE(Streams.Wait(kvt::cmdGetSymbolList));
    // The event delivers the list undecoded. Parsing the recorded bytes here checks the
    // string-list form as well as the names in it.
    const std::vector<uint8_t> raw = Streams.Get(kvt::cmdGetSymbolList)[0];
    TBufferStream list(raw.data(), int64_t(raw.size()));
    std::vector<std::string> names;
    ReadStringList(list, names);
    EXPECT_EQ(names.size(), 12u);
    EXPECT_EQ(names.front(), "ALPH.E");
}

// Replaces the server's answers by frames made by hand, to fix what the client does with split,
// unfinished and cut replies.
TEST_F(InfoRequests, LookupAndInformationReplyForms)
{
    // Two records and the empty-Ident end in one compressed stream split
    // over two frames.
    dsrv::TBytes plain = Record400("AAA");
    // The end record is 400 zero bytes. It closes the list and is not counted, which is why three
    // records in the stream give a Count of 2.
    const dsrv::TBytes b = Record400("BBB"), end(400, 0);
    plain.insert(plain.end(), b.begin(), b.end());
    plain.insert(plain.end(), end.begin(), end.end());
    const dsrv::TBytes z = dsrv::Deflate(plain);
    // The cut at byte 10 falls inside the compressed stream, so neither part can be inflated alone
    // and the client has to carry its state from one frame to the next.
    Reply(kvt::cmdLookupSymbol, {dsrv::TBytes(z.begin(), z.begin() + 10), dsrv::TBytes(z.begin() + 10, z.end()), {}});
    const TLookupParams p = MakeLookupParams("x", "", 1, 0);
    int32_t id = Client.SendRequest(kvt::cmdLookupSymbol, &p);
    ASSERT_TRUE(Lookups.Wait(id));
    EXPECT_EQ(Lookups.Get(id)[0].Count(), 2);

    // Without the end record: an error, no event, the request stays.
    Reply(kvt::cmdLookupSymbol, {dsrv::Deflate(Record400("AAA")), {}});
    id = Client.SendRequest(kvt::cmdLookupSymbol, &p);
    // The error is awaited first: it shows that the reply has been handled. Without that wait, a
    // count of 0 below would also be true of a reply still on its way.
    ASSERT_TRUE(Eventually([&] { return With([&] { return FrameErrors.size() == 1; }); }));
    EXPECT_EQ(Lookups.Count(id), 0u);
    {
        // The pool is shared with the client's own threads, so its lock is held while the request
        // is looked up.
        std::lock_guard lock(Client.Pool().Lock());
        EXPECT_NE(Client.Pool().Find(id), nullptr);
    }

    // Symbol information counts only whole: a reply cut before the end of
    // its blocks is the unknown-symbol record, not the record with made-up
    // blocks.
    const struct {
        // A whole reply is the 400-byte record and 173 bytes of blocks, 573 together. The sizes
        // test no blocks, 14 bytes of them, all but the last byte, and exactly enough.
        size_t Size;
        int32_t Number;
    } infos[] = {{400, -1}, {414, -1}, {572, -1}, {573, 7}};
    for (const auto& c : infos) {
        SCOPED_TRACE(c.Size);
        dsrv::TBytes info = Record400("CCC");
        // Sets the low byte of the symbol number, so the record itself says 7 in all four cases. A
        // result of -1 therefore comes from the size check and not from the data.
        info[0] = 7;
        // The filler 0x55 differs from zero, so the check of Instrument[0] below can tell copied
        // block bytes from a cleared record.
        info.resize(c.Size, 0x55);
        Reply(kvt::cmdGetSymbolInfo, {info});
        const TSymbolInfoParams ip = MakeSymbolInfoParams("CCC");
        id = Client.SendRequest(kvt::cmdGetSymbolInfo, &ip);
        ASSERT_TRUE(Infos.Wait(id));
        const TClientSymbolInfo got = Infos.Get(id)[0];
        EXPECT_EQ(got.Symbol.SymbolNumber, c.Number);
        EXPECT_EQ(got.Instrument[0], c.Number == -1 ? 0 : 0x55);
    }
}

// Calls the conversion directly with a record built here; no reply from the server is involved.
TEST_F(InfoRequests, ExtendedRecordWithOnlyTheDailySeries)
{
    TExtendedSymbolRecord e{};
    // The value -1 marks a series as absent. Slots 0 to 6 keep it and must come out with
    // periodicity 0, while slot 7 gets 0 and must come out as present.
    for (int32_t& v : e.SeriesValues)
        v = -1;
    e.SeriesValues[7] = 0;
    e.Ident.Set("XYZ");
    e.FirstDaily = 40000;
    // Daily times are days with a fraction, bar times are whole minutes. 40100.5 becomes 40100 *
    // 1440 + 720 = 57744720, the half day being 720 minutes.
    e.LastDaily = 40100.5;
    TKvtSymbolRecord r;
    ConvertExtendedRecord(e, r);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(r.Series[i].Periodicity, 0);
    EXPECT_EQ(r.Series[7].Periodicity, 1440);
    EXPECT_EQ(r.Series[7].Value0, 1);
    EXPECT_EQ(r.Series[7].Available, 1);
    EXPECT_EQ(r.Series[7].FirstBar, 40000u * 1440);
    EXPECT_EQ(r.Series[7].LastBar, 40100u * 1440 + 720);
    // Ident is the one text set above, so the second code has been filled from it.
    EXPECT_EQ(r.SecondCode.Get(), "XYZ");
}

// Follows the news from groups to history, bodies, pushes and posting. The steps depend on each
// other: groups and history are fetched first because their ids and times feed the later requests.
TEST_F(InfoRequests, News)
{
    int32_t id = Client.SendRequest(kvt::cmdGetNewsGroupsOld, nullptr);
    ASSERT_TRUE(Groups.Wait(id));
    const TNewsGroups groups = Groups.Get(id)[0];
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[1].Name, "Company news");

    // The second field is the time to start from: 0.0 here for the whole history, and the posted
    // item's own time near the end of the test.
    const TNewsHistoryParams since{0, 0.0};
    id = Client.SendRequest(kvt::cmdGetNewsHistory, &since);
    ASSERT_TRUE(NewsHistories.Wait(id));
    const TNewsMessages history = NewsHistories.Get(id)[0];
    ASSERT_FALSE(history.empty());

    // An unknown item is answered too, with an empty text, so both cases can wait for an event.
    struct {
        const char* Name;
        TGUID Item;
        bool Found;
    } bodies[] = {{"an item", history.back().Ident, true}, {"an unknown item", TGUID{}, false}};
    for (const auto& c : bodies) {
        const TNewsBodyParams p{0, c.Item};
        id = Client.SendRequest(kvt::cmdGetNewsBody, &p);
        ASSERT_TRUE(Texts.Wait(id)) << c.Name;
        const std::string text = Texts.Get(id)[0];
        EXPECT_EQ(text.empty(), !c.Found) << c.Name;
        if (c.Found) {
            // A search backwards from position 0 can match at position 0 alone, so this is a test
            // for a prefix.
            EXPECT_EQ(text.rfind(history.back().Header, 0), 0u) << "the body begins with the header";
        }
    }

    id = Client.GetNewsgroupContent(groups[0].GroupId);
    ASSERT_TRUE(Lists.Wait(id));
    EXPECT_FALSE(Lists.Get(id)[0].empty());

    // The same three groups arrive here as a serialized collection. The recorded bytes are put
    // into a memory stream and decoded by TWydNewsgroups.
    id = Client.GetObjects(8);
    ASSERT_TRUE(Streams.Wait(id));
    std::vector<uint8_t> objects = Streams.Get(id)[0];
    TMemoryStream ms;
    ms.Write(objects.data(), int64_t(objects.size()));
    TWydNewsgroups collection(&ms);
    EXPECT_EQ(collection.Count(), 3);

    // The confirmation carries no text of its own; the fixture records the word "set" under the
    // request's id.
    const TNewsParamsParams np{0, 5};
    id = Client.SendRequest(kvt::cmdSetNewsParams, &np);
    ASSERT_TRUE(Texts.Wait(id));

    // Two subscriptions make two listener entries; each pushed item reaches
    // the owner once. The caller's group list may go at once.
    {
        // The list is raw GUIDs back to back, with its size given in bytes: 16 for one group.
        std::vector<uint8_t> wanted(16);
        std::memcpy(wanted.data(), &groups[2].GroupId, 16);
        TSubscribeNewsParams sp{0, 16, wanted.data()};
        Client.SendRequest(kvt::cmdSubscribeNews, &sp);
        Client.SendRequest(kvt::cmdSubscribeNews, &sp);
        // Overwriting the buffer shows that the client made its own copy. Had it kept the pointer,
        // the subscription would name a group of 0xEE bytes and the pushes below would not arrive.
        std::fill(wanted.begin(), wanted.end(), 0xEE);
    }
    auto listeners = [&] {
        std::lock_guard lock(Client.Pool().Lock());
        int n = 0;
        for (const auto& r : Client.Pool().Items())
            n += r->Command == kvt::cmdNewsListener;
        return n;
    };
    // Both listeners must be there before the first push, or the check that an item is delivered
    // once would prove nothing.
    ASSERT_TRUE(Eventually([&] { return listeners() == 2; }));
    Server.PushNews(2, "Rates unchanged", "The body");
    // This item lies between two subscribed ones. Since "Rates cut" is then found at index 1, the
    // item was left out and is not merely late.
    Server.PushNews(0, "Not subscribed", "");
    Server.PushNews(2, "Rates cut", "");
    ASSERT_TRUE(Pushed.Wait(TNewsListenerRequest::ListenerId, 2));
    const auto items = Pushed.Get(TNewsListenerRequest::ListenerId);
    EXPECT_EQ(items[0].Header, "Rates unchanged");
    EXPECT_EQ(items[1].Header, "Rates cut");
    EXPECT_EQ(items[1].NewsCategory, groups[2].GroupId);

    // A posted item is in the next history.
    TAddNewsParams post;
    post.Group = groups[1].GroupId;
    // A time just after the last known item makes a history from that time on begin past the items
    // already seen.
    post.DateTime = history.back().DateTime + 0.001;
    post.First = "Posted header";
    post.Second = "Posted body";
    Client.SendRequest(kvt::cmdAddNewsMessage, &post);
    const TNewsHistoryParams later{0, post.DateTime};
    // No event is awaited for the post, so the history is asked for again until the item shows up.
    // Each try is a new request with its own id, so an earlier answer without the item does not
    // count.
    ASSERT_TRUE(Eventually([&] {
        const int32_t h = Client.SendRequest(kvt::cmdGetNewsHistory, &later);
        if (!NewsHistories.Wait(h))
            return false;
        const auto got = NewsHistories.Get(h)[0];
        return std::any_of(got.begin(), got.end(), [](const auto& m) { return m.Header == "Posted header"; });
    }));
    // The item was posted to group 1 while the subscriptions are for group 2, so the listener's
    // count stays at the two pushes.
    EXPECT_EQ(Pushed.Count(TNewsListenerRequest::ListenerId), 2u);
}

// Feeds the three news parsers with frames at their limits. A good row must give an event of the
// expected size, a bad row one more frame error.
TEST_F(InfoRequests, NewsReplyForms)
{
    struct {
        const char* Name;
        int32_t Command;
        dsrv::TBytes Frame;
        size_t Expected; // items, characters or GUIDs
        bool Error;
    } cases[] = {
        {"history starting with the end marker", kvt::cmdGetNewsHistory, dsrv::Deflate({0}), 0, false},
        {"empty history", kvt::cmdGetNewsHistory, {}, 0, false},
        {"history that is not zlib data", kvt::cmdGetNewsHistory, {1, 2, 3}, 0, true},
        {"body of length 0", kvt::cmdGetNewsBody, {0, 0, 0, 0}, 0, false},
        {"body of 5", kvt::cmdGetNewsBody, {}, 5, false},
        {"body claiming more than the cap", kvt::cmdGetNewsBody, {0xFF, 0xFF, 0xFF, 0x7F, 0x78, 0x9C}, 0, true},
        {"body claiming more than it holds", kvt::cmdGetNewsBody, {}, 0, true},
        {"content of 48 bytes", kvt::cmdGetNewsgroupContent, dsrv::TBytes(48, 7), 3, false},
        {"content of 40 bytes", kvt::cmdGetNewsgroupContent, dsrv::TBytes(40, 7), 0, true},
    };
    // A news body is a four-byte length, low byte first, then the zlib data. Both frames hold the
    // five letters of "hello": the first states 5 and is accepted, the second states 20 and must
    // be refused.
    dsrv::TBytes five{5, 0, 0, 0}, twenty{20, 0, 0, 0};
    for (auto* f : {&five, &twenty}) {
        const dsrv::TBytes z = dsrv::Deflate({'h', 'e', 'l', 'l', 'o'});
        f->insert(f->end(), z.begin(), z.end());
    }
    // These indexes are positions in the table above. A row added or removed before them moves the
    // targets, so they have to be changed with it.
    cases[4].Frame = five;
    cases[6].Frame = twenty;
    size_t errors = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A content request has its group GUID before the id, hence the last argument. The reply
        // is GUIDs of 16 bytes: 48 bytes are three, 40 leave half a one over and are an error.
        Reply(c.Command, {c.Frame}, c.Command == kvt::cmdGetNewsgroupContent);
        int32_t id;
        if (c.Command == kvt::cmdGetNewsHistory) {
            const TNewsHistoryParams p{0, 0};
            id = Client.SendRequest(c.Command, &p);
        } else if (c.Command == kvt::cmdGetNewsBody) {
            const TNewsBodyParams p{0, TGUID{}};
            id = Client.SendRequest(c.Command, &p);
        } else {
            id = Client.GetNewsgroupContent(TGUID{});
        }
        if (c.Error) {
            ++errors;
            // FrameErrors collects over the whole test, so the running total is compared. The
            // exact match also catches an error raised by an earlier row that should have passed.
            ASSERT_TRUE(Eventually([&] { return With([&] { return FrameErrors.size() == errors; }); }));
            continue;
        }
        size_t n = 0;
        if (c.Command == kvt::cmdGetNewsHistory) {
            ASSERT_TRUE(NewsHistories.Wait(id));
            n = NewsHistories.Get(id)[0].size();
        } else if (c.Command == kvt::cmdGetNewsBody) {
            ASSERT_TRUE(Texts.Wait(id));
            n = Texts.Get(id)[0].size();
        } else {
            ASSERT_TRUE(Lists.Wait(id));
            n = Lists.Get(id)[0].size();
        }
        EXPECT_EQ(n, c.Expected);
    }

    // A pushed item of 45 bytes has a header of 5 characters.
    const int32_t listener = Client.ListenNews();
    EXPECT_EQ(listener, TNewsListenerRequest::ListenerId);
    // The command serves as a trigger here. Reply cannot be used because it answers under the
    // request's id, whereas this frame goes out under INT32_MIN and must reach the listener.
    Server.SetHandler(kvt::cmdSetNewsParams, [](dsrv::TSession& s, int32_t, const uint8_t*, int32_t) {
        // The fixed part of an item is 40 bytes and the header is the rest, with no length of its
        // own: 45 - 40 = 5 characters.
        dsrv::TBytes item(40, 1);
        item.insert(item.end(), {'a', 'b', 'c', 'd', 'e'});
        s.Send(INT32_MIN, item);
    });
    const TNewsParamsParams np{0, 1};
    Client.SendRequest(kvt::cmdSetNewsParams, &np);
    ASSERT_TRUE(Pushed.Wait(listener));
    EXPECT_EQ(Pushed.Get(listener)[0].Header, "abcde");
}

// Begins with a table of requests that answer with a list of lines, then covers leaders, chains
// and created contracts, whose events need more than one comparison.
TEST_F(InfoRequests, MarketsLeadersAndChains)
{
    struct {
        const char* Name;
        std::function<int32_t()> Send;
        // Events without a request id are stored under the command number, so those rows name it
        // here. The others use the id that Send returns.
        int32_t Key; // 0: the request id
        TLines Expected; // empty: check the count only
        size_t Count;
    } cases[] = {
        {"markets", [&] { return Client.GetMarkets(); }, 0,
         {"NAM=North American market", "EUR=European market", "ASI=Asian market"}, 3},
        {"subscribed markets", [&] { return Client.SendRequest(kvt::cmdGetSubscribedMarkets, nullptr); }, 0,
         {"NAM", "EUR", "ASI"}, 3},
        {"subscribed symbols", [&] { return Client.SendRequest(kvt::cmdGetSubscribedSymbols, nullptr); },
         kvt::cmdGetSubscribedSymbols, {}, 36},
        {"leader categories", [&] { return Client.GetMarketSnapshotCategories(); }, kvt::cmdGetMarketSnapshotCategory,
         {"1;Gainers", "2;Losers", "3;Most active"}, 3},
        {"symbol chain", [&] { return Client.GetSymbolChain("HTLL.E"); }, kvt::cmdGetSymbolChain,
         {"HTLL", "HTLL.E", "HTLL.A"}, 3},
        {"fundamentals", [&] { return Client.GetFundamental("KILO"); }, 0, {}, 4},
        {"fundamentals of no symbol", [&] { return Client.GetFundamental("NOSUCH1"); }, 0, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int32_t id = c.Send();
        const int32_t key = c.Key ? c.Key : id;
        ASSERT_TRUE(Lists.Wait(key));
        // A symbol without fundamentals still produces an event with an empty list, so the newest
        // entry exists in that row as well.
        const TLines got = Lists.Get(key).back();
        EXPECT_EQ(got.size(), c.Count);
        if (!c.Expected.empty()) {
            EXPECT_EQ(got, c.Expected);
        }
    }

    // Leaders once, then subscribed: three updates, three events; one cancel
    // ends both subscriptions of the market and category.
    Client.GetMarketSnapshot("EUR", 1);
    ASSERT_TRUE(Lists.Wait(kvt::cmdRequestMarketSnapshot));
    TLines once = Lists.Get(kvt::cmdRequestMarketSnapshot)[0];
    EXPECT_EQ(once.front(), "EUR/1");
    // One line for the key "EUR/1" added by the fixture and ten idents; the idents start at index
    // 1.
    EXPECT_EQ(once.size(), 11u);
    EXPECT_NE(once[1].find(".E"), std::string::npos);
    EXPECT_EQ(once[1].find(';'), std::string::npos) << "one ident a line";
    Client.RequestMarketSnapshot("EUR", 3);
    Client.RequestMarketSnapshot("EUR", 3);
    // Counts run from the start of the test: one event from the single request and one for each of
    // the two subscriptions make 3. The push then reaches both subscriptions, which makes 5.
    ASSERT_TRUE(Lists.Wait(kvt::cmdRequestMarketSnapshot, 3));
    Server.PushLeaders("EUR", 3);
    ASSERT_TRUE(Lists.Wait(kvt::cmdRequestMarketSnapshot, 5));
    EXPECT_EQ(Server.LeaderSubscriptions(), 2);
    Client.CancelMarketSnapshot("EUR", 3);
    ASSERT_TRUE(Eventually([&] { return Server.LeaderSubscriptions() == 0; }));
    // The single call sent two cancel commands, one for each subscription held by the server.
    EXPECT_EQ(Server.CountReceived(kvt::cmdCancelMarketSnapshot), 2);
    {
        std::lock_guard lock(Client.Pool().Lock());
        for (const auto& r : Client.Pool().Items())
            EXPECT_NE(r->Command, kvt::cmdRequestMarketSnapshot) << "cancelled requests are gone";
    }

    Client.GetOptionChain("ALPH");
    ASSERT_TRUE(Chains.Wait(kvt::cmdGetOptionChain));
    const TChainResult options = Chains.Get(kvt::cmdGetOptionChain)[0];
    ASSERT_EQ(options.size(), 20u);
    double strike;
    // The strike is at byte 459 of the row, which is not aligned for a double, so it is copied.
    // This and byte 478 below tie the test to the memory layout of TChainRow.
    std::memcpy(&strike, reinterpret_cast<const uint8_t*>(&options[0]) + 459, 8);
    EXPECT_GT(strike, 0);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&options[0])[478], 1) << "a call first";
    EXPECT_EQ(options[0].Symbol.FourthCode.Get(), "ALPH");
    // The unknown symbol is asked first and gives an empty chain. Both replies share one key, so
    // the chain of ECHO is the second event, at index 1.
    Client.GetFutureChain("NOSUCH");
    ASSERT_TRUE(Chains.Wait(kvt::cmdGetFutureChain));
    EXPECT_TRUE(Chains.Get(kvt::cmdGetFutureChain)[0].empty());
    Client.GetFutureChain("ECHO");
    ASSERT_TRUE(Chains.Wait(kvt::cmdGetFutureChain, 2));
    EXPECT_EQ(Chains.Get(kvt::cmdGetFutureChain)[1].size(), 4u);
    const TChainResult futures = Chains.Get(kvt::cmdGetFutureChain)[1];
    for (const TChainRow& contract : futures) {
        const std::string ident = contract.Symbol.Ident.Get();
        // A contract name is the symbol, a space and a contract code, as in "DLTA F1" below.
        EXPECT_NE(ident.find(' '), std::string::npos) << ident;
        EXPECT_TRUE(dsrv::TSyntheticMarket::Known(ident)) << "the server ticks the contracts it names: " << ident;
    }
    // The space counts just between two parts: a leading or trailing one, or a tab in its place,
    // must not pass as a known contract.
    for (const char* name : {" ECHO", "ECHO ", "ECHO\tF1"})
        EXPECT_FALSE(dsrv::TSyntheticMarket::Known(name)) << "'" << name << "'";

    TCreateFutureParams f{};
    // The data starts with a length byte, followed by the characters: 4 and then "DLTA".
    f.Data[0] = 4;
    std::memcpy(f.Data + 1, "DLTA", 4);
    EXPECT_EQ(Client.SendRequest(kvt::cmdCreateFuture, &f), kvt::cmdCreateFuture);
    ASSERT_TRUE(Texts.Wait(kvt::cmdCreateFuture));
    EXPECT_EQ(Texts.Get(kvt::cmdCreateFuture)[0], "DLTA F1");
    // The fields stay zero, and the test asks merely that a reply arrives, not what its text is.
    TCreateOptionParams o{};
    Client.SendRequest(kvt::cmdCreateOption, &o);
    ASSERT_TRUE(Texts.Wait(kvt::cmdCreateOption));
}

// Checks the requests about the session itself. Their events carry no request id, so the waits use
// command numbers, or 0 for the limit.
TEST_F(InfoRequests, AccountAndServerInformation)
{
    Client.SendRequest(kvt::cmdUserInfo, nullptr);
    ASSERT_TRUE(Texts.Wait(kvt::cmdUserInfo));
    EXPECT_EQ(Texts.Get(kvt::cmdUserInfo)[0].rfind("Login: tester\r\n", 0), 0u);

    TUpdateUserInfoParams u{};
    Client.SendRequest(kvt::cmdUpdateUserInfo, &u);
    ASSERT_TRUE(Texts.Wait(kvt::cmdUpdateUserInfo));
    EXPECT_EQ(Texts.Get(kvt::cmdUpdateUserInfo)[0], "User information updated");
    // Looks at what the server received: one update with a body of 311 bytes, although the fields
    // were left at zero.
    const auto frames = Server.Received();
    EXPECT_EQ(std::count_if(frames.begin(), frames.end(),
                            [](const auto& f) { return f.Command == kvt::cmdUpdateUserInfo && f.Length == 311; }),
              1);

    // Two permission replies reach the kept request: the second event holds both.
    EXPECT_EQ(Client.SendRequest(kvt::cmdGetPermissions, nullptr), 49);
    ASSERT_TRUE(Streams.Wait(kvt::cmdGetPermissions));
    Client.SendRequest(kvt::cmdGetPermissions, nullptr);
    ASSERT_TRUE(Streams.Wait(kvt::cmdGetPermissions, 2));
    const auto permissions = Streams.Get(kvt::cmdGetPermissions);
    // The fixture copied the stream at each event, so the first copy keeps its 16 bytes while the
    // second shows 16 + 16 = 32.
    EXPECT_EQ(permissions[0].size(), 16u);
    EXPECT_EQ(permissions[1].size(), 32u) << "every frame of id 49 reaches the first request";

    // The number is read low byte first from up to four bytes. 0x10, 0x27, 0, 0 is 0x2710, or
    // 10000, and what follows is ignored; 0x34, 0x12 is 0x1234 with the upper bytes zero; an empty
    // frame gives 0.
    struct {
        const char* Name;
        dsrv::TBytes Reply; // empty: the server's own answer
        int32_t Expected;
    } limits[] = {{"the server's limit", {}, 750},
                  {"eight bytes: the first four", {0x10, 0x27, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 10000},
                  {"two bytes", {0x34, 0x12}, 0x1234},
                  {"none", {0}, 0}};
    Server.SetSymbolLimit(750);
    size_t seen = 0;
    // A handler set by Reply stays in place, so the row for the server's own answer has to come
    // first.
    for (const auto& c : limits) {
        // An empty Reply already means the server's own answer, so the last row holds one byte to
        // get past this test and is then sent as an empty frame. The name is compared as a string
        // because comparing the pointers would not compare the text.
        if (!c.Reply.empty())
            Reply(kvt::cmdGetSymbolLimitation, {c.Name == std::string("none") ? dsrv::TBytes{} : c.Reply});
        Client.SendRequest(kvt::cmdGetSymbolLimitation, nullptr);
        // The four events share key 0, so each round waits for one more than the last; then the
        // newest entry belongs to this row.
        ASSERT_TRUE(Limits.Wait(0, ++seen)) << c.Name;
        EXPECT_EQ(Limits.Get(0).back(), c.Expected) << c.Name;
    }
}

// Fundamentals are never marked sent: the next login writes them again.
TEST_F(InfoRequests, FundamentalsAreWrittenAgainAtTheNextLogin)
{
    const int32_t id = Client.GetFundamental("ALPH");
    ASSERT_TRUE(Lists.Wait(id));
    Client.Disconnect();
    Connect();
    // The second event comes under the old id without a new call to GetFundamental, so the request
    // outlived the disconnect and was written again by the login.
    ASSERT_TRUE(Lists.Wait(id, 2));
    // One frame from the call and one from the second login.
    EXPECT_EQ(Server.CountReceived(kvt::cmdFundamental), 2);
}
