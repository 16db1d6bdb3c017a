#include "base/networking/OverlapHandler.h"

#include "base/threads/LockedLists.h"

#include "platform/Exception.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int MaxGather = 64; // buffers handed to one send

uint32_t CheckedSize(size_t size)
{
    if (size > UINT32_MAX)
        throw EOSError(EMSGSIZE, "Write too large");
    return uint32_t(size);
}

uint64_t NowMs()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

// The write queue and the state that Write shares with the loop, all under
// the queue's lock (re-entrant, so that an OnWrite handler may write again).
struct TOverlapHandler::TState {
    struct TQueueLock {
        TLinkedList& Q;
        void lock() { Q.Lock(); }
        void unlock() { Q.Unlock(); }
    };
    TLinkedList Queue{true};
    TQueueLock Lock{Queue};
    std::condition_variable_any Done;
    std::unique_ptr<TAsyncBuffer> Current;
    size_t Offset = 0;

    std::unique_ptr<TAsyncBuffer> Pop()
    {
        return std::unique_ptr<TAsyncBuffer>(static_cast<TAsyncBuffer*>(Queue.Pop()));
    }
    // Asynchronous writes are handed over here, under a lock held only for
    // the hand-over: a writer never waits for the loop's sending or for its
    // OnWrite handler. The queue's lock holder moves them into the queue.
    std::mutex InLock;
    std::vector<std::unique_ptr<TAsyncBuffer>> Incoming; // InLock
    uint64_t QueuedSeq = 0;                              // InLock: buffers queued so far
    // Caller holds the queue's lock.
    void TakeIncoming()
    {
        std::vector<std::unique_ptr<TAsyncBuffer>> in;
        {
            std::lock_guard l(InLock);
            in.swap(Incoming);
        }
        for (std::unique_ptr<TAsyncBuffer>& b : in)
            Queue.Append(b.release());
    }
    uint64_t DoneSeq = 0;   // buffers written whole so far
    bool WantWrite = false; // the socket had no room: wait for it
    int PendingError = 0;   // a write failure met outside the loop thread
    std::vector<uint8_t> ReadBuffer;
};

TOverlapHandler::TOverlapHandler(TEvent* stopEvent) : FState(std::make_unique<TState>())
{
    if (!stopEvent) {
        FOwnStopEvent = std::make_unique<TEvent>(true, false);
        stopEvent = FOwnStopEvent.get();
    }
    FStopEvent = stopEvent;
    FWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (FWakeFd < 0)
        RaiseLastOSError("Cannot create wake event");
    FState->ReadBuffer.resize(ReadBufferSize);
}

TOverlapHandler::~TOverlapHandler()
{
    ::close(FWakeFd);
}

void TOverlapHandler::DoError(int& code, bool asynchronous)
{
    if (OnError)
        OnError(this, code, asynchronous);
}

void TOverlapHandler::DoRead(const void* data, size_t size)
{
    if (OnRead)
        OnRead(this, data, size);
}

void TOverlapHandler::DoClose()
{
    if (OnClose)
        OnClose(this);
}

ssize_t TOverlapHandler::ReadHandle(void* buffer, size_t size)
{
    return ::recv(FHandle, buffer, size, MSG_DONTWAIT);
}

bool TOverlapHandler::CheckResult(int code, bool asynchronous)
{
    if (code == 0)
        return true;
    int c = code;
    DoError(c, asynchronous);
    if (c == 0)
        return false;
    errno = c;
    throw EOSError(c, "Socket error");
}

void TOverlapHandler::Wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(FWakeFd, &one, sizeof one);
}

void TOverlapHandler::Stop()
{
    FClosed = true;
    FStopEvent->SetEvent();
    Wake();
}

bool TOverlapHandler::ContinueWrite()
{
    TState& s = *FState;
    for (;;) {
        s.TakeIncoming();
        if (!s.Current) {
            s.Current = s.Pop();
            if (!s.Current)
                return false;
            s.Offset = 0;
        }
        // The current buffer's rest and the queued ones behind it, in order.
        iovec iov[MaxGather];
        int count = 0;
        iov[count++] = {static_cast<uint8_t*>(s.Current->Data()) + s.Offset, s.Current->Size() - s.Offset};
        for (TLinkedListItem* it = s.Queue.First(); it && count < MaxGather; it = s.Queue.NextOf(it)) {
            auto* b = static_cast<TAsyncBuffer*>(it);
            iov[count++] = {b->Data(), b->Size()};
        }
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = size_t(count);
        ssize_t n = ::sendmsg(FHandle, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            s.PendingError = errno;
            FClosed = true;
            return false;
        }
        if (n == 0 && s.Current->Size() > s.Offset) {
            FClosed = true;
            return false;
        }
        // Hand out every buffer whose last byte went.
        size_t left = size_t(n);
        while (s.Current && left >= s.Current->Size() - s.Offset) {
            left -= s.Current->Size() - s.Offset;
            std::unique_ptr<TAsyncBuffer> done = std::move(s.Current);
            s.Current = s.Pop();
            s.Offset = 0;
            ++s.DoneSeq;
            if (OnWrite)
                OnWrite(this, done->Data(), done->Size());
            s.Done.notify_all();
        }
        if (s.Current)
            s.Offset += left;
    }
}

void TOverlapHandler::WriteAll(const uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::send(FHandle, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{FHandle, POLLOUT, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR)
                CheckResult(errno, false);
            continue;
        }
        CheckResult(n < 0 ? errno : EPIPE, false);
        return; // the handler absorbed the failure
    }
}

void TOverlapHandler::Write(const void* data, size_t size, bool synchronous, bool owned)
{
    TState& s = *FState;
    if (!synchronous) {
        // Handed over and left to the loop, which sends it after the ones
        // before: the caller (often the GUI thread) never waits for the
        // network or for the thread that sends.
        auto block = std::make_unique<TAsyncBuffer>(const_cast<void*>(data), owned, CheckedSize(size));
        bool first;
        {
            std::lock_guard l(s.InLock);
            first = s.Incoming.empty();
            s.Incoming.push_back(std::move(block));
            ++s.QueuedSeq;
        }
        if (first)
            Wake(); // later ones find the loop already woken
        return;
    }
    std::unique_lock lock(s.Lock);
    if (FHandle < 0)
        throw EOSError(ENOTCONN, "Cannot write");
    s.TakeIncoming();
    if (!s.Current && s.Queue.GetCount() == 0) {
        WriteAll(static_cast<const uint8_t*>(data), size);
        return;
    }
    // Writes are under way: this one goes after them, and we wait.
    uint64_t mine;
    {
        std::lock_guard l(s.InLock);
        for (std::unique_ptr<TAsyncBuffer>& b : s.Incoming) // what came meanwhile goes first
            s.Queue.Append(b.release());
        s.Incoming.clear();
        s.Queue.Append(new TAsyncBuffer(const_cast<void*>(data), false, CheckedSize(size)));
        mine = ++s.QueuedSeq;
    }
    Wake();
    s.Done.wait(lock, [&] { return s.DoneSeq >= mine || FHandle < 0 || FClosed; });
    if (s.DoneSeq < mine)
        throw EOSError(ECONNRESET, "Connection closed before the write completed");
}

bool TOverlapHandler::ReadOnce()
{
    TState& s = *FState;
    const ssize_t n = ReadHandle(s.ReadBuffer.data(), s.ReadBuffer.size());
    if (n > 0) {
        DoRead(s.ReadBuffer.data(), size_t(n));
        return true;
    }
    if (n == 0) {
        if (!FDatagram)
            FClosed = true; // the peer closed
        return true;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return false;
    if (!CheckResult(errno, true))
        FClosed = true;
    return true;
}

void TOverlapHandler::Run(int handle, uint32_t timeout)
{
    TState& s = *FState;
    int type = 0;
    socklen_t len = sizeof type;
    FDatagram = ::getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_DGRAM;
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags >= 0)
        ::fcntl(handle, F_SETFL, flags | O_NONBLOCK);
    {
        std::lock_guard lock(s.Lock);
        FHandle = handle;
        FClosed = false;
        s.PendingError = 0;
        s.WantWrite = ContinueWrite();
    }
    struct TEnd {
        TOverlapHandler* H;
        ~TEnd()
        {
            std::lock_guard lock(H->FState->Lock);
            H->FHandle = -1;
            H->FState->WantWrite = false;
            H->FState->Done.notify_all();
        }
    } end{this};

    const int slice = timeout == 0 ? -1 : int(timeout / 2);
    uint64_t last = NowMs();
    while (!FClosed) {
        if (FStopEvent->WaitFor(0) == wrSignaled) {
            FStopEvent->ResetEvent();
            break;
        }
        bool wantWrite;
        int error;
        {
            std::lock_guard lock(s.Lock);
            wantWrite = s.WantWrite;
            error = s.PendingError;
            s.PendingError = 0;
        }
        if (error && !CheckResult(error, true))
            break;
        pollfd fds[2] = {{handle, short(POLLIN | (wantWrite ? POLLOUT : 0)), 0}, {FWakeFd, POLLIN, 0}};
        const int r = ::poll(fds, 2, slice);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            CheckResult(errno, true);
            break;
        }
        if (r == 0) {
            if (timeout != 0 && NowMs() - last > timeout)
                break;
            continue;
        }
        if (fds[1].revents) {
            uint64_t v;
            [[maybe_unused]] ssize_t n = ::read(FWakeFd, &v, sizeof v);
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            // Take what has arrived, a bounded number of reads at a time.
            for (int i = 0; i < 16 && !FClosed && ReadOnce();)
                ++i;
        }
        if (!FClosed && ((fds[0].revents & POLLOUT) || fds[1].revents)) {
            std::lock_guard lock(s.Lock);
            s.WantWrite = ContinueWrite();
        }
        last = NowMs();
    }
    // A stop that came with another ending must not end the next run at once.
    if (FStopEvent->WaitFor(0) == wrSignaled)
        FStopEvent->ResetEvent();
    std::lock_guard lock(s.Lock);
    if (s.PendingError) {
        const int error = s.PendingError;
        s.PendingError = 0;
        CheckResult(error, true);
    }
}
