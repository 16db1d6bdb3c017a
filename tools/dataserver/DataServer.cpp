/*
 * Serves synthetic market data over TCP from a single thread, for clients that need a server whose
 * answers and misbehaviour can be chosen. That thread polls the listening socket, an eventfd and
 * the connections; bytes read are cut into frames of command, length and body, and answers are
 * queued in the connection's output buffer. Control methods, called from other threads, take the
 * same lock, change settings or queue frames, then wake the poll so that the thread sends them.
 * Bulk streams are kept as counters and become frames as the socket takes them. Start() opens the
 * sockets before the thread runs, and Stop() joins it before closing them.
 */
#include "tools/dataserver/DataServer.h"

#include "serverfeed/client/KvtProtocol.h"
#include "tools/dataserver/ServerReplies.h"
#include "tools/dataserver/SyntheticHistory.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <deque>
#include <limits>
#include <stdexcept>
#include <set>
#include <string_view>
#include <unordered_map>

namespace dsrv {

namespace {

using TClock = std::chrono::steady_clock;

// One subscription of a connection. Kind is 0 for ticks and 1 for the book, and Id is the number
// that the frames sent for it carry.
struct TListener {
    int32_t Id;
    std::string Symbol;
    int Kind;
    bool DeepDue = false; // the deep book's rest is to be sent at DeepAt
    std::chrono::steady_clock::time_point DeepAt{};
};

// Milliseconds since midnight UTC.
uint32_t MsecsOfDay()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The system clock counts from a midnight UTC, so the remainder by the 86400000 ms of a day is
    // the time of day: 01:00 gives 3600000. The largest result, 86399999, fits 32 bits.
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 86400000);
}

// The next trade of s: time, last, trade and total volume, bid, ask,
// previous close, high, low. No daily close, which would mark the tick as
// the day's close.
TServerTick TradeTick(TSyntheticMarket& market, TSyntheticSymbol& s, uint32_t msecsOfDay)
{
    // Step comes first, because the price, total volume, high and low below are read from s as the
    // new trade leaves it.
    const uint32_t size = market.Step(s, NowDateTime());
    TServerTick t;
    // Bit n of the mask announces Values[n]. 0x0E3F has bits 0 to 5 and 9 to 11 set, exactly the
    // values filled in below, so a value added here needs its bit too.
    t.Mask = 0x0E3F;
    t.Values[0] = msecsOfDay;
    t.Values[1] = s.Price;
    t.Values[2] = size;
    t.Values[3] = double(s.TotalVolume);
    // Rounded to whole cents, since subtracting 0.01 in binary floating point leaves a tail: 10.07
    // becomes 10.06 and not a neighbour of it.
    t.Values[4] = std::round((s.Price - 0.01) * 100) / 100;
    t.Values[5] = std::round((s.Price + 0.01) * 100) / 100;
    t.Values[9] = s.PreviousClose;
    t.Values[10] = s.High;
    t.Values[11] = s.Low;
    return t;
}

// The next trade of s as a compact tick frame to listener id, appended to out.
void PutTradeFrame(TBytes& out, TSyntheticMarket& market, int32_t id, TSyntheticSymbol& s, uint32_t msecsOfDay)
{
    // The length is unknown until the record is written, so the frame starts with a length of 0
    // that is patched afterwards. The start is kept as an offset because out may move its storage
    // while it grows.
    const size_t at = out.size();
    PutI32(out, id);
    PutI32(out, 0);
    PutTickRecord(out, kvt::rkTick, TradeTick(market, s, msecsOfDay), tfCompactSingle);
    // The 8 header bytes do not count. With the frame at offset 100 and a record of 20 bytes, out
    // ends at 128 and 20 is written at offset 104.
    const int32_t size = int32_t(out.size() - at - 8);
    std::memcpy(out.data() + at + 4, &size, 4);
}

// The n-th full book of a book flood around the price of s: ten levels a
// side whose volumes change from one book to the next.
void PutFloodBookFrame(TBytes& out, int32_t id, const TSyntheticSymbol& s, int64_t n)
{
    TServerLevel bids[10], asks[10];
    // Volumes repeat after 1000 books. Book 7 has 107 at the first bid and 207 at the first ask,
    // while the prices depend on s alone.
    const double change = double(n % 1000);
    for (int i = 0; i < 10; ++i) {
        bids[i] = {kvt::BookBid, i, double(1 + i % 4), 100.0 * (i + 1) + change,
                   std::round((s.Price - 0.01 * (i + 1)) * 100) / 100};
        asks[i] = {kvt::BookAsk, i, double(1 + (i + 1) % 4), 100.0 * (i + 2) + change,
                   std::round((s.Price + 0.01 * (i + 1)) * 100) / 100};
    }
    PutFrame(out, id, EncodeFullBookRecord(bids, asks));
}

// Symbol points into the market's own data, so a symbol must stay where it is for as long as a
// stream that names it is queued.
struct TStreamTarget {
    int32_t Id;
    TSyntheticSymbol* Symbol;
};

// Frames still to be made for a stream: Left frames, taking turns over the
// targets from At; trades, or (Books) full books.
struct TStream {
    // Never empty for a queued stream, as QueueStreams() skips connections without a target;
    // MakeStreamed() relies on that when it indexes by At.
    std::vector<TStreamTarget> Targets;
    size_t At = 0;
    int64_t Left = 0;
    bool Books = false;
    // Every LateEvery-th trade is dated a second before the others (0: none).
    int LateEvery = 0;
};

// One client with its unparsed input, its unsent output and its subscriptions. It owns the socket
// and closes it when destroyed, so erasing it from Conns ends the connection. While the server
// runs, its state is used under the server's lock.
class TConnection final : public TSession {
public:
    TConnection(int fd, TSyntheticMarket& market) : Fd(fd), Market(market) {}
    ~TConnection() override
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    using TSession::Send;
    void Send(int32_t id, const uint8_t* payload, size_t size) override
    {
        // A frame queued here must not overtake streamed ones that are still only counted, so all
        // of those are made first. After a large Stream() call this puts the whole rest of the
        // stream into memory.
        FinishStreams();
        PutFrame(Out, id, payload, size);
    }
    bool LoggedIn() const override { return FLoggedIn; }
    const std::string& Login() const override { return FLogin; }
    // Sets a flag and nothing more; WriteTo() shuts the sending side once the last queued byte has
    // gone out.
    void CloseAfterSent() override { CloseAfterFlush = true; }

    int Fd;
    TBytes In;
    TBytes Out;
    // The bytes of Out before OutSent have already been sent, so the unsent amount is Out.size() -
    // OutSent.
    size_t OutSent = 0;
    bool CloseAfterFlush = false;
    // Sent all it had and shut its sending side: reads are discarded until
    // the client closes, so that closing never resets the connection while
    // the client's last bytes wait unread (a reset could discard the final
    // frame before the client reads it).
    bool HalfClosed = false;
    bool FLoggedIn = false;
    std::string FLogin;
    // The server's keep-alive not answered yet: when it was queued.
    std::optional<TClock::time_point> KeepAliveQueued;
    std::vector<TListener> Listeners;
    TSyntheticMarket& Market;
    std::deque<TStream> Streams;
    // Counts the books made for this connection. It also numbers them for PutFloodBookFrame(), so
    // the volumes go on changing from one stream to the next.
    int64_t BooksStreamed = 0;

    // Makes streamed frames until Out holds limit unsent bytes or the
    // streams are done.
    void MakeStreamed(size_t limit)
    {
        // Read once per call, so all trades made in one go carry the same time.
        const uint32_t msecs = MsecsOfDay();
        while (!Streams.empty()) {
            TStream& s = Streams.front();
            for (; s.Left > 0; --s.Left) {
                // Checked before a frame is made, so Out can pass the limit by part of one frame.
                // Returning here leaves Left and At at the frame still to be made, and the next
                // call goes on from there.
                if (Out.size() - OutSent >= limit)
                    return;
                const TStreamTarget& t = s.Targets[s.At];
                // With LateEvery 5 and Left running from 10 to 1, the trades at 10 and 5 are dated
                // a second back. In the first second of the day none is, as the unsigned
                // subtraction would wrap to a huge time.
                if (s.Books)
                    PutFloodBookFrame(Out, t.Id, *t.Symbol, BooksStreamed++);
                else
                    PutTradeFrame(Out, Market, t.Id, *t.Symbol,
                                  s.LateEvery > 0 && s.Left % s.LateEvery == 0 && msecs >= 1000 ? msecs - 1000 : msecs);
                // The targets take turns, so with three listeners every third frame goes to the
                // same one.
                if (++s.At == s.Targets.size())
                    s.At = 0;
            }
            Streams.pop_front();
        }
    }
    // Frames queued otherwise go after the streamed ones.
    void FinishStreams()
    {
        if (!Streams.empty())
            MakeStreamed(SIZE_MAX);
    }
};

} // namespace

// The state behind TDataServer. Market is a reference into Data and is bound in the constructor,
// so Data has to stay declared before it.
struct TDataServer::TImpl {
    explicit TImpl(uint64_t seed) : Data(seed, NowDateTime()), Market(Data.Market) {}

    // Held by the serving thread during a round except while it waits in poll, and by each control
    // method while it uses the state. Mutable so that the const counters can take it.
    mutable std::mutex Lock;
    TServerData Data;
    TSyntheticMarket& Market;
    std::vector<std::unique_ptr<TConnection>> Conns;
    std::map<int32_t, THandler> Handlers;
    std::map<std::string, std::string> Users;
    std::optional<uint8_t> LoginResult;
    std::string Redirect;
    bool RedirectEvery = false;
    TAddressMode AddressMode = amNormal;
    bool Stall = false;
    int TickMs = 0, KeepAliveMs = 0;
    TClock::time_point NextTick, NextKeepAlive;
    // Shared by all connections and never reset, so no two subscriptions get the same id.
    int32_t NextListener = 1000;
    int Logins = 0, KeepAlives = 0, Accepted = 0;
    TClock::time_point Started = TClock::now();
    std::vector<int64_t> AcceptedAt; // ms since Started
    int64_t KeepAliveAnswerMs = 0;
    std::optional<TMalformed> MalformedOnLogin;
    std::optional<int32_t> DeepBookPosition;
    // A negative number of subscriptions means no limit on how often a symbol's deep book is sent.
    int DeepBookLevels = 0, DeepBookSubscriptions = -1;
    std::map<std::string, int> DeepBooked; // deep books sent per symbol
    TNewsDateMode NewsDates = ndNormal;
    int NewsPushed = 0, NewsFlooded = 0;
    int FloodHeadlineBytes = 0;
    TSnapshotDateMode SnapshotDates = sdNormal;
    mutable int SnapshotsDated = 0; // badly dated snapshots sent
    static constexpr size_t MaxReceived = 10000;
    std::vector<TReceivedFrame> Received;
    std::set<int32_t> CutNext;         // commands whose next reply is cut
    int64_t BookStorm = 0;             // levels stormed at a symbol's first book subscription
    int StreamLateEvery = 0;           // of the streamed trades, every n-th is a second late
    std::set<std::string> BookStormed; // the symbols stormed so far

    int ListenFd = -1, WakeFd = -1;
    std::atomic<bool> Stop{false};
    std::thread Thread;

    // Makes the eventfd readable, so a poll that waits without a timeout returns. A failed write
    // is ignored: if it fails because the counter is full, the descriptor is readable anyway.
    void Wake()
    {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(WakeFd, &one, sizeof one);
    }
    void Run();
    void Accept();
    bool ReadFrom(TConnection& c);
    bool WriteTo(TConnection& c);
    void Handle(TConnection& c, int32_t command, const uint8_t* body, int32_t size);
    void Answer(TSession& session, int32_t command, const uint8_t* body, int32_t size);
    void AnswerCut(TConnection& c, int32_t command, const uint8_t* body, int32_t size);
    void StormBook(const std::string& symbol, int64_t count);
    void BookSubscribed(const std::string& symbol);
    void HandleLogin(TConnection& c, int32_t requestId, const uint8_t* block, size_t size);
    void AppendMalformed(TConnection& c, TMalformed kind);
    void HandleSubscribe(TConnection& c, int32_t command, const uint8_t* body, int32_t size);
    void HandleCancel(TConnection& c, int32_t command, const uint8_t* body, int32_t size);
    TBytes AddressReply();
    TBytes TickRecord(TSyntheticSymbol& s);
    TBytes SnapshotRecord(const TSyntheticSymbol& s);
    TBytes BadlyDatedSnapshot(const TSyntheticSymbol& s) const;
    void BookLevels(const TSyntheticSymbol& s, TServerLevel (&bids)[10], TServerLevel (&asks)[10]);
    // A stream of count frames (trades, or full books) to each listener of
    // every connection that target gives a symbol for; returns the frames.
    int64_t QueueStreams(int count, bool books, const std::function<TSyntheticSymbol*(const TListener&)>& target);
    void ToListeners(const std::string& symbol, int kind, const TBytes& record);
    TBytes DeepLevel(const TSyntheticSymbol& s) const;
    // count levels a side of a deep book from position from on.
    void SendDeepLevels(TConnection& c, int32_t id, const TSyntheticSymbol& s, int from, int count);
    void Timers();
};

TDataServer::TDataServer(uint64_t seed) : d(std::make_unique<TImpl>(seed))
{
}

// The thread uses d, so it must be joined before d is destroyed.
TDataServer::~TDataServer()
{
    Stop();
}

// Opens the listening socket and starts the serving thread, and throws if the address is malformed
// or cannot be bound. Port 0 lets the system choose a port, which is read back into FPort.
void TDataServer::Start(uint16_t port, const std::string& bindAddress)
{
    d->ListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (d->ListenFd < 0)
        throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
    // Lets a restarted server bind its port again while connections of the last run linger in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(d->ListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, bindAddress.c_str(), &a.sin_addr) != 1)
        throw std::runtime_error("bad bind address " + bindAddress);
    if (::bind(d->ListenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(d->ListenFd, 16) != 0)
        throw std::runtime_error("cannot listen on " + bindAddress + ":" + std::to_string(port) + ": " +
                                 std::strerror(errno));
    // Asks for the address really bound, the only way to learn the port when 0 was passed.
    socklen_t len = sizeof a;
    ::getsockname(d->ListenFd, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    ::fcntl(d->ListenFd, F_SETFL, O_NONBLOCK);
    // Both descriptors must exist before the thread starts, as its first round polls them.
    d->WakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    d->Thread = std::thread([this] { d->Run(); });
}

void TDataServer::Stop()
{
    // Nothing to stop if Start() never got as far as the thread, or if Stop() has already run; the
    // destructor therefore can call it again.
    if (!d->Thread.joinable())
        return;
    // The flag is set before the wake, so the thread finds it when poll returns. Nothing clears it
    // again, so one object serves for one Start().
    d->Stop = true;
    d->Wake();
    d->Thread.join();
    ::close(d->ListenFd); // refuse new connections before the old ones end
    // The serving thread has ended, so the connections can be destroyed, and their sockets closed,
    // from this thread.
    d->Conns.clear();
    ::close(d->WakeFd);
    d->ListenFd = d->WakeFd = -1;
}

// One round builds the poll set under the lock, waits without it, then takes it again to accept,
// read, write and run the timers. Control methods get their turn during the wait.
void TDataServer::TImpl::Run()
{
    std::vector<pollfd> fds;
    while (!Stop) {
        // -1 waits without end, which is right while neither timer runs: a socket or Wake() ends
        // the wait.
        int timeout = -1;
        {
            std::lock_guard lock(Lock);
            fds.assign({{ListenFd, POLLIN, 0}, {WakeFd, POLLIN, 0}});
            // POLLOUT is asked for only when there is something to send or to make. An idle socket
            // is nearly always writable, and polling it for that would turn the loop into a busy
            // one.
            for (const auto& c : Conns)
                fds.push_back(
                    {c->Fd, short(POLLIN | (c->Out.size() > c->OutSent || !c->Streams.empty() ? POLLOUT : 0)), 0});
            const auto now = TClock::now();
            // Takes the nearer of the two due times. With ticks due in 40 ms and a keep-alive in
            // 900 ms the wait is 40 ms, and a time already past gives 0.
            for (auto [ms, due] : {std::pair{TickMs, NextTick}, std::pair{KeepAliveMs, NextKeepAlive}})
                if (ms > 0) {
                    const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count());
                    timeout = timeout < 0 ? std::max(left, 0) : std::min(timeout, std::max(left, 0));
                }
        }
        // An interrupted wait carries on with no events marked, while another poll error ends the
        // serving thread.
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            return;
        std::lock_guard lock(Lock);
        if (fds[1].revents & POLLIN) {
            uint64_t n;
            // Reading resets the eventfd's counter; without it each later poll would return at
            // once.
            [[maybe_unused]] ssize_t r = ::read(WakeFd, &n, sizeof n);
        }
        if (fds[0].revents & POLLIN)
            Accept();
        // Connections added or dropped since the poll are matched by fd.
        for (size_t i = 2; i < fds.size(); ++i) {
            // A control method such as DropConnections() may have emptied Conns during the wait,
            // so an entry of the poll set is no proof that its connection still exists.
            auto it = std::find_if(Conns.begin(), Conns.end(), [&](const auto& c) { return c->Fd == fds[i].fd; });
            if (it == Conns.end())
                continue;
            TConnection& c = **it;
            bool alive = true;
            // Hang-ups and errors are also taken through the read, where recv reports the end of
            // the connection.
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                alive = ReadFrom(c);
            // Tried even without POLLOUT, because answers to the frames just read are waiting in
            // Out. The socket does not block, so a full one costs a single call.
            if (alive)
                alive = WriteTo(c);
            if (!alive)
                Conns.erase(it);
        }
        // The timers queue frames for connections already handled in this round, and the second
        // pass of writes sends them without waiting for another poll.
        Timers();
        for (auto it = Conns.begin(); it != Conns.end();)
            it = WriteTo(**it) ? it + 1 : Conns.erase(it);
    }
}

// Takes all waiting connections, until accept4 fails because none is left. They are read from in
// the next round, once they are in the poll set.
void TDataServer::TImpl::Accept()
{
    for (;;) {
        const int fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Small frames leave at once instead of being held back to be joined with later ones.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Conns.push_back(std::make_unique<TConnection>(fd, Market));
        ++Accepted;
        if (AcceptedAt.size() >= 10000) // a long redirect loop keeps the recent ones
            AcceptedAt.erase(AcceptedAt.begin(), AcceptedAt.begin() + 5000);
        // Measured from the creation of the server object, not from Start().
        AcceptedAt.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Started).count());
    }
}

// Reads all the socket has and handles the frames that are whole. Returns false when the
// connection is to be dropped: the client closed it, the read failed, or a length is out of range.
bool TDataServer::TImpl::ReadFrom(TConnection& c)
{
    uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::recv(c.Fd, buf, sizeof buf, 0);
        if (n == 0)
            return false;
        // A socket with nothing more to read is the normal way out of this loop and keeps the
        // connection.
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        // Still reads on, because only an empty read shows that the client has closed its side
        // too.
        if (c.HalfClosed)
            continue;
        c.In.insert(c.In.end(), buf, buf + n);
        size_t at = 0;
        while (c.In.size() - at >= 8) {
            // A frame is a 4-byte command, a 4-byte length and that many bytes. The fields are
            // copied out with memcpy, since a frame can start at any offset, and are taken in the
            // machine's own byte order.
            int32_t command, length;
            std::memcpy(&command, c.In.data() + at, 4);
            std::memcpy(&length, c.In.data() + at + 4, 4);
            // Must stand before the conversion to size_t below, where a negative length would turn
            // into a huge one.
            if (length < 0 || length > kvt::MaxFrameLength)
                return false; // a broken client stream
            if (c.In.size() - at - 8 < size_t(length))
                break;
            // The body points straight into In, so nothing called from here may change c.In.
            Handle(c, command, c.In.data() + at + 8, length);
            at += 8 + size_t(length);
        }
        // Removes the handled frames in one step and keeps the start of the next. With a frame of
        // 12 bytes and 5 bytes of another, at is 12 and the 5 stay for the next read.
        c.In.erase(c.In.begin(), c.In.begin() + long(at));
    }
}

// Sends until the buffer is empty or the socket is full. Both return true and keep the connection;
// false means that sending failed for good.
bool TDataServer::TImpl::WriteTo(TConnection& c)
{
    if (c.HalfClosed) {
        // The sending side is shut, so whatever a timer or a control method queued since then can
        // no longer go out and is dropped.
        c.Out.clear();
        c.OutSent = 0;
        c.Streams.clear();
        return true;
    }
    // Streamed frames are made a slice at a time as the socket takes them,
    // in the same buffer.
    constexpr size_t StreamSlice = 256 * 1024;
    for (;;) {
        // Refills when less than 128 KiB is unsent, and up to 256 KiB, so a stream of millions of
        // frames needs only a small buffer. The sent part is cut off first, or Out would grow with
        // the whole stream.
        if (!c.Streams.empty() && c.Out.size() - c.OutSent < StreamSlice / 2) {
            c.Out.erase(c.Out.begin(), c.Out.begin() + long(c.OutSent));
            c.OutSent = 0;
            c.MakeStreamed(StreamSlice);
        }
        if (c.OutSent == c.Out.size())
            break;
        // MSG_NOSIGNAL turns writing to a closed connection into an error return; otherwise
        // SIGPIPE could end the process.
        const ssize_t n = ::send(c.Fd, c.Out.data() + c.OutSent, c.Out.size() - c.OutSent, MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        c.OutSent += size_t(n);
    }
    c.Out.clear();
    c.OutSent = 0;
    // Reached only with everything sent, so the client still gets the last frame before it sees
    // the end of the stream.
    if (c.CloseAfterFlush) {
        ::shutdown(c.Fd, SHUT_WR);
        c.HalfClosed = true;
    }
    return true;
}

// Records the frame, then answers it. Address, login and subscription commands are handled here,
// since they change this server's or the connection's state; they never reach the handlers or the
// cut replies.
void TDataServer::TImpl::Handle(TConnection& c, int32_t command, const uint8_t* body, int32_t size)
{
    // The first four bytes of a body are the request id that the answer must carry. It stays 0 for
    // a shorter body.
    int32_t requestId = 0;
    if (size >= 4)
        std::memcpy(&requestId, body, 4);
    // A long-running server keeps only the recent frames.
    if (Received.size() >= MaxReceived)
        Received.erase(Received.begin(), Received.begin() + long(MaxReceived / 2));
    // Recorded before the stall check, so a test can see requests that were never answered. The
    // body is copied because it lies in the input buffer.
    Received.push_back({command, requestId, size, TBytes(body, body + size)});
    if (command == kvt::FrameKeepAlive) {
        ++KeepAlives;
        // The time is taken only for a keep-alive that the timer sent. The slowest answer so far
        // is kept, not the latest.
        if (c.KeepAliveQueued) {
            KeepAliveAnswerMs = std::max<int64_t>(
                KeepAliveAnswerMs,
                std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - *c.KeepAliveQueued).count());
            c.KeepAliveQueued.reset();
        }
        return;
    }
    // Stalled, the server goes on reading, recording and counting keep-alives but leaves requests
    // without an answer. A body too short for a request id is passed over in the same way.
    if (Stall || size < 4)
        return;
    switch (command) {
    case kvt::cmdGetAddress: c.Send(requestId, AddressReply()); return;
    case kvt::cmdLogin: HandleLogin(c, requestId, body + 4, size_t(size - 4)); return;
    case kvt::cmdRequestTicks:
    case kvt::cmdRequestMarketBook: HandleSubscribe(c, command, body, size); return;
    case kvt::cmdCancelTicks:
    case kvt::cmdCancelMarketBook: HandleCancel(c, command, body, size); return;
    default: break;
    }
    // erase tells whether the command was listed and takes it off the list, so one CutNextReply()
    // cuts one reply.
    if (CutNext.erase(command) > 0) {
        AnswerCut(c, command, body, size);
        return;
    }
    Answer(c, command, body, size);
}

// A handler set for the command replaces the built-in answer. It runs on the serving thread with
// the lock held, so it must not call TDataServer methods that take the lock: std::mutex is not
// recursive and they would wait forever.
void TDataServer::TImpl::Answer(TSession& session, int32_t command, const uint8_t* body, int32_t size)
{
    auto it = Handlers.find(command);
    if (it != Handlers.end())
        it->second(session, command, body, size);
    else
        AnswerRequest(session, Data, command, body, size);
}

TBytes TDataServer::TImpl::AddressReply()
{
    // The first three modes spoil the reply and leave a pending redirect unused; the normal mode
    // is the one that consumes it.
    switch (AddressMode) {
    case amBomb: {
        // Far more than the client's cap, squeezed into a small block.
        // "No move" and an empty host, then zeros far past the client's cap.
        TBytes plain(size_t(kvt::MaxDecodedSize) + 65536, 0);
        return Deflate(plain);
    }
    case amTruncated: {
        // Cut before its first field is whole.
        TBytes z = EncodeAddressReply(false, "");
        z.resize(3);
        return z;
    }
    case amStringBeyond: {
        TBytes plain{1, 200, 'h', 'o', 's', 't'}; // says 200 bytes, has 4
        return Deflate(plain);
    }
    case amNormal: break;
    }
    // Copied before it may be cleared. After RedirectOnce() the first address request on any
    // connection gets the host, and later ones are told there is no move.
    const std::string host = Redirect;
    if (!RedirectEvery)
        Redirect.clear();
    return EncodeAddressReply(!host.empty(), host);
}

// Decides in a fixed order: a block that cannot be decoded fails first, then a result forced by
// SetLoginResult() counts, then the users. With no user added, a login with a non-empty password
// is accepted.
void TDataServer::TImpl::HandleLogin(TConnection& c, int32_t requestId, const uint8_t* block, size_t size)
{
    TLoginFields f;
    uint8_t result;
    if (!DecodeLoginBlock(block, size, kvt::LoginKey, f)) {
        result = kvt::lrDecryptError;
    } else if (LoginResult) {
        result = *LoginResult;
    } else if (Users.empty()) {
        result = f.Password.empty() ? kvt::lrInvalidLogin : kvt::lrLoggedIn;
    } else {
        auto it = Users.find(f.Login);
        result = (it != Users.end() && it->second == f.Password) ? kvt::lrLoggedIn : kvt::lrInvalidLogin;
    }
    // A forced lrLoggedIn counts as a real login too. A refused attempt does not take back an
    // earlier success on the same connection.
    if (result == kvt::lrLoggedIn) {
        c.FLoggedIn = true;
        c.FLogin = f.Login;
        ++Logins;
    }
    const uint8_t reply[1] = {result};
    c.Send(requestId, reply, 1);
    // Queued after the reply, so the client has its login result before the broken frame arrives.
    if (result == kvt::lrLoggedIn && MalformedOnLogin)
        AppendMalformed(c, *MalformedOnLogin);
}

void TDataServer::TImpl::HandleSubscribe(TConnection& c, int32_t command, const uint8_t* body, int32_t size)
{
    int32_t requestId;
    std::memcpy(&requestId, body, 4);
    const int kind = command == kvt::cmdRequestTicks ? 0 : 1;
    std::string symbol;
    // The name takes 16 bytes after the request id: a length at byte 4 and up to 15 characters
    // from byte 5, which is why 20 bytes are needed. A larger length is capped at 15, and a
    // shorter body leaves the name empty.
    if (size >= 20)
        symbol.assign(reinterpret_cast<const char*>(body + 5), std::min<uint8_t>(body[4], 15));
    // A quiet symbol is refused just like one that the market does not know.
    TSyntheticSymbol* s = Data.QuietSymbols.count(symbol) ? nullptr : Market.Find(symbol);
    TBytes reply;
    if (!s || !c.FLoggedIn) {
        // -1 in place of a listener id tells the client that the subscription was refused, for an
        // unknown symbol as well as for a missing login.
        PutI32(reply, -1);
        c.Send(requestId, reply);
        return;
    }
    const int32_t id = NextListener++;
    c.Listeners.push_back({id, symbol, kind});
    PutI32(reply, id);
    // The reply goes first: it is how the client learns the id that the data frames after it
    // carry.
    c.Send(requestId, reply);
    if (kind == 0) {
        c.Send(id, SnapshotRecord(*s));
    } else {
        TServerLevel bids[10], asks[10];
        BookLevels(*s, bids, asks);
        c.Send(id, EncodeFullBookRecord(bids, asks));
        if (DeepBookPosition)
            c.Send(id, DeepLevel(*s));
        // With a limit of 2 the symbol's count is 0, then 1, and both pass; the third subscription
        // sees 2 and gets no deep book. The count is not touched while the limit is negative.
        if (DeepBookLevels > 0 && (DeepBookSubscriptions < 0 || DeepBooked[symbol]++ < DeepBookSubscriptions)) {
            // Positions 10 to 59 at once, following the ten levels a side of the full book.
            // Timers() sends from 60 on after five seconds, but only while the tick timer runs.
            SendDeepLevels(c, id, *s, 10, 50);
            c.Listeners.back().DeepDue = true;
            c.Listeners.back().DeepAt = TClock::now() + std::chrono::seconds(5);
        }
        // Comes last, so a storm finds the new listener in the list and starts after its first
        // full book.
        BookSubscribed(symbol);
    }
}

void TDataServer::TImpl::SendDeepLevels(TConnection& c, int32_t id, const TSyntheticSymbol& s, int from, int count)
{
    for (int i = from; i < from + count; ++i)
        for (const uint8_t side : {uint8_t(kvt::BookBid), uint8_t(kvt::BookAsk)}) {
            // Position 10 lies 0.11 from the price, below it for a bid and above it for an ask,
            // continuing the cent steps of BookLevels().
            const double step = 0.01 * (i + 1) * (side == kvt::BookBid ? -1 : 1);
            c.Send(id, EncodePlainLevelRecord({side, i, 1, 100, std::round((s.Price + step) * 100) / 100}));
        }
}

// Callers must have checked that DeepBookPosition is set, as it is read here without a test.
TBytes TDataServer::TImpl::DeepLevel(const TSyntheticSymbol& s) const
{
    return EncodePlainLevelRecord({kvt::BookAsk, *DeepBookPosition, 1, 500, std::round((s.Price + 0.5) * 100) / 100});
}

void TDataServer::TImpl::HandleCancel(TConnection& c, int32_t, const uint8_t* body, int32_t size)
{
    int32_t requestId, listenerId = 0;
    std::memcpy(&requestId, body, 4);
    if (size >= 8)
        std::memcpy(&listenerId, body + 4, 4);
    // Matches by id alone, so a ticks cancel also ends a book subscription. An id this connection
    // does not have removes nothing and is still answered with 0; a body without an id gives 0,
    // which is never handed out.
    std::erase_if(c.Listeners, [&](const TListener& l) { return l.Id == listenerId; });
    TBytes reply;
    PutI32(reply, 0);
    c.Send(requestId, reply);
}

TBytes TDataServer::TImpl::TickRecord(TSyntheticSymbol& s)
{
    // Makes a trade happen: each call moves the symbol on, so a caller that wants all listeners to
    // see the same trade must call once and share the record.
    return EncodeTickRecord(kvt::rkTick, TradeTick(Market, s, MsecsOfDay()), tfCompactSingle);
}

TBytes TDataServer::TImpl::BadlyDatedSnapshot(const TSyntheticSymbol& s) const
{
    const double inf = std::numeric_limits<double>::infinity();
    // Not a number, infinite, zero, far in the future and finally a good date, taken in turn by
    // the count of snapshots sent so far.
    const double dates[] = {std::nan(""), inf, 0, 3e6, NowDateTime()};
    TServerTick t;
    t.Mask = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 9); // date, last, volumes, previous close
    t.Values[0] = dates[SnapshotsDated % 5];
    // Every second snapshot has an enormous price as well. Five dates and two prices make a cycle
    // of ten: snapshot 4 is sound in both, snapshot 9 has the good date with the huge price.
    t.Values[1] = SnapshotsDated % 2 == 1 ? 1.7e308 : s.Price;
    t.Values[2] = 100;
    t.Values[3] = double(std::max<uint64_t>(s.TotalVolume, 1));
    t.Values[9] = s.PreviousClose;
    ++SnapshotsDated;
    return EncodeTickRecord(kvt::rkTickSnapshot, t, tfPlain);
}

TBytes TDataServer::TImpl::SnapshotRecord(const TSyntheticSymbol& s)
{
    if (SnapshotDates == sdBad)
        return BadlyDatedSnapshot(s);
    TServerTick t;
    // 0x3FFF is bits 0 to 13; without bit 13 it leaves 0 to 12, the values set below.
    t.Mask = 0x3FFF & ~(1u << 13); // all but open interest
    // A snapshot carries the full date and time here, where a trade tick has milliseconds since
    // midnight in the same place.
    t.Values[0] = NowDateTime();
    t.Values[1] = s.Price;
    t.Values[2] = 100;
    // At least 1, so a symbol that has not traded yet still shows some volume.
    t.Values[3] = double(std::max<uint64_t>(s.TotalVolume, 1));
    t.Values[4] = std::round((s.Price - 0.01) * 100) / 100;
    t.Values[5] = std::round((s.Price + 0.01) * 100) / 100;
    t.Values[6] = 500;
    t.Values[7] = 700;
    t.Values[8] = s.Price;
    t.Values[9] = s.PreviousClose;
    t.Values[10] = s.High;
    t.Values[11] = s.Low;
    t.Values[12] = s.Open;
    return EncodeTickRecord(kvt::rkTickSnapshot, t, tfPlain);
}

void TDataServer::TImpl::BookLevels(const TSyntheticSymbol& s, TServerLevel (&bids)[10], TServerLevel (&asks)[10])
{
    for (int i = 0; i < 10; ++i) {
        // The first bid is one cent under the price with a volume of 100 and the tenth is ten
        // cents under with 1000; the asks mirror this above the price, starting at 200.
        bids[i] = {kvt::BookBid, i, double(1 + i % 4), double(100 * (i + 1)),
                   std::round((s.Price - 0.01 * (i + 1)) * 100) / 100};
        asks[i] = {kvt::BookAsk, i, double(1 + (i + 1) % 4), double(100 * (i + 2)),
                   std::round((s.Price + 0.01 * (i + 1)) * 100) / 100};
    }
}

// Sends one finished record to all matching subscriptions, each under its own id, so they see the
// same data.
void TDataServer::TImpl::ToListeners(const std::string& symbol, int kind, const TBytes& record)
{
    for (auto& c : Conns)
        for (const TListener& l : c->Listeners)
            if (l.Kind == kind && l.Symbol == symbol)
                c->Send(l.Id, record);
}

void TDataServer::TImpl::Timers()
{
    const auto now = TClock::now();
    if (TickMs > 0 && now >= NextTick) {
        // Counted from now and not from the time missed, so a late round is not followed by a
        // burst of catch-up ticks.
        NextTick = now + std::chrono::milliseconds(TickMs);
        if (!Stall) {
            for (auto& c : Conns) {
                for (TListener& l : c->Listeners) {
                    // Each listener gets a trade of its own: with two tick listeners on a symbol,
                    // that symbol trades twice a round.
                    if (TSyntheticSymbol* s = Market.Find(l.Symbol); s && l.Kind == 0)
                        c->Send(l.Id, TickRecord(*s));
                    else if (s && l.Kind == 1 && DeepBookPosition)
                        c->Send(l.Id, DeepLevel(*s));
                    // The rest of a deep book goes out once, at the first tick round after its
                    // time. The flag is cleared first, so later rounds leave it alone.
                    if (TSyntheticSymbol* s = Market.Find(l.Symbol); s && l.DeepDue && now >= l.DeepAt) {
                        l.DeepDue = false;
                        SendDeepLevels(*c, l.Id, *s, 60, DeepBookLevels);
                    }
                }
            }
        }
    }
    // Not held back by a stall: a stalled server still sends keep-alives.
    if (KeepAliveMs > 0 && now >= NextKeepAlive) {
        NextKeepAlive = now + std::chrono::milliseconds(KeepAliveMs);
        for (auto& c : Conns) {
            c->Send(kvt::FrameKeepAlive, nullptr, 0);
            // Keeps the time of the oldest unanswered keep-alive. Overwriting it with a later one
            // would make a slow answer look quick.
            if (c->FLoggedIn && !c->KeepAliveQueued)
                c->KeepAliveQueued = now;
        }
    }
}

// ---- control

void TDataServer::SetHandler(int32_t command, THandler handler)
{
    std::lock_guard lock(d->Lock);
    // An empty handler removes the entry, which brings the built-in answer back.
    if (handler)
        d->Handlers[command] = std::move(handler);
    else
        d->Handlers.erase(command);
}

void TDataServer::AddUser(const std::string& login, const std::string& password)
{
    std::lock_guard lock(d->Lock);
    // The first user added ends the rule that a non-empty password is enough; from then on login
    // and password must match an entry.
    d->Users[login] = password;
}

void TDataServer::SetLoginResult(std::optional<uint8_t> result)
{
    std::lock_guard lock(d->Lock);
    d->LoginResult = result;
}

void TDataServer::RedirectOnce(const std::string& host)
{
    std::lock_guard lock(d->Lock);
    d->Redirect = host;
    d->RedirectEvery = false;
}

void TDataServer::RedirectAlways(const std::string& host)
{
    std::lock_guard lock(d->Lock);
    d->Redirect = host;
    // An empty host switches redirecting off.
    d->RedirectEvery = !host.empty();
}

void TDataServer::SetHistoryMode(THistoryMode mode)
{
    std::lock_guard lock(d->Lock);
    d->Data.HistoryMode = mode;
    // A mode starts with no series marked as cut, whatever the mode before left behind.
    d->Data.CutSeries.clear();
}

void TDataServer::SetSymbolInfoMode(TSymbolInfoMode mode)
{
    std::lock_guard lock(d->Lock);
    d->Data.SymbolInfoMode = mode;
}

void TDataServer::SetAddressMode(TAddressMode mode)
{
    std::lock_guard lock(d->Lock);
    d->AddressMode = mode;
}

void TDataServer::SetEmptyNewsBodies(bool empty)
{
    std::lock_guard lock(d->Lock);
    d->Data.EmptyNewsBodies = empty;
}

void TDataServer::SetStall(bool stall)
{
    std::lock_guard lock(d->Lock);
    d->Stall = stall;
}

// The lock is released before the wake, so the thread does not wake up just to wait for it. The
// wake is needed because poll may be waiting without a timeout, set when no timer ran.
void TDataServer::SetTickInterval(int ms)
{
    {
        std::lock_guard lock(d->Lock);
        d->TickMs = ms;
        // The first tick is due at once, unlike a keep-alive, which first waits for its whole
        // interval.
        d->NextTick = TClock::now();
    }
    d->Wake();
}

void TDataServer::SetKeepAliveInterval(int ms)
{
    {
        std::lock_guard lock(d->Lock);
        d->KeepAliveMs = ms;
        d->NextKeepAlive = TClock::now() + std::chrono::milliseconds(ms);
    }
    d->Wake();
}

// The client is told of the disconnect and still gets all that was queued before it, since the
// connection is shut only after the buffer is empty.
void TDataServer::ForceDisconnect()
{
    {
        std::lock_guard lock(d->Lock);
        for (auto& c : d->Conns) {
            c->Send(kvt::FrameForcedDisconnect, nullptr, 0);
            c->CloseAfterFlush = true;
        }
    }
    d->Wake();
}

// Ends the connections without a word. Unsent output is lost with them, which is what sets this
// apart from ForceDisconnect().
void TDataServer::DropConnections()
{
    {
        std::lock_guard lock(d->Lock);
        for (auto& c : d->Conns)
            ::shutdown(c->Fd, SHUT_RDWR);
        d->Conns.clear();
    }
    d->Wake();
}

void TDataServer::SendKeepAlive()
{
    {
        std::lock_guard lock(d->Lock);
        // These are not timed: KeepAliveQueued stays unset, so the answers count in KeepAlives but
        // not in KeepAliveAnswerMs.
        for (auto& c : d->Conns)
            c->Send(kvt::FrameKeepAlive, nullptr, 0);
    }
    d->Wake();
}

void TDataServer::TImpl::AppendMalformed(TConnection& c, TMalformed kind)
{
    // The first two kinds write to Out directly and so bypass Send(), which would otherwise have
    // put the streamed frames in front.
    c.FinishStreams();
    // 999 lies just below the first listener id, so it matches no subscription.
    const int32_t id = c.Listeners.empty() ? 999 : c.Listeners.front().Id;
    switch (kind) {
    case mfOversized:
        PutI32(c.Out, id);
        // One byte over the limit. The whole payload follows, so the client has to refuse the
        // frame for its length and not because data is lacking.
        PutI32(c.Out, kvt::MaxFrameLength + 1);
        c.Out.resize(c.Out.size() + size_t(kvt::MaxFrameLength) + 1, 0xEE); // its whole payload
        break;
    case mfNegative:
        PutI32(c.Out, id);
        // A header alone: no payload can follow a negative length.
        PutI32(c.Out, -8);
        break;
    case mfTruncatedTick: {
        // From here on the frame itself is sound and the record inside it is broken, so Send() can
        // be used.
        TBytes r{kvt::RecordCompact, 0xFF, 0x3F, 1, 2, 3}; // 14 fields announced, 3 bytes present
        c.Send(id, r);
        break;
    }
    case mfShortFullBook: {
        TBytes r(101, 0);
        r[0] = kvt::rkFullBook;
        c.Send(id, r);
        break;
    }
    }
}

void TDataServer::SendMalformed(TMalformed kind)
{
    {
        std::lock_guard lock(d->Lock);
        for (auto& c : d->Conns)
            d->AppendMalformed(*c, kind);
    }
    d->Wake();
}

void TDataServer::SendMalformedOnLogin(std::optional<TMalformed> kind)
{
    std::lock_guard lock(d->Lock);
    d->MalformedOnLogin = kind;
}

int TDataServer::Accepted() const
{
    std::lock_guard lock(d->Lock);
    return d->Accepted;
}

std::vector<int64_t> TDataServer::AcceptedAtMs() const
{
    std::lock_guard lock(d->Lock);
    return d->AcceptedAt;
}

int64_t TDataServer::KeepAliveAnswerMs() const
{
    std::lock_guard lock(d->Lock);
    return d->KeepAliveAnswerMs;
}

void TDataServer::PushRecord(const std::string& symbol, int kind, const TBytes& record)
{
    {
        std::lock_guard lock(d->Lock);
        d->ToListeners(symbol, kind, record);
    }
    d->Wake();
}

void TDataServer::PushTick(const std::string& symbol)
{
    {
        std::lock_guard lock(d->Lock);
        // The trade is made once and shared by the listeners. It moves the market even if nobody
        // is subscribed.
        if (TSyntheticSymbol* s = d->Market.Find(symbol))
            d->ToListeners(symbol, 0, d->TickRecord(*s));
    }
    d->Wake();
}

void TDataServer::PushSnapshot(const std::string& symbol)
{
    {
        std::lock_guard lock(d->Lock);
        if (TSyntheticSymbol* s = d->Market.Find(symbol))
            d->ToListeners(symbol, 0, d->SnapshotRecord(*s));
    }
    d->Wake();
}

void TDataServer::PushBookLevel(const std::string& symbol, bool compact)
{
    {
        std::lock_guard lock(d->Lock);
        if (TSyntheticSymbol* s = d->Market.Find(symbol)) {
            // Fits the third bid of BookLevels(), position 2 and three cents under the price, but
            // with a volume of 1500 where the full book has 300.
            const TServerLevel l{kvt::BookBid, 2, 3, 1500, std::round((s->Price - 0.03) * 100) / 100};
            d->ToListeners(symbol, 1, compact ? EncodeCompactLevelRecord(l, false, false) : EncodePlainLevelRecord(l));
        }
    }
    d->Wake();
}

void TDataServer::PushFullBook(const std::string& symbol)
{
    {
        std::lock_guard lock(d->Lock);
        if (TSyntheticSymbol* s = d->Market.Find(symbol)) {
            TServerLevel bids[10], asks[10];
            d->BookLevels(*s, bids, asks);
            d->ToListeners(symbol, 1, EncodeFullBookRecord(bids, asks));
        }
    }
    d->Wake();
}

void TDataServer::PushBookReset(const std::string& symbol)
{
    // PushRecord() takes the lock and wakes the thread itself, so neither is done here.
    PushRecord(symbol, 1, EncodeBookResetRecord());
}

// Builds all frames in memory at once and returns their size, the 8-byte headers included.
// Stream() suits larger counts, as it makes frames while they are sent.
int64_t TDataServer::Blast(const std::string& symbol, int count)
{
    int64_t bytes = 0;
    {
        std::lock_guard lock(d->Lock);
        TSyntheticSymbol* s = d->Market.Find(symbol);
        if (!s)
            return 0;
        const uint32_t msecs = MsecsOfDay();
        for (auto& c : d->Conns)
            for (const TListener& l : c->Listeners)
                if (l.Kind == 0 && l.Symbol == symbol) {
                    // Before the size is noted, or frames of an earlier stream would be counted as
                    // part of this blast.
                    c->FinishStreams();
                    const size_t before = c->Out.size();
                    for (int i = 0; i < count; ++i)
                        PutTradeFrame(c->Out, d->Market, l.Id, *s, msecs);
                    bytes += int64_t(c->Out.size() - before);
                }
    }
    d->Wake();
    return bytes;
}

int64_t TDataServer::Stream(const std::vector<std::string>& symbols, int count)
{
    int64_t frames = 0;
    {
        std::lock_guard lock(d->Lock);
        // The keys view the names held by the market's symbols and not the caller's strings. A
        // name given twice is entered once, and unknown names are left out.
        std::unordered_map<std::string_view, TSyntheticSymbol*> wanted;
        for (const std::string& name : symbols)
            if (TSyntheticSymbol* s = d->Market.Find(name))
                wanted.emplace(s->Name, s);
        // Returns how many frames are queued; they are made and sent later by the serving thread.
        frames = d->QueueStreams(count, false, [&](const TListener& l) -> TSyntheticSymbol* {
            auto it = wanted.find(l.Symbol);
            return l.Kind == 0 && it != wanted.end() ? it->second : nullptr;
        });
    }
    d->Wake();
    return frames;
}

int64_t TDataServer::StreamBooks(int count)
{
    int64_t frames = 0;
    {
        std::lock_guard lock(d->Lock);
        frames = d->QueueStreams(count, true,
                                 [&](const TListener& l) { return l.Kind == 1 ? d->Market.Find(l.Symbol) : nullptr; });
    }
    d->Wake();
    return frames;
}

int64_t TDataServer::TImpl::QueueStreams(int count, bool books,
                                         const std::function<TSyntheticSymbol*(const TListener&)>& target)
{
    int64_t frames = 0;
    for (auto& c : Conns) {
        TStream stream;
        stream.Books = books;
        stream.LateEvery = books ? 0 : StreamLateEvery;
        for (const TListener& l : c->Listeners)
            if (TSyntheticSymbol* s = target(l))
                stream.Targets.push_back({l.Id, s});
        // Skipping here keeps the rule that a queued stream has at least one target and at least
        // one frame.
        if (stream.Targets.empty() || count <= 0)
            continue;
        // Three listeners and a count of 100 give 300 frames. The stream then waits behind those
        // already queued on this connection.
        stream.Left = int64_t(stream.Targets.size()) * count;
        frames += stream.Left;
        c->Streams.push_back(std::move(stream));
    }
    return frames;
}

void TDataServer::SetDeepBook(int levels, int subscriptions)
{
    std::lock_guard lock(d->Lock);
    d->DeepBookLevels = levels;
    d->DeepBookSubscriptions = subscriptions;
    // Forgets the deep books already sent, so a new limit counts from zero.
    d->DeepBooked.clear();
}

void TDataServer::SetDeepBookPosition(std::optional<int32_t> position)
{
    std::lock_guard lock(d->Lock);
    d->DeepBookPosition = position;
}

void TDataServer::SetNewsDateMode(TNewsDateMode mode)
{
    std::lock_guard lock(d->Lock);
    d->NewsDates = mode;
}

void TDataServer::SetFloodHeadlineBytes(int bytes)
{
    std::lock_guard lock(d->Lock);
    d->FloodHeadlineBytes = std::max(bytes, 0);
}

void TDataServer::SetLongNewsBodies(int bytes)
{
    // Made and packed once: every answer sends the same bytes.
    TBytes reply;
    if (bytes > 0) {
        // The line is always longer than bytes, because the x's alone make up that many, so
        // cutting it at bytes below stays within the string.
        const std::string line = "A body of one line. " + std::string(size_t(bytes), 'x');
        PutI32(reply, int32_t(bytes));
        const TBytes z = Deflate(TBytes(line.begin(), line.begin() + bytes));
        reply.insert(reply.end(), z.begin(), z.end());
    }
    // Taken only now, so packing a large body does not hold up the serving thread. Zero or fewer
    // bytes store an empty reply.
    std::lock_guard lock(d->Lock);
    d->Data.LongNewsBody = std::move(reply);
}

void TDataServer::SetSnapshotDateMode(TSnapshotDateMode mode)
{
    std::lock_guard lock(d->Lock);
    d->SnapshotDates = mode;
}

namespace {

// A headline of the given bytes: its start, then words up to the length.
std::string FloodHeadline(const std::string& start, int bytes)
{
    std::string h = start;
    // For "Flood item 1" and 40 bytes the text grows from 12 to 32 to 52 characters and is then
    // cut to 40. A start longer than bytes would be cut too; the caller rules that out.
    while (int(h.size()) < bytes)
        h += " and a long headline";
    h.resize(size_t(bytes));
    return h;
}

// 16 bytes of item id, 8 of date and 16 of group id, then the headline. The headline has no length
// of its own and runs to the end of the frame.
TBytes NewsFrame(const TNewsItem& item)
{
    TBytes frame;
    const auto* b = reinterpret_cast<const uint8_t*>(&item.Ident);
    frame.insert(frame.end(), b, b + 16);
    PutF64(frame, item.DateTime);
    b = reinterpret_cast<const uint8_t*>(&item.Group);
    frame.insert(frame.end(), b, b + 16);
    frame.insert(frame.end(), item.Header.begin(), item.Header.end());
    return frame;
}

} // namespace

int64_t TDataServer::FloodNews(int count)
{
    int64_t frames = 0;
    {
        std::lock_guard lock(d->Lock);
        const auto& groups = d->Data.News.Groups();
        for (int i = 0; i < count; ++i) {
            TNewsItem item;
            item.Ident = d->Data.News.NextGuid();
            // The running count goes through the groups in turn and is raised two lines below, so
            // the first item takes group 0. It carries on from one call to the next.
            item.Group = groups[size_t(d->NewsFlooded % int(groups.size()))].Ident;
            item.DateTime = NowDateTime();
            item.Header = "Flood item " + std::to_string(++d->NewsFlooded);
            if (int(item.Header.size()) < d->FloodHeadlineBytes)
                item.Header = FloodHeadline(item.Header, d->FloodHeadlineBytes);
            const TBytes frame = NewsFrame(item);
            for (auto& c : d->Conns)
                for (size_t at = 0; at + 16 <= c->NewsGroups.size(); at += 16)
                    if (std::memcmp(c->NewsGroups.data() + at, &item.Group, 16) == 0) {
                        c->Send(INT32_MIN, frame);
                        ++frames;
                        break;
                    }
        }
    }
    d->Wake();
    return frames;
}

void TDataServer::PushNews(int group, const std::string& header, const std::string& body)
{
    {
        std::lock_guard lock(d->Lock);
        const auto& groups = d->Data.News.Groups();
        double date = NowDateTime();
        if (d->NewsDates == ndBad) {
            const double inf = std::numeric_limits<double>::infinity();
            // Four unusable dates and then the present one, chosen by the number of items pushed
            // so far, so every fifth item is dated well.
            const double bad[] = {std::nan(""), inf, 3e6, -inf, date};
            date = bad[d->NewsPushed % 5];
        }
        ++d->NewsPushed;
        // A group number out of range is moved to the nearest valid one: -1 becomes 0. Unlike
        // flooded items, this one is added to the stored news with its body.
        const TNewsItem& item =
            d->Data.News.Add(groups[size_t(std::clamp(group, 0, int(groups.size()) - 1))].Ident, date, header, body);
        const TBytes frame = NewsFrame(item);
        for (auto& c : d->Conns)
            for (size_t at = 0; at + 16 <= c->NewsGroups.size(); at += 16)
                if (std::memcmp(c->NewsGroups.data() + at, &item.Group, 16) == 0) {
                    c->Send(INT32_MIN, frame);
                    break;
                }
    }
    d->Wake();
}

void TDataServer::PushLeaders(const std::string& market, uint16_t category)
{
    {
        std::lock_guard lock(d->Lock);
        // Made once, so all subscribers to this market and category get the same text.
        const TBytes text = LeadersText(d->Data, market, category);
        for (auto& c : d->Conns)
            for (const TLeaderSubscription& l : c->Leaders)
                if (l.Market == market && l.Category == category)
                    c->Send(l.Id, text);
    }
    d->Wake();
}

void TDataServer::SetSymbolLimit(int32_t limit)
{
    std::lock_guard lock(d->Lock);
    d->Data.SymbolLimit = limit;
}

int TDataServer::LeaderSubscriptions() const
{
    std::lock_guard lock(d->Lock);
    int n = 0;
    for (const auto& c : d->Conns)
        n += int(c->Leaders.size());
    return n;
}

int TDataServer::Connections() const
{
    std::lock_guard lock(d->Lock);
    // Includes half-closed connections, which stay until the client closes its side.
    return int(d->Conns.size());
}

int TDataServer::Logins() const
{
    std::lock_guard lock(d->Lock);
    return d->Logins;
}

int TDataServer::KeepAlivesReceived() const
{
    std::lock_guard lock(d->Lock);
    return d->KeepAlives;
}

int64_t TDataServer::BooksStreamed() const
{
    std::lock_guard lock(d->Lock);
    // Adds up the connections that still exist, so the sum falls when one is dropped. Books count
    // as soon as they are made, even if they are not sent yet.
    int64_t books = 0;
    for (const auto& c : d->Conns)
        books += c->BooksStreamed;
    return books;
}

int TDataServer::Listeners(const std::string& symbol, int kind) const
{
    std::lock_guard lock(d->Lock);
    int n = 0;
    for (const auto& c : d->Conns)
        for (const TListener& l : c->Listeners)
            n += l.Symbol == symbol && l.Kind == kind;
    return n;
}

std::vector<TReceivedFrame> TDataServer::Received() const
{
    std::lock_guard lock(d->Lock);
    return d->Received;
}

int TDataServer::CountReceived(int32_t command) const
{
    std::lock_guard lock(d->Lock);
    // Looks through the frames still kept. On a long run the older half is dropped now and then,
    // so this is no total.
    int n = 0;
    for (const auto& f : d->Received)
        n += f.Command == command;
    return n;
}

// Stops the ticks and throws away the frames not made yet. Those already in an output buffer still
// go out, and so do keep-alives.
void TDataServer::Quiet()
{
    {
        std::lock_guard lock(d->Lock);
        d->TickMs = 0;
        for (auto& c : d->Conns)
            c->Streams.clear();
    }
    d->Wake();
}

const std::vector<std::string> TDataServer::SymbolNames() const
{
    std::lock_guard lock(d->Lock);
    return d->Market.BaseNames();
}

} // namespace dsrv

// ---- replies cut by a dropped connection

namespace dsrv {

namespace {

// Takes the frames of a reply instead of sending them.
class TCapture final : public TSession {
public:
    // The real session is only referred to, for its login state, and must outlive the capture.
    explicit TCapture(const TSession& session) : FSession(session) {}
    using TSession::Send;
    void Send(int32_t id, const uint8_t* payload, size_t size) override
    {
        // The id of the latest frame wins, as the data will go out as a single frame.
        Id = id;
        Data.insert(Data.end(), payload, payload + size);
    }
    bool LoggedIn() const override { return FSession.LoggedIn(); }
    const std::string& Login() const override { return FSession.Login(); }
    int32_t Id = 0;
    TBytes Data; // the payloads of every frame, back to back

private:
    const TSession& FSession;
};

} // namespace

// The reply's data up to its middle in one frame, then the connection ends
// once that is sent: the client has a part of an answer that never ends.
void TDataServer::TImpl::AnswerCut(TConnection& c, int32_t command, const uint8_t* body, int32_t size)
{
    TCapture capture(c);
    // Answered in the ordinary way, handlers included, so the cut part begins just like the real
    // reply.
    Answer(capture, command, body, size);
    // A reply of 101 bytes sends 50. One byte or none cannot be halved, so then the connection
    // ends without any data.
    if (capture.Data.size() >= 2)
        c.Send(capture.Id, capture.Data.data(), capture.Data.size() / 2);
    c.CloseAfterFlush = true;
}

void TDataServer::CutNextReply(int32_t command)
{
    std::lock_guard lock(d->Lock);
    // A set, so asking twice before the request arrives still cuts one reply.
    d->CutNext.insert(command);
}

} // namespace dsrv

// ---- floods of book levels and leaders updates

namespace dsrv {

namespace {

// The levels of a storm, over and over: none of them is in a synthetic
// book, their price stands out.
constexpr int StormLevels = 200;
// Sides alternate and positions run from 0 to 9, two levels to each. Level 25 is an ask at
// position 2 (25 / 2 = 12, and 12 % 10 = 2) with volume 125, priced 0.25 above StormPrice.
TServerLevel StormLevel(int i)
{
    return {uint8_t(i % 2 == 0 ? kvt::BookBid : kvt::BookAsk), int32_t(i / 2 % 10), 1, double(100 + i),
            StormPrice + double(i % 100) / 100};
}

} // namespace

void TDataServer::TImpl::StormBook(const std::string& symbol, int64_t count)
{
    TSyntheticSymbol* s = Market.Find(symbol);
    if (!s)
        return;
    TServerLevel bids[10], asks[10];
    BookLevels(*s, bids, asks);
    // Sent after the storm, these two clear the stormed levels and leave the client with the
    // symbol's ordinary book.
    const TBytes reset = EncodeBookResetRecord(), full = EncodeFullBookRecord(bids, asks);
    for (auto& c : Conns)
        for (const TListener& l : c->Listeners)
            if (l.Kind == 1 && l.Symbol == symbol) {
                // Each frame made once, then copied as often as needed.
                TBytes frames;
                std::vector<size_t> ends; // of each frame in frames
                for (int i = 0; i < StormLevels; ++i) {
                    PutFrame(frames, l.Id, EncodeCompactLevelRecord(StormLevel(i), false, false));
                    ends.push_back(frames.size());
                }
                // The frames below go straight into Out, so what is left of a stream must be made
                // first to keep the order.
                c->FinishStreams();
                c->Out.reserve(c->Out.size() + frames.size() * size_t(count / StormLevels + 1));
                for (int64_t i = 0; i < count; i += StormLevels) {
                    // Cuts the last round at a frame's end. A count of 450 copies 200, 200 and 50
                    // frames, using the ends at index 199, 199 and 49.
                    const size_t end = ends[size_t(std::min<int64_t>(StormLevels, count - i) - 1)];
                    c->Out.insert(c->Out.end(), frames.begin(), frames.begin() + long(end));
                }
                c->Send(l.Id, reset);
                c->Send(l.Id, full);
            }
}

void TDataServer::FloodBook(const std::string& symbol, int64_t count)
{
    {
        std::lock_guard lock(d->Lock);
        d->StormBook(symbol, count);
    }
    d->Wake();
}

void TDataServer::SetStreamLateEvery(int every)
{
    std::lock_guard lock(d->Lock);
    // Copied into a stream when it is queued, so streams already waiting keep their old setting.
    d->StreamLateEvery = every;
}

void TDataServer::SetBookStorm(int64_t count)
{
    std::lock_guard lock(d->Lock);
    d->BookStorm = count;
}

void TDataServer::SetChainRows(int rows)
{
    std::lock_guard lock(d->Lock);
    d->Data.ChainRows = rows;
}

void TDataServer::TImpl::BookSubscribed(const std::string& symbol)
{
    // The symbol is entered only while a storm is set, so subscriptions made before that do not
    // use up its one storm.
    if (BookStorm > 0 && BookStormed.insert(symbol).second)
        StormBook(symbol, BookStorm);
}

int64_t TDataServer::FloodLeaders(const std::string& market, uint16_t category, int count)
{
    int64_t bytes = 0;
    {
        std::lock_guard lock(d->Lock);
        const TBytes text = LeadersText(d->Data, market, category);
        for (auto& c : d->Conns)
            for (const TLeaderSubscription& l : c->Leaders)
                if (l.Market == market && l.Category == category)
                    for (int i = 0; i < count; ++i) {
                        c->Send(l.Id, text);
                        // Counts the text alone, without the 8-byte frame header that Blast()
                        // includes.
                        bytes += int64_t(text.size());
                    }
    }
    d->Wake();
    return bytes;
}

void TDataServer::FloodAllLeaders(int count)
{
    std::vector<std::pair<std::string, uint16_t>> subscribed;
    {
        // The list is gathered under the lock, which is then given up, because FloodLeaders()
        // takes it again for each pair.
        std::lock_guard lock(d->Lock);
        for (auto& c : d->Conns)
            for (const TLeaderSubscription& l : c->Leaders)
                subscribed.emplace_back(l.Market, l.Category);
    }
    // FloodLeaders() already serves every subscriber of a pair. Two clients on the same market and
    // category would otherwise each get the flood twice.
    std::sort(subscribed.begin(), subscribed.end());
    subscribed.erase(std::unique(subscribed.begin(), subscribed.end()), subscribed.end());
    for (const auto& [market, category] : subscribed)
        FloodLeaders(market, category, count);
}

} // namespace dsrv
