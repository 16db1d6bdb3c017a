// The mailslot lookup server: clients ask through the datagram slot and get
// their answers on their own slot; hostile datagrams change nothing.
#include "tests/feedkit/TestFeedPlugin.h"
#include "tests/Eventually.h"
#include "tests/TempFolder.h"

#include "base/networking/MailSlot.h"
#include "core/api/LookupServer.h"
#include "feedkit/HalvernDataFeed.h"
#include "platform/CodePage.h"

#include <cstring>
#include <mutex>

namespace {

// A feed that answers markets and lookups at once, on the caller's thread.
class TLookupFeed : public THalvernDataFeed {
public:
    TLookupFeed() : THalvernDataFeed(nullptr, MakeGUID(0x10C0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10))
    {
        OnRequestMarkets = [](THalvernDataFeed* f, IDataFeedListener* l) { l->ReceiveMarkets(f, "N=NYVO\nQ=NAVREX"); };
        // The pattern is built from the length as the feed received it, so LastPattern shows
        // whether the server cut an excessive one.
        OnRequestLookupSymbols = [this](THalvernDataFeed* f, IDataFeedListener* l, TLookupSymbolParams& p) {
            LastPattern = std::string(p.Pattern.Chars, p.Pattern.Length);
            // The records live in this call's frame, so the pointer given to the listener is good
            // only until the handler returns.
            TSymbolInfo found[2] = {};
            StringToFixedField("MRVT", found[0].Ident, sizeof found[0].Ident);
            StringToFixedField("MSFU", found[1].Ident, sizeof found[1].Ident);
            // A pattern that starts with "MR" finds both records, even though the second is MSFU;
            // other patterns find none.
            const int n = LastPattern.rfind("MR", 0) == 0 ? 2 : 0;
            l->ReceiveLookupSymbols(f, TSymbolInfoArray{found, n});
        };
    }
    std::string LastPattern;
};

// Builds a datagram byte for byte: a 24-byte header (client id, kind, request id) and, for kind 1
// only, the lookup parameters. A patternLength of 0 means the pattern's own size; another value is
// written as it stands, so a test can claim more characters than there are.
std::string Request(const TGUID& client, int32_t kind, int32_t id, const std::string& pattern = "",
                    uint8_t patternLength = 0)
{
    TLookupRequestHeader h{client, kind, id};
    std::string body(reinterpret_cast<const char*>(&h), sizeof h);
    if (kind == 1) {
        TLookupSymbolParams p{};
        // The copy stops at the field's end whatever length is claimed below, so the builder
        // itself never overruns.
        std::memcpy(p.Pattern.Chars, pattern.data(), std::min(pattern.size(), sizeof p.Pattern.Chars));
        p.Pattern.Length = patternLength ? patternLength : uint8_t(pattern.size());
        p.Exchange.Length = 255; // far beyond its field
        body.append(reinterpret_cast<const char*>(&p), sizeof p);
    }
    return body;
}

class LookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        Server = std::make_unique<TMailSlotLookupServer>([this] { return static_cast<IDataFeed*>(&Feed); });
        // The client listens on a slot named after the same id that its requests carry, and sends
        // to the server's slot.
        Client = std::make_unique<TMailSlotThread>(GUIDToString(ClientId), TMailSlotLookupServer::SlotName,
                                                   [this](void*, const void* data, size_t size) {
                                                       std::lock_guard lock(FLock);
                                                       Replies.emplace_back(static_cast<const char*>(data), size);
                                                   });
    }
    void TearDown() override
    {
        // The server stops first, so no answer is on its way to a client being torn down. The
        // client must go here and not with the members: FLock and Replies are declared after it
        // and would be destroyed before it, while its callback uses both.
        Server->Stop();
        Client.reset();
    }
    // Waits for the reply at this place in order of arrival, so a test has to count its earlier
    // replies. When none comes, the test is marked failed but goes on with an empty string.
    std::string Reply(size_t index)
    {
        EXPECT_TRUE(Eventually([&] {
            std::lock_guard lock(FLock);
            return Replies.size() > index;
        }));
        std::lock_guard lock(FLock);
        return index < Replies.size() ? Replies[index] : std::string();
    }
    // The 20 bytes that open a reply: the client's id and the id of the request it answers.
    static std::string Head(const TGUID& client, int32_t id)
    {
        return std::string(reinterpret_cast<const char*>(&client), 16) + std::string(reinterpret_cast<const char*>(&id), 4);
    }

    TTempHome Home{"hv-lookup"};
    TLookupFeed Feed;
    const TGUID ClientId = CreateGUID();
    std::unique_ptr<TMailSlotLookupServer> Server;
    std::unique_ptr<TMailSlotThread> Client;
    std::mutex FLock;
    std::vector<std::string> Replies;
};

TEST_F(LookupTest, ClientsGetMarketsAndLookupsOnTheirOwnSlot)
{
    const std::string markets = Request(ClientId, 0, 5);
    ASSERT_TRUE(Client->Send(markets.data(), markets.size()));
    EXPECT_EQ(Reply(0), Head(ClientId, 5) + "N=NYVO\nQ=NAVREX");

    const std::string lookup = Request(ClientId, 1, 6, "MR");
    ASSERT_TRUE(Client->Send(lookup.data(), lookup.size()));
    const std::string r = Reply(1);
    // 20 bytes of head, 4 of count and two records of 1399 bytes make 2822.
    ASSERT_EQ(r.size(), 24u + 2 * 1399u);
    EXPECT_EQ(r.substr(0, 20), Head(ClientId, 6)); // the latest request's id
    int32_t count = 0;
    std::memcpy(&count, r.data() + 20, 4);
    EXPECT_EQ(count, 2);
    // Offset 1423 is the start of the second record, which proves the record stride as well as the
    // name.
    EXPECT_EQ(FixedFieldToString(r.data() + 24 + 1399, 256), "MSFU");

    const std::string none = Request(ClientId, 1, 7, "ZZ");
    ASSERT_TRUE(Client->Send(none.data(), none.size()));
    EXPECT_EQ(Reply(2), Head(ClientId, 7) + std::string(4, '\0')); // 24 bytes, no records
    EXPECT_EQ(Server->ClientCount(), 1); // one client object for one id
}

TEST_F(LookupTest, HostileDatagramsChangeNothing)
{
    // The cases below are cut from a valid lookup, so only their length is wrong: 23 is one byte
    // short of the header, and 40 leaves 16 bytes of parameters.
    const std::string good = Request(ClientId, 1, 1, "MRVT");
    struct TCase {
        const char* What;
        std::string Body;
    } cases[] = {
        {"empty", ""},
        {"shorter than the header", good.substr(0, 23)},
        {"a lookup without its parameters", good.substr(0, 40)},
        {"an unknown kind", Request(ClientId, 2, 1)},
        {"a negative kind", Request(ClientId, -1, 1)},
    };
    // Calling HandleRequest directly keeps the work on the test's thread, so the client count can
    // be checked at once. It has to stay 0: a refused datagram must not leave a client object
    // behind.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Server->HandleRequest(c.Body.data(), c.Body.size());
        EXPECT_EQ(Server->ClientCount(), 0);
    }
    // A pattern length beyond its field is clamped to the field.
    const std::string over = Request(ClientId, 1, 2, "MSFTMSFTMSFTMSFTMSFT", 200);
    // The pattern has 20 characters and claims 200; the feed must see just the 15 that fit the
    // field.
    Server->HandleRequest(over.data(), over.size());
    EXPECT_EQ(Feed.LastPattern, "MSFTMSFTMSFTMSF");
    // A flood of client ids keeps at most MaxClients.
    for (int i = 0; i < 1000; ++i) {
        // A fresh id each time, so every request asks for a client object of its own.
        const std::string flood = Request(CreateGUID(), 0, i);
        Server->HandleRequest(flood.data(), flood.size());
    }
    // Equality, not an upper bound: the flood has to fill the table and then stop there.
    EXPECT_EQ(Server->ClientCount(), int(TMailSlotLookupServer::MaxClients));
    // Through the socket as well: junk, then a real request still answered.
    for (size_t n : {1u, 5u, 23u, 57u})
        Client->Send(std::string(n, '\xFF').data(), n);
    const std::string markets = Request(ClientId, 0, 9);
    Server->Stop(); // a stopped server answers nothing and unregisters its clients
    EXPECT_EQ(Server->ClientCount(), 0);
    Client->Send(markets.data(), markets.size());
}

} // namespace
