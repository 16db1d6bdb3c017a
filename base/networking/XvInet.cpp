#include "base/networking/XvInet.h"

#include "platform/ExceptionHandler.h"
#include "platform/Messages.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

constexpr int ConnectPollSlice = 50; // ms between looks at the stop and quit events

bool SystemLookup(const std::string& host, in_addr& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
        return false;
    address = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    ::freeaddrinfo(res);
    return true;
}

void DetachedThread(std::function<void()> run)
{
    std::thread(std::move(run)).detach();
}

std::mutex GLookupLock; // GLookup, GStartLookup
TNameLookup GLookup = SystemLookup;
std::atomic<int> GLookupsUnderWay{0};
TLookupThreadStart GStartLookup = DetachedThread; // guarded by GLookupLock

TNameLookup CurrentLookup()
{
    std::lock_guard lock(GLookupLock);
    return GLookup;
}

void StartLookupThread(std::function<void()> run)
{
    TLookupThreadStart start;
    {
        std::lock_guard lock(GLookupLock);
        start = GStartLookup;
    }
    start(std::move(run));
}

// A name or a dotted quad; false when the quad is not one.
bool IsDottedQuad(const std::string& host, in_addr& address)
{
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1;
}

sockaddr_in AddressOf(in_addr host, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr = host;
    return a;
}

// One lookup on a thread of its own, which outlives a waiter that gave up.
struct TLookup {
    std::mutex Lock; // all below
    std::condition_variable Done;
    bool Finished = false;
    bool Found = false;
    in_addr Address{};
};

// Resolves host on a thread of its own. Waits at most timeoutMs, looking at
// stopped every slice: false when stopped said so first. Raises EUnknownHost
// for an unknown name, ETcpClientError for a lookup that takes too long or
// too many lookups under way.
bool LookUpBounded(const std::string& host, uint32_t timeoutMs, const std::function<bool()>& stopped, in_addr& address)
{
    if (++GLookupsUnderWay > TXvCustomIPClient::MaxNameLookups) {
        --GLookupsUnderWay;
        throw ETcpClientError("Too many host name lookups are under way to look up \"" + host + "\"");
    }
    auto lookup = std::make_shared<TLookup>();
    try {
        StartLookupThread([lookup, host, resolve = CurrentLookup()] {
            in_addr found{};
            bool known = false;
            try {
                known = resolve && resolve(host, found);
            } catch (...) {
                // an unknown name
            }
            {
                std::lock_guard lock(lookup->Lock);
                lookup->Finished = true;
                lookup->Found = known;
                lookup->Address = found;
            }
            lookup->Done.notify_all();
            --GLookupsUnderWay;
        });
    } catch (...) {
        // No thread (the system refused one, or memory ran out): no lookup
        // under way either.
        --GLookupsUnderWay;
        throw ETcpClientError("The host name \"" + host + "\" could not be looked up: no thread could be started");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(lookup->Lock);
    while (!lookup->Finished) {
        if (stopped())
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            throw ETcpClientError("The host name \"" + host + "\" did not resolve within " +
                                  std::to_string((timeoutMs + 999) / 1000) + " s");
        lookup->Done.wait_for(lock, std::chrono::milliseconds(ConnectPollSlice));
    }
    // An unknown name is an error: the any-address would reach this machine.
    if (!lookup->Found)
        throw EUnknownHost("Unknown host \"" + host + "\"");
    address = lookup->Address;
    return true;
}

} // namespace

TNameLookup SetNameLookup(TNameLookup lookup)
{
    std::lock_guard lock(GLookupLock);
    std::swap(GLookup, lookup);
    if (!GLookup)
        GLookup = SystemLookup;
    return lookup;
}

TLookupThreadStart SetLookupThreadStart(TLookupThreadStart start)
{
    std::lock_guard lock(GLookupLock);
    std::swap(GStartLookup, start);
    if (!GStartLookup)
        GStartLookup = DetachedThread;
    return start;
}

sockaddr_in MakeSockAddr(const std::string& host, uint16_t port)
{
    if (host.empty())
        throw ETcpClientError("No host name given");
    in_addr address{};
    if (IsDottedQuad(host, address))
        return AddressOf(address, port);
    const TNameLookup resolve = CurrentLookup();
    // An unknown name is an error: the any-address would reach this machine.
    if (!resolve(host, address))
        throw EUnknownHost("Unknown host \"" + host + "\"");
    return AddressOf(address, port);
}

std::string SockAddrToStr(const sockaddr_in& addr)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&addr.sin_addr.s_addr);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

class TXvCustomIPClient::TIPClientThread final : public TExceptionSafeThread {
public:
    explicit TIPClientThread(TXvCustomIPClient& client) : FClient(client) {}
    ~TIPClientThread() override { TerminateAndWait(); }

protected:
    void Execute() override { FClient.Execute(*this); }

private:
    TXvCustomIPClient& FClient;
};

TXvCustomIPClient::TXvCustomIPClient() : FThread(std::make_unique<TIPClientThread>(*this))
{
    FThread->Start();
}

TXvCustomIPClient::~TXvCustomIPClient()
{
    Shutdown();
    CloseSocket();
}

void TXvCustomIPClient::SetState(TConnectionState s)
{
    std::lock_guard lock(FLock);
    FState = s;
    FStateChanged.notify_all();
}

void TXvCustomIPClient::Open()
{
    if (OnBeforeConnect)
        OnBeforeConnect(this);
    StartConnect(true);
}

// The idle state is tested and the attempt claimed under the lock, so that
// of two threads that open at once only one connects; the claim lasts until
// the attempt has left the idle state (or was not made).
void TXvCustomIPClient::StartConnect(bool needHost)
{
    {
        std::lock_guard lock(FLock);
        if (FState != csIdle || FStarting || !FThread || (needHost && Host.empty()))
            return;
        FStarting = true;
    }
    struct TClaim {
        TXvCustomIPClient& Client;
        ~TClaim()
        {
            std::lock_guard lock(Client.FLock);
            Client.FStarting = false;
        }
    } claim{*this};
    Connect();
}

// The caller's part of a connection: the client's thread resolves the host
// and connects (RunConnection), so that nothing here waits for the network.
void TXvCustomIPClient::Connect()
{
    CloseSocket();
    // A stop meant for the last connection must not end this one: Disconnect
    // signals the event and then stops the handler, which may have reset it
    // in between, and a stop that finds no handler is never taken.
    FStopEvent.ResetEvent();
    DoConnecting();
    std::lock_guard lock(FLock);
    FConnectPending = true;
    FNetworkEvent.SetEvent();
}

void TXvCustomIPClient::DoConnect(const sockaddr_in& address)
{
    std::lock_guard lock(FLock);
    ++FConnectAttempts;
    FConnectError = 0;
    if (::connect(FSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)
        FConnectError = errno; // RunConnection reports it
}

int TXvCustomIPClient::CreateSocket()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        RaiseLastOSError("Cannot create socket");
    return fd;
}

void TXvCustomIPClient::PrepareAddress(const std::string& host, uint16_t port, sockaddr_in& address)
{
    const int fd = CreateSocket();
    {
        std::lock_guard lock(FLock);
        FSocket = fd;
    }
    address = sockaddr_in{};
    address.sin_family = AF_UNSPEC;
    if (host.empty())
        throw ETcpClientError("No host name given");
    in_addr found{};
    if (!IsDottedQuad(host, found) &&
        !LookUpBounded(
            host, NameLookupTimeoutMs,
            [this] { return FStopEvent.WaitFor(0) == wrSignaled || (FThread && FThread->Terminated()); }, found))
        return; // stopped
    address = AddressOf(found, port);
}

void TXvCustomIPClient::CloseSocket()
{
    std::lock_guard lock(FLock);
    if (FSocket >= 0) {
        ::shutdown(FSocket, SHUT_RDWR);
        ::close(FSocket);
        FSocket = -1;
    }
}

void TXvCustomIPClient::DoConnecting()
{
    SetState(csConnecting);
    if (OnConnecting)
        OnConnecting(this);
}

void TXvCustomIPClient::DoConnected()
{
    FConnectedSince = std::chrono::steady_clock::now();
    SetState(csConnected);
    if (OnConnected)
        OnConnected(this);
}

void TXvCustomIPClient::DoDisconnected()
{
    const TConnectionState noted = FState;
    CloseSocket();
    SetState(csClosing);
    if (OnDisconnected)
        OnDisconnected(this, noted == csClosing);
    SetState(csIdle);
    if (noted != csClosing && AutoReconnect && WaitBeforeReconnect(noted)) {
        if (OnBeforeConnect)
            OnBeforeConnect(this);
        StartConnect(false);
    }
}

// In the worker thread, before an automatic reconnection: false when the
// client was stopped or ended meanwhile.
bool TXvCustomIPClient::WaitBeforeReconnect(TConnectionState noted)
{
    if (ReconnectDelayMs == 0)
        return true;
    const auto up = std::chrono::steady_clock::now() - FConnectedSince;
    if (noted == csConnected && up >= std::chrono::milliseconds(MaxReconnectDelayMs))
        FNextReconnectDelay = 0;
    uint32_t delay = FNextReconnectDelay;
    if (delay == 0)
        delay = ReconnectDelayMs;
    FNextReconnectDelay = std::min(MaxReconnectDelayMs, delay > UINT32_MAX / 2 ? UINT32_MAX : delay * 2);
    {
        std::lock_guard lock(FLock);
        if (FState != csIdle || FStarting)
            return false;
        FStopEvent.ResetEvent(); // a stop of the last connection; Disconnect gives it again
        SetState(csConnecting);
    }
    if (OnReconnectScheduled)
        OnReconnectScheduled(this, delay);
    TEvent* events[2] = {&FStopEvent, &FQuitEvent};
    const int ended = WaitForEvents(events, 2, false, delay);
    if (ended == 1)
        FQuitEvent.SetEvent(); // stays set for the worker's loop
    std::lock_guard lock(FLock);
    const bool go = ended < 0 && FState == csConnecting && AutoReconnect;
    SetState(csIdle);
    return go;
}

void TXvCustomIPClient::DoError(std::exception_ptr e, bool& handled)
{
    if (OnError)
        OnError(this, e, handled);
}

void TXvCustomIPClient::DoDataRead(const void* data, size_t size)
{
    if (OnDataRead)
        OnDataRead(this, data, size);
}

void TXvCustomIPClient::DoDataWrite(const void* data, size_t size)
{
    if (OnDataWrite)
        OnDataWrite(this, data, size);
}

namespace {

// A read handed to the GUI thread. The worker waits until the GUI thread has
// run it, or drops it while it has not started there when the connection is
// stopped; the GUI thread starts it only when it was not dropped. So the data
// and the client stay valid for as long as the GUI thread uses them.
struct THandOff {
    enum TState { hsWaiting, hsRunning, hsDone, hsDropped };
    std::mutex Lock;
    std::condition_variable Changed;
    TState State = hsWaiting;
    std::exception_ptr Error;
};

constexpr auto HandOffSlice = std::chrono::milliseconds(20); // between looks at the stop

} // namespace

void TXvCustomIPClient::DeliverRead(const void* data, size_t size)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!SynchronizeReads || !app || IsMainThread()) {
        DoDataRead(data, size);
        return;
    }
    auto handOff = std::make_shared<THandOff>();
    QMetaObject::invokeMethod(
        app,
        [this, handOff, data, size] {
            {
                std::lock_guard lock(handOff->Lock);
                if (handOff->State != THandOff::hsWaiting)
                    return;
                handOff->State = THandOff::hsRunning;
            }
            std::exception_ptr error;
            try {
                DoDataRead(data, size);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(handOff->Lock);
            handOff->Error = error;
            handOff->State = THandOff::hsDone;
            handOff->Changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(handOff->Lock);
    while (!handOff->Changed.wait_for(lock, HandOffSlice, [&] { return handOff->State == THandOff::hsDone; })) {
        const bool stopping = FStopEvent.WaitFor(0) == wrSignaled || (FThread && FThread->Terminated());
        if (stopping && handOff->State == THandOff::hsWaiting) {
            handOff->State = THandOff::hsDropped;
            return;
        }
    }
    if (handOff->Error)
        std::rethrow_exception(handOff->Error);
}

void TXvCustomIPClient::Send(const void* data, size_t size, bool synchronous, bool owned)
{
    std::lock_guard lock(FLock);
    if (FState != csConnected || !FHandler)
        throw ETcpClientError("Cannot perform this operaion when connection is closed");
    FHandler->Write(data, size, synchronous, owned);
}

void TXvCustomIPClient::DropConnection()
{
    std::lock_guard lock(FLock);
    if (FHandler)
        FHandler->Stop();
}

void TXvCustomIPClient::Disconnect()
{
    std::unique_lock lock(FLock);
    if (FState != csConnecting && FState != csConnected)
        return;
    FState = csClosing;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(DisconnectTimeoutMs);
    do {
        FStopEvent.SetEvent();
        if (FHandler)
            FHandler->Stop();
    } while (!FStateChanged.wait_for(lock, std::chrono::milliseconds(100), [this] { return FState == csIdle; }) &&
             std::chrono::steady_clock::now() < until);
}

void TXvCustomIPClient::Shutdown()
{
    if (!FThread)
        return;
    AutoReconnect = false;
    {
        std::lock_guard lock(FLock);
        if (FState == csConnecting || FState == csConnected) {
            FState = csClosing;
            FStopEvent.SetEvent();
            if (FHandler)
                FHandler->Stop();
        }
    }
    FThread->Terminate();
    FQuitEvent.SetEvent();
    FThreadEnded.WaitFor(400000);
    FThread.reset(); // waits for the thread
}

// Waits for the connect to complete; false when this side ended it first
// (the stop or the quit event).
bool TXvCustomIPClient::WaitConnected(int fd)
{
    for (;;) {
        if (FStopEvent.WaitFor(0) == wrSignaled) {
            FStopEvent.ResetEvent();
            return false;
        }
        if (FThread->Terminated())
            return false;
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, ConnectPollSlice);
        if (r > 0)
            break;
        if (r < 0 && errno != EINTR)
            RaiseLastOSError("Cannot wait for the connection");
    }
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
        RaiseLastOSError("Cannot connect");
    if (error != 0)
        throw EOSError(error, "Cannot connect to " + Host + ":" + std::to_string(Port));
    return true;
}

void TXvCustomIPClient::RunConnection(TIPClientThread& thread)
{
    bool hadHandler = false;
    try {
        bool pending;
        {
            std::lock_guard lock(FLock);
            pending = FConnectPending;
            FConnectPending = false;
        }
        if (!pending)
            return;
        sockaddr_in address{};
        PrepareAddress(Host, Port, address);
        if (address.sin_family == AF_INET)
            DoConnect(address);
        int fd, connectError;
        {
            std::lock_guard lock(FLock);
            fd = FSocket;
            connectError = FConnectError;
            FConnectError = 0;
        }
        if (connectError > 0)
            throw EOSError(connectError, "Cannot connect to " + Host + ":" + std::to_string(Port));
        if (fd < 0 || address.sin_family != AF_INET || !WaitConnected(fd)) {
            DoDisconnected(); // this side ended the attempt
            return;
        }
        {
            std::lock_guard lock(FLock);
            FHandler = std::make_unique<TOverlapHandler>(&FStopEvent);
            FHandler->OnRead = [this](void*, const void* d, size_t n) { DeliverRead(d, n); };
            FHandler->OnWrite = [this](void*, const void* d, size_t n) { DoDataWrite(d, n); };
            // A reset by the peer ends the connection like a close.
            FHandler->OnError = [this](TOverlapHandler*, int& code, bool) {
                if (code == ECONNRESET || code == EPIPE || code == ECONNABORTED) {
                    code = 0;
                    FStopEvent.SetEvent();
                }
            };
            hadHandler = true;
            if (FState == csClosing) // Disconnect came during the connect
                FHandler->Stop();
        }
        if (FState != csClosing)
            DoConnected();
        TOverlapHandler* handler = FHandler.get();
        handler->Run(fd, IdleTimeout);
        {
            std::lock_guard lock(FLock);
            FHandler.reset();
        }
        hadHandler = false;
        DoDisconnected();
    } catch (...) {
        std::exception_ptr e = std::current_exception();
        const bool ended = hadHandler; // a connection's end is reported at once
        if (hadHandler) {
            {
                std::lock_guard lock(FLock);
                FHandler.reset();
            }
            DoDisconnected();
        }
        // Wait before reporting and retrying; a quit cuts the wait short and
        // stays set for the main loop.
        if (FQuitEvent.WaitFor(RetryDelay) == wrSignaled)
            FQuitEvent.SetEvent();
        bool handled = false;
        DoError(e, handled);
        if (!handled)
            HandleException(e);
        // A failed attempt ends with its report: the client turns idle only
        // once nothing of the attempt is left to do, so that an Open made as
        // soon as it reads idle is never taken for a part of the old attempt
        // and ignored. The worker's end turns it idle when it quits.
        if (!ended && !thread.Terminated())
            DoDisconnected();
    }
}

void TXvCustomIPClient::Execute(TIPClientThread& thread)
{
    while (!thread.Terminated()) {
        TEvent* events[2] = {&FNetworkEvent, &FQuitEvent};
        const int i = WaitForEvents(events, 2, false, INFINITE);
        if (i != 0 || thread.Terminated())
            break;
        RunConnection(thread);
    }
    // Nothing runs any more: whoever waits for a disconnection is released.
    SetState(csIdle);
    FThreadEnded.SetEvent();
}
