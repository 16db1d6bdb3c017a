/*
 * Posts and sends messages to a TMessageReceiver on the test's own thread, which TestApp makes the
 * GUI thread. Nothing posted is handled until WaitUntil runs the event loop, so a test first
 * starts the work and then pumps until a condition holds. GLiveRecords counts the TCounted records
 * alive, so that zero at the end shows they were freed, whether the handler returned, raised or
 * never ran.
 */
#include "platform/ExceptionHandler.h"
#include "platform/Messages.h"

#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Atomic because a worker creates records while the GUI thread handles them.
std::atomic<int> GLiveRecords{0};

struct TCounted : TMessageData {
    explicit TCounted(int v) : Value(v) { ++GLiveRecords; }
    ~TCounted() override { --GLiveRecords; }
    int Value;
};

// Restores standard error as the exception display after each test.
class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        GLiveRecords = 0;
    }
    // A test's handler may capture its locals by reference, as the one that fills shown does, so
    // it must not outlive the test.
    void TearDown() override { SetExceptionHandler(nullptr); }
};

} // namespace

TEST_F(MessagesTest, RegisteredNamesMapToOneTypeEach)
{
    const QEvent::Type a = RegisterWindowMessage("ddddddd");
    EXPECT_EQ(a, RegisterWindowMessage("ddddddd"));
    EXPECT_NE(a, RegisterWindowMessage("dddddddex"));
    EXPECT_GE(int(a), int(QEvent::User));
}

TEST_F(MessagesTest, ThousandPostsFromWorkerArriveInOrderOnGuiThreadAndAreFreed)
{
    const QEvent::Type msg = RegisterWindowMessage("MessagesTest.Order");
    TMessageReceiver receiver;
    std::vector<int> got;
    bool onGui = true;
    receiver.SetHandler(msg, [&](TMessage& m) {
        onGui = onGui && QThread::currentThread() == QCoreApplication::instance()->thread();
        got.push_back(static_cast<TCounted*>(m.Data.get())->Value);
    });
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i)
            receiver.PostMessage(msg, std::make_unique<TCounted>(i));
    });
    // The join can come before the event loop runs because PostMessage only queues; the records
    // wait until WaitUntil delivers them.
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return got.size() == 1000; }));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(got[i], i);
    EXPECT_TRUE(onGui);
    EXPECT_EQ(GLiveRecords, 0);
}

TEST_F(MessagesTest, RaisingHandlerFreesRecordAndReportsToExceptionDisplay)
{
    const QEvent::Type msg = RegisterWindowMessage("MessagesTest.Raise");
    std::string shown;
    SetExceptionHandler([&](std::exception_ptr e) { shown = ExceptionMessage(e); });
    TMessageReceiver receiver;
    receiver.SetHandler(msg, [](TMessage&) { throw std::runtime_error("handler failed"); });
    receiver.PostMessage(msg, std::make_unique<TCounted>(1));
    ASSERT_TRUE(WaitUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, "handler failed");
    EXPECT_EQ(GLiveRecords, 0);
}

TEST_F(MessagesTest, ReceiverDestroyedWithQueuedMessagesFreesTheirRecords)
{
    const QEvent::Type msg = RegisterWindowMessage("MessagesTest.Queued");
    {
        TMessageReceiver receiver;
        receiver.SetHandler(msg, [](TMessage&) { FAIL() << "never handled"; });
        for (int i = 0; i < 10; ++i)
            receiver.PostMessage(msg, std::make_unique<TCounted>(i));
        // No event loop has run since the posts, so all ten records are still queued here; leaving
        // the block destroys the receiver, which must free them.
        EXPECT_EQ(GLiveRecords, 10);
    }
    EXPECT_EQ(GLiveRecords, 0);
}

TEST_F(MessagesTest, SendMessageRunsOnGuiThreadAndReturnsResult)
{
    const QEvent::Type msg = RegisterWindowMessage("MessagesTest.Send");
    TMessageReceiver receiver;
    receiver.SetHandler(msg, [](TMessage& m) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        m.Result = m.WParam * 2;
    });
    EXPECT_EQ(receiver.SendMessage(msg, nullptr, 4), 8); // direct, on the GUI thread
    std::atomic<intptr_t> fromWorker{0};
    std::thread worker([&] { fromWorker = receiver.SendMessage(msg, std::make_unique<TCounted>(0), 21); });
    // SendMessage blocks the worker until the GUI thread has run the handler, so the loop must run
    // before join, or both threads would wait for each other; 21 * 2 gives 42.
    ASSERT_TRUE(WaitUntil([&] { return fromWorker == 42; }));
    worker.join();
    EXPECT_EQ(GLiveRecords, 0);
}

TEST_F(MessagesTest, SynchronizeRunsOnGuiThreadAndRaisesInCaller)
{
    std::atomic<bool> done{false};
    std::string caught;
    bool ranOnGui = false;
    std::thread worker([&] {
        Synchronize([&] { ranOnGui = IsMainThread(); });
        try {
            Synchronize([] { throw std::runtime_error("sync failed"); });
        } catch (const std::exception& e) {
            caught = e.what();
        }
        // Set last, so that the GUI thread keeps running its loop until both Synchronize calls are
        // over; stopping earlier would leave the second one waiting.
        done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnGui);
    EXPECT_EQ(caught, "sync failed");
}

TEST_F(MessagesTest, ExceptionDisplayFallsBackToStdErrAndSurvivesRaisingDisplay)
{
    const auto e = std::make_exception_ptr(std::runtime_error("boom"));
    testing::internal::CaptureStderr();
    HandleException(e);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("std::runtime_error: boom"), std::string::npos);

    SetExceptionHandler([](std::exception_ptr) { throw std::logic_error("display broke"); });
    testing::internal::CaptureStderr();
    // The display raises while it handles boom; both messages must then reach standard error, and
    // nothing may escape to the caller.
    HandleException(e);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("boom"), std::string::npos);
    EXPECT_NE(err.find("display broke"), std::string::npos);
}
