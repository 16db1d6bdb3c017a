/*
 * Sends and receives messages between processes of one user over Unix datagram sockets. The
 * constructor binds the slot's socket and starts the thread, whose loop reads a datagram, checks
 * the sender's credentials, notes a sender key and passes the bytes to Receive. Receive collects
 * pieces under that key and fires the data event once a message is whole. The key and the partial
 * messages belong to the reader thread and need no lock; only the peer path, which any thread may
 * change, has one. Send runs in its caller's thread on a socket of its own, apart from the reading
 * one.
 */
#include "base/networking/MailSlot.h"

#include "platform/Paths.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// Steady clock, so a change of the system time neither expires partial messages early nor keeps
// them longer.
uint64_t NowMs()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

sockaddr_un AddressOf(const std::string& path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The path must be shorter than the field: the zeroed structure then supplies the terminating
    // zero.
    if (path.size() >= sizeof a.sun_path)
        throw EMailSlotError("Mailslot path too long: " + path);
    std::memcpy(a.sun_path, path.data(), path.size());
    return a;
}

// Closes a descriptor when it goes out of scope.
struct TFd {
    int Fd;
    // A negative Fd is skipped, so setting Fd to -1 hands the descriptor on without closing it.
    ~TFd()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

} // namespace

// Partial messages by sender.
struct TMailSlotThread::TAssembly {
    // Total and Bytes both include the 4-byte header, so a message is complete when Bytes.size()
    // equals Total.
    struct TPartial {
        uint32_t Total = 0;
        std::vector<uint8_t> Bytes;
        uint64_t Last = 0;
    };
    std::map<std::string, TPartial> Partial;
};

// Reads one datagram with its sender; datagrams of other users are dropped.
class TMailSlotThread::TSlotHandler : public TOverlapHandler {
public:
    explicit TSlotHandler(TMailSlotThread& owner) : FOwner(owner) {}

protected:
    // Overrides the plain recv because the kernel-supplied credentials and the sender's address
    // come only with recvmsg. DoRead follows in the same thread before the next read, so the key
    // stored here still belongs to its data.
    ssize_t ReadHandle(void* buffer, size_t size) override
    {
        sockaddr_un from{};
        iovec iov{buffer, size};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(Handle(), &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0)
            return n;
        const ucred* cred = nullptr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
                c->cmsg_len >= CMSG_LEN(sizeof(ucred)))
                cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
        // Another user's datagram, or one cut short, is not ours to read.
        if (!cred || cred->uid != ::getuid() || (msg.msg_flags & MSG_TRUNC)) {
            // The datagram is already consumed; EAGAIN makes ReadOnce report that nothing came,
            // and the loop goes back to poll instead of ending.
            errno = EAGAIN;
            return -1;
        }
        // The length comes from the kernel and not from a terminator, since an abstract address
        // starts with a zero byte and may hold more of them.
        const size_t nameLen =
            msg.msg_namelen > offsetof(sockaddr_un, sun_path)
                ? std::min<size_t>(msg.msg_namelen - offsetof(sockaddr_un, sun_path), sizeof from.sun_path)
                : 0;
        FOwner.FAssemblySender = std::to_string(cred->pid) + ":" + std::string(from.sun_path, nameLen);
        return n;
    }

    void DoRead(const void* data, size_t size) override
    {
        FOwner.Receive(FOwner.FAssemblySender, static_cast<const uint8_t*>(data), size);
    }

private:
    TMailSlotThread& FOwner;
};

bool TMailSlotThread::ValidSlotName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name[0] == '.')
        return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '{' || c == '}'))
            return false;
    return true;
}

std::string TMailSlotThread::SlotPath(const std::string& name)
{
    if (!ValidSlotName(name))
        throw EMailSlotError("Invalid mailslot name \"" + name + "\"");
    return RuntimeDir() + "mailslot." + name;
}

// Start comes last because the new thread uses FSocket and FHandler at once. If an earlier step
// raises, TFd closes the socket.
TMailSlotThread::TMailSlotThread(const std::string& name, const std::string& peerName, TDataEvent onData)
    : FPath(SlotPath(name)), FOnData(std::move(onData)), FAssembly(std::make_unique<TAssembly>())
{
    if (!peerName.empty())
        FPeerPath = SlotPath(peerName);
    const sockaddr_un address = AddressOf(FPath);
    TFd fd{::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    if (fd.Fd < 0)
        RaiseLastOSError("Cannot create mailslot");
    // A socket file nobody reads is left from an ended process: replace it.
    {
        // Connecting a datagram socket to a path succeeds only while some socket is bound there,
        // so success means a live reader and the file must stay.
        TFd probe{::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
        if (::connect(probe.Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            throw EMailSlotError("Mailslot \"" + name + "\" is in use");
        ::unlink(FPath.c_str());
    }
    if (::bind(fd.Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        RaiseLastOSError("Cannot create mailslot \"" + name + "\"");
    // Without this option no credentials arrive and ReadHandle would drop every datagram.
    const int on = 1;
    ::setsockopt(fd.Fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    FSocket = fd.Fd;
    fd.Fd = -1;
    FHandler = std::make_unique<TSlotHandler>(*this);
    Start();
}

TMailSlotThread::~TMailSlotThread()
{
    // The thread must have ended before the socket is closed; otherwise the loop could still poll
    // a descriptor number that has been reused.
    Stop();
    TerminateAndWait();
    ::close(FSocket);
    ::unlink(FPath.c_str());
}

void TMailSlotThread::Execute()
{
    FHandler->Run(FSocket, 0);
}

void TMailSlotThread::Stop()
{
    FHandler->Stop();
}

void TMailSlotThread::SetPeerName(const std::string& peerName)
{
    // Built before the lock is taken: an invalid name raises here and leaves the old peer in
    // place. An empty name clears the peer.
    std::string path = peerName.empty() ? std::string() : SlotPath(peerName);
    std::lock_guard lock(FPeerLock);
    FPeerPath = std::move(path);
}

bool TMailSlotThread::Send(const void* data, size_t size)
{
    std::string peer;
    {
        // Only the copy is made under the lock, so a slow send does not hold up SetPeerName.
        std::lock_guard lock(FPeerLock);
        peer = FPeerPath;
    }
    if (peer.empty() || size > MaxMessageSize)
        return false;
    TFd fd{::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    if (fd.Fd < 0)
        return false;
    // An own (abstract, automatic) address tells the reader this sender apart.
    sockaddr_un self{};
    self.sun_family = AF_UNIX;
    // Passing only the family's length asks Linux to pick a free abstract address.
    if (::bind(fd.Fd, reinterpret_cast<const sockaddr*>(&self), sizeof(sa_family_t)) != 0)
        return false;
    // The limit holds for each send call, not for the whole message.
    timeval limit{5, 0}; // a reader that never reads does not hold us for ever
    ::setsockopt(fd.Fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    try {
        const sockaddr_un address = AddressOf(peer);
        if (::connect(fd.Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return false;
    } catch (const EMailSlotError&) {
        return false;
    }
    // For 1000 bytes of data the total is 1004, and the datagrams carry 4, 512 and 488 bytes.
    // Empty data sends the header alone, with total 4.
    const uint32_t total = uint32_t(size + 4);
    uint8_t header[4];
    std::memcpy(header, &total, 4); // little-endian host
    if (::send(fd.Fd, header, 4, MSG_NOSIGNAL) != 4)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t done = 0; done < size;) {
        const size_t piece = std::min(PieceSize, size - done);
        if (::send(fd.Fd, p + done, piece, MSG_NOSIGNAL) != ssize_t(piece))
            return false;
        done += piece;
    }
    return true;
}

// The first datagram of an unknown sender must begin with the total; later ones are appended as
// they are until the total is reached.
void TMailSlotThread::Receive(const std::string& sender, const uint8_t* data, size_t size)
{
    auto& partial = FAssembly->Partial;
    const uint64_t now = NowMs();
    // Expiry happens only when a datagram arrives; an idle slot keeps its stale partials until
    // then.
    for (auto it = partial.begin(); it != partial.end();)
        it = now - it->second.Last > PartialTimeoutMs ? partial.erase(it) : std::next(it);

    auto deliver = [&](const uint8_t* bytes, uint32_t total) {
        if (FOnData)
            FOnData(this, bytes + 4, total - 4);
    };
    auto it = partial.find(sender);
    if (it == partial.end()) {
        if (size < 4)
            return; // junk: no total
        uint32_t total;
        std::memcpy(&total, data, 4);
        // The test for less than 4 comes first, so that total - 4 cannot wrap around.
        if (total < 4 || total - 4 > MaxMessageSize || size > total)
            return;
        // Complete in one datagram, such as an empty message whose total is 4: no partial entry is
        // made.
        if (size == total) {
            deliver(data, total);
            return;
        }
        // When the table is full, the sender silent for longest loses its partial message to make
        // room.
        if (partial.size() >= MaxPartialMessages) {
            auto oldest = partial.begin();
            for (auto jt = partial.begin(); jt != partial.end(); ++jt)
                if (jt->second.Last < oldest->second.Last)
                    oldest = jt;
            partial.erase(oldest);
        }
        auto& p = partial[sender];
        p.Total = total;
        p.Bytes.assign(data, data + size);
        p.Last = now;
        return;
    }
    auto& p = it->second;
    // With a total of 1004, Bytes grows from 4 to 516 to 1004; one byte more would end here.
    if (p.Bytes.size() + size > p.Total) {
        partial.erase(it); // overflow: the message is lost
        return;
    }
    p.Bytes.insert(p.Bytes.end(), data, data + size);
    p.Last = now;
    if (p.Bytes.size() == p.Total) {
        // The bytes are moved out and the entry erased before the event fires, so a handler that
        // raises leaves no finished message behind to spoil the sender's next one.
        const std::vector<uint8_t> bytes = std::move(p.Bytes);
        partial.erase(it);
        deliver(bytes.data(), uint32_t(bytes.size()));
    }
}
