// Server sockets on the I/O thread: frame reassembly across receives, output
// queued from several threads, and the end of a session.
#include "tests/Eventually.h"
#include "tests/core/api/ApiTestClient.h"

#include "core/api/SocketTask.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

// Its hooks run on the I/O thread while the tests poll from their own, so the frames are kept
// under a lock and the two flags are atomic.
class TRecordingSession : public TTcpTailSessionTask {
public:
    using TTcpTailSessionTask::TTcpTailSessionTask;

    struct TFrame {
        int32_t Id;
        std::string Body;
        bool operator==(const TFrame&) const = default;
    };

    // Returns a copy, so a test compares frames without holding the lock against the I/O thread.
    std::vector<TFrame> Frames()
    {
        std::lock_guard lock(FLock);
        return FFrames;
    }
    std::atomic<size_t> Received{0};
    std::atomic<bool> WasClosed{false};

protected:
    void DataReceived(const uint8_t* buffer, size_t count) override
    {
        // The base call cuts the frames and reaches AfterFrame, so it comes before the count. A
        // test that has seen the count grow may then rely on that receive's frames being recorded;
        // the other order would let it look too early.
        TTcpTailSessionTask::DataReceived(buffer, count);
        Received += count;
    }
    void AfterFrame(int32_t id, const uint8_t* body, int32_t length) override
    {
        std::lock_guard lock(FLock);
        FFrames.push_back({id, std::string(reinterpret_cast<const char*>(body), size_t(length))});
    }
    void Closed() override { WasClosed = true; }

private:
    std::mutex FLock;
    std::vector<TFrame> FFrames;
};

class SocketTaskTest : public ::testing::Test {
protected:
    // Port 0 lets the system choose a free port, which the tests get from Listener.Port().
    SocketTaskTest()
        : Listener(
            "127.0.0.1",
            [this](TTcpListenerTask& owner, int socket, const std::string& peer, uint16_t port) {
                auto s = std::make_shared<TRecordingSession>(owner, socket, 4096, peer, port);
                std::lock_guard lock(FLock);
                // Sharing ownership keeps a session readable after the listener has let it go, as
                // the test of a peer's close needs.
                FSessions.push_back(s);
                return s;
            },
            0)
    {
    }

    // Sessions are numbered in the order they were accepted. The result is null when none arrives
    // in time, so callers assert it before use.
    std::shared_ptr<TRecordingSession> Session(size_t index)
    {
        std::shared_ptr<TRecordingSession> s;
        Eventually([&] {
            std::lock_guard lock(FLock);
            if (FSessions.size() > index)
                s = FSessions[index];
            return bool(s);
        });
        return s;
    }

    // Writes the head in host byte order, as the client reads it; an empty body gives 8 bytes.
    static std::vector<uint8_t> FrameBytes(int32_t id, const std::string& body)
    {
        std::vector<uint8_t> b(8 + body.size());
        const int32_t len = int32_t(body.size());
        std::memcpy(b.data(), &id, 4);
        std::memcpy(b.data() + 4, &len, 4);
        std::memcpy(b.data() + 8, body.data(), body.size());
        return b;
    }

    std::mutex FLock;
    std::vector<std::shared_ptr<TRecordingSession>> FSessions;
    // Declared last so that it is destroyed first: its factory uses FLock and FSessions.
    TTcpListenerTask Listener;
};

TEST_F(SocketTaskTest, FramesAreCutFromAnyReceive)
{
    TApiTestClient c(Listener.Port());
    auto s = Session(0);
    ASSERT_TRUE(s);
    using F = TRecordingSession::TFrame;

    // Two frames in one send, the second with an empty body.
    auto two = FrameBytes(1, "first");
    auto empty = FrameBytes(2, "");
    two.insert(two.end(), empty.begin(), empty.end());
    c.SendRaw(two);
    ASSERT_TRUE(Eventually([&] { return s->Frames().size() == 2; }));
    EXPECT_EQ(s->Frames(), (std::vector<F>{{1, "first"}, {2, ""}}));

    // One frame over three receives, cut inside the header and the body.
    const auto whole = FrameBytes(3, "split body");
    // The frame has 18 bytes, sent as 5, 7 and 6: the first piece ends one byte into the length,
    // the second four bytes into the body.
    const size_t cuts[] = {0, 5, 12, whole.size()};
    // The count grows after a receive's frames are taken: wait for it too.
    size_t sent = two.size();
    // The first send was 13 + 8 = 21 bytes; they must be counted before the pieces add to the
    // total.
    ASSERT_TRUE(Eventually([&] { return s->Received == sent; }));
    for (int i = 0; i < 3; ++i) {
        c.SendRaw(std::vector<uint8_t>(whole.begin() + cuts[i], whole.begin() + cuts[i + 1]));
        sent += cuts[i + 1] - cuts[i];
        // Waiting for each piece also keeps the next one out of the same receive, which would undo
        // the cut.
        ASSERT_TRUE(Eventually([&] { return s->Received == sent; }));
        EXPECT_EQ(s->Frames().size(), i < 2 ? 2u : 3u);
    }
    EXPECT_EQ(s->Frames().back(), (F{3, "split body"}));
}

TEST_F(SocketTaskTest, BuffersQueuedFromTwoThreadsLeaveWholeAndInOrder)
{
    TApiTestClient c(Listener.Port());
    auto s = Session(0);
    ASSERT_TRUE(s);
    constexpr int PerThread = 300;
    auto producer = [&](int32_t thread) {
        for (int32_t seq = 0; seq < PerThread; ++seq) {
            // Bodies of up to 64 KiB, so that sends are in flight meanwhile.
            const std::string body(size_t(seq * 211 % 65536), char('a' + thread));
            // The id carries producer and sequence: producer 1 at 42 gives 100042, split again by
            // / and % on the reading side.
            std::vector<uint8_t> f = FrameBytes(thread * 100000 + seq, body);
            // Alternating the two ways of queueing makes the order hold across both, not just
            // within one.
            if (seq % 2)
                s->SendBuffer(std::move(f));
            else
                s->QueueBuffer(f.data(), f.size(), false);
        }
    };
    std::thread a(producer, 0), b(producer, 1);
    // Nothing is read until both producers end, so about 19 MB pass through the queue and queueing
    // must not wait for the peer.
    a.join();
    b.join();
    int32_t next[2] = {0, 0};
    for (int i = 0; i < 2 * PerThread; ++i) {
        auto f = c.Read();
        ASSERT_TRUE(f);
        const int thread = f->Id / 100000, seq = f->Id % 100000;
        // The producers may interleave freely; only each one's own sequence has to rise without
        // gaps.
        ASSERT_EQ(seq, next[thread]++);
        ASSERT_EQ(f->Body.size(), size_t(seq * 211 % 65536));
        // Each producer fills its bodies with its own letter, so bytes of another buffer inside a
        // frame would show.
        for (uint8_t ch : f->Body)
            ASSERT_EQ(ch, 'a' + thread);
    }
    EXPECT_EQ(s->QueuedBytes(), 0u);
}

TEST_F(SocketTaskTest, APeerCloseEndsTheSessionAndDropsItsOutput)
{
    // A small receive buffer on a client that never reads holds back most of the 16 MiB queued
    // below.
    auto c = std::make_unique<TApiTestClient>(Listener.Port(), nullptr, 4096);
    auto s = Session(0);
    ASSERT_TRUE(s);
    // Far more than the socket buffers take while nobody reads (they grow to a few MiB).
    for (int i = 0; i < 256; ++i)
        s->SendBuffer(std::vector<uint8_t>(65536, 1));
    // Without output still waiting at the close, the later check for 0 would prove nothing.
    ASSERT_TRUE(Eventually([&] { return s->QueuedBytes() > 0; }));
    c.reset();
    // The checks that follow don't wait, so a session must have finished closing by the time it
    // leaves the count.
    ASSERT_TRUE(Eventually([&] { return Listener.SessionCount() == 0; }));
    EXPECT_TRUE(s->WasClosed);
    EXPECT_FALSE(s->Connected());
    EXPECT_EQ(s->QueuedBytes(), 0u);
    s->SendBuffer(std::vector<uint8_t>(10, 1)); // queueing on a closed session does nothing
    EXPECT_EQ(s->QueuedBytes(), 0u);

    // The listener goes on.
    TApiTestClient d(Listener.Port());
    EXPECT_TRUE(Session(1));
}

TEST_F(SocketTaskTest, OversizedFramesCloseTheSessionBeforeBuffering)
{
    std::atomic<int> errors{0};
    Listener.OnError = [&](std::exception_ptr) { ++errors; };
    TApiTestClient c(Listener.Port());
    auto s = Session(0);
    ASSERT_TRUE(s);
    // Set before anything is sent, since the I/O thread applies the limit when the frame arrives;
    // 1001 bytes are one too many.
    s->MaxFrameLength = 1000;
    c.SendRaw(FrameBytes(1, std::string(1001, 'x')));
    EXPECT_TRUE(c.ClosedWithoutAnswer());
    EXPECT_EQ(errors, 1);
    // The length in the head alone must be enough to refuse the frame, without making room for its
    // body.
    EXPECT_LE(s->ReassemblyAllocated(), 4096u);
    EXPECT_TRUE(s->Frames().empty());
}

TEST(SocketTask, SocketErrorsCarryTheirCode)
{
    // errno is the input here, so no other call may come between this line and the check.
    errno = 98;
    try {
        CheckSocketResult(false);
        FAIL();
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.ErrorCode(), 98);
        EXPECT_EQ(std::string(e.what()).rfind("Socket Error. Code: 98.\n", 0), 0u);
    }
    // The false result alone decides: it throws even when errno holds no error.
    errno = 0;
    EXPECT_THROW(CheckSocketResult(false), ESocketError);
    EXPECT_NO_THROW(CheckSocketResult(true));
}

} // namespace
