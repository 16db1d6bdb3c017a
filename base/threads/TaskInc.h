#pragma once
// The task incubator: a pool of servant threads that runs calls of task
// methods from one shared queue, and scout threads that watch task events
// and queue the method armed on an event when it is signalled.
//
// Tasks form a tree: terminating a task terminates its children first, and a
// task finishes only when its children are gone. A task is made with
// CreateTask; the incubator frees it once it has finished and its last
// queued call has run. Calls of one task may run in parallel on different
// servants: a task that needs serial calls guards its state itself.
#include "base/threads/XvSynchro.h"

#include "platform/Event.h"
#include "platform/Exception.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

HV_DECLARE_EXCEPTION(EIncubatorError, Exception);

class TCustomTask;
class TTaskEvent;

using TTaskMethod = void (TCustomTask::*)();

// A method of a task and the task it runs on.
struct TTaskCall {
    TTaskMethod Code = nullptr;
    TCustomTask* Data = nullptr;
    bool operator==(const TTaskCall& o) const { return Code == o.Code && Data == o.Data; }
};

class TCustomTask {
public:
    // The parent is the given task or the root task. A task whose parent is
    // already terminating is terminated at once.
    explicit TCustomTask(TCustomTask* parent = nullptr);
    virtual ~TCustomTask();
    TCustomTask(const TCustomTask&) = delete;
    TCustomTask& operator=(const TCustomTask&) = delete;

    // Marks the task constructed: calls queued until then may run now.
    // CreateTask calls it.
    void AfterConstruction();

    // Queues a call of a method of this task (refused once the task is
    // finished, and once it is terminating unless the call is Finish).
    template <class T> void QueueMethod(void (T::*method)()) { QueueCall({static_cast<TTaskMethod>(method), this}); }
    void QueueCall(TTaskCall call);

    // Queues Finish: the task ends after its children.
    void Terminate();

    // Arms the event with a method of this task: when the event is signalled
    // the call is queued once. An event signalled before it is armed queues
    // the call at once. Raises EIncubatorError "Invalid add method" when the
    // event is armed with another call.
    template <class T> void WatchEvent(TTaskEvent* event, void (T::*method)())
    {
        WatchCall(event, {static_cast<TTaskMethod>(method), this});
    }
    void WatchCall(TTaskEvent* event, TTaskCall call);

    // Adds the task to, or removes it from, the tasks that the incubator
    // terminates when it stops.
    void SetActive(bool active);

    bool IsTerminating() const { return FTerminating; }
    bool IsConstructed() const { return FConstructed; }
    bool IsFinished() const { return FFinished; }
    TCustomTask* Parent() const { return FParent; }
    int ChildCount();

    // Ends the children, and queues itself again until they are gone.
    virtual void Finish();

private:
    friend class TServant;
    friend class TRootTask;

    std::atomic<bool> FTerminating{false};
    std::atomic<bool> FConstructed{false};
    std::atomic<int> FPendingCalls{0};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FActive{false};
    std::atomic<bool> FFreed{false};
    TCriticalSectionEx FLock{DefaultSpinCount};
    std::vector<TCustomTask*> FChildren;
    TCustomTask* FParent = nullptr;
    uint32_t FFinishRounds = 0;
};

// Makes a task and marks it constructed.
template <class T, class... A> T* CreateTask(A&&... args)
{
    T* task = new T(std::forward<A>(args)...);
    task->AfterConstruction();
    return task;
}

// A pooled event that a scout watches.
class TTaskEvent {
public:
    void SetEvent();
    void ResetEvent();
    bool ManualReset() const { return FManual; }

private:
    friend class TScout;
    friend class TCustomTask;
    friend class TIncubatorCore;
    TTaskEvent(class TScout* scout, bool manual);

    class TScout* FScout;
    bool FManual;
    std::mutex FLock;
    std::unique_ptr<TEvent> FHandle;
    TTaskCall FArmed;
    bool FSignaledEarly = false;
    bool FRelease = false;
};

// Receives every failure of a task method, formatted.
using TIncubatorErrorHandler = std::function<void(const EIncubatorError& error)>;

// servantFactor x processors servants (none when 0 or less). Without an
// error handler, failures go to the process-wide exception display. Does
// nothing when started.
void StartTaskIncubator(int servantFactor, TIncubatorErrorHandler errorHandler = nullptr);
// Terminates the active tasks and waits for them, then ends the scouts and
// the servants (at most 5000 ms for the servants). Calls still queued then
// never run: their tasks are freed without them.
void StopTaskIncubator();
bool TaskIncubatorStarted();

// An event from the auto-reset pool (a new scout with 64 more when empty),
// not signalled.
TTaskEvent* AcquireEvent();
// The same from the manual-reset pool.
TTaskEvent* AcquireManualEvent();
// Gives the event back; its scout renews it and returns it to its pool.
void ReleaseEvent(TTaskEvent* event);

// State of the incubator, for monitoring.
int TaskIncubatorScoutCount();
int TaskIncubatorServantCount();
int TaskThreadCount();
