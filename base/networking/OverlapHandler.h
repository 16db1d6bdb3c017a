#pragma once
// One read loop and an ordered queue of writes on a socket, run by the worker
// thread that owns the connection. Stream sockets and datagram sockets are
// served alike; on a datagram socket every read is one datagram.
//
// Run returns when the peer closes, when Stop is called (or the stop event is
// found set), or after Timeout ms without any completion. Write and Stop may
// be called from any thread; reads and their events run in the Run thread.
#include "platform/Event.h"

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// Sender, data, size: a read or a completed write.
using TDataEvent = std::function<void(void* Sender, const void* Data, size_t DataSize)>;

class TOverlapHandler {
public:
    using TErrorEvent = std::function<void(TOverlapHandler* Sender, int& ErrorCode, bool Asynchronous)>;

    // stopEvent: a manual-reset event of the creator (kept, not freed), or nil
    // for an own one.
    explicit TOverlapHandler(TEvent* stopEvent = nullptr);
    virtual ~TOverlapHandler();
    TOverlapHandler(const TOverlapHandler&) = delete;
    TOverlapHandler& operator=(const TOverlapHandler&) = delete;

    // The loop on handle (a socket the caller keeps and closes); Timeout 0
    // never times out. Raises EOSError for a socket failure that the error
    // handler did not absorb.
    void Run(int handle, uint32_t timeout);

    // Synchronous: the bytes are on their way when Write returns (writes
    // queued earlier go first). Asynchronous: handed to the Run thread, which
    // sends in order; the caller never waits for the sending. The block is
    // taken over when owned (from std::malloc), copied otherwise.
    void Write(const void* data, size_t size, bool synchronous, bool owned);

    // Ends the loop; callable from any thread, also before Run.
    void Stop();

    TEvent* StopEvent() const { return FStopEvent; }
    bool Closed() const { return FClosed; }

    std::function<void(TOverlapHandler* Sender)> OnClose;
    TErrorEvent OnError;
    TDataEvent OnRead;
    TDataEvent OnWrite;

    // Bytes asked of one read.
    static constexpr size_t ReadBufferSize = 65536;

protected:
    virtual void DoError(int& code, bool asynchronous);
    virtual void DoRead(const void* data, size_t size);
    virtual void DoClose();
    // One read of at most size bytes: the byte count, 0 at the end of a
    // stream, -1 with errno set. A datagram reader may override it to look
    // at the sender; returning -1 with EAGAIN drops what it read.
    virtual ssize_t ReadHandle(void* buffer, size_t size);

    // Raises EOSError for code unless the error handler clears it; returns
    // false when it was cleared.
    bool CheckResult(int code, bool asynchronous);

    int Handle() const { return FHandle; }

private:
    struct TState;
    bool ContinueWrite(); // caller holds the write lock; true while a write waits for room
    bool ReadOnce();
    void Wake();
    void WriteAll(const uint8_t* data, size_t size);

    std::unique_ptr<TState> FState;
    std::unique_ptr<TEvent> FOwnStopEvent;
    TEvent* FStopEvent;
    int FHandle = -1;
    int FWakeFd = -1;
    bool FDatagram = false;
    std::atomic<bool> FClosed{false};
};
