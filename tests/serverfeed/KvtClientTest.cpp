// The client against the data server on loopback: session start, login,
// keep-alives, redirects, forced disconnection, reconnection with replayed
// requests, address rotation, the real-time stream and hostile frames.
#include "../Eventually.h"
#include "TestData.h"

#include "serverfeed/client/KvtClient.h"
#include "serverfeed/client/KvtConnector.h"
#include "serverfeed/client/KvtRequests.h"
#include "tools/dataserver/DataServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

// Holds values copied out in the callback rather than the reader itself, so the test thread can
// inspect a record later. A report without a reader is kept as Mask 0 and Last NAN; NAN equals
// nothing, not even itself, so such an entry has to be recognised by Available or Mask.
struct TTickSeen {
    std::string Symbol;
    bool Available;
    uint16_t Mask;
    double Last;
};

// Position -1 marks an entry made without a reader's values. Both a refused subscription and a
// book reset are stored that way, and only Reset tells them apart.
struct TBookSeen {
    std::string Symbol;
    bool Reset;
    uint8_t Side;
    int32_t Position;
    double Count, Volume, Price;
};

// What the client reported, recorded from its reader thread.
struct TRecorder {
    // Guards the lists below and also the fixture's Login and Password, which the test thread
    // changes while the client may be asking for them.
    std::mutex Lock;
    std::vector<uint8_t> LoginResults;
    std::vector<std::string> NewHosts;
    std::vector<std::string> FrameErrors;
    std::vector<std::string> Errors;
    std::vector<TTickSeen> Ticks, Snapshots;
    std::vector<TBookSeen> Books;
    int Forced = 0;

    // Runs f under Lock and returns its result by value, so a caller gets a copy and no reference
    // into a list that is still growing. The mutex is not recursive: f must not call With or Count
    // again.
    template <class F> auto With(F f)
    {
        std::lock_guard lock(Lock);
        return f();
    }
    // Takes a pointer to member so that one method serves both Ticks and Snapshots, as in
    // Count(&TRecorder::Snapshots).
    size_t Count(std::vector<TTickSeen> TRecorder::*list)
    {
        return With([&] { return (this->*list).size(); });
    }
};

// Joins one client to one data server on loopback and records what the client reports. A test
// either opens Client itself or builds a connector that does so, then waits with Eventually for
// the effect, since replies arrive on other threads. Each test gets a new fixture, so ids,
// counters and lists start afresh.
class KvtClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server has to be started before its port is read for the client two lines below.
        Server.Start();
        Client.Host = "127.0.0.1";
        Client.Port = Server.Port();
        // Tests that need a reconnection build a connector through MakeConnector; the others open
        // and close the client by hand, and their connection counts rely on nothing else doing it.
        Client.AutoReconnect = false;
        // The login data is fetched through this callback when a session needs it, so what
        // SetLogin stored last is used at the next login and a running session is not touched.
        Client.OnLoginNeeded = [this](TKvtClient*, TKvtLogin& login) {
            std::lock_guard lock(Rec.Lock);
            login.Login = Login;
            login.Password = Password;
        };
        Client.OnLoggedIn = [this](TKvtClient*, uint8_t result) {
            Rec.With([&] { Rec.LoginResults.push_back(result); });
        };
        Client.OnRecieveNewAddress = [this](TKvtClient*, const std::string& host) {
            Rec.With([&] { Rec.NewHosts.push_back(host); });
        };
        Client.OnFrameError = [this](TKvtClient*, const std::string& m) {
            Rec.With([&] { Rec.FrameErrors.push_back(m); });
        };
        // An exception_ptr can only be read by rethrowing it, hence the throw and catch inside the
        // callback. Only the text is kept, for tests that compare messages.
        Client.OnError = [this](TXvCustomIPClient*, std::exception_ptr e, bool& handled) {
            handled = true;
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                Rec.With([&] { Rec.Errors.push_back(x.what()); });
            }
        };
        Client.OnForciblyDisconnected = [this](TKvtClient*) { Rec.With([&] { ++Rec.Forced; }); };
        // The reader is null when there is no tick to read, as with a refused subscription, so
        // each value has a substitute.
        Client.OnRealTimeTick = [this](TKvtClient*, const std::string& s, bool available, const TTickReader* t) {
            Rec.With([&] {
                Rec.Ticks.push_back({s, available, t ? t->Mask() : uint16_t(0), t ? t->Value(kvt::tfLast) : NAN});
            });
        };
        Client.OnTickSnapshot = [this](TKvtClient*, const std::string& s, bool available, const TTickReader* t) {
            Rec.With([&] { Rec.Snapshots.push_back({s, available, t->Mask(), t->Value(kvt::tfLast)}); });
        };
        // A null reader here means the book is not available. It is stored with Reset false, while
        // the reset handler below stores true with the same empty values.
        Client.OnMarketBook = [this](TKvtClient*, const std::string& s, const TMarketBookReader* r) {
            Rec.With([&] {
                if (r)
                    Rec.Books.push_back({s, false, r->Side, r->Position, r->Count, r->Volume, r->Price});
                else
                    Rec.Books.push_back({s, false, 0, -1, NAN, NAN, NAN});
            });
        };
        Client.OnMarketBookReset = [this](TKvtClient*, const std::string& s, const TMarketBookReader*) {
            Rec.With([&] { Rec.Books.push_back({s, true, 0, -1, NAN, NAN, NAN}); });
        };
    }

    void TearDown() override
    {
        // The connector goes first, because it works on Client and could open it again. The client
        // is shut down next, while Rec still exists: members are destroyed in reverse order of
        // declaration, so Rec would otherwise go before the client whose callbacks write to it.
        Connector.reset();
        Client.Shutdown();
        Server.Stop();
    }

    // A connector to the addresses of the template on the test server's port
    // (or another), not yet active.
    TKvtConnector& MakeConnector(const std::string& hostTemplate, int count, int port = -1)
    {
        Connector = std::make_unique<TKvtConnector>(Client);
        Connector->Addresses.Template = hostTemplate;
        Connector->Addresses.Count = count;
        // A negative port selects the fixture's own server; the address rotation test passes the
        // port of another one.
        Connector->Port = uint16_t(port < 0 ? Server.Port() : port);
        return *Connector;
    }

    // What the connector plans from now on goes to Scheduled.
    void RecordSchedules(TKvtConnector& connector)
    {
        // Has to be set before Activate, or the first planned connection is missed. Each entry is
        // a host and the delay in milliseconds before it is tried, with 0 for at once.
        connector.OnScheduled = [this](const std::string& host, int delay) {
            std::lock_guard l(ScheduleLock);
            Scheduled.emplace_back(host, delay);
        };
    }

    void SetLogin(const std::string& login, const std::string& password)
    {
        // Takes the recorder's lock because OnLoginNeeded reads both strings under that same lock;
        // name and password therefore change together.
        std::lock_guard lock(Rec.Lock);
        Login = login;
        Password = password;
    }

    bool LoggedInAfter(size_t results)
    {
        // LoggedIn alone could still be true from the session before a drop, so the number of
        // login results is checked too. Refused logins count as well: after a good and a bad
        // login, the next good one is awaited with 3.
        return Eventually(
            [&] { return Client.LoggedIn() && Rec.With([&] { return Rec.LoginResults.size() >= results; }); });
    }

    // Ids of the frames of a command the server received, in order.
    std::vector<int32_t> ReceivedIds(int32_t command)
    {
        std::vector<int32_t> ids;
        for (const auto& f : Server.Received())
            if (f.Command == command)
                ids.push_back(f.RequestId);
        return ids;
    }

    // Declared before Client, so it is destroyed after it; TearDown stops both explicitly before
    // that.
    dsrv::TDataServer Server{7};
    TKvtClient Client;
    std::mutex ScheduleLock;
    std::vector<std::pair<std::string, int>> Scheduled; // ScheduleLock: what the connector planned
    std::unique_ptr<TKvtConnector> Connector;
    TRecorder Rec;
    std::string Login = "trader7", Password = "secret";
};

TEST_F(KvtClientTest, LoginBlockOfAbAndKeepAlives)
{
    Server.AddUser("ab", "");
    SetLogin("ab", "");
    Client.Open();
    ASSERT_TRUE(LoggedInAfter(1));
    const auto logins = Server.Received();
    auto it = std::find_if(logins.begin(), logins.end(), [](const auto& f) { return f.Command == kvt::cmdLogin; });
    ASSERT_NE(it, logins.end());
    // The first four bytes of the body are left out of the comparison; all the rest must match the
    // stored block byte for byte.
    EXPECT_EQ(dsrv::TBytes(it->Body.begin() + 4, it->Body.end()), ReadFixture("login_ab.bin"));
    EXPECT_EQ(ReceivedIds(kvt::cmdGetAddress), std::vector<int32_t>{-3}) << "the address check comes first";
    EXPECT_EQ(it->RequestId, -4);

    Server.SendKeepAlive();
    // The first keep-alive the server counts is the client's answer to its own; the second is the
    // one the client sends unasked.
    ASSERT_TRUE(Eventually([&] { return Server.KeepAlivesReceived() == 1; }));
    Client.SendKeepAlive();
    ASSERT_TRUE(Eventually([&] { return Server.KeepAlivesReceived() == 2; }));
    for (const auto& f : Server.Received()) {
        if (f.Command == kvt::FrameKeepAlive) {
            EXPECT_EQ(f.Length, 0) << "answered with the 8-byte header only";
        }
    }

    Client.Disconnect();
    // Without a connection a keep-alive throws, whereas RequestTicks keeps its request for a later
    // session.
    EXPECT_THROW(Client.SendKeepAlive(), ETcpClientError);
}

TEST_F(KvtClientTest, GoodThenBadPasswordThenGoodAgain)
{
    Server.AddUser("trader7", "secret");
    Client.Open();
    ASSERT_TRUE(LoggedInAfter(1));
    EXPECT_TRUE(Client.LoginInfoValid);

    Client.Disconnect();
    EXPECT_FALSE(Client.LoggedIn());
    SetLogin("trader7", "wrong");
    Client.Open();
    // LoggedInAfter would never succeed for a refused login, so the wait is for the second result
    // only.
    ASSERT_TRUE(Eventually([&] { return Rec.With([&] { return Rec.LoginResults.size() == 2; }); }));
    EXPECT_EQ(Rec.LoginResults[1], kvt::lrInvalidLogin);
    EXPECT_FALSE(Client.LoggedIn());
    EXPECT_FALSE(Client.LoginInfoValid);

    // Refused data: a request no longer opens a connection.
    Client.Disconnect();
    const int attempts = Client.ConnectAttempts();
    // With LoginInfoValid false the request is only queued. It stays in the pool through the next
    // Open and is sent after the third login, which the last check of this test confirms.
    Client.RequestTicks("ALPH");
    EXPECT_EQ(Client.ConnectAttempts(), attempts);

    SetLogin("trader7", "secret");
    Client.Open();
    ASSERT_TRUE(LoggedInAfter(3));
    EXPECT_TRUE(Client.LoginInfoValid) << "valid again after a successful login";
    // The second argument of Listeners selects the kind of subscription: 0 is ticks and 1 is the
    // market book.
    ASSERT_TRUE(Eventually([&] { return Server.Listeners("ALPH", 0) == 1; })) << "the queued subscription went out";
}

// Checks which refusals make the client give up its login data. A decrypt error leaves
// LoginInfoValid set, while an account that is already logged in or disabled clears it.
TEST_F(KvtClientTest, RefusedResultsTable)
{
    struct {
        uint8_t Result;
        bool ValidAfter;
    } cases[] = {{kvt::lrDecryptError, true}, {kvt::lrAlreadyLogged, false}, {kvt::lrAccountDisabled, false}};
    size_t n = 0;
    for (const auto& c : cases) {
        Server.SetLoginResult(c.Result);
        // The case before may have cleared the flag, so it is set again; otherwise ValidAfter
        // would show the previous result instead of this one.
        Client.LoginInfoValid = true;
        Client.Open();
        ASSERT_TRUE(Eventually([&] { return Rec.With([&] { return Rec.LoginResults.size() == n + 1; }); }));
        EXPECT_EQ(Rec.LoginResults[n], c.Result);
        EXPECT_EQ(Client.LoginInfoValid, c.ValidAfter) << int(c.Result);
        EXPECT_FALSE(Client.LoggedIn());
        EXPECT_EQ(Client.State(), csConnected) << "the client does not hang up by itself";
        Client.Disconnect();
        ++n;
    }
}

// The server may name another host in its address reply. The client reports every such name
// through OnRecieveNewAddress, but the connector moves only to a host its template covers, so a
// foreign name leaves the session where it is.
TEST_F(KvtClientTest, RedirectFollowedOnlyInsideTheHostTemplate)
{
    TKvtConnector& connector = MakeConnector("127.0.0.*", 3);
    RecordSchedules(connector);

    // Set before Activate, so that the very first address check receives the foreign host.
    Server.RedirectOnce("evil.example");
    connector.Activate();
    ASSERT_TRUE(LoggedInAfter(1));
    EXPECT_EQ(Rec.NewHosts, std::vector<std::string>{"evil.example"});
    EXPECT_EQ(Server.CountReceived(kvt::cmdGetAddress), 1) << "logged in where it was";
    {
        // The client's host is the connector thread's to write: what it
        // planned tells where the client went.
        std::lock_guard l(ScheduleLock);
        EXPECT_EQ(Scheduled, (std::vector<std::pair<std::string, int>>{{"127.0.0.1", 0}})) << "no move";
    }

    connector.PauseMs = 100; // a drop then a move: the move is paced
    Server.RedirectOnce("127.0.0.1");
    Server.DropConnections();
    ASSERT_TRUE(LoggedInAfter(2));
    // Three address checks in all: one in the first session, one after the drop that is answered
    // with the move, and one on the connection made by the move. Only the first and the third go
    // on to a login, hence two logins below.
    ASSERT_TRUE(Eventually([&] { return Server.CountReceived(kvt::cmdGetAddress) == 3; }))
        << "moved: a new connection and a new address check";
    EXPECT_EQ(Rec.NewHosts.back(), "127.0.0.1");
    EXPECT_EQ(Server.CountReceived(kvt::cmdLogin), 2) << "no login on the connection that was moved away";
}

TEST_F(KvtClientTest, ForcedDisconnectionDisablesUntilActivated)
{
    TKvtConnector& connector = MakeConnector("127.0.0.1", 10);
    connector.Activate();
    ASSERT_TRUE(LoggedInAfter(1));

    Server.ForceDisconnect();
    // The callback alone is not enough to wait for: the checks below also need the connection to
    // be closed already.
    ASSERT_TRUE(Eventually([&] { return Rec.With([&] { return Rec.Forced == 1; }) && Client.State() == csIdle; }));
    EXPECT_TRUE(Client.Disabled());
    EXPECT_TRUE(connector.Disabled());
    const int attempts = Client.ConnectAttempts();
    // Neither a request nor a direct Open connects while disabled. The request is kept all the
    // same and reaches the server after Activate, as the last line of the test shows.
    Client.RequestTicks("ALPH");
    Client.Open();
    EXPECT_EQ(Client.ConnectAttempts(), attempts) << "no reconnection while disabled";
    EXPECT_EQ(Client.State(), csIdle);

    connector.Activate();
    ASSERT_TRUE(LoggedInAfter(2));
    ASSERT_TRUE(Eventually([&] { return Server.Listeners("ALPH", 0) == 1; }));
}

TEST_F(KvtClientTest, DroppedConnectionReconnectsAndReplaysRequests)
{
    TKvtConnector& connector = MakeConnector("127.0.0.1", 10);
    connector.Activate();
    ASSERT_TRUE(LoggedInAfter(1));

    // While stalled the server takes the request in but does not answer it, so it is still open
    // when the connection drops. The stall is lifted before the drop so that the new session can
    // run normally.
    Server.SetStall(true);
    const int32_t id = Client.RequestTicks("ALPH");
    ASSERT_TRUE(Eventually([&] { return ReceivedIds(kvt::cmdRequestTicks).size() == 1; }));
    Server.SetStall(false);
    Server.DropConnections();
    ASSERT_TRUE(LoggedInAfter(2));
    ASSERT_TRUE(Eventually([&] { return Server.Listeners("ALPH", 0) == 1; }));
    const auto ids = ReceivedIds(kvt::cmdRequestTicks);
    // Exactly two frames are expected. A separate renewal of the subscription beside the replayed
    // request would appear here as a third.
    EXPECT_EQ(ids, (std::vector<int32_t>{id, id}))
        << "the unanswered request went out again with its old id, and stands "
           "for the renewal";
}

TEST_F(KvtClientTest, AddressRotationWithGrowingPauses)
{
    dsrv::TDataServer far{3};
    far.Start(0, "127.0.0.2");
    const uint16_t port = far.Port();
    std::mutex& lock = ScheduleLock;
    auto& scheduled = Scheduled;
    TKvtConnector& connector = MakeConnector("127.0.0.*", 2, port);
    connector.PauseMs = 50;
    RecordSchedules(connector);
    connector.Activate();
    ASSERT_TRUE(LoggedInAfter(1)) << "127.0.0.1 refuses, 127.0.0.2 answers";
    {
        std::lock_guard l(lock);
        ASSERT_GE(scheduled.size(), 2u);
        EXPECT_EQ(scheduled[0].first, "127.0.0.1");
        EXPECT_EQ(scheduled[1].first, "127.0.0.2");
        // Cleared so that the pauses measured below come only from the loss of this connection and
        // not from the first search.
        scheduled.clear();
    }

    far.Stop();
    auto pauses = [&] {
        std::lock_guard l(lock);
        std::vector<int> p;
        // Delays of 0 are skipped: only the pause between two rounds of addresses matters here.
        // With PauseMs at 50 the first two are 50 and 100.
        for (const auto& [host, delay] : scheduled)
            if (delay > 0)
                p.push_back(delay);
        return p;
    };
    ASSERT_TRUE(Eventually([&] { return pauses().size() >= 2; }, 30000));
    EXPECT_EQ(pauses()[0], 50);
    EXPECT_EQ(pauses()[1], 100) << "the pause doubles each round";

    dsrv::TDataServer back{3};
    // Uses the same address and port as before, because the connector keeps trying the port it was
    // given.
    back.Start(port, "127.0.0.2");
    ASSERT_TRUE(LoggedInAfter(2));
    back.Stop();
}

TEST_F(KvtClientTest, TicksSnapshotsAndSubscriptionCounts)
{
    Client.Open();
    ASSERT_TRUE(LoggedInAfter(1));
    const int32_t requestId = Client.RequestTicks("ALPH");
    ASSERT_TRUE(Eventually([&] { return Rec.Count(&TRecorder::Snapshots) == 1; }));
    EXPECT_EQ(Rec.Snapshots[0].Symbol, "ALPH");
    // 0x1FFF has its thirteen low bits set. The 0x0E3F expected of a pushed tick has bits 0 to 5
    // and 9 to 11, so a tick carries only part of what the snapshot does.
    EXPECT_EQ(Rec.Snapshots[0].Mask, 0x1FFF);
    EXPECT_GT(Rec.Snapshots[0].Last, 0);

    Server.PushTick("ALPH");
    Server.PushTick("ALPH");
    ASSERT_TRUE(Eventually([&] { return Rec.Count(&TRecorder::Ticks) == 2; }));
    EXPECT_TRUE(Rec.Ticks[1].Available);
    EXPECT_EQ(Rec.Ticks[1].Mask, 0x0E3F);
    // Rounding to cents must give back the identical double. A price that had merely been widened
    // from single precision, such as 12.34 read as 12.3400001..., would differ from its rounded
    // value.
    EXPECT_EQ(std::round(Rec.Ticks[1].Last * 100) / 100, Rec.Ticks[1].Last) << "a price in cents stays in cents";

    // A second user: nothing sent, the listener's id back.
    const int32_t listenerId = Client.RequestTicks("ALPH");
    EXPECT_NE(listenerId, requestId);
    EXPECT_GE(listenerId, 1000);
    // The subscription has two users now, so this cancel only lowers the count on the client's
    // side. The next one takes it to zero and is the one sent to the server.
    Client.CancelTicks("ALPH");
    EXPECT_EQ(Server.CountReceived(kvt::cmdRequestTicks), 1);
    EXPECT_EQ(Server.Listeners("ALPH", 0), 1) << "one user is left";
    Client.CancelTicks("ALPH");
    ASSERT_TRUE(Eventually([&] { return Server.Listeners("ALPH", 0) == 0; }));
    EXPECT_EQ(Server.CountReceived(kvt::cmdCancelTicks), 1);

    // An unknown symbol is reported through OnRealTimeTick with Available false, so it lands in
    // Ticks as the third entry and not in Snapshots.
    Client.RequestTicks("NOSUCH");
    ASSERT_TRUE(Eventually([&] { return Rec.Count(&TRecorder::Ticks) == 3; }));
    EXPECT_EQ(Rec.Ticks[2].Symbol, "NOSUCH");
    EXPECT_FALSE(Rec.Ticks[2].Available) << "a refused subscription is reported once";
}

// A cancel that comes before the server's grant is sent when the grant
// arrives: the server does not go on sending a symbol nobody wants.
TEST_F(KvtClientTest, CancelBeforeTheGrantEndsTheSubscription)
{
    Client.Open();
    ASSERT_TRUE(LoggedInAfter(1));
    // Nothing waits for the grant between request and cancel, so the cancel normally finds a
    // subscription that the server has not confirmed yet.
    Client.RequestTicks("ALPH");
    Client.CancelTicks("ALPH");
    Client.RequestMarketBook("GOLF.E");
    Client.CancelMarketBook("GOLF.E");
    ASSERT_TRUE(Eventually([&] {
        return Server.CountReceived(kvt::cmdCancelTicks) == 1 && Server.CountReceived(kvt::cmdCancelMarketBook) == 1;
    }));
    ASSERT_TRUE(Eventually([&] { return Server.Listeners("ALPH", 0) == 0 && Server.Listeners("GOLF.E", 1) == 0; }));

    // Two users before the grant share one request, and their two cancels end it.
    Client.RequestTicks("BRVO");
    Client.RequestTicks("BRVO");
    ASSERT_TRUE(Eventually([&] { return Server.Listeners("BRVO", 0) == 1; }));
    // Counted over the whole test: one request for ALPH and one shared by both users of BRVO. The
    // cancels add up the same way to two at the end.
    EXPECT_EQ(Server.CountReceived(kvt::cmdRequestTicks), 2);
    Client.CancelTicks("BRVO");
    EXPECT_EQ(Server.CountReceived(kvt::cmdCancelTicks), 1) << "the second user still listens";
    Client.CancelTicks("BRVO");
    ASSERT_TRUE(Eventually([&] { return Server.Listeners("BRVO", 0) == 0; }));
    EXPECT_EQ(Server.CountReceived(kvt::cmdCancelTicks), 2);
}

// The server's stream of many frames, made as the socket takes them: the
// symbols take turns, and a frame queued after it follows all of it.
TEST_F(KvtClientTest, StreamedTicksTakeTurnsAndLaterFramesFollow)
{
    Client.Open();
    ASSERT_TRUE(LoggedInAfter(1));
    Client.RequestTicks("ALPH");
    ASSERT_TRUE(Eventually([&] { return Rec.Count(&TRecorder::Snapshots) == 1; }));
    Client.RequestTicks("BRVO");
    ASSERT_TRUE(Eventually([&] { return Rec.Count(&TRecorder::Snapshots) == 2; }));
    constexpr int Each = 20000; // about 2 MB: several slices
    // NOSUCH has no listener and is left out, so the stream has 2 * 20000 = 40000 frames and not
    // 60000.
    EXPECT_EQ(Server.Stream({"ALPH", "NOSUCH", "BRVO"}, Each), 2 * Each);
    // Serves as an end mark: it is queued behind the stream, so once the third snapshot has been
    // recorded, the ticks before it must have been recorded as well.
    Server.PushSnapshot("ALPH");
    ASSERT_TRUE(Eventually([&] { return Rec.Count(&TRecorder::Snapshots) == 3; }));
    Rec.With([&] {
        ASSERT_EQ(Rec.Ticks.size(), size_t(2 * Each));
        for (size_t i = 0; i < Rec.Ticks.size(); ++i)
            ASSERT_EQ(Rec.Ticks[i].Symbol, i % 2 ? "BRVO" : "ALPH") << i;
    });
}

TEST_F(KvtClientTest, BookLevelsFullBooksAndResets)
{
    Client.Open();
    ASSERT_TRUE(LoggedInAfter(1));
    Client.RequestMarketBook("GOLF.E");
    // Twenty records are ten positions on two sides, reported level by level with the bid first:
    // index 0 is a bid, index 1 an ask, and index 19 belongs to position 9.
    ASSERT_TRUE(Eventually([&] { return Rec.With([&] { return Rec.Books.size() == 20; }); }))
        << "the full book sent on the grant";
    EXPECT_EQ(Rec.Books[0].Side, kvt::BookBid);
    EXPECT_EQ(Rec.Books[1].Side, kvt::BookAsk);
    EXPECT_EQ(Rec.Books[19].Position, 9);
    EXPECT_LT(Rec.Books[0].Price, Rec.Books[1].Price);

    // The same level is pushed once in each wire form, so entries 20 and 21 must be equal. With
    // the reset after them that makes 20 + 2 + 1 = 23 records.
    Server.PushBookLevel("GOLF.E", true);
    Server.PushBookLevel("GOLF.E", false);
    Server.PushBookReset("GOLF.E");
    ASSERT_TRUE(Eventually([&] { return Rec.With([&] { return Rec.Books.size() == 23; }); }));
    for (int i : {20, 21}) {
        EXPECT_EQ(Rec.Books[i].Side, kvt::BookBid);
        EXPECT_EQ(Rec.Books[i].Position, 2);
        EXPECT_EQ(Rec.Books[i].Count, 3);
        EXPECT_EQ(Rec.Books[i].Volume, 1500);
    }
    EXPECT_EQ(Rec.Books[20].Price, Rec.Books[21].Price) << "compact and plain forms agree";
    EXPECT_TRUE(Rec.Books[22].Reset);

    Client.RequestMarketBook("NOSUCH");
    ASSERT_TRUE(Eventually([&] { return Rec.With([&] { return Rec.Books.size() == 24; }); }));
    EXPECT_EQ(Rec.Books[23].Position, -1) << "refused: no reader";
}

// After a reconnection both kinds of subscription are requested again without the caller's help,
// and the number of users survives: the two users of ALPH's ticks still need two cancels.
TEST_F(KvtClientTest, SubscriptionsRenewedWithTheirUsersAfterReconnection)
{
    TKvtConnector& connector = MakeConnector("127.0.0.1", 10);
    connector.Activate();
    ASSERT_TRUE(LoggedInAfter(1));
    Client.RequestTicks("ALPH");
    ASSERT_TRUE(Eventually([&] { return Rec.Count(&TRecorder::Snapshots) == 1; }));
    Client.RequestTicks("ALPH");
    Client.RequestMarketBook("ALPH");
    ASSERT_TRUE(Eventually([&] { return Server.Listeners("ALPH", 1) == 1; }));

    Server.DropConnections();
    ASSERT_TRUE(LoggedInAfter(2));
    ASSERT_TRUE(Eventually([&] { return Server.Listeners("ALPH", 0) == 1 && Server.Listeners("ALPH", 1) == 1; }));
    // The new grant brings a new snapshot, so the second one shows that the renewed subscription
    // is in use.
    ASSERT_TRUE(Eventually([&] { return Rec.Count(&TRecorder::Snapshots) == 2; }));
    Server.PushTick("ALPH");
    ASSERT_TRUE(Eventually([&] { return Rec.Count(&TRecorder::Ticks) == 1; })) << "ticks flow on the new listener";

    Client.CancelTicks("ALPH");
    EXPECT_EQ(Server.CountReceived(kvt::cmdCancelTicks), 0) << "the second user still listens";
    Client.CancelTicks("ALPH");
    ASSERT_TRUE(Eventually([&] { return Server.Listeners("ALPH", 0) == 0; }));
}

// An oversized frame is passed over and the connection goes on; a negative
// length ends it, and each reconnection after a broken stream waits the
// growing pause.
TEST_F(KvtClientTest, HostileFrameLengths)
{
    TKvtConnector& connector = MakeConnector("127.0.0.1", 10);
    connector.PauseMs = 100;
    RecordSchedules(connector);
    connector.Activate();
    ASSERT_TRUE(LoggedInAfter(1));
    Client.RequestTicks("ALPH");
    ASSERT_TRUE(Eventually([&] { return Server.Listeners("ALPH", 0) == 1; }));

    Server.SendMalformed(dsrv::mfOversized);
    Server.PushTick("ALPH");
    // The long limit leaves time for the whole oversized payload to cross the connection before
    // the tick behind it can be read.
    ASSERT_TRUE(Eventually([&] { return Rec.Count(&TRecorder::Ticks) >= 1; }, 60000))
        << "the frame after the oversized one is handled";
    ASSERT_EQ(Rec.With([&] { return Rec.FrameErrors.size(); }), 1u);
    EXPECT_NE(Rec.FrameErrors[0].find("beyond the limit"), std::string::npos) << Rec.FrameErrors[0];
    EXPECT_EQ(Client.ConnectAttempts(), 1);
    EXPECT_LT(Client.ReceiveBufferSize(), size_t(kvt::MaxFrameLength)) << "its payload was not kept";

    size_t logins = 1;
    for (int round = 0; round < 2; ++round) {
        // The count is taken before the bad frame is sent, so that Errors[errors] is the first
        // error reported after it.
        const size_t errors = Rec.With([&] { return Rec.Errors.size(); });
        Server.SendMalformed(dsrv::mfNegative);
        ASSERT_TRUE(Eventually([&] { return Rec.With([&] { return Rec.Errors.size() > errors; }); }));
        const std::string text = Rec.With([&] { return Rec.Errors[errors]; });
        EXPECT_NE(text.find("Invalid frame length"), std::string::npos) << text;
        EXPECT_LT(text.size(), 100u) << "short, without the payload";
        ASSERT_TRUE(LoggedInAfter(++logins)) << "closed, then connected again";
    }
    std::lock_guard l(ScheduleLock);
    // One entry for the first connection and one for each round. The successful login between the
    // rounds does not set the pause back: the second is 200, not 100 again.
    ASSERT_EQ(Scheduled.size(), 3u);
    EXPECT_EQ(Scheduled[1].second, 100) << "never at once after a broken stream";
    EXPECT_EQ(Scheduled[2].second, 200) << "the pause grows";
}

// A server that breaks the stream right after every login: each reconnection
// the client makes after dropping it waits 5 s, then 10 s, from the first.
TEST_F(KvtClientTest, ReconnectionsAfterEachSelfDroppedStreamWaitTheGrowingPause)
{
    Server.SendMalformedOnLogin(dsrv::mfNegative);
    TKvtConnector& connector = MakeConnector("127.0.0.1", 10);
    RecordSchedules(connector);
    connector.Activate();
    ASSERT_TRUE(Eventually([&] { return Rec.With([&] { return Rec.LoginResults.size() >= 1; }); }));
    // Well inside the first pause of 5000 ms, so a second accepted connection at this point could
    // only come from a reconnection that did not wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Server.Accepted(), 1) << "no connection before the pause is over";
    std::lock_guard l(ScheduleLock);
    ASSERT_GE(Scheduled.size(), 2u);
    EXPECT_EQ(Scheduled[0].second, 0) << "the first connection";
    // The shift doubles the pause per attempt: i = 1 gives 5000 and i = 2 gives 10000. Entry 0 is
    // the first connection, which has no pause.
    for (size_t i = 1; i < Scheduled.size(); ++i)
        EXPECT_EQ(Scheduled[i].second, 5000 << (i - 1)) << "attempt " << i;
}

// Requests made while the client waits out its pause (windows asking for
// ticks and history after a self-dropped stream) wait for the connection
// the connector makes; none opens one before the pause is over.
TEST_F(KvtClientTest, RequestsDuringThePauseAfterASelfDroppedStreamDoNotConnect)
{
    Server.SendMalformedOnLogin(dsrv::mfNegative);
    TKvtConnector& connector = MakeConnector("127.0.0.1", 10);
    // Longer than the 1500 ms for which requests are made below, so that the whole loop falls
    // inside the pause.
    connector.PauseMs = 2000;
    connector.Activate();
    // Waits for the error and not for the login result, since the pause begins only when the
    // client has dropped the stream.
    ASSERT_TRUE(Eventually([&] { return Rec.With([&] { return Rec.Errors.size() >= 1; }); }));
    // Turns the broken frame off while nothing is connected, so the next session survives its
    // login.
    Server.SendMalformedOnLogin(std::nullopt);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        // The names S0 to S4 repeat, so each symbol is requested many times over, and still the
        // server ends up with a single listener for S1.
        Client.RequestTicks("S" + std::to_string(i % 5));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(Server.Accepted(), 1) << "no connection before the pause is over";
    ASSERT_TRUE(Eventually([&] { return Server.Accepted() == 2; }, 5000)) << "the connector's own, after the pause";
    ASSERT_TRUE(Eventually([&] { return Server.Listeners("S1", 0) == 1; }, 5000))
        << "the requests went out once logged in";
}

// A listener slow to take ticks (a busy window) with a stream of them still
// to be handed on: the server's keep-alive is answered at once, not after
// the ticks before it. Past the dispatch limit ticks are dropped, yet a
// reply that comes after them still arrives, and every tick before the
// limit is handed on in order.
TEST_F(KvtClientTest, KeepAlivesAreAnsweredBeforeTheTicksStillToBeHandedOn)
{
    std::atomic<bool> slow{false};
    std::atomic<int> ticks{0};
    std::atomic<int> markets{0};
    // Replaces the fixture's recording handler, so the half million ticks below are counted but
    // not stored.
    Client.OnRealTimeTick = [&](TKvtClient*, const std::string&, bool, const TTickReader*) {
        ++ticks;
        if (slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    Client.OnGetMarkets = [&](TKvtClient*, int32_t, const std::vector<std::string>&) { ++markets; };
    Client.Open();
    ASSERT_TRUE(LoggedInAfter(1));
    Client.RequestTicks("ALPH");
    ASSERT_TRUE(Eventually([&] { return Server.Listeners("ALPH", 0) == 1; }));
    // At 1 ms or more per tick, 20000 ticks keep the listener busy for at least 20 s. An answer to
    // the keep-alive within 1 s must therefore have overtaken them.
    slow = true;
    EXPECT_EQ(Server.Stream({"ALPH"}, 20000), 20000);
    ASSERT_TRUE(Eventually([&] { return ticks > 0; }));
    const int before = Server.KeepAlivesReceived();
    Server.SendKeepAlive();
    EXPECT_TRUE(Eventually([&] { return Server.KeepAlivesReceived() > before; }, 1000))
        << "answered after " << ticks << " ticks of 20000";
    EXPECT_LT(ticks, 20000) << "the keep-alive was answered before the ticks were all handed on";

    // Far more than the dispatch limit holds.
    EXPECT_EQ(Server.Stream({"ALPH"}, 500000), 500000);
    Client.GetMarkets();
    // The listener stays slow until the first drop has been counted; only then is it sped up, so
    // that what is left can be worked off in time.
    ASSERT_TRUE(Eventually([&] { return Client.DroppedRecords() > 0; }, 60000));
    slow = false;
    EXPECT_TRUE(Eventually([&] { return markets == 1; }, 60000)) << "the reply after the dropped ticks";
    // Both streams together: 20000 + 500000. The reply awaited above comes after the ticks, so
    // neither counter is still moving.
    EXPECT_EQ(ticks + Client.DroppedRecords(), 520000) << "every tick handed on or counted as dropped";
}

// A listener freed by another thread while its records stream in gets none
// after the free, though the connection's thread still holds it then.
TEST_F(KvtClientTest, NoRecordReachesAListenerAfterAnotherThreadFreedIt)
{
    std::atomic<int> ticks{0};
    Client.OnRealTimeTick = [&](TKvtClient* client, const std::string&, bool, const TTickReader*) {
        // Only the tenth tick starts the thread. Joining it inside the callback makes the free
        // happen while the connection's thread is still handling that listener's record.
        if (++ticks != 10)
            return;
        std::thread([client] {
            TRequestPool& pool = client->Pool();
            // Taken on a second thread while the callback waits in join, so the client must not
            // hold the pool's lock when it calls a listener; otherwise the two would wait for each
            // other.
            std::lock_guard lock(pool.Lock());
            pool.Free(pool.FindListener("ALPH", 0));
        }).join();
    };
    std::atomic<bool> markets{false};
    Client.OnGetMarkets = [&](TKvtClient*, int32_t, const std::vector<std::string>&) { markets = true; };
    Client.Open();
    ASSERT_TRUE(LoggedInAfter(1));
    Client.RequestTicks("ALPH");
    ASSERT_TRUE(Eventually([&] { return Server.Listeners("ALPH", 0) == 1; }));
    EXPECT_GT(Server.Blast("ALPH", 1000), 0);
    Client.GetMarkets(); // its reply comes after the ticks
    ASSERT_TRUE(Eventually([&] { return markets.load(); }));
    EXPECT_EQ(ticks, 10);
}

// Keep-alives go out on time from the connector's own thread while no other
// thread does anything for the client (a GUI thread busy painting).
TEST_F(KvtClientTest, KeepAlivesGoOnTimeWithoutAnyOtherThread)
{
    TKvtConnector& connector = MakeConnector("127.0.0.1", 10);
    connector.KeepAliveMs = 200;
    connector.Activate();
    ASSERT_TRUE(LoggedInAfter(1));
    const int before = Server.KeepAlivesReceived();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // At 200 ms apart, 1100 ms hold about five keep-alives. The bounds of 4 and 7 leave room for
    // timing.
    EXPECT_GE(Server.KeepAlivesReceived() - before, 4);
    EXPECT_LE(Server.KeepAlivesReceived() - before, 7);
}

// A server that sends the client back to itself at every address check:
// the moves are paced by the growing pause, and the client still stops at
// once when deactivated.
TEST_F(KvtClientTest, ARedirectLoopIsPacedAndStops)
{
    TKvtConnector& connector = MakeConnector("127.0.0.*", 3);
    connector.PauseMs = 100;
    connector.MaxPauseMs = 400;
    Server.RedirectAlways("127.0.0.1");
    connector.Activate();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    // With pauses of 100, 200 and then 400 ms the checks fall near 0, 100, 300, 700, 1100, 1500
    // and 1900 ms, about seven in two seconds. Without pacing there would be far more than 12.
    const int checks = Server.CountReceived(kvt::cmdGetAddress);
    EXPECT_GE(checks, 3) << "it follows the moves";
    EXPECT_LE(checks, 12) << "0, 100, 200, 400, 400 ... ms apart";
    EXPECT_EQ(Server.CountReceived(kvt::cmdLogin), 0);
    connector.Deactivate();
    EXPECT_TRUE(Eventually([&] { return Client.State() == csIdle; }, 15000));
    // Each of the two waits is longer than the largest pause of 400 ms. The first lets anything
    // under way finish, and the second would reveal an attempt that was still planned.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const int after = Server.CountReceived(kvt::cmdGetAddress);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(Server.CountReceived(kvt::cmdGetAddress), after) << "no attempt once deactivated";
}

TEST_F(KvtClientTest, HostileRecordsAreDroppedAndTheConnectionContinues)
{
    Client.Open();
    ASSERT_TRUE(LoggedInAfter(1));
    Client.RequestTicks("ALPH");
    Client.RequestMarketBook("ALPH");
    ASSERT_TRUE(Eventually([&] { return Server.Listeners("ALPH", 1) == 1; }));
    Server.SendMalformed(dsrv::mfTruncatedTick);
    Server.SendMalformed(dsrv::mfShortFullBook);
    // Each bad record gives one frame error. Only the tick pushed afterwards is recorded, so the
    // truncated one never reached the listener.
    ASSERT_TRUE(Eventually([&] { return Rec.With([&] { return Rec.FrameErrors.size() == 2; }); }));
    EXPECT_NE(Rec.FrameErrors[0].find("Record too short"), std::string::npos) << Rec.FrameErrors[0];
    Server.PushTick("ALPH");
    ASSERT_TRUE(Eventually([&] { return Rec.Count(&TRecorder::Ticks) == 1; })) << "the next frame is handled";
    EXPECT_EQ(Server.Connections(), 1);
}

// A reply that cannot be read stops the session start; one whose first
// fields are whole is read without inflating the rest, however much that is.
TEST_F(KvtClientTest, HostileAddressRepliesStopTheSessionStartOnly)
{
    struct {
        dsrv::TAddressMode Mode;
        const char* Text; // nullptr: read, and the login follows
    } cases[] = {{dsrv::amTruncated, "Compressed data ends early"},
                 {dsrv::amStringBeyond, "Record too short"},
                 {dsrv::amBomb, nullptr}};
    size_t n = 0;
    for (const auto& c : cases) {
        Server.SetAddressMode(c.Mode);
        Client.Open();
        if (c.Text) {
            ASSERT_TRUE(Eventually([&] { return Rec.With([&] { return Rec.FrameErrors.size() == n + 1; }); }));
            EXPECT_NE(Rec.FrameErrors[n].find(c.Text), std::string::npos) << Rec.FrameErrors[n];
            EXPECT_EQ(Client.State(), csConnected);
            EXPECT_FALSE(Client.LoggedIn());
            EXPECT_EQ(Server.CountReceived(kvt::cmdLogin), 0);
            // Counts failed cases only, so it also serves as the index of the next expected entry
            // in FrameErrors.
            ++n;
        } else {
            ASSERT_TRUE(LoggedInAfter(1)) << "the address reply's fields were read";
            EXPECT_EQ(Rec.With([&] { return Rec.FrameErrors.size(); }), n);
        }
        Client.Disconnect();
    }
}

// The pool finds a request by its id through renumbering and freeing; of
// two requests under one fixed id the one that came first is found.
TEST(RequestPool, FindsRequestsByIdThroughRenumberingAndFreeing)
{
    TKvtClient client; // never connected: nothing is written
    TRequestPool& pool = client.Pool();
    // Held for the whole test, since creating, finding and freeing requests all work on the pool's
    // shared list.
    std::lock_guard lock(pool.Lock());
    const int32_t permissions = pool.CreateRequest(kvt::cmdGetPermissions, nullptr);
    TRequest* first = pool.Find(permissions);
    ASSERT_NE(first, nullptr);
    // This command has a fixed id, so a second request gets the same one, and Find must go on
    // returning the older of the two.
    ASSERT_EQ(pool.CreateRequest(kvt::cmdGetPermissions, nullptr), permissions);
    EXPECT_EQ(pool.Find(permissions), first);
    const int32_t info = pool.CreateRequest(kvt::cmdUserInfo, nullptr);

    TRequest* r = pool.Find(info);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Id, info);
    // Renumbering has to move the request in the lookup as well: the old id finds nothing from
    // here on and the new one finds the same object.
    r->SetId(12345);
    EXPECT_EQ(pool.Find(info), nullptr);
    EXPECT_EQ(pool.Find(12345), r);
    r->SetId(permissions); // joins the shared id, behind the two that came before it
    EXPECT_EQ(pool.Find(permissions), first);

    pool.Free(first);
    TRequest* second = pool.Find(permissions);
    ASSERT_NE(second, nullptr);
    // Three requests shared the id in the order first, second, r. Freeing the first brings up the
    // second and not r, although r is the older object of neither pair: it took the id last.
    EXPECT_NE(second, r);
    pool.Free(second);
    EXPECT_EQ(pool.Find(permissions), r);
    pool.Free(r);
    EXPECT_EQ(pool.Find(permissions), nullptr);
    EXPECT_TRUE(pool.Items().empty());
}

} // namespace
