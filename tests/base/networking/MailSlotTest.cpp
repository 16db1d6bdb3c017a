/*
 * Sends messages between named slots, which are Unix datagram sockets, and checks what the
 * reader's handler receives. A message opens with a 4-byte total that counts itself, and the data
 * follows. TMailSlotThread is tried as reader and as writer, while TRawSender or a plain socket
 * takes one side to send odd datagrams or to see the real ones. TInbox locks its list because
 * messages arrive on a thread other than the waiting one, and a reader has to exist before
 * anything is sent to it.
 */
#include "base/networking/MailSlot.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Collects the messages a slot delivers.
class TInbox {
public:
    // The handler points to this inbox, so the tests declare the inbox before the reader and it is
    // destroyed after it.
    TDataEvent Handler()
    {
        return [this](void*, const void* d, size_t n) {
            std::lock_guard lock(FLock);
            FGot.emplace_back(static_cast<const char*>(d), n);
            FCv.notify_all();
        };
    }
    std::vector<std::string> WaitFor(size_t count)
    {
        std::unique_lock lock(FLock);
        // Wakes as soon as count messages are there; after 20 seconds it gives up and returns
        // fewer, so callers check the size.
        FCv.wait_for(lock, std::chrono::seconds(20), [&] { return FGot.size() >= count; });
        return FGot;
    }

private:
    std::mutex FLock;
    std::condition_variable FCv;
    std::vector<std::string> FGot;
};

// The pattern repeats every 23 bytes, which does not divide 512, so exchanged pieces would show:
// with 'a' the second piece starts at 'g'.
std::string Text(size_t n, char seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char(seed + i % 23);
    return s;
}

// A plain datagram socket that writes straight into a slot.
class TRawSender {
public:
    explicit TRawSender(const std::string& slotName)
    {
        Fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un self{};
        // Binding with the family alone makes Linux assign the socket a unique abstract address,
        // so its datagrams carry a sender.
        self.sun_family = AF_UNIX;
        ::bind(Fd, reinterpret_cast<sockaddr*>(&self), sizeof(sa_family_t));
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string path = TMailSlotThread::SlotPath(slotName);
        std::memcpy(a.sun_path, path.data(), path.size());
        EXPECT_EQ(::connect(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    ~TRawSender() { ::close(Fd); }
    void Send(const std::string& bytes) { EXPECT_EQ(::send(Fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }
    int Fd;
};

// The bytes are in host order. The total includes these 4 bytes, so "mine" goes with 8 and a
// message of 1300 bytes with 1304.
std::string Total(uint32_t t)
{
    return std::string(reinterpret_cast<const char*>(&t), 4);
}

} // namespace

TEST(MailSlot, MessagesOfZeroAndThirteenHundredBytesArriveWhole)
{
    TInbox inbox;
    TMailSlotThread reader("MailSlotTest.Reader", "", inbox.Handler());
    TMailSlotThread writer("MailSlotTest.Writer", "MailSlotTest.Reader");
    const std::string big = Text(1300, 'a');
    EXPECT_TRUE(writer.Send(nullptr, 0));
    EXPECT_TRUE(writer.Send(big.data(), big.size()));
    const auto got = inbox.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "");
    EXPECT_EQ(got[1], big);

    struct stat st;
    ASSERT_EQ(::stat(ExtractFileDir(reader.Path()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(MailSlot, WireIsTheTotalThenPiecesOfAtMost512Bytes)
{
    // A plain socket in the slot's place shows the datagrams as sent.
    const std::string path = TMailSlotThread::SlotPath("MailSlotTest.Wire");
    ::unlink(path.c_str());
    // A socket file left by an earlier run would make bind fail, hence the unlink before it.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.data(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    TMailSlotThread writer("MailSlotTest.WireWriter", "MailSlotTest.Wire");
    const std::string big = Text(1300, 'k');
    ASSERT_TRUE(writer.Send(big.data(), big.size()));
    std::vector<size_t> sizes;
    std::string first;
    char buf[2048];
    for (int i = 0; i < 4; ++i) {
        // One recv returns one datagram, and 2048 bytes leave room to notice a piece larger than
        // 512.
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        sizes.push_back(size_t(n));
        if (i == 0)
            first.assign(buf, size_t(n));
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{4, 512, 512, 276}));
    EXPECT_EQ(first, Total(1304));
    ::close(fd);
    ::unlink(path.c_str());
}

TEST(MailSlot, JunkIsDroppedAndTheNextMessageGetsThrough)
{
    TInbox inbox;
    TMailSlotThread reader("MailSlotTest.Junk", "", inbox.Handler());
    {
        TRawSender junk("MailSlotTest.Junk");
        junk.Send("ab");                                   // start shorter than 4 bytes
        junk.Send(Total(2));                               // impossible total
        junk.Send(Total(0xFFFFFFF0u));                     // total beyond the cap
        junk.Send(Total(10) + "0123456789");               // overflows its own total
        // Only 27 of the 104 bytes arrive, and this must not hold up the next sender.
        junk.Send(Total(104) + "only a part of the data"); // left partial
        junk.Send("");                                     // empty datagram
    }
    TMailSlotThread writer("MailSlotTest.JunkWriter", "MailSlotTest.Junk");
    ASSERT_TRUE(writer.Send("valid", 5));
    const auto got = inbox.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "valid");
}

TEST(MailSlot, TwoConcurrentSendersBothGetThrough)
{
    TInbox inbox;
    TMailSlotThread reader("MailSlotTest.Shared", "", inbox.Handler());
    auto sender = [](const char* name, char seed) {
        TMailSlotThread w(name, "MailSlotTest.Shared");
        // A message takes several datagrams, so those of the two senders can interleave and must
        // be put together by sender.
        for (int i = 0; i < 40; ++i) {
            const std::string m = Text(1300 + size_t(i), seed);
            EXPECT_TRUE(w.Send(m.data(), m.size()));
        }
    };
    std::thread a(sender, "MailSlotTest.SenderA", 'A');
    std::thread b(sender, "MailSlotTest.SenderB", 'a');
    a.join();
    b.join();
    auto got = inbox.WaitFor(80);
    ASSERT_EQ(got.size(), 80u);
    std::vector<std::string> expected;
    for (char seed : {'A', 'a'})
        for (int i = 0; i < 40; ++i)
            expected.push_back(Text(1300 + size_t(i), seed));
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

TEST(MailSlot, NamesAreCheckedAndMissingPeerGivesFalse)
{
    for (const char* bad : {"", "..", "../escape", "a/b", ".hidden", "white space", "back\\slash"})
        EXPECT_THROW(TMailSlotThread slot{bad}, EMailSlotError) << bad;
    EXPECT_TRUE(TMailSlotThread::ValidSlotName("{0F2A7C16-2B1D-4C5E-9A8B-1234567890AB}"));
    EXPECT_TRUE(TMailSlotThread::ValidSlotName("HalvernLookupInputMailSlot"));

    // A writer without a peer, or with a peer that has no slot, reports false; bad or taken names
    // raise instead.
    TMailSlotThread noPeer("MailSlotTest.NoPeer");
    EXPECT_FALSE(noPeer.Send("x", 1));
    noPeer.SetPeerName("MailSlotTest.Nobody");
    EXPECT_FALSE(noPeer.Send("x", 1));
    EXPECT_THROW(noPeer.SetPeerName("../../etc"), EMailSlotError);
    EXPECT_THROW(TMailSlotThread slot{"MailSlotTest.NoPeer"}, EMailSlotError); // in use
}

TEST(MailSlot, DatagramsOfAnotherUserAreRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another user";
    TInbox inbox;
    TMailSlotThread reader("MailSlotTest.OtherUser", "", inbox.Handler());
    // The slot's directory has mode 0700, so the other user could not connect by path; the child
    // uses the socket it inherits.
    TRawSender sender("MailSlotTest.OtherUser"); // connected while still root
    const pid_t child = ::fork();
    // The group is changed first because after setuid the process may no longer do so. _exit ends
    // the child without running destructors or the rest of the tests; code 2 means the switch of
    // user failed and 1 that the send did.
    if (child == 0) {
        // Another user on an inherited socket: the kernel stamps its uid.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const std::string m = Total(9) + "other";
        ::_exit(::send(sender.Fd, m.data(), m.size(), 0) == ssize_t(m.size()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child has finished, so its datagram was queued before this one and would be first in the
    // inbox if it were accepted.
    sender.Send(Total(8) + "mine"); // the same socket, our own user again
    const auto got = inbox.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "mine");
}
