/*
 * Tests threads whose exceptions are passed to a process-wide display, and a handler that runs
 * reads and writes over a socket. A collector installs itself as that display and lets a test wait
 * until a number of messages has come in. The handler tests give one end of a local socket pair to
 * Run on a separate thread and play the peer on the other end. Waits for Run to end are bounded to
 * 20 seconds, and run.get() brings an exception out of Run into the test.
 */
#include "base/networking/OverlapHandler.h"
#include "base/threads/XvThreads.h"

#include "platform/ExceptionHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Collects what reaches the process-wide exception display.
class TShownExceptions {
public:
    TShownExceptions()
    {
        // The handler may be called from another thread, hence the lock, and it captures this, so
        // the destructor must take it away again.
        SetExceptionHandler([this](std::exception_ptr e) {
            std::lock_guard lock(FLock);
            FShown.push_back(ExceptionMessage(e));
            FCv.notify_all();
        });
    }
    ~TShownExceptions() { SetExceptionHandler(nullptr); }
    bool WaitFor(size_t count)
    {
        std::unique_lock lock(FLock);
        // The predicate is tested first, so messages that came in before the call count too; false
        // means 20 seconds passed without enough of them.
        return FCv.wait_for(lock, std::chrono::seconds(20), [&] { return FShown.size() >= count; });
    }
    std::vector<std::string> Shown()
    {
        std::lock_guard lock(FLock);
        return FShown;
    }

private:
    std::mutex FLock;
    std::condition_variable FCv;
    std::vector<std::string> FShown;
};

std::atomic<int> GAlive{0};

class TRaisingThread final : public TExceptionSafeThread {
public:
    TRaisingThread() { ++GAlive; }
    ~TRaisingThread() override
    {
        // Waiting here, in the most derived destructor, keeps the object whole until Execute is
        // over.
        TerminateAndWait();
        --GAlive;
    }

protected:
    void Execute() override { throw std::runtime_error("worker failed"); }
};

class TSocketPair {
public:
    TSocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, Fd), 0); }
    ~TSocketPair()
    {
        CloseA();
        if (Fd[1] >= 0)
            ::close(Fd[1]);
    }
    void CloseA()
    {
        if (Fd[0] >= 0)
            ::close(Fd[0]);
        // Marks the end as closed, so that the destructor does not close the number again after it
        // may have been given to another file.
        Fd[0] = -1;
    }
    std::string ReadB(size_t size)
    {
        std::string s;
        char buf[65536];
        while (s.size() < size) {
            // A stream may deliver fewer bytes than asked, hence the loop; on end of stream or an
            // error, what has come so far is returned.
            const ssize_t n = ::read(Fd[1], buf, std::min(sizeof buf, size - s.size()));
            if (n <= 0)
                break;
            s.append(buf, size_t(n));
        }
        return s;
    }
    int Fd[2] = {-1, -1};
};

} // namespace

TEST(ExceptionSafeThread, ExceptionReachesDisplayAndSelfFreeingThreadIsFreed)
{
    TShownExceptions shown;
    auto* t = new TRaisingThread;
    // Set before Start, since the thread may end and free the object at once; t is not touched
    // afterwards.
    t->FreeOnTerminate = true;
    t->Start();
    ASSERT_TRUE(shown.WaitFor(1));
    EXPECT_EQ(shown.Shown()[0], "worker failed");
    // The display is called after the object was freed.
    EXPECT_EQ(GAlive, 0);
}

TEST(ExceptionSafeThread, OwnedThreadFinishesAndIsRegisteredWhileAlive)
{
    TShownExceptions shown;
    const int before = TExceptionSafeThread::LiveThreadCount();
    {
        TRaisingThread t;
        t.Start();
        EXPECT_NE(t.ThreadID(), 0u);
        EXPECT_EQ(TExceptionSafeThread::LiveThreadCount(), before + 1);
        t.WaitFor();
        EXPECT_TRUE(t.Finished());
    }
    EXPECT_EQ(TExceptionSafeThread::LiveThreadCount(), before);
    EXPECT_EQ(shown.Shown().size(), 1u);
}

TEST(OverlapHandler, WritesQueuedBeforeRunAreSentInOrderAndPeerCloseEndsRun)
{
    TSocketPair sp;
    TOverlapHandler h;
    int writes = 0;
    h.OnWrite = [&](void*, const void*, size_t) { ++writes; };
    h.Write("one,", 4, false, false);
    // The block goes to the handler with the last argument true, so it comes from malloc and is
    // not freed here.
    auto* owned = static_cast<char*>(std::malloc(4));
    std::memcpy(owned, "two,", 4);
    h.Write(owned, 4, false, true);
    h.Write("three", 5, false, false);
    std::string got;
    h.OnRead = [&](void*, const void* d, size_t n) { got.append(static_cast<const char*>(d), n); };
    auto run = std::async(std::launch::async, [&] { h.Run(sp.Fd[0], 0); });
    EXPECT_EQ(sp.ReadB(13), "one,two,three");
    ASSERT_EQ(::write(sp.Fd[1], "reply", 5), 5);
    ::shutdown(sp.Fd[1], SHUT_WR); // the peer closes
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    run.get();
    EXPECT_EQ(got, "reply");
    EXPECT_EQ(writes, 3);
}

TEST(OverlapHandler, LargeWriteFiresOnWriteOnceAfterItsLastByte)
{
    TSocketPair sp;
    TOverlapHandler h;
    const std::string big(4 * 1024 * 1024, 'x');
    std::vector<size_t> writes; // sizes, in the loop thread
    h.OnWrite = [&](void*, const void*, size_t n) { writes.push_back(n); };
    h.Write(big.data(), big.size(), false, false);
    auto run = std::async(std::launch::async, [&] { h.Run(sp.Fd[0], 0); });
    EXPECT_EQ(sp.ReadB(1), "x"); // the loop runs
    // The peer has to read while the write below waits, as 4 MiB are unlikely to fit into the
    // socket's buffers. One byte is already taken, so the remaining 4194303 and the "!" make up
    // big.size() again.
    auto reader = std::async(std::launch::async, [&] { return sp.ReadB(big.size()); });
    h.Write("!", 1, true, false); // a synchronous write waits behind the queued one
    // The synchronous write has returned, so both handler calls are over and the vector can be
    // read.
    EXPECT_EQ(writes, (std::vector<size_t>{big.size(), 1}));
    EXPECT_EQ(reader.get(), big.substr(1) + "!");
    h.Stop();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    run.get();
}

// A write's completion handler that holds up the thread sending it must not
// hold up another thread's asynchronous write: that caller may be the GUI.
TEST(OverlapHandler, AnAsynchronousWriteReturnsWhileTheSendingThreadIsHeldUp)
{
    TSocketPair sp;
    TOverlapHandler h;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> entered;
    h.OnWrite = [&](void*, const void*, size_t n) {
        // Only the first write has 5 bytes; holding up the second as well would set the promise
        // twice, which throws.
        if (n == 5) {
            entered.set_value();
            released.wait();
        }
    };
    auto run = std::async(std::launch::async, [&] { h.Run(sp.Fd[0], 0); });
    auto first = std::async(std::launch::async, [&] { h.Write("first", 5, false, false); });
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto second = std::async(std::launch::async, [&] { h.Write("second", 6, false, false); });
    // Kept in a variable so that the sending thread is released before the result is checked.
    const bool returned = second.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    release.set_value();
    EXPECT_TRUE(returned) << "the write waited for the sending thread";
    EXPECT_EQ(sp.ReadB(11), "firstsecond");
    h.Stop();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    run.get();
}

TEST(OverlapHandler, IdleTimeoutEndsRunAndStopBeforeRunEndsItAtOnce)
{
    TSocketPair sp;
    TOverlapHandler h;
    auto run = std::async(std::launch::async, [&] { h.Run(sp.Fd[0], 50); });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);

    TEvent stop(true, false);
    TOverlapHandler h2(&stop);
    h2.Stop();
    auto run2 = std::async(std::launch::async, [&] { h2.Run(sp.Fd[0], 0); });
    ASSERT_EQ(run2.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(stop.WaitFor(0), wrTimeout); // reset for the next run
}

TEST(OverlapHandler, WriteFailureRaisesUnlessTheErrorHandlerClearsIt)
{
    for (bool clear : {false, true}) {
        TSocketPair sp;
        TOverlapHandler h;
        int seen = 0;
        h.OnError = [&](TOverlapHandler*, int& code, bool) {
            // code is a reference: what the handler leaves in it decides whether Run raises.
            seen = code;
            if (clear)
                code = 0;
        };
        auto run = std::async(std::launch::async, [&] { h.Run(sp.Fd[0], 0); });
        ::close(sp.Fd[1]);
        sp.Fd[1] = -1;
        // Writing to a closed peer fails with a broken pipe (or the read sees the close first).
        for (int i = 0; i < 100 && run.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready; ++i)
            h.Write("x", 1, false, false);
        ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        // seen stays 0 when the read noticed the close before a write failed, and then Run ends
        // without an exception in both passes.
        if (seen != 0 && !clear)
            EXPECT_THROW(run.get(), EOSError);
        else
            EXPECT_NO_THROW(run.get());
    }
}
