#include "base/threads/TaskInc.h"

#include "base/threads/LockedLists.h"
#include "base/threads/XvThreads.h"

#include "platform/ExceptionHandler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <thread>
#include <typeinfo>
#include <unistd.h>

// Lock order: an event's lock, then the global lock, then the method queue's
// lock; a task's lock is never held while another task's is taken, except
// its children's by Finish (children never take their parent's while
// holding their own).

class TRootTask final : public TCustomTask {
public:
    TRootTask() { FConstructed = true; }
};

namespace {

using TClock = std::chrono::steady_clock;

uint64_t Tick()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(TClock::now().time_since_epoch()).count());
}

struct TMethodItem : TLinkedListItem {
    TTaskCall Call;
    uint64_t EnqueueTick = 0;
    uint64_t StartTick = 0;
};

// The queue of calls waiting for a servant. It owns every item from Push
// until a servant takes it (Take hands it over in a unique_ptr) or it is
// dropped: no item is ever held by a plain pointer outside the queue's lock.
// A dropped item's task is handed back, so that the incubator frees it when
// it stops with calls still queued.
class TCallQueue {
public:
    int Count() const { return FList.GetCount(); }

    // Answers the count with the new item.
    int Push(std::unique_ptr<TMethodItem> item) { return FList.Append(item.release()); }

    // The first call of a constructed task, nil when none; wakes another
    // servant when more are waiting.
    std::unique_ptr<TMethodItem> Take(TEvent& wake)
    {
        FList.Lock();
        TMethodItem* found = nullptr;
        for (TLinkedListItem* it = FList.First(); it; it = FList.NextOf(it)) {
            auto* m = static_cast<TMethodItem*>(it);
            if (m->Call.Data->IsConstructed()) {
                found = m;
                break;
            }
        }
        if (found) {
            FList.Remove(found);
            if (FList.GetCount() > 0)
                wake.SetEvent();
        }
        FList.Unlock();
        return std::unique_ptr<TMethodItem>(found);
    }

    // Frees the calls of a task that is going away.
    void DropCallsOf(const TCustomTask* task)
    {
        FList.Lock();
        for (TLinkedListItem* it = FList.First(); it;) {
            TLinkedListItem* next = FList.NextOf(it);
            if (static_cast<TMethodItem*>(it)->Call.Data == task) {
                FList.Remove(it);
                delete it;
            }
            it = next;
        }
        FList.Unlock();
    }

    // Frees every call and answers their tasks, each once, in queue order.
    std::vector<TCustomTask*> DropAll()
    {
        std::vector<TCustomTask*> tasks;
        while (std::unique_ptr<TLinkedListItem> it{FList.Pop()}) {
            TCustomTask* task = static_cast<TMethodItem*>(it.get())->Call.Data;
            if (std::find(tasks.begin(), tasks.end(), task) == tasks.end())
                tasks.push_back(task);
        }
        return tasks;
    }

private:
    TLinkedList FList{true};
};

std::atomic<int> GTaskThreads{0};

std::string ClassNameOf(const TCustomTask* task)
{
    int status = 0;
    const char* raw = typeid(*task).name();
    char* s = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    std::string name = status == 0 && s ? s : raw;
    std::free(s);
    return name;
}

std::string CodeText(TTaskMethod code)
{
    uintptr_t word = 0;
    std::memcpy(&word, &code, sizeof word);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(word));
    return buf;
}

} // namespace

class TScout;
class TServant;

// The incubator's process-wide state, alive between start and stop.
struct TIncubator {
    std::mutex Lock; // the global lock
    TIncubatorErrorHandler ErrorHandler;
    TEvent Wake{false, false};
    TCallQueue Queue;
    std::vector<TCustomTask*> Active;
    std::vector<TTaskEvent*> AutoPool;
    std::vector<TTaskEvent*> ManualPool;
    std::vector<TServant*> Servants;
    std::vector<std::unique_ptr<TScout>> Scouts;
    std::atomic<bool> Stopping{false};
    std::unique_ptr<TRootTask> Root;
};

namespace {
std::mutex GStartLock;
// The running incubator: read by any thread without the start lock (a null
// means not started); set and cleared under GStartLock.
std::atomic<TIncubator*> GInc{nullptr};

TIncubator& Inc()
{
    if (!GInc.load())
        throw EIncubatorError("The task incubator is not started");
    return *GInc.load();
}

// Formats a failure and hands it to the error handler.
void ReportError(std::exception_ptr e, TTaskMethod code, const std::string& taskClass)
{
    std::string text;
    try {
        text = "Exception " + ExceptionClassName(e) + " with message:\r\n" + ExceptionMessage(e) +
               "::" + CodeText(code) + "\r\n" + taskClass + "\r\n---------- Call stack ----------";
    } catch (const std::exception& f) {
        text = std::string("Unexpected error in TaskIncubator ") + f.what();
    }
    const EIncubatorError error(text);
    TIncubator* inc = GInc.load();
    TIncubatorErrorHandler handler = inc ? inc->ErrorHandler : nullptr;
    if (!handler) {
        HandleException(std::make_exception_ptr(error));
        return;
    }
    try {
        handler(error);
    } catch (...) {
        HandleException(std::current_exception());
    }
}

} // namespace

class TTaskThread : public TExceptionSafeThread {
public:
    TTaskThread() { ++GTaskThreads; }
    ~TTaskThread() override { --GTaskThreads; }
};

class TServant final : public TTaskThread {
public:
    explicit TServant(TIncubator& inc) : FInc(inc) { FreeOnTerminate = true; }
    ~TServant() override
    {
        std::lock_guard lock(FInc.Lock);
        auto& v = FInc.Servants;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }

protected:
    void Execute() override
    {
        TIncubator& inc = FInc;
        while (!Terminated()) {
            if (inc.Wake.WaitFor(60000) != wrSignaled)
                continue;
            if (inc.Stopping || Terminated()) {
                inc.Wake.SetEvent(); // the next servant sees it too
                return;
            }
            Serve(inc);
        }
    }

private:
    static void Serve(TIncubator& inc)
    {
        for (;;) {
            std::unique_ptr<TMethodItem> item = inc.Queue.Take(inc.Wake);
            if (!item)
                return;
            TCustomTask* task = item->Call.Data;
            const bool isFinish = item->Call.Code == &TCustomTask::Finish;
            if (!task->IsFinished() && (!task->IsTerminating() || isFinish)) {
                item->StartTick = Tick();
                try {
                    (task->*item->Call.Code)();
                } catch (...) {
                    ReportError(std::current_exception(), item->Call.Code, ClassNameOf(task));
                    if (task->IsConstructed() && !task->IsTerminating())
                        task->Terminate(); // a failing call ends its task
                }
            }
            // Finished is read before the count drops: read after, it could
            // see a Finish queued and run elsewhere once the count reached
            // zero, and free the task while that Finish's servant still
            // holds it. The lock orders the read and the drop of every call.
            bool freeIt;
            {
                std::lock_guard lock(inc.Lock);
                const bool finished = task->IsFinished();
                freeIt = --task->FPendingCalls == 0 && finished && !task->FFreed.exchange(true);
            }
            if (freeIt)
                delete task; // outside the global lock: the destructor takes it
        }
    }

public:
    // Frees the tasks whose queued calls were dropped because the incubator
    // stops: those calls will never run, so nothing else would free them.
    static void FreeDropped(const std::vector<TCustomTask*>& tasks)
    {
        for (TCustomTask* task : tasks)
            if (!task->FFreed.exchange(true))
                delete task;
    }

private:

    TIncubator& FInc;
};

class TScout : public TTaskThread {
public:
    explicit TScout(bool manual) : FManual(manual)
    {
        for (int i = 0; i < 64; ++i)
            FEvents.emplace_back(new TTaskEvent(this, manual));
    }
    ~TScout() override { TerminateAndWait(); }

    bool Manual() const { return FManual; }
    std::vector<std::unique_ptr<TTaskEvent>>& Events() { return FEvents; }

    std::atomic<int> InUse{0};
    std::atomic<int> Armed{0};

    // Terminates the scout and wakes it.
    void Quit()
    {
        Terminate();
        FEvents[0]->SetEvent();
    }

protected:
    void Execute() override
    {
        while (true) {
            // Events that fired early and stay set (manual reset, not armed)
            // are left out until armed, so they do not keep the scout busy.
            TEvent* handles[64];
            TTaskEvent* owners[64];
            int count = 0;
            for (auto& e : FEvents) {
                std::lock_guard lock(e->FLock);
                if (e->FManual && e->FSignaledEarly && !e->FArmed.Code && !e->FRelease)
                    continue;
                owners[count] = e.get();
                handles[count++] = e->FHandle.get();
            }
            int fired = -1;
            try {
                if (count > 0)
                    fired = WaitForEvents(handles, count, false, 1000);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            } catch (...) {
                const std::exception_ptr e = std::current_exception();
                ReportError(std::make_exception_ptr(EIncubatorError(ExceptionMessage(e) + "\r\nProblem expected")),
                            nullptr, "TScout");
                continue;
            }
            if (fired >= 0) {
                if (Terminated())
                    return;
                Fired(*owners[fired]);
            } else if (Terminated() && InUse == 0 && Armed == 0) {
                return;
            }
        }
    }

private:
    void Fired(TTaskEvent& e)
    {
        std::unique_lock lock(e.FLock);
        e.FSignaledEarly = false;
        if (e.FRelease) {
            e.FHandle = std::make_unique<TEvent>(e.FManual, false);
            e.FRelease = false;
            if (e.FArmed.Code) {
                e.FArmed = {};
                --Armed;
            }
            --InUse;
            std::lock_guard g(Inc().Lock);
            (FManual ? Inc().ManualPool : Inc().AutoPool).push_back(&e);
            return;
        }
        if (e.FArmed.Code) {
            const TTaskCall call = e.FArmed;
            e.FArmed = {};
            --Armed;
            call.Data->QueueCall(call);
            return;
        }
        e.FSignaledEarly = true;
    }

    bool FManual;
    std::vector<std::unique_ptr<TTaskEvent>> FEvents;
};

// ---- TTaskEvent ----

TTaskEvent::TTaskEvent(TScout* scout, bool manual)
    : FScout(scout), FManual(manual), FHandle(std::make_unique<TEvent>(manual, false))
{
}

void TTaskEvent::SetEvent()
{
    std::lock_guard lock(FLock);
    FHandle->SetEvent();
}

void TTaskEvent::ResetEvent()
{
    std::lock_guard lock(FLock);
    FHandle->ResetEvent();
}

// The incubator's own access to the pooled events.
class TIncubatorCore {
public:
    // A new scout with 64 events in its pool; the caller holds the global lock.
    static void AddScout(TIncubator& inc, bool manual)
    {
        inc.Scouts.push_back(std::make_unique<TScout>(manual));
        TScout& s = *inc.Scouts.back();
        auto& pool = manual ? inc.ManualPool : inc.AutoPool;
        for (auto it = s.Events().rbegin(); it != s.Events().rend(); ++it)
            pool.push_back(it->get()); // handed out in order
        s.Start();
    }

    static TTaskEvent* Acquire(bool manual)
    {
        TIncubator& inc = Inc();
        std::lock_guard lock(inc.Lock);
        auto& pool = manual ? inc.ManualPool : inc.AutoPool;
        if (pool.empty())
            AddScout(inc, manual);
        TTaskEvent* e = pool.back();
        pool.pop_back();
        if (!manual)
            e->FHandle->ResetEvent();
        ++e->FScout->InUse;
        return e;
    }

    static void Release(TTaskEvent* event)
    {
        std::lock_guard lock(event->FLock);
        event->FRelease = true;
        event->FHandle->SetEvent();
    }
};

TTaskEvent* AcquireEvent()
{
    return TIncubatorCore::Acquire(false);
}

TTaskEvent* AcquireManualEvent()
{
    return TIncubatorCore::Acquire(true);
}

void ReleaseEvent(TTaskEvent* event)
{
    TIncubatorCore::Release(event);
}

// ---- TCustomTask ----

TCustomTask::TCustomTask(TCustomTask* parent)
{
    if (!GInc.load() || !GInc.load()->Root) {
        // The root task itself.
        return;
    }
    FParent = parent ? parent : GInc.load()->Root.get();
    std::lock_guard lock(FParent->FLock);
    if (FParent->IsTerminating())
        FTerminating = FFinished = true; // terminated at once: nothing will run
    else
        FParent->FChildren.push_back(this);
}

TCustomTask::~TCustomTask()
{
    if (!GInc.load())
        return;
    TIncubator& inc = *GInc.load();
    // Calls still queued (a constructor that raised) must not outlive us.
    inc.Queue.DropCallsOf(this);
    // Children go to the root task.
    std::vector<TCustomTask*> children;
    {
        std::lock_guard lock(FLock);
        children.swap(FChildren);
    }
    TCustomTask* root = inc.Root.get();
    if (root && root != this) {
        for (TCustomTask* c : children) {
            {
                std::lock_guard lock(c->FLock);
                c->FParent = root;
            }
            std::lock_guard lock(root->FLock);
            root->FChildren.push_back(c);
        }
    }
    if (FParent) {
        std::lock_guard lock(FParent->FLock);
        auto& v = FParent->FChildren;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    SetActive(false);
}

void TCustomTask::AfterConstruction()
{
    // Read before the flag is set: from then on a servant may run the queued
    // calls and free the task.
    const bool pending = FPendingCalls > 0;
    TIncubator& inc = Inc();
    FConstructed = true;
    if (pending)
        inc.Wake.SetEvent();
}

void TCustomTask::QueueCall(TTaskCall call)
{
    const bool isFinish = call.Code == &TCustomTask::Finish;
    if (FFinished || (FTerminating && !isFinish))
        return;
    TIncubator& inc = Inc();
    ++FPendingCalls;
    if (isFinish)
        FTerminating = true;
    auto item = std::make_unique<TMethodItem>();
    item->Call = call;
    item->EnqueueTick = Tick();
    // Read before the item is out: a servant may run it and free the task.
    const bool constructed = FConstructed;
    inc.Queue.Push(std::move(item));
    if (constructed)
        inc.Wake.SetEvent();
}

void TCustomTask::Terminate()
{
    QueueCall({&TCustomTask::Finish, this});
}

void TCustomTask::WatchCall(TTaskEvent* event, TTaskCall call)
{
    std::lock_guard lock(event->FLock);
    if (IsTerminating())
        return;
    if (event->FArmed.Code && !(event->FArmed == call))
        throw EIncubatorError("Invalid add method");
    if (event->FSignaledEarly) {
        event->FSignaledEarly = false;
        call.Data->QueueCall(call);
        return;
    }
    if (!event->FArmed.Code) {
        event->FArmed = call;
        ++event->FScout->Armed;
    }
}

void TCustomTask::SetActive(bool active)
{
    if (!GInc.load() || FActive == active)
        return;
    std::lock_guard lock(GInc.load()->Lock);
    if (FActive.exchange(active) == active)
        return;
    auto& v = GInc.load()->Active;
    if (active)
        v.push_back(this);
    else
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

int TCustomTask::ChildCount()
{
    std::lock_guard lock(FLock);
    return int(FChildren.size());
}

void TCustomTask::Finish()
{
    if (!FConstructed)
        return;
    bool done;
    {
        std::lock_guard lock(FLock);
        for (auto it = FChildren.rbegin(); it != FChildren.rend(); ++it)
            if (!(*it)->IsTerminating())
                (*it)->Terminate();
        done = FChildren.empty();
    }
    if (++FFinishRounds > 10000000)
        done = true;
    FFinished = done;
    if (!done)
        QueueCall({&TCustomTask::Finish, this}); // again, until the children are gone
}

// ---- start and stop ----

void StartTaskIncubator(int servantFactor, TIncubatorErrorHandler errorHandler)
{
    std::lock_guard start(GStartLock);
    if (GInc.load())
        return;
    GInc.store(new TIncubator);
    GInc.load()->ErrorHandler = std::move(errorHandler);
    GInc.load()->Root = std::make_unique<TRootTask>();
    {
        std::lock_guard lock(GInc.load()->Lock);
        TIncubatorCore::AddScout(*GInc.load(), false);
    }
    const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
    const int count = servantFactor > 0 ? processors * servantFactor : 0;
    for (int i = 0; i < count; ++i) {
        auto* s = new TServant(*GInc.load());
        {
            std::lock_guard lock(GInc.load()->Lock);
            GInc.load()->Servants.push_back(s);
        }
        s->Start();
    }
}

void StopTaskIncubator()
{
    std::lock_guard start(GStartLock);
    if (!GInc.load())
        return;
    TIncubator& inc = *GInc.load();
    // 1, 2: the active tasks end first.
    for (;;) {
        TCustomTask* last = nullptr;
        {
            std::lock_guard lock(inc.Lock);
            for (auto it = inc.Active.rbegin(); it != inc.Active.rend(); ++it)
                if (!(*it)->IsTerminating()) {
                    last = *it;
                    break;
                }
        }
        if (!last)
            break;
        last->Terminate();
    }
    for (;;) {
        {
            std::lock_guard lock(inc.Lock);
            if (inc.Active.empty())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // 3, 4: the scouts.
    inc.Stopping = true;
    std::vector<std::unique_ptr<TScout>> scouts;
    {
        std::lock_guard lock(inc.Lock);
        scouts.swap(inc.Scouts);
        inc.AutoPool.clear();
        inc.ManualPool.clear();
    }
    for (auto& s : scouts) {
        s->Quit();
        s.reset();
    }
    // 5, 6: the servants, at most 5000 ms.
    std::vector<uint32_t> servantIds;
    {
        std::lock_guard lock(inc.Lock);
        for (TServant* s : inc.Servants) {
            servantIds.push_back(s->ThreadID());
            s->Terminate();
        }
    }
    inc.Wake.SetEvent();
    const auto deadline = TClock::now() + std::chrono::milliseconds(5000);
    while (GTaskThreads > 0 && TClock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // 7. Servants that did not end in time keep the state: it is left alone.
    if (GTaskThreads > 0) {
        GInc.store(nullptr);
        return;
    }
    // A servant frees itself, then its thread still runs the thread-exit
    // clean-up: wait for the threads themselves to be gone, so that none is
    // still ending when the process exits (tools that stop every thread at
    // exit, such as the leak checker, can fail on a thread half gone).
    const auto threadGone = [](uint32_t id) {
        return ::access(("/proc/self/task/" + std::to_string(id)).c_str(), F_OK) != 0;
    };
    while (!std::all_of(servantIds.begin(), servantIds.end(), threadGone) && TClock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // No servant is left: the calls still queued never run, and their tasks
    // are freed here (children reach the root task as their parents go).
    TServant::FreeDropped(inc.Queue.DropAll());
    inc.Root.reset();
    delete GInc.load();
    GInc.store(nullptr);
}

bool TaskIncubatorStarted()
{
    return GInc.load() != nullptr;
}

int TaskIncubatorScoutCount()
{
    if (!GInc.load())
        return 0;
    std::lock_guard lock(GInc.load()->Lock);
    return int(GInc.load()->Scouts.size());
}

int TaskIncubatorServantCount()
{
    if (!GInc.load())
        return 0;
    std::lock_guard lock(GInc.load()->Lock);
    return int(GInc.load()->Servants.size());
}

int TaskThreadCount()
{
    return GTaskThreads;
}
