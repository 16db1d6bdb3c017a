#pragma once
// Loads the test feed plug-in the way the host does (dlopen, GetDataFeed) and
// unloads it (Deactivate, Finalize, dlclose); with the application object and
// a condition wait that runs the event loop, for the host tests.
#include "core/contract/DataFeedIntf.h"
#include "tests/WidgetApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>

inline QApplication& TestApplication()
{
    return *WidgetTestApp();
}

// Runs the event loop until cond holds; false after timeoutMs.
template <class F> bool WaitFor(F cond, int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

class TTestFeedPlugin {
public:
    TTestFeedPlugin()
    {
        FModule = ::dlopen(HV_TESTFEED_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!FModule)
            throw std::runtime_error(::dlerror());
        auto get = reinterpret_cast<TGetDataFeedProc>(::dlsym(FModule, GetDataFeedExport));
        FFinalize = reinterpret_cast<TFinalizeProc>(::dlsym(FModule, FinalizeExport));
        FCommand = reinterpret_cast<void (*)(const char*)>(::dlsym(FModule, "TestFeedCommand"));
        FPending = reinterpret_cast<int (*)()>(::dlsym(FModule, "TestFeedPending"));
        FTakeLog = reinterpret_cast<int (*)(char*, int)>(::dlsym(FModule, "TestFeedTakeLog"));
        if (!get || !FFinalize || !FCommand || !FPending || !FTakeLog)
            throw std::runtime_error("test feed exports missing");
        get(&Feed);
    }

    ~TTestFeedPlugin() { Unload(); }

    // What the host does at shutdown; returns dlclose's answer.
    int Unload()
    {
        if (!FModule)
            return 0;
        if (Feed)
            Feed->Deactivate();
        FFinalize();
        Feed = nullptr;
        const int rc = ::dlclose(FModule);
        FModule = nullptr;
        return rc;
    }

    void Command(const std::string& line) { FCommand(line.c_str()); }

    // Waits, without running the event loop, until the feed thread has done
    // every command: what it sent is queued, none of it delivered yet.
    void Settle()
    {
        while (FPending() > 0)
            std::this_thread::yield();
    }

    std::string TakeLog()
    {
        char buf[8192];
        FTakeLog(buf, sizeof buf);
        return buf;
    }

    std::string Name() const { return GUIDToString(Feed->GetIdent()); }

    IDataFeed* Feed = nullptr;

private:
    void* FModule = nullptr;
    TFinalizeProc FFinalize = nullptr;
    void (*FCommand)(const char*) = nullptr;
    int (*FPending)() = nullptr;
    int (*FTakeLog)(char*, int) = nullptr;
};
