#include "base/threads/XvThreads.h"

#include "base/threads/XvSynchro.h"

#include "platform/ExceptionHandler.h"

#include <algorithm>
#include <future>
#include <unistd.h>

namespace {

// Registry of live threads and of their ids, made at first use and kept to
// the end of the process.
struct TRegistry {
    TRegistry()
    {
        Threads.Duplicates = dupAccept;
        Ids.Duplicates = dupAccept;
    }
    TThreadListEx Threads{true};
    TThreadListEx Ids{true};
};

TRegistry& Registry()
{
    static TRegistry* r = new TRegistry; // outlives threads ending at exit
    return *r;
}

void* IdItem(uint32_t id)
{
    return reinterpret_cast<void*>(uintptr_t(id));
}

void Register(TExceptionSafeThread* t, uint32_t id)
{
    Registry().Threads.Add(t);
    Registry().Ids.Add(IdItem(id));
}

void Unregister(TExceptionSafeThread* t, uint32_t id)
{
    Registry().Threads.Remove(t);
    Registry().Ids.Remove(IdItem(id));
}

} // namespace

TExceptionSafeThread::TExceptionSafeThread() = default;

TExceptionSafeThread::~TExceptionSafeThread()
{
    if (FThread.joinable()) {
        if (FThread.get_id() == std::this_thread::get_id())
            FThread.detach(); // freed by its own thread on termination
        else {
            FTerminated = true;
            FThread.join();
        }
    }
    if (FStarted)
        Unregister(this, FThreadID);
}

void TExceptionSafeThread::Start()
{
    if (FStarted.exchange(true))
        return;
    // The thread learns its id at once but runs Execute only after this
    // object is fully set up: a self-freeing thread may end at any moment
    // after that.
    std::promise<uint32_t> idPromise;
    std::future<uint32_t> id = idPromise.get_future();
    std::promise<void> goPromise;
    FThread = std::thread([this, p = std::move(idPromise), go = goPromise.get_future()]() mutable {
        p.set_value(uint32_t(::gettid()));
        go.wait();
        ThreadProc();
    });
    FThreadID = id.get();
    Register(this, FThreadID);
    goPromise.set_value();
}

int TExceptionSafeThread::WaitFor()
{
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
    return FReturnValue;
}

void TExceptionSafeThread::TerminateAndWait()
{
    FTerminated = true;
    WaitFor();
}

int TExceptionSafeThread::LiveThreadCount()
{
    const int n = Registry().Threads.LockList().Count();
    Registry().Threads.UnlockList();
    return n;
}

void TExceptionSafeThread::ThreadProc()
{
    std::exception_ptr error;
    try {
        Execute();
    } catch (...) {
        error = std::current_exception();
    }
    const bool freeIt = FreeOnTerminate;
    FFinished = true;
    try {
        DoTerminate();
    } catch (...) {
        if (error)
            HandleException(std::current_exception());
        else
            error = std::current_exception();
    }
    if (freeIt)
        delete this;
    // The object may be gone; the exception is ours alone now.
    if (error)
        HandleException(error);
}
