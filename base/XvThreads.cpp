#include "base/XvThreads.h"

#include "platform/ExceptionHandler.h"

#include <algorithm>
#include <future>
#include <unistd.h>
#include <vector>

namespace {

// Registry of live threads and of their ids.
// TODO-merge: the two lists become TThreadListEx with dupAccept.
std::mutex GRegistryLock;
std::vector<TExceptionSafeThread*> GThreads;
std::vector<uint32_t> GThreadIds;

void Register(TExceptionSafeThread* t, uint32_t id)
{
    std::lock_guard lock(GRegistryLock);
    GThreads.push_back(t);
    GThreadIds.push_back(id);
}

void Unregister(TExceptionSafeThread* t, uint32_t id)
{
    std::lock_guard lock(GRegistryLock);
    auto it = std::find(GThreads.begin(), GThreads.end(), t);
    if (it != GThreads.end())
        GThreads.erase(it);
    auto jt = std::find(GThreadIds.begin(), GThreadIds.end(), id);
    if (jt != GThreadIds.end())
        GThreadIds.erase(jt);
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
    std::lock_guard lock(GRegistryLock);
    return int(GThreads.size());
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
