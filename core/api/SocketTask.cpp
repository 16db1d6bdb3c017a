/*
 * Runs a TCP listener and its sessions on one I/O thread built around epoll. TLoop accepts
 * sockets, has the factory make a session for each, passes received bytes to DataReceived and
 * sends the sessions' queues. Other threads may queue output or ask for a close: queues change
 * under the session's output lock, while TLoop's lists carry the request to the I/O thread, which
 * does the sending and the closing of session sockets. A session closed with a last notice lingers
 * until the peer closes or a deadline passes. TTcpTailSessionTask adds frame assembly and handlers
 * chosen by command id.
 */
#include "core/api/SocketTask.h"

#include "base/networking/FrameAssembler.h"
#include "base/networking/XvInet.h"
#include "platform/ExceptionHandler.h"
#include "platform/Stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

// Must directly follow the socket call it judges, since it reads errno, which any later library
// call may overwrite.
void CheckSocketResult(bool ok)
{
    if (ok)
        return;
    const int code = errno;
    if (code == 0)
        throw ESocketError(0, "A WinSock API function failed");
    throw ESocketError(code, "Socket Error. Code: " + std::to_string(code) + ".\n" + std::strerror(code));
}

// ---- output queue

struct TCustomStreamTask::TOutputBufferItem {
    // Runs on whichever thread removes the item, and in PumpOutput and CloseAfter with the output
    // lock held. The release procedure must therefore not queue output on the same session.
    struct TRelease {
        TCustomStreamTask::TReleaseProc Proc;
        void operator()(uint8_t* p) const { Proc(p); }
    };
    std::unique_ptr<uint8_t, TRelease> Owned; // a caller's block
    const uint8_t* Start = nullptr;           // the bytes within it
    std::vector<uint8_t> Bytes;               // or bytes of our own
    const void* Owner = nullptr;              // who may take it back (DropQueued)
    // Fixed once the item is queued; Sent grows up to it, and the item leaves the queue when the
    // two are equal.
    size_t Size = 0;
    size_t Sent = 0;
    const uint8_t* Data() const { return Owned ? Start : Bytes.data(); }
};

struct TCustomStreamTask::TQueue {
    std::deque<TOutputBufferItem> Items;
    // Equals the sum of Size - Sent over Items. Each change is made under the output lock and
    // repeated in the listener's FQueuedBytes, which is the total over its sessions.
    size_t Bytes = 0; // not yet sent
};

namespace {

// After a large output queue was dropped, the heap's free pages go back to
// the system: a client dropped for not reading leaves the program's size as
// it found it.
void GiveBack(size_t droppedBytes)
{
    // 8 << 20 is 8 MiB. Smaller drops skip the trim, whose cost would outweigh the few pages
    // returned.
    constexpr size_t Large = size_t(8) << 20;
    if (droppedBytes >= Large)
        ::malloc_trim(0);
}

} // namespace

// ---- the I/O thread

class TTcpListenerTask::TLoop {
public:
    static constexpr size_t NotSentLowWater = 32 * 1024;

    explicit TLoop(TTcpListenerTask& owner) : FOwner(owner) { }

    ~TLoop()
    {
        Stop();
        if (FEpoll >= 0)
            ::close(FEpoll);
        if (FWake >= 0)
            ::close(FWake);
        if (FListen >= 0)
            ::close(FListen);
    }

    void Start(const std::string& address, uint16_t port)
    {
        // Each descriptor is stored as soon as it is opened. If a later step throws, the
        // destructor closes those already open.
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        CheckSocketResult(FListen >= 0);
        const int one = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        if (address.empty())
            a.sin_addr.s_addr = htonl(INADDR_ANY);
        else
            a = MakeSockAddr(address, port);
        CheckSocketResult(::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
        CheckSocketResult(::listen(FListen, SOMAXCONN) == 0);
        // The bound address is read back because port 0 lets the system choose one; FPort then
        // holds the real number.
        socklen_t len = sizeof a;
        CheckSocketResult(::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len) == 0);
        FPort = ntohs(a.sin_port);

        FEpoll = ::epoll_create1(EPOLL_CLOEXEC);
        CheckSocketResult(FEpoll >= 0);
        FWake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        CheckSocketResult(FWake >= 0);
        Watch(FWake, EPOLLIN, &FWakeTag, EPOLL_CTL_ADD);
        Watch(FListen, EPOLLIN, &FListenTag, EPOLL_CTL_ADD);
    }

    void Run()
    {
        // Starts the thread once; after Stop it cannot be started again. Connections made before
        // this call wait in the listen backlog.
        if (!FThread.joinable() && !FStop)
            FThread = std::thread([this] { Loop(); });
    }

    void Stop()
    {
        // The flag is set before the wake, so the thread finds it when epoll_wait returns. Must
        // not be called on the I/O thread, which cannot join itself. The listening socket is
        // closed only after the join, as Accept uses it until then.
        FStop = true;
        if (FThread.joinable()) {
            Wake();
            FThread.join();
        }
        if (FListen >= 0)
            ::close(FListen);
        FListen = -1;
    }

    void Schedule(const std::shared_ptr<TCustomStreamTask>& s)
    {
        bool wake;
        {
            std::lock_guard lock(FLock);
            // Only the first entry wakes the thread: if either list already holds something, a
            // wake is under way, and Pending takes both lists together.
            wake = FSend.empty() && FClose.empty();
            FSend.push_back(s);
        }
        if (wake)
            Wake();
    }

    void CloseLater(TCustomStreamTask* s)
    {
        bool wake;
        {
            std::lock_guard lock(FLock);
            wake = FSend.empty() && FClose.empty();
            // The descriptor is listed, not the session. FConnected turns false only once, so a
            // session's close is requested at most once, and Teardown ignores a number it no
            // longer finds.
            FClose.push_back(s->Socket());
        }
        if (wake)
            Wake();
    }

    int SessionCount() const
    {
        std::lock_guard lock(FLock);
        return int(FSessionCount);
    }

    uint16_t FPort = 0;

private:
    void Wake()
    {
        // The eventfd adds up writes, so several wakes before the next read cost the loop a single
        // pass.
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(FWake, &one, sizeof one);
    }

    void Watch(int fd, uint32_t events, void* tag, int op)
    {
        epoll_event e{};
        e.events = events;
        e.data.ptr = tag;
        ::epoll_ctl(FEpoll, op, fd, &e);
    }

    void Loop()
    {
        epoll_event events[256];
        while (!FStop) {
            // Waits without limit unless a socket lingers. On an interruption n is -1, the loop
            // over the events is skipped and the pending work is still looked at.
            const int n = ::epoll_wait(FEpoll, events, 256, LingerWait());
            for (int i = 0; i < n; ++i) {
                void* tag = events[i].data.ptr;
                if (tag == &FWakeTag) {
                    uint64_t v;
                    [[maybe_unused]] ssize_t r = ::read(FWake, &v, sizeof v);
                } else if (tag == &FListenTag) {
                    Accept();
                } else {
                    auto* s = static_cast<TCustomStreamTask*>(tag);
                    // Tested before Connected(), because a lingering session is already
                    // disconnected and would otherwise be skipped, leaving its last bytes unsent.
                    if (s->FLingering) {
                        Linger(*s, events[i].events);
                        continue;
                    }
                    if (!s->Connected())
                        continue;
                    // Hang-ups and errors take the receive path too: recv first hands over bytes
                    // that arrived earlier, then reports the end or the error, which closes the
                    // session.
                    if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP))
                        if (!s->ReceiveReady())
                            s->Close();
                    if ((events[i].events & EPOLLOUT) && s->Connected())
                        Pump(*s);
                }
            }
            // Closes wait until the whole batch is handled. The events carry raw session pointers,
            // and a teardown in the middle could free a session that a later event still names.
            Pending();
            EndExpiredLingers();
        }
        // Stopping: every session goes, and what lingers.
        std::vector<int> all;
        // The descriptors are copied first because Teardown erases from the map. Sessions go
        // before the lingering sockets, since a teardown may itself add one to FLingering, which
        // the second pass then ends.
        for (auto& [fd, s] : FSessions)
            all.push_back(fd);
        for (int fd : all)
            Teardown(fd);
        all.clear();
        for (auto& [fd, l] : FLingering)
            all.push_back(fd);
        for (int fd : all)
            EndLinger(fd);
        std::lock_guard lock(FLock);
        FSend.clear();
    }

    void Accept()
    {
        // At most 64 connections a pass, so a rush of them does not hold up the existing sessions;
        // epoll reports the listener again while more are waiting.
        for (int i = 0; i < 64; ++i) {
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            const int fd = ::accept4(FListen, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return; // nothing more now, or a failed accept: the listener goes on
            ++FOwner.FAccepted;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // What the socket holds unsent stays small: bytes waiting for a
            // slow peer wait in the session's queue, where they can still be
            // merged or taken back, not in the kernel.
            const int unsent = int(NotSentLowWater);
            ::setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsent, sizeof unsent);
            std::shared_ptr<TCustomStreamTask> s;
            try {
                s = FOwner.FFactory(FOwner, fd, SockAddrToStr(peer), ntohs(peer.sin_port));
            } catch (...) {
                FOwner.ReportError(std::current_exception());
            }
            if (!s) {
                ::shutdown(fd, SHUT_RDWR);
                ::close(fd);
                continue;
            }
            // The map takes ownership before epoll gets the raw pointer, so the pointer in an
            // event refers to a live session.
            FSessions.emplace(fd, s);
            {
                std::lock_guard lock(FLock);
                FSessionCount = FSessions.size();
            }
            Watch(fd, EPOLLIN | EPOLLRDHUP, s.get(), EPOLL_CTL_ADD);
        }
    }

    void Pump(TCustomStreamTask& s)
    {
        const bool empty = s.PumpOutput();
        if (!s.Connected())
            return;
        // The watch changes only when it disagrees with the queue. Left on with an empty queue,
        // EPOLLOUT would wake the loop again and again; left off with bytes waiting, nothing would
        // resume the sending.
        if (empty == s.FWriteWatched) {
            s.FWriteWatched = !empty;
            Watch(s.Socket(), EPOLLIN | EPOLLRDHUP | (empty ? 0u : uint32_t(EPOLLOUT)), &s, EPOLL_CTL_MOD);
        }
        if (empty) {
            try {
                // Called without the output lock, so the session may queue more from here.
                s.OutputDrained();
            } catch (...) {
                FOwner.ReportError(std::current_exception());
            }
        }
    }

    void Pending()
    {
        std::vector<std::shared_ptr<TCustomStreamTask>> send;
        std::vector<int> close;
        {
            std::lock_guard lock(FLock);
            send.swap(FSend);
            close.swap(FClose);
        }
        for (auto& s : send) {
            // Cleared before pumping: an item queued during or after the pump then schedules the
            // session again. Cleared afterwards, an item added just after the queue ran empty
            // would stay unsent.
            s->FScheduled = false;
            if (s->Connected() && FSessions.count(s->Socket()))
                Pump(*s);
        }
        for (int fd : close)
            Teardown(fd);
    }

    void Teardown(int fd)
    {
        auto it = FSessions.find(fd);
        if (it == FSessions.end())
            return;
        // This copy keeps the session alive through the rest of the method, after the map has let
        // go of it.
        std::shared_ptr<TCustomStreamTask> s = it->second;
        s->FConnected = false;
        bool linger;
        {
            std::lock_guard lock(s->FOutputLock);
            // Only a session closed by CloseAfter with bytes still unsent lingers; a plain Close
            // discards what is queued.
            linger = s->FNoticePending && s->FQueue->Bytes > 0;
        }
        if (!linger) {
            ::epoll_ctl(FEpoll, EPOLL_CTL_DEL, fd, nullptr);
            ::shutdown(fd, SHUT_RDWR);
        }
        try {
            // Runs on the I/O thread while the session is still in FSessions and its descriptor
            // open. An exception is reported and the teardown goes on, so the socket is still
            // released.
            s->Closed();
        } catch (...) {
            FOwner.ReportError(std::current_exception());
        }
        if (linger) {
            // The session is gone; its socket stays until its last bytes
            // are sent.
            FSessions.erase(it);
            {
                std::lock_guard lock(FLock);
                FSessionCount = FSessions.size();
                FClose.erase(std::remove(FClose.begin(), FClose.end(), fd), FClose.end());
            }
            s->FLingering = true;
            // At the limit the socket nearest its deadline gives way, so the number of lingering
            // sockets stays bounded.
            if (FLingering.size() >= TTcpListenerTask::MaxLingering)
                EndLinger(std::min_element(FLingering.begin(), FLingering.end(), [](const auto& a, const auto& b) {
                              return a.second.Deadline < b.second.Deadline;
                          })->first);
            FLingering.emplace(fd, TLinger{s, std::chrono::steady_clock::now() +
                                                  std::chrono::milliseconds(TTcpListenerTask::LingerMs)});
            Watch(fd, EPOLLIN | EPOLLRDHUP | EPOLLOUT, s.get(), EPOLL_CTL_MOD);
            // Tries to send at once; often the notice fits and the sending side is shut without
            // waiting for an event.
            Linger(*s, EPOLLOUT);
            return;
        }
        DiscardOutput(*s); // queued output of a closed session is discarded
        // The descriptor is closed last, so its number is not reused while
        // a close request for it may still be pending.
        FSessions.erase(it);
        {
            std::lock_guard lock(FLock);
            FSessionCount = FSessions.size();
            FClose.erase(std::remove(FClose.begin(), FClose.end(), fd), FClose.end());
        }
        s->FSocket = -1;
        ::close(fd);
    }

    void DiscardOutput(TCustomStreamTask& s)
    {
        size_t dropped;
        {
            std::lock_guard lock(s.FOutputLock);
            s.FQueue->Items.clear();
            dropped = s.FQueue->Bytes;
            FOwner.FQueuedBytes -= dropped;
            s.FQueue->Bytes = 0;
        }
        // Done after the output lock is released, so threads that touch this session's queue do
        // not wait for the trim.
        GiveBack(dropped);
    }

    // A closed session's socket: its last bytes go out, then its end of the
    // connection; what the peer still sends is read and dropped, so that
    // the close does not reset the connection under bytes the peer has not
    // read. It ends when the peer closes, on an error or at its deadline.
    void Linger(TCustomStreamTask& s, uint32_t events)
    {
        const int fd = s.Socket();
        auto it = FLingering.find(fd);
        if (it == FLingering.end())
            return;
        TLinger& l = it->second;
        // Shut makes this happen once. PumpOutput returns false while bytes remain, and the next
        // EPOLLOUT continues; after the shutdown EPOLLOUT is no longer watched, as it would fire
        // constantly.
        if (!l.Shut && (events & EPOLLOUT) && s.PumpOutput()) {
            ::shutdown(fd, SHUT_WR);
            l.Shut = true;
            Watch(fd, EPOLLIN | EPOLLRDHUP, &s, EPOLL_CTL_MOD);
        }
        if (!(events & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP)))
            return;
        uint8_t buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                continue;
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            EndLinger(fd); // the peer closed, or the connection broke
            return;
        }
    }

    void EndLinger(int fd)
    {
        auto it = FLingering.find(fd);
        if (it == FLingering.end())
            return;
        // The session is moved out before the entry is erased, since its queue and socket field
        // are still needed below.
        std::shared_ptr<TCustomStreamTask> s = std::move(it->second.Session);
        FLingering.erase(it);
        ::epoll_ctl(FEpoll, EPOLL_CTL_DEL, fd, nullptr);
        DiscardOutput(*s);
        s->FSocket = -1;
        ::close(fd);
    }

    // Milliseconds to the nearest deadline of a lingering socket; -1: none.
    int LingerWait() const
    {
        if (FLingering.empty())
            return -1;
        auto nearest = std::chrono::steady_clock::time_point::max();
        for (const auto& [fd, l] : FLingering)
            nearest = std::min(nearest, l.Deadline);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(nearest - std::chrono::steady_clock::now()).count();
        // The added millisecond makes up for the rounding down: with 0.4 ms left the cast gives 0
        // and the wait is 1, so the loop does not spin until the deadline. A deadline 5 ms past
        // gives -4, clamped to 0.
        return int(std::clamp<long long>(left + 1, 0, TTcpListenerTask::LingerMs));
    }

    void EndExpiredLingers()
    {
        const auto now = std::chrono::steady_clock::now();
        std::vector<int> expired;
        for (const auto& [fd, l] : FLingering)
            if (l.Deadline <= now)
                expired.push_back(fd);
        for (int fd : expired)
            EndLinger(fd);
    }

    struct TLinger {
        std::shared_ptr<TCustomStreamTask> Session;
        std::chrono::steady_clock::time_point Deadline;
        bool Shut = false; // its end of the connection is closed
    };

    TTcpListenerTask& FOwner;
    int FListen = -1;
    int FEpoll = -1;
    int FWake = -1;
    // Only their addresses matter: they tell the wake and listen events apart from session
    // pointers in epoll's data.
    char FWakeTag = 0, FListenTag = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    std::unordered_map<int, std::shared_ptr<TCustomStreamTask>> FSessions; // I/O thread only
    std::unordered_map<int, TLinger> FLingering;                           // I/O thread only
    mutable std::mutex FLock;                                              // guards the three below
    std::vector<std::shared_ptr<TCustomStreamTask>> FSend;
    std::vector<int> FClose;
    // A copy of FSessions.size() for other threads, which may not touch the map itself.
    size_t FSessionCount = 0;
};

// ---- TCustomStreamTask

TCustomStreamTask::TCustomStreamTask(TTcpListenerTask& owner, int socket, size_t bufferSize)
    : FOwner(owner), FSocket(socket), FReceiveBuffer(bufferSize), FQueue(std::make_unique<TQueue>())
{
}

TCustomStreamTask::~TCustomStreamTask() = default;

void TCustomStreamTask::Close()
{
    // The exchange lets just one of several callers request the close; whoever finds the flag
    // already false leaves it to the first.
    if (FConnected.exchange(false))
        FOwner.FLoop->CloseLater(this);
}

size_t TCustomStreamTask::QueuedBytes() const
{
    std::lock_guard lock(FOutputLock);
    return FQueue->Bytes;
}

void TCustomStreamTask::Enqueue(TOutputBufferItem&& item)
{
    if (item.Size == 0)
        return;
    bool overflow = false;
    {
        std::lock_guard lock(FOutputLock);
        // Tested under the lock because CloseAfter clears the flag under the same one: nothing can
        // be queued behind its notice.
        if (!FConnected)
            return;
        // A queue filled to exactly MaxQueuedBytes is still accepted. One byte more and the new
        // item is dropped and the session closed with its overflow notice.
        if (FQueue->Bytes + item.Size > FOwner.MaxQueuedBytes)
            overflow = true;
        else {
            FQueue->Bytes += item.Size;
            FOwner.FQueuedBytes += item.Size;
            FQueue->Items.push_back(std::move(item));
        }
    }
    if (overflow) {
        // Called after the lock is released, as CloseAfter takes it itself.
        CloseAfter(OverflowNotice());
        return;
    }
    // One entry in the send list covers whatever is queued until the I/O thread clears the flag.
    // shared_from_this needs a session already held by a shared_ptr, so a constructor must not
    // queue output.
    if (!FScheduled.exchange(true))
        FOwner.Schedule(shared_from_this());
}

void TCustomStreamTask::CloseAfter(std::vector<uint8_t> notice)
{
    if (notice.empty()) {
        Close();
        return;
    }
    size_t dropped;
    {
        std::lock_guard lock(FOutputLock);
        if (!FConnected.exchange(false))
            return;
        auto& q = FQueue->Items;
        // A buffer begun goes whole, so that the notice starts a frame.
        const size_t keep = !q.empty() && q.front().Sent > 0 ? 1 : 0;
        const size_t before = FQueue->Bytes;
        // Removes from the back. With items of 300 bytes (100 sent), 500 and 200, Bytes is 900;
        // the last two go, 700 is dropped, and the 200 left of the first precede the notice.
        while (q.size() > keep) {
            const size_t left = q.back().Size - q.back().Sent;
            FQueue->Bytes -= left;
            FOwner.FQueuedBytes -= left;
            q.pop_back();
        }
        dropped = before - FQueue->Bytes;
        TOutputBufferItem item;
        item.Size = notice.size();
        item.Bytes = std::move(notice);
        FQueue->Bytes += item.Size;
        FOwner.FQueuedBytes += item.Size;
        q.push_back(std::move(item));
        // Set under the lock together with the notice; Teardown reads it to decide whether the
        // socket lingers.
        FNoticePending = true;
    }
    GiveBack(dropped);
    FOwner.FLoop->CloseLater(this);
}

void TCustomStreamTask::QueueBuffer(const void* buffer, size_t size, bool owned)
{
    // An owned buffer must come from malloc, as it is released with free; any other is copied and
    // stays the caller's.
    if (owned)
        return QueueBlock(const_cast<void*>(buffer), buffer, size, [](void* p) { std::free(p); });
    TOutputBufferItem item;
    item.Size = size;
    item.Bytes.assign(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + size);
    Enqueue(std::move(item));
}

void TCustomStreamTask::QueueBlock(void* block, const void* data, size_t size, TReleaseProc release)
{
    TOutputBufferItem item;
    item.Size = size;
    item.Start = static_cast<const uint8_t*>(data);
    // The item owns the block from here, so it is released even when Enqueue refuses it. Data may
    // point inside the block. The block must not be null, because Data() goes by Owned to choose
    // between it and Bytes.
    item.Owned = std::unique_ptr<uint8_t, TOutputBufferItem::TRelease>(static_cast<uint8_t*>(block),
                                                                       TOutputBufferItem::TRelease{release});
    Enqueue(std::move(item));
}

void TCustomStreamTask::SendBuffer(std::vector<uint8_t>&& bytes)
{
    SendBuffer(std::move(bytes), nullptr);
}

void TCustomStreamTask::SendBuffer(std::vector<uint8_t>&& bytes, const void* owner)
{
    TOutputBufferItem item;
    // The size is taken before the move, which empties the vector.
    item.Size = bytes.size();
    item.Bytes = std::move(bytes);
    item.Owner = owner;
    Enqueue(std::move(item));
}

void TCustomStreamTask::DropQueued(const void* owner)
{
    std::lock_guard lock(FOutputLock);
    auto& q = FQueue->Items;
    for (auto it = q.begin(); it != q.end();) {
        // An item partly sent stays, since cutting it off would leave the peer with a broken
        // frame. A null owner matches the unsent items that were queued without one.
        if (it->Owner == owner && it->Sent == 0) {
            FQueue->Bytes -= it->Size;
            FOwner.FQueuedBytes -= it->Size;
            it = q.erase(it);
        } else
            ++it;
    }
}

void TCustomStreamTask::SendStream(TStream& stream)
{
    if (!FConnected)
        return;
    // Sends from the stream's position to its end: at position 40 of 100, 60 bytes. They are read
    // into memory at once, so the stream is not needed after the call.
    const int64_t size = stream.GetSize() - stream.GetPosition();
    if (size <= 0)
        return;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.ReadBuffer(bytes.data(), size);
    SendBuffer(std::move(bytes));
}

// Returns false only when the socket takes no more and bytes remain. True means an empty queue or
// a broken connection, so Pump checks Connected() before relying on it.
bool TCustomStreamTask::PumpOutput()
{
    std::lock_guard lock(FOutputLock);
    auto& q = FQueue->Items;
    while (!q.empty()) {
        iovec iov[64];
        int n = 0;
        // Up to 64 items go out in one call, each from its first unsent byte.
        for (auto it = q.begin(); it != q.end() && n < 64; ++it, ++n) {
            iov[n].iov_base = const_cast<uint8_t*>(it->Data() + it->Sent);
            iov[n].iov_len = it->Size - it->Sent;
        }
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = size_t(n);
        const ssize_t sent = ::sendmsg(FSocket, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return false;
            if (FConnected.exchange(false)) // a broken connection: the session goes
                FOwner.FLoop->CloseLater(this);
            return true;
        }
        size_t left = size_t(sent);
        FQueue->Bytes -= left;
        FOwner.FQueuedBytes -= left;
        // Spreads the sent bytes over the items: with 100 and 50 queued and 120 sent, the first is
        // removed, the second has Sent = 20 and Bytes falls from 150 to 30.
        while (left > 0) {
            auto& front = q.front();
            const size_t take = std::min(left, front.Size - front.Sent);
            front.Sent += take;
            left -= take;
            if (front.Sent == front.Size)
                q.pop_front();
        }
    }
    return true;
}

bool TCustomStreamTask::ReceiveReady()
{
    // The limit of 16 reads lets the other sessions have their turn; epoll reports the socket
    // again if more is waiting. The loop also ends when a handler closes the session.
    for (int round = 0; round < 16 && FConnected; ++round) {
        const ssize_t n = ::recv(FSocket, FReceiveBuffer.data(), FReceiveBuffer.size(), MSG_DONTWAIT);
        if (n > 0) {
            try {
                DataReceived(FReceiveBuffer.data(), size_t(n));
            } catch (...) {
                FOwner.ReportError(std::current_exception());
                // False makes the loop close the session, so an exception in a handler ends that
                // session and not the listener.
                return false;
            }
            // A read that did not fill the buffer has most likely emptied the socket, which saves
            // a further call.
            if (size_t(n) < FReceiveBuffer.size())
                return true;
            continue;
        }
        if (n == 0)
            return false; // the peer closed
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

void TCustomStreamTask::DataReceived(const uint8_t*, size_t) { }

// ---- TTcpTailSessionTask

struct TTcpTailSessionTask::TAssembler {
    TFrameAssembler Frames;
};

TTcpTailSessionTask::TTcpTailSessionTask(TTcpListenerTask& owner, int socket, size_t bufferSize,
                                         const std::string& peerAddress, uint16_t peerPort)
    : TTcpSessionTask(owner, socket, bufferSize, peerAddress, peerPort), FAssembler(std::make_unique<TAssembler>())
{
    FAssembler->Frames.MaxAllocBuffer = KeepLimit;
}

TTcpTailSessionTask::~TTcpTailSessionTask() = default;

size_t TTcpTailSessionTask::ReassemblyAllocated() const { return FAssembler->Frames.Allocated(); }

void TTcpTailSessionTask::DataReceived(const uint8_t* buffer, size_t count)
{
    // Copied before each feed, so a limit changed between reads, for example by a handler, applies
    // from the next one.
    FAssembler->Frames.MaxFrameLength = MaxFrameLength;
    FAssembler->Frames.Feed(buffer, count, [this](uint32_t id, const uint8_t* body, int32_t length) {
        // One read can hold several frames; once a handler has closed the session, the remaining
        // ones are skipped.
        if (Connected())
            HandleFrame(int32_t(id), body, length);
    });
}

bool TTcpTailSessionTask::CanHandle(int32_t) { return true; }

void TTcpTailSessionTask::AfterFrame(int32_t, const uint8_t*, int32_t) { }

void TTcpTailSessionTask::HandleFrame(int32_t commandId, const uint8_t* body, int32_t length)
{
    // A refused command reaches neither its handler nor AfterFrame, while an accepted one without
    // a handler still reaches AfterFrame.
    if (!CanHandle(commandId))
        return;
    auto it = FHandlers.find(commandId);
    if (it != FHandlers.end())
        it->second(body, length);
    AfterFrame(commandId, body, length);
}

// ---- TTcpListenerTask

TTcpListenerTask::TTcpListenerTask(const std::string& address, TSessionFactory sessionClass, uint16_t port,
                                   bool startNow)
    : FFactory(std::move(sessionClass)), FLoop(std::make_unique<TLoop>(*this))
{
    // Binding happens on the caller's thread, so a port already taken raises ESocketError here.
    // With startNow false the owner can finish its setup before the factory is first called.
    FLoop->Start(address, port);
    FPort = FLoop->FPort;
    if (startNow)
        Start();
}

void TTcpListenerTask::Start() { FLoop->Run(); }

TTcpListenerTask::~TTcpListenerTask() { StopListening(); }

// Returns after the I/O thread has ended, by which time Closed() has been called on its sessions.
// A further call does nothing more.
void TTcpListenerTask::StopListening() { FLoop->Stop(); }

int TTcpListenerTask::SessionCount() const { return FLoop->SessionCount(); }

void TTcpListenerTask::Schedule(const std::shared_ptr<TCustomStreamTask>& session) { FLoop->Schedule(session); }

void TTcpListenerTask::ReportError(std::exception_ptr error)
{
    if (OnError)
        OnError(error);
    else
        HandleException(error);
}
