#pragma once
// The base of every worker thread of the library. An exception that leaves
// Execute goes to the process-wide exception display (platform/
// ExceptionHandler.h); it never ends the process.
//
// A thread runs once Start is called: the derived object must be complete
// before its Execute may run, so a class whose threads start at once calls
// Start at the end of its constructor and is final. A class that overrides
// Execute ends the thread in its own destructor (TerminateAndWait), before
// its members go.
#include <atomic>
#include <cstdint>
#include <thread>

class TExceptionSafeThread {
public:
    TExceptionSafeThread();
    virtual ~TExceptionSafeThread();
    TExceptionSafeThread(const TExceptionSafeThread&) = delete;
    TExceptionSafeThread& operator=(const TExceptionSafeThread&) = delete;

    // Starts the system thread (once) and registers it.
    void Start();
    // Asks Execute to end; it tests Terminated().
    void Terminate() { FTerminated = true; }
    // Waits for the thread to end and returns its return value. Not for a
    // thread that frees itself.
    int WaitFor();

    bool Terminated() const { return FTerminated; }
    bool Finished() const { return FFinished; }
    bool Started() const { return FStarted; }
    // The system's id of the thread, 0 before Start.
    uint32_t ThreadID() const { return FThreadID; }
    int ReturnValue() const { return FReturnValue; }

    // Set before Start: the object deletes itself when the thread ends.
    bool FreeOnTerminate = false;

    // Live threads of this class family (the registry's size).
    static int LiveThreadCount();

protected:
    virtual void Execute() = 0;
    // Runs in the thread after Execute, whether it returned or raised.
    virtual void DoTerminate() {}
    void SetReturnValue(int value) { FReturnValue = value; }
    // Terminates the thread and waits for it; harmless when not running.
    void TerminateAndWait();

private:
    void ThreadProc();

    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FStarted{false};
    std::atomic<uint32_t> FThreadID{0};
    std::atomic<int> FReturnValue{0};
};
