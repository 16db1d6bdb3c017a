// The outside program in C against a host: the test feed behind the API
// server on a free port. The program drives the feed through its standard
// streams and reports its own checks.
#include "tests/core/api/ApiFeed2Double.h"
#include "../Eventually.h"
#include "../feedkit/TestFeedPlugin.h"

#include "apiclient/corvapi.h"
#include "core/api/ApiIntf.h"
#include "core/api/ApiServer.h"
#include "core/host/FeedRegistry.h"

#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The library hands a request to its network thread and wakes it with a
// write on the calling thread. A thread that sets GHoldAfterHandOver is held
// after that write until GRelease is set (5 s at most), so the network thread
// reads the server's answer before the request function returns, as it may
// when the server answers at once.
thread_local bool GHoldAfterHandOver = false;
std::atomic<bool> GRelease{false};

} // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    using TWrite = ssize_t (*)(int, const void*, size_t);
    static const auto real = reinterpret_cast<TWrite>(::dlsym(RTLD_NEXT, "write"));
    const ssize_t n = real(fd, data, size);
    if (GHoldAfterHandOver) {
        GHoldAfterHandOver = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!GRelease && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return n;
}

namespace {

TEST(ApiClient, TheCProgramGetsEveryKindOfAnswerFromAHost)
{
    TestApplication();
    TTestFeedPlugin plugin;
    TApiFeed2Double feed(plugin.Feed);
    RegisterDataFeed(&feed);
    {
        TClientApiListener server(FindDataFeed(plugin.Name()), 0);
        QProcess program;
        program.setProgram(HV_CORVAPI_C_TEST);
        program.setArguments({QString::number(server.Port())});
        program.start();
        ASSERT_TRUE(program.waitForStarted());
        QByteArray out;
        const bool ended = WaitFor(
            [&] {
                while (program.canReadLine()) {
                    const QByteArray line = program.readLine().trimmed();
                    out += line + '\n';
                    if (line.startsWith("FEED ")) {
                        plugin.Command(line.mid(5).toStdString());
                        plugin.Settle();
                        program.write("OK\n");
                    }
                }
                return program.state() == QProcess::NotRunning;
            },
            60000);
        out += program.readAllStandardOutput();
        const QByteArray errors = program.readAllStandardError();
        ASSERT_TRUE(ended) << out.toStdString() << errors.toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
        EXPECT_TRUE(out.contains("PASS\n")) << out.toStdString() << errors.toStdString();
    }
    UnregisterDataFeed(&feed);
}

// A peer of the library that writes result frames of its choosing.
class TResultPeer {
public:
    TResultPeer()
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FListen, 1);
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        if (const char* was = ::getenv("CORVAPI_PORT"))
            FPortWas = was;
        ::setenv("CORVAPI_PORT", std::to_string(ntohs(a.sin_port)).c_str(), 1);
    }
    // The environment is the process's: the port goes back to what it was.
    ~TResultPeer()
    {
        if (FPeer >= 0)
            ::close(FPeer);
        ::close(FListen);
        if (FPortWas)
            ::setenv("CORVAPI_PORT", FPortWas->c_str(), 1);
        else
            ::unsetenv("CORVAPI_PORT");
    }
    void Accept() { FPeer = ::accept(FListen, nullptr, nullptr); }
    void Write(int32_t id, std::vector<uint8_t> body)
    {
        const int32_t length = int32_t(body.size());
        body.insert(body.begin(), reinterpret_cast<const uint8_t*>(&length),
                    reinterpret_cast<const uint8_t*>(&length) + 4);
        body.insert(body.begin(), reinterpret_cast<const uint8_t*>(&id), reinterpret_cast<const uint8_t*>(&id) + 4);
        ASSERT_EQ(::send(FPeer, body.data(), body.size(), MSG_NOSIGNAL), ssize_t(body.size()));
    }

    void Write(const TBaseCommand& command)
    {
        std::vector<uint8_t> frame;
        command.WriteToBuffer(frame);
        ASSERT_EQ(::send(FPeer, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
    }
    void Close()
    {
        ::close(FPeer);
        FPeer = -1;
    }
    // The id of the next frame the library sent; its body is skipped.
    int32_t ReadId()
    {
        int32_t head[2];
        if (!ReadAll(head, sizeof head))
            return 0;
        std::vector<uint8_t> body(size_t(std::max(head[1], 0)));
        return ReadAll(body.data(), body.size()) ? head[0] : 0;
    }

private:
    bool ReadAll(void* to, size_t size)
    {
        for (size_t got = 0; got < size;) {
            const ssize_t n = ::recv(FPeer, static_cast<uint8_t*>(to) + got, size - got, 0);
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    }

    int FListen = -1, FPeer = -1;
    std::optional<std::string> FPortWas;
};

std::mutex GSeenLock;
std::vector<int32_t> GSeen; // request ids of daily answers, then statuses as -1000 - status
std::atomic<int> GDisconnects{0};

void Seen(int32_t v)
{
    std::lock_guard lock(GSeenLock);
    GSeen.push_back(v);
}

size_t SeenCount()
{
    std::lock_guard lock(GSeenLock);
    return GSeen.size();
}

TEST(ApiClient, AFailingCallbackStopsNothingAndABrokenResultEndsTheConnection)
{
    {
        std::lock_guard lock(GSeenLock);
        GSeen.clear();
    }
    GDisconnects = 0;
    TResultPeer peer;
    TConnectInfo record{};
    record.OnDailyHistory = [](const TZykDailyRow*, int32_t, int32_t requestId) {
        Seen(requestId);
        throw std::runtime_error("the caller's own failure");
    };
    record.OnStatus = [](int32_t status) { Seen(-1000 - status); };
    record.OnDisconnected = [] { ++GDisconnects; };
    TZykHandle h = Zyk_Connect(&record);
    ASSERT_NE(h, nullptr);
    peer.Accept();
    ASSERT_TRUE(Eventually([] { return SeenCount() == 1; })); // connected
    peer.Write(103, {1, 0, 0, 0, 0, 0, 0, 0});
    peer.Write(103, {2, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(Eventually([] { return SeenCount() == 3; }));
    // Rows that do not fill the body: no callback, a status of -1, the end.
    peer.Write(103, {3, 0, 0, 0, 1, 0, 0, 0, 9});
    ASSERT_TRUE(Eventually([] { return SeenCount() == 4 && GDisconnects == 1; }));
    EXPECT_EQ(GSeen, (std::vector<int32_t>{-1000, 1, 2, -999}));
    EXPECT_EQ(GDisconnects, 1);
    EXPECT_EQ(Zyk_RequestRealtime(h, "ES", 1), 0);
    EXPECT_EQ(Zyk_Disconnect(h), -1);
}

// What the program's callbacks saw, in order, as text.
std::mutex GLogLock;
std::vector<std::string> GLog; // under GLogLock

void ClearLog()
{
    std::lock_guard g(GLogLock);
    GLog.clear();
}

void See(std::string what)
{
    std::lock_guard g(GLogLock);
    GLog.push_back(std::move(what));
}

size_t LogCount()
{
    std::lock_guard g(GLogLock);
    return GLog.size();
}

std::vector<std::string> Logged()
{
    std::lock_guard g(GLogLock);
    return GLog;
}

// The server's errors reach the program: an answer in parts that started
// over calls its history callback with count -1 (for its own kind only), a
// connection ended for a slow reader gives OnStatus -2 before the end.
TEST(ApiClient, TheServersErrorsReachTheProgram)
{
    static std::atomic<int> disconnects{0};
    ClearLog();
    TResultPeer peer;
    TConnectInfo record{};
    record.OnDailyHistory = [](const TZykDailyRow* rows, int32_t n, int32_t id) {
        See("daily " + std::to_string(id) + " " + std::to_string(n) + (rows ? "" : " null"));
    };
    record.OnIntradayHistory = [](const TZykIntradayRow* rows, int32_t n, int32_t id) {
        See("intraday " + std::to_string(id) + " " + std::to_string(n) + (rows ? "" : " null"));
    };
    record.OnStatus = [](int32_t status) { See("status " + std::to_string(status)); };
    record.OnDisconnected = [] { ++disconnects; };
    TZykHandle h = Zyk_Connect(&record);
    ASSERT_NE(h, nullptr);
    peer.Accept();
    ASSERT_TRUE(Eventually([] { return LogCount() == 1; })); // connected
    TDailyHistoryResultCommand part(5);
    const TApiDailyRow row{45000, 1, 2, 0.5, 1.5, 10, 0};
    part.SetRows(&row, 1);
    peer.Write(part);
    peer.Write(TErrorResultCommand(aeAnswerStartedOver, ciDailyHistoryResult, "started over", 5));
    peer.Write(TErrorResultCommand(aeAnswerStartedOver, ciIntradayHistoryResult, "started over", 6));
    peer.Write(TErrorResultCommand(TApiErrorCode(77), ciDailyHistoryResult, "a code of a later server", 7));
    peer.Write(TErrorResultCommand(aeTooSlow, 0, "too slow", 0));
    peer.Close();
    ASSERT_TRUE(Eventually([] { return LogCount() == 5 && disconnects == 1; })) << LogCount();
    EXPECT_EQ(Logged(), (std::vector<std::string>{"status 0", "daily 5 1", "daily 5 -1 null", "intraday 6 -1 null",
                                                  "status -2"}));
    EXPECT_EQ(Zyk_Disconnect(h), -1);
}

// A program that logs its book levels, symbol information (which also
// lets a held request go, see GRelease) and statuses, connected to peer;
// nullptr when the connection did not come up.
TZykHandle ConnectBookProgram(TResultPeer& peer)
{
    ClearLog();
    TConnectInfo record{};
    record.OnLevel2 = [](const TZykLevel2* level, int32_t id) {
        See("level " + std::to_string(id) + " " + std::to_string(level->Index));
    };
    record.OnSymbolInfo = [](const TZykSymbolInfo*, int32_t id) {
        See("info " + std::to_string(id));
        GRelease = true;
    };
    record.OnStatus = [](int32_t status) { See("status " + std::to_string(status)); };
    TZykHandle h = Zyk_Connect(&record);
    if (!h)
        return nullptr;
    peer.Accept();
    return Eventually([] { return LogCount() == 1; }) ? h : nullptr; // connected
}

// Levels of a book already on their way when the program cancels it are
// not handed on; a book asked for again is.
TEST(ApiClient, NoLevelOfACancelledBookIsHandedOn)
{
    TResultPeer peer;
    TZykHandle h = ConnectBookProgram(peer);
    ASSERT_NE(h, nullptr);
    auto level = [](int32_t id, uint8_t index) {
        TApiLevel2Record r{};
        r.Index = index;
        return TLevel2ResultCommand(r, id);
    };
    ASSERT_EQ(Zyk_RequestLevel2(h, "ES", 5), -1);
    ASSERT_EQ(Zyk_RequestLevel2(h, "NQ", 6), -1);
    peer.Write(level(5, 1));
    ASSERT_TRUE(Eventually([] { return LogCount() == 2; }));
    ASSERT_EQ(Zyk_CancelLevel2(h, "ES", 5), -1);
    peer.Write(level(5, 2)); // on its way before the cancel reached the server
    peer.Write(level(6, 3)); // another book's, handed on after the one before
    ASSERT_TRUE(Eventually([] { return LogCount() == 3; }));
    ASSERT_EQ(Zyk_RequestLevel2(h, "ES", 5), -1);
    peer.Write(level(5, 4));
    peer.Write(TSymbolInfoResultCommand(TSymbolInfo{}, false, 9));
    ASSERT_TRUE(Eventually([] { return LogCount() == 5; })) << LogCount();
    EXPECT_EQ(Logged(), (std::vector<std::string>{"status 0", "level 5 1", "level 6 3", "level 5 4", "info 9"}));
    EXPECT_EQ(Zyk_Disconnect(h), -1);
}

// A book asked for again under the id of its cancelled request, which the
// server answers at once with the whole book: every level of that answer is
// handed on, though the network thread reads it before the request function
// has returned.
TEST(ApiClient, ABookAskedForAgainUnderItsCancelledIdGetsEveryLevel)
{
    TResultPeer peer;
    TZykHandle h = ConnectBookProgram(peer);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(Zyk_RequestLevel2(h, "ES", 5), -1);
    ASSERT_EQ(peer.ReadId(), ciLevel2Query);
    ASSERT_EQ(Zyk_CancelLevel2(h, "ES", 5), -1);
    ASSERT_EQ(peer.ReadId(), ciCancelLevel2Query);

    constexpr int Levels = 20;
    GRelease = false;
    std::thread server([&] {
        if (peer.ReadId() != ciLevel2Query)
            return;
        for (int i = 0; i < Levels; ++i) {
            TApiLevel2Record r{};
            r.Index = uint8_t(i);
            peer.Write(TLevel2ResultCommand(r, 5));
        }
        peer.Write(TSymbolInfoResultCommand(TSymbolInfo{}, false, 9));
    });
    GHoldAfterHandOver = true;
    const int32_t sent = Zyk_RequestLevel2(h, "ES", 5);
    GHoldAfterHandOver = false;
    server.join();
    EXPECT_EQ(sent, -1);
    ASSERT_TRUE(Eventually([] { return !Logged().empty() && Logged().back() == "info 9"; }));
    std::vector<std::string> expected{"status 0"};
    for (int i = 0; i < Levels; ++i)
        expected.push_back("level 5 " + std::to_string(i));
    expected.push_back("info 9");
    EXPECT_EQ(Logged(), expected);
    EXPECT_EQ(Zyk_Disconnect(h), -1);
}

} // namespace
