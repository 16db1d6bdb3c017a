// The clock check against an SNTP responder on loopback: the offset is
// measured, a reply that does not answer the request is ignored, and without
// the right to set the clock the offset goes to the journal. The timer starts
// a worker at most every ten minutes, across the wrap of the tick counter.
#include "tests/Eventually.h"
#include "tests/TempFolder.h"
#include "tests/feedkit/TestFeedPlugin.h"

#include "core/TimeSynchronizer.h"
#include "platform/SettingsStore.h"

#include <arpa/inet.h>
#include <atomic>
#include <cmath>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads eight bytes with the most significant first, the order of SNTP timestamps: the upper 32
// bits are seconds, the lower 32 the fraction.
uint64_t BE64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Fills from the last byte backwards, taking the low byte of v each time: 0x0102 ends as 01 02
// after six zero bytes.
void PutBE64(uint8_t* p, uint64_t v)
{
    for (int i = 7; i >= 0; --i, v >>= 8)
        p[i] = uint8_t(v);
}

// Answers each request with a server clock `ahead` seconds in front of the
// request's own timestamp; with forge set, a reply with a wrong origin comes first.
class TSntpResponder {
public:
    // Binding to port 0 lets the system pick a free port, which getsockname reads back into Port.
    // The socket is bound before the thread starts, so a request sent right after construction
    // waits in the socket's queue.
    TSntpResponder(double ahead, bool forge, bool answer = true) : FAhead(ahead), FForge(forge), FAnswer(answer)
    {
        FSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
        FThread = std::thread([this] { Run(); });
    }
    // The thread uses the socket until it is joined, so closing comes last. Run sees FStop within
    // about 20 ms, the poll timeout, even when no request arrives.
    ~TSntpResponder()
    {
        FStop = true;
        FThread.join();
        ::close(FSocket);
    }
    uint16_t Port = 0;
    std::atomic<int> Requests{0};

private:
    void Run()
    {
        while (!FStop) {
            pollfd p{FSocket, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            uint8_t req[48];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            if (::recvfrom(FSocket, req, sizeof req, 0, reinterpret_cast<sockaddr*>(&from), &len) != 48)
                continue;
            // Counted before any reply goes out, so requests that get only a forged answer, or
            // none, count as well.
            ++Requests;
            // Bytes 40 to 47 hold the client's transmit time, which a genuine reply must echo as
            // its origin.
            const uint64_t t1 = BE64(req + 40);
            const uint64_t server = t1 + uint64_t(FAhead * 4294967296.0);
            uint8_t reply[48] = {};
            reply[0] = 0x24; // version 4, server
            reply[1] = 2;    // stratum
            // Receive and transmit time are equal, as if the server took no time to answer. By the
            // usual SNTP formula the measured offset is then FAhead less half the round trip,
            // which is tiny on loopback.
            PutBE64(reply + 32, server);
            PutBE64(reply + 40, server);
            auto send = [&](uint64_t origin) {
                PutBE64(reply + 24, origin);
                ::sendto(FSocket, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), len);
            };
            if (FForge) {
                PutBE64(reply + 32, server + (uint64_t(100) << 32)); // would claim 100 s more
                PutBE64(reply + 40, server + (uint64_t(100) << 32));
                // Flipping the lowest bit makes the origin wrong by the smallest possible amount,
                // so only an exact comparison rejects it. With a server 7 s ahead, accepting this
                // reply would show about 107 s, far outside the tolerance of 0.5.
                send(t1 ^ 1);
                PutBE64(reply + 32, server);
                PutBE64(reply + 40, server);
            }
            if (FAnswer)
                send(t1);
        }
    }
    double FAhead;
    bool FForge, FAnswer;
    int FSocket;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

TEST(SntpTest, OffsetIsMeasuredAndForgedRepliesIgnored)
{
    // The third case needs the client to go on listening after a bad reply; in the last one no
    // valid reply follows, so the query has to fail.
    const struct {
        const char* What;
        double Ahead;
        bool Forge, Answer, Ok;
    } cases[] = {
        {"a server 5 s ahead", 5, false, true, true},
        {"a server 3 s behind", -3, false, true, true},
        {"a wrong origin first, then the answer", 7, true, true, true},
        {"only a wrong origin", 7, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TSntpResponder server(c.Ahead, c.Forge, c.Answer);
        const TSntpResult r = QuerySntp("127.0.0.1", server.Port, c.Ok ? 5000 : 300);
        EXPECT_EQ(r.Ok, c.Ok) << r.Error;
        if (c.Ok) {
            EXPECT_NEAR(r.Offset, c.Ahead, 0.5);
        }
    }
}

// Time moves only when a test sets Tick, and adjustments are recorded instead of touching the
// computer's clock.
class TFakeClock : public ISystemClock {
public:
    bool CanSetClock() override { return MaySet; }
    bool AdjustClock(double offset) override
    {
        Adjusted.push_back(offset);
        return true;
    }
    uint32_t TickCount() override { return Tick; }
    bool MaySet = false;
    uint32_t Tick = 0;
    std::vector<double> Adjusted;
};

class TimeSyncTest : public ::testing::Test {
protected:
    // Points the settings at the responder before a test builds its synchronizer. The responder
    // runs 2 s ahead, the offset the tests expect in the journal or in Adjusted.
    void SetUp() override
    {
        TestApplication();
        Settings.WriteString("Time Server", "127.0.0.1");
        Settings.WriteInteger("Time Server Port", Server.Port);
    }
    TTempHome Home{"hv-clock"};
    TSntpResponder Server{2, false};
    TSettingsStore Settings{HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment"};
    std::shared_ptr<TFakeClock> Clock = std::make_shared<TFakeClock>();
    std::vector<std::string> Journal;
};

TEST_F(TimeSyncTest, WithoutTheRightToSetTheClockTheOffsetGoesToTheJournal)
{
    TTimeSynchronizer sync(Settings, [&](const std::string& l) { Journal.push_back(l); }, Clock);
    Clock->Tick = 700000;
    sync.TimerTick();
    ASSERT_TRUE(WaitFor([&] { return !sync.Running(); }));
    ASSERT_EQ(Journal.size(), 1u);
    const std::string prefix = "The time server 127.0.0.1 puts the computer's clock +";
    ASSERT_EQ(Journal[0].rfind(prefix, 0), 0u) << Journal[0];
    EXPECT_NEAR(std::stod(Journal[0].substr(prefix.size())), 2, 0.5) << Journal[0];
    EXPECT_TRUE(Clock->Adjusted.empty());

    Clock->MaySet = true; // now the clock is set and nothing is journaled
    // The extra tick matters: exactly one interval after the last start is still too early.
    Clock->Tick += TTimeSynchronizer::Interval + 1;
    sync.TimerTick();
    ASSERT_TRUE(WaitFor([&] { return !sync.Running(); }));
    ASSERT_EQ(Clock->Adjusted.size(), 1u);
    EXPECT_NEAR(Clock->Adjusted[0], 2, 0.5);
    EXPECT_EQ(Journal.size(), 1u);
}

TEST_F(TimeSyncTest, TimerStartsAWorkerAtMostEveryTenMinutes)
{
    TTimeSynchronizer sync(Settings, [&](const std::string& l) { Journal.push_back(l); }, Clock);
    struct TStep {
        const char* What;
        uint32_t Tick;
        bool Starts;
    };
    // Each row is measured from the last row that started a worker: 900001 - 600001 = 300000 is
    // too soon, 1200002 - 600001 = 600001 is enough. In the last row the tick wraps to 599985, and
    // unsigned subtraction of 0xFFFFFFF0 still yields 600001.
    const TStep steps[] = {
        {"within ten minutes of start-up", 600000, false},
        {"just past ten minutes", 600001, true},
        {"five minutes later", 900001, false},
        {"ten minutes and one ms later", 1200002, true},
        {"near the wrap", 0xFFFFFFF0u, true},
        {"across the wrap, five minutes on", 0xFFFFFFF0u + 300000u, false},
        {"across the wrap, ten minutes on", 0xFFFFFFF0u + 600001u, true},
    };
    int expected = 0;
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.What);
        Clock->Tick = s.Tick;
        sync.TimerTick();
        expected += s.Starts;
        if (s.Starts) {
            EXPECT_EQ(sync.LastTimeSync(), s.Tick);
        }
        ASSERT_TRUE(Eventually([&] { return Server.Requests == expected; }));
        // Waiting for the worker to end keeps the next row from meeting one that is still running.
        ASSERT_TRUE(WaitFor([&] { return !sync.Running(); }));
    }

    // Changed while the synchronizer already exists, so the tick itself must heed it. Two
    // intervals have passed, which leaves the setting as the only reason not to start.
    Settings.WriteBool("Time Synchronization", false);
    const uint32_t last = sync.LastTimeSync();
    Clock->Tick = last + 2 * TTimeSynchronizer::Interval;
    sync.TimerTick();
    EXPECT_EQ(sync.LastTimeSync(), last);
    EXPECT_FALSE(sync.Running());
    EXPECT_EQ(Server.Requests, expected);
}

TEST_F(TimeSyncTest, AnAbandonedWorkerEndsWithoutItsOwner)
{
    auto sync = std::make_unique<TTimeSynchronizer>(Settings, [&](const std::string& l) { Journal.push_back(l); }, Clock);
    Clock->Tick = 700000;
    sync->TimerTick();
    sync.reset(); // abandons the worker
    // Proves that the worker did send its request after its owner was gone; without this the empty
    // journal below would prove little.
    ASSERT_TRUE(Eventually([&] { return Server.Requests == 1; }));
    WaitFor([] { return false; }, 300); // lets a late result arrive
    EXPECT_TRUE(Journal.empty());
}

} // namespace
