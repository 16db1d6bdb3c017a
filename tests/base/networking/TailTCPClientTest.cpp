#include "base/networking/TailTCPClient.h"

#include "platform/ExceptionHandler.h"
#include "platform/Messages.h"

#include "tests/base/networking/StalledResolver.h"
#include "tests/platform/QtTestApp.h"
#include "tests/Eventually.h"
#include "tests/Watchdog.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <functional>
#include <system_error>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A listening socket on 127.0.0.1 and a free port.
class TLoopbackServer {
public:
    TLoopbackServer()
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(FListen, 8), 0);
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
    }
    ~TLoopbackServer()
    {
        CloseClient();
        ::close(FListen);
    }
    bool Accept()
    {
        pollfd p{FListen, POLLIN, 0};
        if (::poll(&p, 1, 20000) != 1)
            return false;
        CloseClient();
        Client = ::accept(FListen, nullptr, nullptr);
        return Client >= 0;
    }
    void CloseClient()
    {
        if (Client >= 0)
            ::close(Client);
        Client = -1;
    }
    void Write(const std::string& bytes)
    {
        ASSERT_EQ(::write(Client, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    std::string Read(size_t size)
    {
        std::string s;
        char buf[4096];
        while (s.size() < size) {
            pollfd p{Client, POLLIN, 0};
            if (::poll(&p, 1, 20000) != 1)
                break;
            const ssize_t n = ::read(Client, buf, std::min(sizeof buf, size - s.size()));
            if (n <= 0)
                break;
            s.append(buf, size_t(n));
        }
        return s;
    }
    uint16_t Port = 0;
    int Client = -1;

private:
    int FListen = -1;
};

std::string Frame(uint32_t id, int32_t length, const std::string& payload)
{
    std::string s(8, '\0');
    std::memcpy(s.data(), &id, 4);
    std::memcpy(s.data() + 4, &length, 4);
    return s + payload;
}

uint16_t RefusedPort()
{
    TLoopbackServer s; // bound and then closed: nobody listens there
    return s.Port;
}

// A client that records what its events report.
class TRecordingClient : public TTailTCPClient {
public:
    TRecordingClient()
    {
        Host = "127.0.0.1";
        OnConnected = [this](TXvCustomIPClient*) { ++Connected; };
        OnDisconnected = [this](TXvCustomIPClient*, bool graceful) {
            std::lock_guard lock(Lock);
            Disconnects.push_back(graceful);
        };
        OnError = [this](TXvCustomIPClient*, std::exception_ptr e, bool& handled) {
            std::lock_guard lock(Lock);
            Errors.push_back(ExceptionMessage(e));
            handled = true;
        };
    }
    ~TRecordingClient() override { Shutdown(); }

    std::vector<bool> DisconnectsSeen()
    {
        std::lock_guard lock(Lock);
        return Disconnects;
    }
    std::vector<std::string> ErrorsSeen()
    {
        std::lock_guard lock(Lock);
        return Errors;
    }
    std::vector<std::pair<uint32_t, std::string>> FramesSeen()
    {
        std::lock_guard lock(Lock);
        return Frames;
    }

    std::atomic<int> Connected{0};
    std::atomic<int> Socket{-1}; // of the last connection

protected:
    void DoMessage(uint32_t id, const uint8_t* data, int32_t length) override
    {
        std::lock_guard lock(Lock);
        Frames.emplace_back(id, std::string(reinterpret_cast<const char*>(data), size_t(length)));
    }
    int CreateSocket() override { return Socket = TTailTCPClient::CreateSocket(); }

private:
    std::mutex Lock;
    std::vector<bool> Disconnects;
    std::vector<std::string> Errors;
    std::vector<std::pair<uint32_t, std::string>> Frames;
};

} // namespace

TEST(TailTCPClient, ConnectsExchangesFramesAndReconnectsAfterPeerClose)
{
    TLoopbackServer server;
    TRecordingClient client;
    client.Port = server.Port;
    client.AutoReconnect = true;
    int handled = 0;
    client.SetMessageHandler(7, [&](TTailMessage& m) {
        EXPECT_EQ(m.Msg, 0x00010007u);
        ++handled;
    });
    client.Open();
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(Eventually([&] { return client.State() == csConnected; }));

    client.SendFrame(5, "ping", 4);
    EXPECT_EQ(server.Read(12), Frame(5, 4, "ping"));

    // Frames cut inside a header and several frames in one write.
    const std::string stream = Frame(0x00010007u, 3, "abc") + Frame(2, 0, "") + Frame(3, 5, "hello");
    server.Write(stream.substr(0, 5));
    ASSERT_TRUE(Eventually([&] { return client.ReceiveBufferSize() > 0; }));
    server.Write(stream.substr(5));
    ASSERT_TRUE(Eventually([&] { return client.FramesSeen().size() == 3; }));
    EXPECT_EQ(client.FramesSeen()[2], std::make_pair(3u, std::string("hello")));
    EXPECT_EQ(client.FramesSeen()[1], std::make_pair(2u, std::string()));
    EXPECT_EQ(handled, 1);

    server.CloseClient(); // the peer closes: not graceful, and the client comes back
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(Eventually([&] { return client.Connected == 2 && client.State() == csConnected; }));
    EXPECT_EQ(client.DisconnectsSeen(), std::vector<bool>{false});
}

TEST(TailTCPClient, DisconnectIsGracefulAndDoesNotReconnect)
{
    TLoopbackServer server;
    TRecordingClient client;
    client.Port = server.Port;
    client.AutoReconnect = true;
    client.Open();
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(Eventually([&] { return client.State() == csConnected; }));
    client.Disconnect();
    EXPECT_EQ(client.State(), csIdle);
    EXPECT_EQ(client.DisconnectsSeen(), std::vector<bool>{true});
    EXPECT_EQ(server.Read(1), ""); // the server sees the close
    EXPECT_EQ(client.ConnectAttempts(), 1);

    // Opened again at once, each time: the last stop does not end the new connection.
    for (int i = 2; i <= 5; ++i) {
        SCOPED_TRACE(i);
        client.Open();
        ASSERT_TRUE(server.Accept());
        ASSERT_TRUE(Eventually([&] { return client.Connected == i && client.State() == csConnected; }));
        client.Disconnect();
    }
}

// Two threads open an idle client at once (a request on one, a timer on
// another) while an attempt takes its time to start: one connects.
TEST(TailTCPClient, TwoThreadsOpeningAtOnceMakeOneAttempt)
{
    class TSlowStart : public TRecordingClient {
    protected:
        void DoConnecting() override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            TRecordingClient::DoConnecting();
        }
    };
    TLoopbackServer server;
    TSlowStart client;
    client.Port = server.Port;
    std::thread other([&] { client.Open(); });
    client.Open();
    other.join();
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(Eventually([&] { return client.State() == csConnected; }));
    EXPECT_EQ(client.ConnectAttempts(), 1);
    EXPECT_TRUE(client.ErrorsSeen().empty());
}

TEST(TailTCPClient, RefusedConnectRetriesAndReportsEachFailure)
{
    TRecordingClient client;
    client.Port = RefusedPort();
    client.AutoReconnect = true;
    client.Open();
    ASSERT_TRUE(Eventually([&] { return client.ErrorsSeen().size() >= 2; }));
    EXPECT_GE(client.ConnectAttempts(), 2);
    EXPECT_NE(client.ErrorsSeen()[0].find("refused"), std::string::npos) << client.ErrorsSeen()[0];
    EXPECT_EQ(client.Connected, 0);
}

TEST(TailTCPClient, SendWhileConnectingOrIdleRaisesTheClosedMessage)
{
    TRecordingClient client;
    client.Port = RefusedPort();
    std::string message;
    client.OnConnecting = [&](TXvCustomIPClient* c) {
        try {
            c->Send("x", 1);
        } catch (const ETcpClientError& e) {
            message = e.what();
        }
    };
    client.Open();
    EXPECT_EQ(message, "Cannot perform this operaion when connection is closed");
    ASSERT_TRUE(Eventually([&] { return client.State() == csIdle && !client.ErrorsSeen().empty(); }));
    EXPECT_THROW(client.SendFrame(1, "x", 1), ETcpClientError);
}

// A user who reads the client idle after a failed attempt opens it again, at
// once or a moment later: the Open starts a new attempt however far the
// client's thread has got with the report of the old one.
TEST(TailTCPClient, AnOpenOnceAFailedAttemptLeftTheClientIdleStartsANewOne)
{
    // The client's thread holds before it reports the attempt's end, and
    // inside the disconnection event, until the case lets it go on.
    class THeldReport : public TRecordingClient {
    public:
        ~THeldReport() override { Shutdown(); }
        std::atomic<bool> Reporting{false}, GoOn{false};

    protected:
        void DoDisconnected() override
        {
            Reporting = true;
            Eventually([&] { return GoOn.load(); });
            TRecordingClient::DoDisconnected();
        }
    };
    std::atomic<bool> inEvent{false}, leaveEvent{false};
    THeldReport client;
    client.Port = RefusedPort();
    client.OnDisconnected = [&, record = client.OnDisconnected](TXvCustomIPClient* c, bool graceful) {
        record(c, graceful);
        inEvent = true;
        Eventually([&] { return leaveEvent.load(); });
    };
    struct TLetGo { // however the case ends, before the client ends
        std::function<void()> Go;
        ~TLetGo() { Go(); }
    } letGo{[&] { client.GoOn = leaveEvent = true; }};
    client.Open();
    ASSERT_TRUE(Eventually([&] { return client.Reporting.load(); }));
    ASSERT_EQ(client.ErrorsSeen().size(), 1u);
    const bool looksIdle = client.State() == csIdle;
    client.GoOn = true;
    ASSERT_TRUE(Eventually([&] { return inEvent.load(); }));
    if (looksIdle)
        client.Open(); // the user read idle and opens now
    leaveEvent = true;
    if (!looksIdle) {
        ASSERT_TRUE(Eventually([&] { return client.State() == csIdle; }));
        client.Open();
    }
    EXPECT_TRUE(Eventually([&] { return client.ConnectAttempts() == 2 && client.ErrorsSeen().size() == 2; }))
        << "the Open made once the client read idle started no attempt";
    EXPECT_TRUE(Eventually([&] { return client.State() == csIdle; }));
    EXPECT_EQ(client.DisconnectsSeen(), (std::vector<bool>{false, false}));
}

// A resolver that never answers: Open returns at once, the lookup is given
// up after its time with a word, and the client ends within a second
// whatever its thread waits for; the lookups under way are capped.
TEST(TailTCPClient, AHostNameThatNeverResolvesHoldsNeitherTheCallerNorTheEnd)
{
    const TStalledResolver resolver;
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
    };
    {
        auto client = std::make_unique<TRecordingClient>();
        client->Host = "sharing.example.test";
        client->Port = 1;
        client->NameLookupTimeoutMs = 300;
        auto t = Clock::now();
        client->Open();
        EXPECT_LT(since(t), 1000) << "Open waited for the resolver";
        ASSERT_TRUE(Eventually([&] { return !client->ErrorsSeen().empty(); }));
        EXPECT_EQ(client->ErrorsSeen()[0], "The host name \"sharing.example.test\" did not resolve within 1 s");
        ASSERT_TRUE(Eventually([&] { return client->State() == csIdle; }));

        // Ended while its thread waits for a lookup: by Disconnect, by its end.
        client->NameLookupTimeoutMs = 600000;
        for (const bool disconnect : {true, false}) {
            const int asked = resolver.Asked();
            client->Open();
            ASSERT_TRUE(Eventually([&] { return resolver.Asked() > asked; }));
            t = Clock::now();
            if (disconnect)
                client->Disconnect();
            else
                client.reset();
            EXPECT_LT(since(t), 1000) << (disconnect ? "Disconnect" : "the end") << " waited for the lookup";
        }
    }
    // Each client's lookup runs on until the resolver answers: beyond the
    // cap a client is told at once instead of making one more.
    std::vector<std::unique_ptr<TRecordingClient>> clients;
    bool capped = false;
    for (int i = 0; i < TXvCustomIPClient::MaxNameLookups + 1 && !capped; ++i) {
        clients.push_back(std::make_unique<TRecordingClient>());
        TRecordingClient& c = *clients.back();
        c.Host = "sharing.example.test";
        c.Port = 1;
        c.NameLookupTimeoutMs = 600000;
        const int asked = resolver.Asked();
        c.Open();
        ASSERT_TRUE(Eventually([&] { return resolver.Asked() > asked || !c.ErrorsSeen().empty(); }));
        capped = !c.ErrorsSeen().empty();
    }
    EXPECT_TRUE(capped);
    EXPECT_EQ(resolver.Asked(), TXvCustomIPClient::MaxNameLookups) << "the lookups given up still count";
    EXPECT_NE(clients.back()->ErrorsSeen().at(0).find("Too many host name lookups"), std::string::npos);
    clients.clear();
}

// The system refuses the lookup's thread, more often than lookups may be
// under way at once: each client is told so, and none of the refused lookups
// stays counted, so a lookup that gets its thread then resolves and connects.
TEST(TailTCPClient, ALookupWhoseThreadCannotStartIsReportedAndCountsForNothing)
{
    // The process-wide resolver and thread start, put back however the case ends.
    struct TPutBack {
        TNameLookup Lookup;
        TLookupThreadStart Start;
        ~TPutBack()
        {
            SetNameLookup(Lookup);
            SetLookupThreadStart(Start);
        }
    } putBack{
        SetNameLookup([](const std::string& host, in_addr& address) {
            return host == "feed.example.test" && ::inet_pton(AF_INET, "127.0.0.1", &address) == 1;
        }),
        SetLookupThreadStart([](std::function<void()>) { throw std::system_error(EAGAIN, std::generic_category()); })};
    {
        TRecordingClient client;
        client.Host = "feed.example.test";
        client.Port = 1;
        for (size_t i = 0; i <= size_t(TXvCustomIPClient::MaxNameLookups); ++i) {
            client.Open();
            ASSERT_TRUE(Eventually([&] { return client.ErrorsSeen().size() > i && client.State() == csIdle; }));
            EXPECT_EQ(client.ErrorsSeen()[i],
                      "The host name \"feed.example.test\" could not be looked up: no thread could be started")
                << "attempt " << i;
        }
    }
    SetLookupThreadStart(putBack.Start);
    {
        TLoopbackServer server;
        TRecordingClient client;
        client.Host = "feed.example.test";
        client.Port = server.Port;
        client.Open();
        EXPECT_TRUE(server.Accept());
        EXPECT_TRUE(Eventually([&] { return client.State() == csConnected || !client.ErrorsSeen().empty(); }));
        EXPECT_EQ(client.State(), csConnected) << (client.ErrorsSeen().empty() ? "" : client.ErrorsSeen()[0]);
    }
}

TEST(TailTCPClient, BadFrameLengthIsReportedAndDropsTheConnection)
{
    for (int32_t length : {-8, 2000}) {
        TLoopbackServer server;
        TRecordingClient client;
        client.Port = server.Port;
        client.SetMaxFrameLength(1000);
        client.Open();
        ASSERT_TRUE(server.Accept());
        ASSERT_TRUE(Eventually([&] { return client.State() == csConnected; }));
        server.Write(Frame(1, 1, "a") + Frame(9, length, std::string(64, 'z')) + Frame(2, 1, "b"));
        ASSERT_TRUE(Eventually([&] { return client.State() == csIdle; }));
        ASSERT_EQ(client.ErrorsSeen().size(), 1u);
        EXPECT_NE(client.ErrorsSeen()[0].find("Invalid frame length"), std::string::npos);
        ASSERT_EQ(client.FramesSeen().size(), 1u); // nothing after the bad header
        EXPECT_EQ(client.ReceiveBufferSize(), 0u);
        EXPECT_EQ(client.DisconnectsSeen(), std::vector<bool>{false});
    }
}

TEST(TailTCPClient, SynchronizedReadsArriveOnTheGuiThread)
{
    TestApp();
    TLoopbackServer server;
    TRecordingClient client;
    client.Port = server.Port;
    client.SynchronizeReads = true;
    std::atomic<bool> onGui{false};
    client.SetMessageHandler(3, [&](TTailMessage&) { onGui = IsMainThread(); });
    client.Open();
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(WaitUntil([&] { return client.State() == csConnected; }));
    server.Write(Frame(3, 1, "g"));
    ASSERT_TRUE(WaitUntil([&] { return client.FramesSeen().size() == 1; }));
    EXPECT_TRUE(onGui);
    client.Disconnect();
}

// The GUI thread ends a client whose thread has handed it a read that the
// GUI thread has not taken yet (it is busy ending the client): the read is
// dropped and the end comes at once; the hand-off, run once the GUI thread
// takes its events again, leaves the freed client alone.
TEST(TailTCPClient, EndingAClientNeverWaitsForAReadHandedToTheGuiThread)
{
    TestApp();
    TLoopbackServer server;
    auto client = std::make_unique<TRecordingClient>();
    client->Port = server.Port;
    client->SynchronizeReads = true;
    client->Open();
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(WaitUntil([&] { return client->State() == csConnected; }));
    server.Write(Frame(3, 1, "g"));
    // The read is handed over while this thread does not run its events:
    // the frame reached the client's socket, and its thread took it from
    // there.
    const auto pending = [](int fd, unsigned long request) {
        int bytes = -1;
        return ::ioctl(fd, request, &bytes) == 0 ? bytes : -1;
    };
    ASSERT_TRUE(
        Eventually([&] { return pending(server.Client, SIOCOUTQ) == 0 && pending(client->Socket, SIOCINQ) == 0; }));
    {
        TWatchdog watchdog(10000, "ending a client with a read handed to the GUI thread");
        client.reset();
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A server that drops every connection at once is asked again after a
// delay that doubles up to its ceiling, and each wait is announced.
TEST(TailTCPClient, DroppedConnectionsAreRetriedAfterADoublingDelay)
{
    TLoopbackServer server;
    TRecordingClient client;
    client.Port = server.Port;
    client.AutoReconnect = true;
    client.ReconnectDelayMs = 100;
    client.MaxReconnectDelayMs = 400;
    std::mutex lock;
    std::vector<uint32_t> delays;
    client.OnReconnectScheduled = [&](TXvCustomIPClient*, uint32_t ms) {
        std::lock_guard l(lock);
        delays.push_back(ms);
    };
    client.Open();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(server.Accept()) << i;
        server.CloseClient();
    }
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard l(lock);
        return delays.size() >= 5;
    }));
    {
        std::lock_guard l(lock);
        EXPECT_EQ(std::vector<uint32_t>(delays.begin(), delays.begin() + 5),
                  (std::vector<uint32_t>{100, 200, 400, 400, 400}));
    }
    // Disconnect ends a wait for the next attempt: none is made.
    const int attempts = client.ConnectAttempts();
    client.Disconnect();
    EXPECT_EQ(client.State(), csIdle);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(client.ConnectAttempts(), attempts);
}
