#include "base/threads/TaskInc.h"

#include "tests/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex GLogLock;
std::vector<std::string> GLog;
std::atomic<int> GCreated{0}, GDestroyed{0};
std::map<std::string, int> GCallsOfFreed;

void Log(const std::string& s)
{
    std::lock_guard lock(GLogLock);
    GLog.push_back(s);
}

std::vector<std::string> LogCopy()
{
    std::lock_guard lock(GLogLock);
    return GLog;
}

class TNamedTask : public TCustomTask {
public:
    TNamedTask(std::string name, TCustomTask* parent = nullptr) : TCustomTask(parent), Name(std::move(name))
    {
        ++GCreated;
    }
    ~TNamedTask() override
    {
        Log("freed " + Name);
        {
            std::lock_guard lock(GLogLock);
            GCallsOfFreed[Name] += Calls;
        }
        ++GDestroyed;
    }
    void Work() { ++Calls; }
    std::string Name;
    std::atomic<int> Calls{0};
};

class TQueuesInConstructor : public TNamedTask {
public:
    TQueuesInConstructor() : TNamedTask("ctor")
    {
        QueueMethod(&TQueuesInConstructor::Run);
        // Give a servant every chance to run the call too early.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (std::chrono::steady_clock::now() < end && !RanEarly)
            std::this_thread::yield();
        Complete = true;
    }
    void Run()
    {
        if (!Complete)
            RanEarly = true;
        Log("ran");
        Terminate();
    }
    std::atomic<bool> Complete{false};
    std::atomic<bool> RanEarly{false};
};

class TRaising : public TNamedTask {
public:
    TRaising() : TNamedTask("raising") {}
    void Fail() { throw std::runtime_error("boom"); }
};

// Requeues itself until terminated.
class TBusy : public TNamedTask {
public:
    TBusy() : TNamedTask("busy") {}
    void Spin()
    {
        ++Calls;
        QueueMethod(&TBusy::Spin);
    }
};

class TaskIncubator : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLog.clear();
        GCallsOfFreed.clear();
        GCreated = GDestroyed = 0;
        StartTaskIncubator(1, [this](const EIncubatorError& e) {
            std::lock_guard lock(FErrorsLock);
            FErrors.push_back(e.what());
        });
    }
    void TearDown() override
    {
        StopTaskIncubator();
        EXPECT_EQ(TaskThreadCount(), 0);
    }
    std::vector<std::string> Errors()
    {
        std::lock_guard lock(FErrorsLock);
        return FErrors;
    }

private:
    std::mutex FErrorsLock;
    std::vector<std::string> FErrors;
};

} // namespace

TEST_F(TaskIncubator, StartsOneServantPerProcessorTimesFactorAndOneScout)
{
    EXPECT_EQ(TaskIncubatorServantCount(), int(std::max(1u, std::thread::hardware_concurrency())));
    EXPECT_EQ(TaskIncubatorScoutCount(), 1);
}

TEST_F(TaskIncubator, CallQueuedInConstructorRunsAfterItAndTaskIsFreedOnce)
{
    auto* t = CreateTask<TQueuesInConstructor>();
    ASSERT_TRUE(Eventually([] { return GDestroyed == 1; }));
    (void)t;
    EXPECT_EQ(LogCopy(), (std::vector<std::string>{"ran", "freed ctor"}));
}

TEST_F(TaskIncubator, ChildrenFinishBeforeTheirParent)
{
    auto* parent = CreateTask<TNamedTask>("parent");
    for (int i = 0; i < 3; ++i)
        CreateTask<TNamedTask>("child" + std::to_string(i), parent);
    EXPECT_EQ(parent->ChildCount(), 3);
    parent->Terminate();
    ASSERT_TRUE(Eventually([] { return GDestroyed == 4; }));
    const auto log = LogCopy();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log.back(), "freed parent");
}

TEST_F(TaskIncubator, ChildOfTerminatingParentIsTerminatedAtOnce)
{
    auto* parent = new TNamedTask("parent"); // not constructed yet: Finish waits
    parent->Terminate();
    auto* late = new TNamedTask("late", parent);
    EXPECT_TRUE(late->IsTerminating());
    EXPECT_EQ(parent->ChildCount(), 0);
    delete late;
    parent->AfterConstruction();
    ASSERT_TRUE(Eventually([] { return GDestroyed == 2; }));
}

TEST_F(TaskIncubator, ManyTasksWithManyCallsAreEachFreedOnce)
{
    for (int i = 0; i < 100; ++i) {
        auto* t = CreateTask<TNamedTask>("t");
        for (int k = 0; k < 10; ++k)
            t->QueueMethod(&TNamedTask::Work);
        t->Terminate(); // the task may be gone from here on
    }
    // Terminated before it was constructed: no call but Finish runs.
    for (int i = 0; i < 100; ++i) {
        auto* t = new TNamedTask("u");
        t->QueueMethod(&TNamedTask::Work);
        t->Terminate();
        t->QueueMethod(&TNamedTask::Work); // refused: terminating
        t->AfterConstruction();
    }
    ASSERT_TRUE(Eventually([] { return GDestroyed == 200; }));
    EXPECT_EQ(GCreated, 200);
    EXPECT_EQ(GCallsOfFreed["u"], 0);
}

// A task terminated from outside just as its last call ends: the servant of
// that call sees the count reach zero while Finish is being queued and run
// elsewhere, and must leave the task to Finish's servant. The window is a
// few instructions wide, so the case makes many tries, each terminating a
// little later after the call has run.
TEST_F(TaskIncubator, ACallEndingAsItsTaskIsTerminatedElsewhereLeavesTheTaskToTheLastCall)
{
    constexpr int Tasks = 20000;
    for (int i = 0; i < Tasks; ++i) {
        auto* t = CreateTask<TNamedTask>("r");
        t->QueueMethod(&TNamedTask::Work);
        // Spin, so as to terminate right after the call; yield when the
        // servant has no processor.
        for (int spins = 0; t->Calls == 0; ++spins)
            if (spins > 100000)
                std::this_thread::yield();
        std::atomic<int> delay{0};
        while (delay.fetch_add(1, std::memory_order_relaxed) < i % 64) {
        }
        t->Terminate(); // the task may be gone from here on
    }
    ASSERT_TRUE(Eventually([] { return GDestroyed == Tasks; }));
}

TEST_F(TaskIncubator, RaisingMethodIsReportedAndEndsItsTask)
{
    auto* t = CreateTask<TRaising>();
    t->QueueMethod(&TRaising::Fail);
    ASSERT_TRUE(Eventually([] { return GDestroyed == 1; }));
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Exception std::runtime_error with message:\r\nboom::", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("\r\n(anonymous namespace)::TRaising\r\n---------- Call stack ----------"),
              std::string::npos)
        << errors[0];
}

TEST_F(TaskIncubator, WatchedEventQueuesItsCallAlsoWhenSignalledBeforeArming)
{
    auto* t = CreateTask<TNamedTask>("watcher");
    TTaskEvent* armed = AcquireEvent();
    t->WatchEvent(armed, &TNamedTask::Work);
    armed->SetEvent();
    ASSERT_TRUE(Eventually([&] { return t->Calls == 1; }));

    TTaskEvent* early = AcquireEvent();
    early->SetEvent(); // before it is armed
    // The scout notes the early signal; arming then queues at once.
    ASSERT_TRUE(Eventually([&] {
        t->WatchEvent(early, &TNamedTask::Work);
        return t->Calls == 2;
    }));
    t->Terminate();
    ASSERT_TRUE(Eventually([] { return GDestroyed == 1; }));
}

TEST_F(TaskIncubator, SixtyFifthEventStartsASecondScout)
{
    std::vector<TTaskEvent*> events;
    for (int i = 0; i < 64; ++i)
        events.push_back(AcquireEvent());
    EXPECT_EQ(TaskIncubatorScoutCount(), 1);
    events.push_back(AcquireEvent());
    EXPECT_EQ(TaskIncubatorScoutCount(), 2);
    auto* t = CreateTask<TNamedTask>("w");
    t->WatchEvent(events[0], &TNamedTask::Work);
    EXPECT_THROW(t->WatchEvent(events[0], &TNamedTask::Finish), EIncubatorError);
    for (TTaskEvent* e : events)
        ReleaseEvent(e);
    t->Terminate();
    ASSERT_TRUE(Eventually([] { return GDestroyed == 1; }));
}

TEST_F(TaskIncubator, StopWithTasksInFlightReturnsAndFreesThem)
{
    for (int i = 0; i < 20; ++i) {
        auto* t = CreateTask<TBusy>();
        t->SetActive(true);
        t->QueueMethod(&TBusy::Spin);
    }
    ASSERT_TRUE(Eventually([] { return GCreated == 20; }));
    StopTaskIncubator();
    EXPECT_EQ(GDestroyed, 20);
    EXPECT_FALSE(TaskIncubatorStarted());
}

TEST_F(TaskIncubator, StopFreesTasksWhoseCallsAreStillQueued)
{
    // Without servants nothing runs: every call is still queued at the stop.
    StopTaskIncubator();
    StartTaskIncubator(0);
    auto* parent = CreateTask<TNamedTask>("parent");
    parent->QueueMethod(&TNamedTask::Work);
    auto* child = CreateTask<TNamedTask>("child", parent);
    child->Terminate();
    auto* early = new TNamedTask("early"); // never marked constructed
    early->QueueMethod(&TNamedTask::Work);
    StopTaskIncubator();
    EXPECT_EQ(GDestroyed, 3);
    EXPECT_EQ(GCallsOfFreed["parent"] + GCallsOfFreed["early"], 0);
}
