#pragma once
// TCP server sockets on the library's own I/O thread: a listening task
// accepts connections and makes one session per connection; a session
// receives and sends without blocking any thread on its socket; a framed
// session cuts its byte stream into [id][length][body] frames and hands each
// to the handler of its id.
//
// One epoll thread per listener owns every socket of it: it accepts, reads,
// dispatches frames, pumps output and closes sessions. Any thread may queue
// output on a session; the queueing thread only appends and wakes the I/O
// thread, so buffers leave whole and in the order they were queued.
#include "platform/Exception.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class TStream;
class TTcpListenerTask;

// A failed socket call: "Socket Error. Code: %d.\n%s".
class ESocketError : public Exception {
public:
    ESocketError(int code, const std::string& message) : Exception(message), FCode(code) { }
    int ErrorCode() const noexcept { return FCode; }

private:
    int FCode;
};

// Raises ESocketError with errno when ok is false.
void CheckSocketResult(bool ok);

// A connected stream with an output queue.
class TCustomStreamTask : public std::enable_shared_from_this<TCustomStreamTask> {
public:
    TCustomStreamTask(TTcpListenerTask& owner, int socket, size_t bufferSize);
    virtual ~TCustomStreamTask();
    TCustomStreamTask(const TCustomStreamTask&) = delete;
    TCustomStreamTask& operator=(const TCustomStreamTask&) = delete;

    // Stops receiving, sending and queueing; the I/O thread then closes the
    // socket, calls Closed and frees the session. Any thread.
    virtual void Close();
    // Closes the session as when its queue would pass MaxQueuedBytes: what
    // is queued and not begun is dropped and the overflow notice goes last
    // (a peer too slow for its results). Any thread.
    void CloseAfterNotice() { CloseAfter(OverflowNotice()); }
    // Queues bytes for sending: an owned buffer (from std::malloc) is taken
    // over, otherwise copied. Does nothing once the session is closed; closes
    // it when the queue would pass MaxQueuedBytes. Any thread.
    virtual void QueueBuffer(const void* buffer, size_t size, bool owned);
    // The same for a buffer moved in.
    void SendBuffer(std::vector<uint8_t>&& bytes);
    // The same, marked as the owner's: DropQueued takes it back while no
    // byte of it is sent.
    void SendBuffer(std::vector<uint8_t>&& bytes, const void* owner);
    // Drops the owner's buffers that wait whole in the queue. Any thread.
    void DropQueued(const void* owner);
    // Queues the size bytes at data, within a block that release gives back
    // once they are sent or dropped.
    using TReleaseProc = void (*)(void* block);
    void QueueBlock(void* block, const void* data, size_t size, TReleaseProc release);
    // The stream from its position to its end.
    void SendStream(TStream& stream);

    bool Connected() const { return FConnected; }
    int Socket() const { return FSocket; }
    // Bytes queued and not yet taken by the socket.
    size_t QueuedBytes() const;

protected:
    // Bytes received, on the I/O thread; raising closes the session.
    virtual void DataReceived(const uint8_t* buffer, size_t count);
    // After the socket is closed, on the I/O thread, before the session is
    // freed: the place to detach whatever still refers to the session.
    virtual void Closed() { }
    // The socket took every byte queued, on the I/O thread: the place to
    // queue what was held back for a slow peer.
    virtual void OutputDrained() { }
    // The last bytes for a peer whose queue would pass MaxQueuedBytes: what
    // is queued and not begun is dropped, these bytes go after what is
    // begun, and the connection closes once they are sent (or after
    // LingerMs when the peer does not take them). None: it closes at once.
    virtual std::vector<uint8_t> OverflowNotice() { return {}; }

    TTcpListenerTask& Owner() const { return FOwner; }

private:
    friend class TTcpListenerTask;
    struct TOutputBufferItem;

    void Enqueue(TOutputBufferItem&& item);
    // Stops queueing and closes the session after the notice (see
    // OverflowNotice). Any thread.
    void CloseAfter(std::vector<uint8_t> notice);
    // Sends what the socket takes; true when the queue is empty. I/O thread.
    bool PumpOutput();
    // Reads what is there; false when the peer closed or an error occurred.
    bool ReceiveReady();

    TTcpListenerTask& FOwner;
    std::atomic<int> FSocket;
    std::atomic<bool> FConnected{true};
    std::atomic<bool> FScheduled{false}; // waiting in the listener's send list
    bool FWriteWatched = false;          // I/O thread only
    bool FLingering = false;             // I/O thread only: closed, its last bytes going out
    bool FNoticePending = false;         // under FOutputLock: close after the queue is sent
    std::vector<uint8_t> FReceiveBuffer;
    mutable std::mutex FOutputLock;
    struct TQueue;
    std::unique_ptr<TQueue> FQueue; // under FOutputLock
};

// A stream on a socket accepted from a listener.
class TTcpSessionTask : public TCustomStreamTask {
public:
    TTcpSessionTask(TTcpListenerTask& owner, int socket, size_t bufferSize, const std::string& peerAddress,
                    uint16_t peerPort)
        : TCustomStreamTask(owner, socket, bufferSize), PeerAddress(peerAddress), PeerPort(peerPort)
    {
    }

    const std::string PeerAddress; // dotted quad
    const uint16_t PeerPort;
};

// A session that reassembles frames and dispatches them by id.
class TTcpTailSessionTask : public TTcpSessionTask {
public:
    using TFrameHandler = std::function<void(const uint8_t* body, int32_t length)>;

    TTcpTailSessionTask(TTcpListenerTask& owner, int socket, size_t bufferSize, const std::string& peerAddress,
                        uint16_t peerPort);
    ~TTcpTailSessionTask() override;

    // A reassembly buffer larger than this is cut back to what it holds.
    static constexpr size_t KeepLimit = 0x100000;
    // The largest body accepted; a longer or negative length closes the
    // session before its body is buffered.
    int32_t MaxFrameLength = 64 * 1024 * 1024;

    size_t ReassemblyAllocated() const;

protected:
    void DataReceived(const uint8_t* buffer, size_t count) override;
    // When true the frame goes to its handler (none: ignored), then to
    // AfterFrame.
    virtual bool CanHandle(int32_t commandId);
    virtual void AfterFrame(int32_t commandId, const uint8_t* body, int32_t length);
    // The body is valid during the call only.
    void HandleFrame(int32_t commandId, const uint8_t* body, int32_t length);
    void SetHandler(int32_t commandId, TFrameHandler handler) { FHandlers[commandId] = std::move(handler); }

private:
    struct TAssembler;
    std::unique_ptr<TAssembler> FAssembler;
    std::unordered_map<int32_t, TFrameHandler> FHandlers;
};

// Listens on one address and runs the sessions it accepts.
class TTcpListenerTask {
public:
    using TSessionFactory = std::function<std::shared_ptr<TCustomStreamTask>(
        TTcpListenerTask& owner, int socket, const std::string& peerAddress, uint16_t peerPort)>;
    using TErrorHandler = std::function<void(std::exception_ptr error)>;

    // Binds Address:Port (an empty address is every local address, port 0 a
    // free port) and starts listening; raises ESocketError when it cannot.
    // Unless startNow is false, connections are accepted at once; else from
    // Start (a derived class starts once its own members are ready).
    TTcpListenerTask(const std::string& address, TSessionFactory sessionClass, uint16_t port, bool startNow = true);
    // Stops listening and closes every session.
    virtual ~TTcpListenerTask();
    TTcpListenerTask(const TTcpListenerTask&) = delete;
    TTcpListenerTask& operator=(const TTcpListenerTask&) = delete;

    // Starts the I/O thread; does nothing when it runs.
    void Start();
    // Closes the listening socket and every session, and ends the I/O thread.
    // A derived class whose sessions use its members calls it in its own
    // destructor.
    void StopListening();

    uint16_t Port() const { return FPort; }
    int SessionCount() const;
    // Sessions accepted since the start, closed ones included.
    int AcceptedCount() const { return FAccepted; }

    // Output a session may hold beyond what its socket took before it is
    // closed (a client that does not read).
    std::atomic<size_t> MaxQueuedBytes{size_t(128) << 20};
    // How long a closed session's last bytes (the rest of a buffer begun
    // and its notice) wait for a peer that does not take them, and its end
    // of the connection for the peer's: a client that stopped reading for a
    // while still finds out why it was dropped when it reads again.
    static constexpr int LingerMs = 120000;
    // Closed sessions that wait so at once; past it the oldest one ends.
    static constexpr size_t MaxLingering = 64;
    // Bytes queued on every session and not yet taken by their sockets.
    size_t QueuedBytes() const { return FQueuedBytes; }
    // Failures of sessions (a handler that raised, a bad frame); by default
    // the process's exception display.
    TErrorHandler OnError;

private:
    friend class TCustomStreamTask;
    class TLoop;

    void Schedule(const std::shared_ptr<TCustomStreamTask>& session);
    void ReportError(std::exception_ptr error);

    TSessionFactory FFactory;
    uint16_t FPort = 0;
    std::atomic<int> FAccepted{0};
    std::atomic<size_t> FQueuedBytes{0};
    std::unique_ptr<TLoop> FLoop;
};
