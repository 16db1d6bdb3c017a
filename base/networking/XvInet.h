#pragma once
// The TCP client: a worker thread that owns the socket, connects without
// blocking the caller, runs the I/O loop while connected, reconnects when
// asked to, and fires its events (in the worker thread; reads in the GUI
// thread when SynchronizeReads is set).
//
// The worker never waits for the GUI thread without also watching for the
// end of its connection: a read handed to the GUI thread that has not started
// there when the connection is stopped is dropped, so the GUI thread can end
// the client at any time without waiting on itself.
//
// Connection state: idle -> connecting -> connected -> (closing) -> idle; a
// peer close, a reset, an idle time-out or a failed connect leads back to
// idle and, with AutoReconnect, to a new connect. Disconnect and Shutdown end
// the connection without reconnecting.
//
// A class derived from these that overrides their virtual operations calls
// Shutdown in its own destructor, so the worker is gone before its members.
#include "base/networking/OverlapHandler.h"
#include "base/threads/XvThreads.h"

#include "platform/Event.h"
#include "platform/Exception.h"

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

HV_DECLARE_EXCEPTION(ETcpClientError, Exception);
// A host name the resolver does not know.
HV_DECLARE_EXCEPTION(EUnknownHost, ETcpClientError);

enum TConnectionState : uint8_t { csIdle = 0, csConnecting = 1, csConnected = 2, csClosing = 3 };

// The address of host (a dotted quad or a name for the resolver) and port.
// Raises ETcpClientError when the name is empty, EUnknownHost when it is
// unknown. Waits for the
// resolver as long as it takes: the clients resolve on a thread of their own.
sockaddr_in MakeSockAddr(const std::string& host, uint16_t port);

// How a host name becomes an address: the system's resolver unless a test
// puts in one of its own (one that never answers, say). False for an unknown
// name. Returns the lookup it replaces.
using TNameLookup = std::function<bool(const std::string& host, in_addr& address)>;
TNameLookup SetNameLookup(TNameLookup lookup);
// How a lookup's own thread is started: a detached std::thread unless a test
// puts in a start that fails as the system's may (raising, say,
// std::system_error). Returns the start it replaces.
using TLookupThreadStart = std::function<void(std::function<void()> run)>;
TLookupThreadStart SetLookupThreadStart(TLookupThreadStart start);
// "%d.%d.%d.%d"
std::string SockAddrToStr(const sockaddr_in& addr);

class TXvCustomIPClient;

using TIPClientEvent = std::function<void(TXvCustomIPClient* Sender)>;
using TDisconnectedEvent = std::function<void(TXvCustomIPClient* Sender, bool GracefullyClosed)>;
using TIPErrorEvent = std::function<void(TXvCustomIPClient* Sender, std::exception_ptr E, bool& Handled)>;

class TXvCustomIPClient {
public:
    TXvCustomIPClient();
    virtual ~TXvCustomIPClient();
    TXvCustomIPClient(const TXvCustomIPClient&) = delete;
    TXvCustomIPClient& operator=(const TXvCustomIPClient&) = delete;

    // Fires OnBeforeConnect; connects when idle and Host is set, unless
    // another thread is starting a connection. The host's name is resolved
    // and the connection made on the client's thread: Open never waits for
    // the network.
    void Open();
    // Ends the connection (or the attempt) and waits until it is over, at
    // most DisconnectTimeoutMs (the stop is given again while it waits, so
    // none is lost to a connection that starts meanwhile). Not from the
    // worker thread, nor from a read handler run in the GUI thread.
    void Disconnect();
    uint32_t DisconnectTimeoutMs = 10000;
    // Raises ETcpClientError "Cannot perform this operaion when connection is
    // closed" unless connected. Synchronous: written when it returns; else
    // queued (taken over when owned, a block from std::malloc; on an error
    // the caller keeps it).
    void Send(const void* data, size_t size, bool synchronous = false, bool owned = false);
    // Ends the connection and the worker thread; the client stays usable
    // for nothing more. Called by the destructor; not from a read handler.
    void Shutdown();
    // The next automatic reconnection waits ReconnectDelayMs again (a
    // protocol calls it once the server has answered soundly).
    void ResetReconnectDelay() { FNextReconnectDelay = 0; }

    TConnectionState State() const { return FState; }
    int ConnectAttempts() const { return FConnectAttempts; }

    // Set before Open.
    std::string Host;
    uint16_t Port = 0;
    std::atomic<bool> AutoReconnect{false};
    uint32_t IdleTimeout = 0;      // ms without any completion; 0 = none
    bool SynchronizeReads = false; // deliver reads in the GUI thread
    // Wait before an automatic reconnection after a dropped connection or a
    // failed connect: ReconnectDelayMs at first, doubling with each one that
    // follows, at most MaxReconnectDelayMs; 0 reconnects at once. A
    // connection that stayed up MaxReconnectDelayMs starts the doubling over.
    // The client counts as connecting while it waits (Disconnect ends the
    // wait, Open does nothing).
    uint32_t ReconnectDelayMs = 0;
    uint32_t MaxReconnectDelayMs = 60000;
    // How long the client's thread waits for the resolver before it reports
    // the failure (as for a failed connect). At most MaxNameLookups lookups
    // are under way in the process; a lookup given up runs to its end alone.
    uint32_t NameLookupTimeoutMs = 10000;
    static constexpr int MaxNameLookups = 8;

    TIPClientEvent OnBeforeConnect;
    TIPClientEvent OnConnecting;
    TIPClientEvent OnConnected;
    TDisconnectedEvent OnDisconnected;
    TIPErrorEvent OnError;
    TDataEvent OnDataRead;
    TDataEvent OnDataWrite;
    // An automatic reconnection is made after DelayMs (the worker thread).
    std::function<void(TXvCustomIPClient* Sender, uint32_t DelayMs)> OnReconnectScheduled;

    // Wait of the worker before it reports a failure and reconnects.
    static constexpr uint32_t RetryDelay = 1000;

protected:
    virtual void Connect();
    virtual void DoConnect(const sockaddr_in& address);
    virtual void CloseSocket();
    virtual void DoConnecting();
    virtual void DoConnected();
    virtual void DoDisconnected();
    virtual void DoError(std::exception_ptr e, bool& handled);
    virtual void DoDataRead(const void* data, size_t size);
    virtual void DoDataWrite(const void* data, size_t size);
    virtual int CreateSocket();
    // On the client's thread: the socket, and the address of host. Leaves the
    // address unset (AF_UNSPEC) when the client was stopped during the lookup.
    virtual void PrepareAddress(const std::string& host, uint16_t port, sockaddr_in& address);

    // Ends the current connection from the worker thread (a protocol error).
    void DropConnection();

private:
    class TIPClientThread;
    friend class TIPClientThread;

    void StartConnect(bool needHost);
    void Execute(TIPClientThread& thread);
    void RunConnection(TIPClientThread& thread);
    bool WaitConnected(int fd);
    void SetState(TConnectionState s);
    void DeliverRead(const void* data, size_t size);
    bool WaitBeforeReconnect(TConnectionState noted);

    std::recursive_mutex FLock; // state, socket, handler
    std::condition_variable_any FStateChanged;
    std::atomic<TConnectionState> FState{csIdle};
    bool FStarting = false;       // FLock: a thread is starting a connection
    bool FConnectPending = false; // FLock: the client's thread is to connect
    int FSocket = -1;
    int FConnectError = 0; // a connect that failed at once
    std::unique_ptr<TOverlapHandler> FHandler;
    std::unique_ptr<TIPClientThread> FThread;
    TEvent FNetworkEvent{false, false};
    TEvent FStopEvent{true, false};
    TEvent FQuitEvent{false, false};
    TEvent FThreadEnded{false, false};
    std::atomic<int> FConnectAttempts{0};
    std::atomic<uint32_t> FNextReconnectDelay{0};          // 0: ReconnectDelayMs
    std::chrono::steady_clock::time_point FConnectedSince; // worker thread
};

// The published form; adds nothing.
class TXvTcpClient : public TXvCustomIPClient {};
