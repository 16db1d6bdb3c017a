// The client while its dispatch thread is held in an event (a busy owner)
// and the server pushes far more than the dispatch bound: every pushed
// stream is bounded, a book that lost levels is made whole again, a book
// keeps its reset and its newest full book, a stream built from the frames
// of one answer loses none, and answers past the ceiling drop the
// connection and are asked again.
#include "ServerSession.h"

#include "serverfeed/client/KvtInfoRequests.h"
#include "tools/dataserver/ServerEncoders.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

struct TBookEvent {
    bool Reset;
    double Price;
};

class DispatchBacklog : public ServerSessionTest {
protected:
    std::atomic<int> MarketReplies{0};
    std::atomic<bool> Hold{false};
    std::atomic<int> Episodes{0};
    std::vector<TBookEvent> Book; // Lock
    std::atomic<int64_t> Pushed{0};
    std::vector<TNewsGroup> Groups; // Lock

    void SetUp() override
    {
        ServerSessionTest::SetUp();
        // A small bound: the floods past it stay small.
        Client.MaxDispatchBytes = 1024 * 1024;
        // A reply that keeps the dispatch thread while the test holds it.
        Client.OnGetMarkets = [this](TKvtClient*, int32_t, const std::vector<std::string>&) {
            ++MarketReplies;
            while (Hold)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        Client.OnRecordsDropped = [this](TKvtClient*) { ++Episodes; };
        Client.OnMarketBook = [this](TKvtClient*, const std::string&, const TMarketBookReader* r) {
            if (r)
                With([&] { Book.push_back({false, r->Price}); });
        };
        Client.OnMarketBookReset = [this](TKvtClient*, const std::string&, const TMarketBookReader*) {
            With([&] { Book.push_back({true, 0}); });
        };
        Client.OnLeadersUpdated = [this](TKvtClient*, const std::string&, uint16_t, const std::vector<std::string>&) {
            ++Pushed;
        };
        Client.OnNewNewsMessageCame = [this](TKvtClient*, int32_t, const TNewsMessage&) { ++Pushed; };
        Client.OnNewsGroupsRetrieved = [this](TKvtClient*, int32_t, TNewsGroups& g) { With([&] { Groups = g; }); };
        Connect();
    }
    void TearDown() override
    {
        Hold = false;
        ServerSessionTest::TearDown();
    }

    // The dispatch thread waits in an event until Hold is cleared.
    void HoldDispatch()
    {
        Hold = true;
        const int replies = MarketReplies;
        Client.GetMarkets();
        ASSERT_TRUE(Eventually([&] { return MarketReplies > replies; }));
    }
    // Everything the server queued so far has been read by the client: the
    // reader answers the keep-alive the server sends after it.
    void AllRead()
    {
        const int before = Server.KeepAlivesReceived();
        Server.SendKeepAlive();
        ASSERT_TRUE(Eventually([&] { return Server.KeepAlivesReceived() > before; }, 60000));
    }
    // Lets the dispatch thread go and waits until it has handled all that
    // was read before now.
    void ReleaseAndCatchUp()
    {
        Hold = false;
        const int replies = MarketReplies;
        Client.GetMarkets();
        ASSERT_TRUE(Eventually([&] { return MarketReplies > replies; }, 60000));
    }
};

// A storm of book levels far past the bound, then the server's reset and
// its whole book: the reset and the book arrive, the levels that went make
// the book reset and asked for again (cancelled and subscribed anew), and
// the episode is told once.
TEST_F(DispatchBacklog, ABookThatLostLevelsIsResetAndAskedForAgainAndItsResetAndFullBookAreKept)
{
    Client.RequestMarketBook("ALPH");
    ASSERT_TRUE(Eventually([&] { return With([&] { return Book.size(); }) >= 20; })) << "the book at its grant";
    HoldDispatch();
    Server.FloodBook("ALPH", 150000);
    AllRead();
    EXPECT_GT(Client.DroppedRecords(), 0);
    ReleaseAndCatchUp();
    ASSERT_TRUE(Eventually([&] {
        return Server.CountReceived(kvt::cmdRequestMarketBook) == 2 && Server.Listeners("ALPH", 1) == 1;
    })) << "the book is asked for again";
    EXPECT_EQ(Server.CountReceived(kvt::cmdCancelMarketBook), 1);
    // The renewed book's levels come last.
    ASSERT_TRUE(Eventually([&] {
        return With([&] {
            size_t levels = 0;
            for (auto it = Book.rbegin(); it != Book.rend() && !it->Reset; ++it)
                ++levels;
            return levels >= 40;
        });
    })) << "the server's whole book and the renewed one after the last reset";
    const std::vector<TBookEvent> book = With([&] { return Book; });
    size_t resets = 0, lastReset = 0;
    for (size_t i = 0; i < book.size(); ++i)
        if (book[i].Reset) {
            ++resets;
            lastReset = i;
        }
    EXPECT_GE(resets, 2u) << "one for the levels lost, one of the server's";
    for (size_t i = lastReset + 1; i < book.size(); ++i)
        ASSERT_LT(book[i].Price, dsrv::StormPrice) << "no level of the storm after the book was made whole";
    EXPECT_EQ(Episodes, 1);
}

// Pushed streams other than ticks (leaders updates, news items), far past
// the bound while the dispatch thread is held: the frames past it are
// dropped (and counted), so that no more than the bound waits, and the
// reply behind them still arrives.
TEST_F(DispatchBacklog, PushedUpdatesBeyondTheBoundAreDropped)
{
    Client.SendRequest(kvt::cmdGetNewsGroups, nullptr);
    ASSERT_TRUE(Eventually([&] { return With([&] { return !Groups.empty(); }); }));
    std::vector<uint8_t> wanted;
    for (const TNewsGroup& g : With([&] { return Groups; })) {
        const auto* b = reinterpret_cast<const uint8_t*>(&g.GroupId);
        wanted.insert(wanted.end(), b, b + 16);
    }
    const TSubscribeNewsParams news{0, int32_t(wanted.size()), wanted.data()};
    Client.SendRequest(kvt::cmdSubscribeNews, &news);
    Client.RequestMarketSnapshot("EUR", 3);
    ASSERT_TRUE(Eventually([&] { return Server.LeaderSubscriptions() == 1 && Pushed >= 1; }));
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(Client.Pool().Lock());
        return Client.Pool().Find(TNewsListenerRequest::ListenerId) != nullptr;
    })) << "the news listener";

    // Each flood pushes about three times the bound and says the frames it
    // pushed and the least bytes one of them takes.
    struct TCase {
        const char* Name;
        std::function<int64_t(int64_t& frameBytes)> Flood;
    };
    const int64_t bound = int64_t(Client.MaxDispatchBytes);
    const TCase cases[] = {
        {"leaders updates",
         [&](int64_t& frameBytes) {
             frameBytes = 8 + Server.FloodLeaders("EUR", 3, 1);
             const int count = int(3 * bound / frameBytes);
             Server.FloodLeaders("EUR", 3, count);
             return int64_t(count) + 1;
         }},
        {"news items",
         [&](int64_t& frameBytes) {
             frameBytes = 8 + 40; // GUID, time, newsgroup, and a headline
             return Server.FloodNews(int(3 * bound / 64));
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        HoldDispatch();
        const int64_t dropped = Client.DroppedRecords(), handed = Pushed;
        int64_t frameBytes = 0;
        const int64_t frames = c.Flood(frameBytes);
        AllRead();
        ReleaseAndCatchUp();
        const int64_t droppedNow = Client.DroppedRecords() - dropped, handedNow = Pushed - handed;
        EXPECT_GT(droppedNow, 0);
        EXPECT_LE(handedNow * frameBytes, bound + 64 * 1024) << "no more than the bound waited";
        EXPECT_EQ(droppedNow + handedNow, frames) << "each frame handed on or counted as dropped";
    }
    EXPECT_EQ(Episodes, 2);
}

// Full books and resets of one book far past the bound, each full book with
// a best bid of its own: no more than the bound waits, and once dispatch
// catches up the book is the newest full book, after a reset.
TEST_F(DispatchBacklog, FullBooksPastTheBoundKeepOnlyTheNewestOfEachBook)
{
    Client.RequestMarketBook("ALPH");
    ASSERT_TRUE(Eventually([&] { return With([&] { return Book.size(); }) >= 20; })) << "the book at its grant";
    constexpr double First = 100000;
    auto fullBook = [](double bid) {
        dsrv::TServerLevel bids[10], asks[10];
        bids[0] = {kvt::BookBid, 0, 1, 100, bid};
        return dsrv::EncodeFullBookRecord(bids, asks);
    };
    const int64_t frameBytes = 8 + int64_t(fullBook(0).size());
    const int count = int(3 * int64_t(Client.MaxDispatchBytes) / frameBytes);
    HoldDispatch();
    const int64_t dropped = Client.DroppedRecords();
    for (int i = 0; i < count; ++i) {
        if (i % 100 == 0)
            Server.PushRecord("ALPH", 1, dsrv::EncodeBookResetRecord());
        Server.PushRecord("ALPH", 1, fullBook(First + i));
    }
    AllRead();
    const size_t before = With([&] { return Book.size(); });
    ReleaseAndCatchUp();
    const std::vector<TBookEvent> book = With([&] { return Book; });
    int64_t handed = 0;
    for (size_t i = before; i < book.size(); ++i)
        handed += !book[i].Reset && book[i].Price >= First;
    EXPECT_LE(handed * frameBytes, int64_t(Client.MaxDispatchBytes) + 64 * 1024) << "no more than the bound waited";
    EXPECT_EQ(Client.DroppedRecords() - dropped + handed, count) << "each full book handed on or counted as dropped";
    ASSERT_GE(book.size(), 2u);
    EXPECT_EQ(book.back().Price, First + count - 1) << "the newest full book last";
    EXPECT_TRUE(book[book.size() - 2].Reset) << "after a reset";
    EXPECT_EQ(Episodes, 1);
}

// The objects request builds one stream from all the frames of its answer:
// frames that come while dispatch is far behind are kept all the same.
TEST_F(DispatchBacklog, AStreamBuiltFromTheFramesOfOneAnswerLosesNone)
{
    std::atomic<int32_t> objectsId{0};
    constexpr int Frames = 20, FrameBytes = 1000;
    Server.SetHandler(kvt::cmdGetObjects, [&](dsrv::TSession& session, int32_t, const uint8_t* body, int32_t) {
        int32_t id;
        std::memcpy(&id, body + 1, 4);
        objectsId = id;
        session.Send(id, dsrv::TBytes(FrameBytes, 1));
    });
    // The rest of the answer comes when the client asks for its user
    // information.
    Server.SetHandler(kvt::cmdUserInfo, [&](dsrv::TSession& session, int32_t, const uint8_t*, int32_t) {
        for (int i = 1; i < Frames; ++i)
            session.Send(objectsId, dsrv::TBytes(FrameBytes, uint8_t(i + 1)));
    });
    std::atomic<int64_t> streamBytes{0};
    Client.OnReceiveObjects = [&](TKvtClient*, int32_t, TStream& stream) { streamBytes = stream.GetSize(); };
    Client.GetObjects(kvt::ObjectKindNewsgroups);
    ASSERT_TRUE(Eventually([&] { return streamBytes == FrameBytes; })) << "the answer's first frame";
    Client.RequestMarketSnapshot("EUR", 3);
    ASSERT_TRUE(Eventually([&] { return Server.LeaderSubscriptions() == 1 && Pushed >= 1; }));
    HoldDispatch();
    const int64_t frameBytes = 8 + Server.FloodLeaders("EUR", 3, 1);
    Server.FloodLeaders("EUR", 3, int(3 * int64_t(Client.MaxDispatchBytes) / frameBytes));
    Client.SendRequest(kvt::cmdUserInfo, nullptr);
    AllRead();
    ReleaseAndCatchUp();
    EXPECT_GT(Client.DroppedRecords(), 0) << "the leaders updates past the bound";
    EXPECT_EQ(streamBytes, int64_t(Frames) * FrameBytes) << "every frame of the answer";
}

// Answers alone past the ceiling: the connection is dropped (with a word),
// and after the next login the request is asked again and answered.
TEST_F(DispatchBacklog, AnswersPastTheCeilingDropTheConnectionAndAreAskedAgain)
{
    std::atomic<int> asked{0};
    const size_t frameBytes = Client.MaxDispatchBytes;
    Server.SetHandler(kvt::cmdUserInfo, [&](dsrv::TSession& session, int32_t, const uint8_t* body, int32_t) {
        int32_t id;
        std::memcpy(&id, body, 4);
        if (++asked == 1) {
            for (size_t sent = 0; sent <= Client.CeilingBytes() + frameBytes; sent += frameBytes)
                session.Send(id, dsrv::TBytes(frameBytes, 'x'));
            return;
        }
        const std::string text = "Login: tester";
        session.Send(id, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    });
    std::vector<std::string> infos; // Lock
    Client.OnUserInfo = [&](TKvtClient*, const std::string& text) {
        With([&] { infos.push_back(text.substr(0, 32)); });
    };
    HoldDispatch();
    Client.SendRequest(kvt::cmdUserInfo, nullptr);
    auto told = [&] {
        return With([&] {
            return std::any_of(FrameErrors.begin(), FrameErrors.end(), [](const std::string& e) {
                return e.find("the connection was dropped") != std::string::npos;
            });
        });
    };
    EXPECT_TRUE(Eventually(told, 30000)) << "the connection is dropped, with a word";
    Hold = false;
    ASSERT_TRUE(Eventually([&] { return Client.State() == csIdle; }, 60000));
    Connect();
    ASSERT_TRUE(Eventually([&] { return With([&] { return !infos.empty(); }); })) << "asked again";
    EXPECT_EQ(With([&] { return infos; }), std::vector<std::string>{"Login: tester"}) << "and answered once";
    EXPECT_EQ(asked, 2);
}

// A request the client keeps after its answer (fundamentals) is asked again
// on the next connection, and its first frame there is an answer again,
// kept while dispatch is far behind: the objects answer the server sends
// before it fills the backlog.
TEST_F(DispatchBacklog, ARequestAskedAgainAfterAReconnectionKeepsItsAnswer)
{
    constexpr size_t FrameBytes = 700 * 1024;
    std::atomic<int> objectsAsked{0}, answers{0};
    Server.SetHandler(kvt::cmdGetObjects, [&](dsrv::TSession& session, int32_t, const uint8_t* body, int32_t) {
        int32_t id;
        std::memcpy(&id, body + 1, 4);
        if (++objectsAsked == 1)
            return; // the first connection gets no answer
        for (int i = 0; i < 3; ++i)
            session.Send(id, dsrv::TBytes(FrameBytes, uint8_t(i)));
    });
    Client.OnReceiveObjects = [&](TKvtClient*, int32_t, TStream&) {
        while (Hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    Client.OnFundamental = [&](TKvtClient*, int32_t, const std::vector<std::string>&) { ++answers; };
    Client.GetObjects(kvt::ObjectKindNewsgroups);
    Client.GetFundamental("ALPH");
    ASSERT_TRUE(Eventually([&] { return answers == 1; })) << "the answer on the first connection";
    Hold = true;
    Server.DropConnections();
    ASSERT_TRUE(Eventually([&] { return Client.State() == csIdle; }));
    Connect(); // the objects answer holds dispatch; the fundamentals come behind it
    ASSERT_TRUE(Eventually([&] { return objectsAsked == 2 && Server.CountReceived(kvt::cmdFundamental) == 2; }));
    AllRead();
    Hold = false;
    EXPECT_TRUE(Eventually([&] { return answers == 2; })) << "the answer after the reconnection";
}

} // namespace
