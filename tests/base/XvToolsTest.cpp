/*
 * Exercises three helpers: the reader of version records embedded in binaries, the object that
 * carries values from a worker thread to a handler on the main thread, and the activator that runs
 * its event later. The version tests look up the record defined here for the test program itself
 * and records written into temporary files. The thread and activator tests first call TestApp,
 * then make their objects on the main thread, and depend on WaitUntil to let the message loop
 * deliver what is pending.
 */
#include "tests/TempFolder.h"
#include "base/threads/ThreadSynchronizer.h"
#include "base/threads/XvActivator.h"
#include "base/XvVersionInfo.h"

#include "platform/ExceptionHandler.h"
#include "platform/Messages.h"

#include "tests/platform/QtTestApp.h"

#include <gtest/gtest.h>

#include <QDir>

#include <atomic>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

HV_DEFINE_VERSION_RECORD(MakeVersionRecord(2, 0, 3, 417, vfPreRelease | vfPrivateBuild, 0x0409, 1252,
                                           {{"Orvel", "Base library tests", "2.0.3.417", "tests_base",
                                             "Copyright Orvel", "", "tests_base", "Halvern", "2.0", ""}}));

namespace {

// The unnamed stream closes at the end of its statement, so the file is complete when the path is
// returned. An existing file of that name is replaced.
std::string WriteFile(const TTempFolder& dir, const std::string& name, const std::string& bytes)
{
    const std::string path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string RecordBytes(const TVersionRecord& r)
{
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

} // namespace

TEST(XvVersionInfo, RunningProgramReadsItsBuiltInRecord)
{
    TXvVersionInfo v;
    ASSERT_TRUE(v.HasRecord());
    EXPECT_EQ(v.MajorVersion(), 2);
    EXPECT_EQ(v.MinorVersion(), 0);
    EXPECT_EQ(v.Release(), 3);
    EXPECT_EQ(v.Build(), 417);
    EXPECT_TRUE(v.HasAttribute(vaPreRelease));
    EXPECT_TRUE(v.HasAttribute(vaPrivateBuild));
    EXPECT_FALSE(v.HasAttribute(vaDebug));
    EXPECT_EQ(v.CompanyName(), "Orvel");
    EXPECT_EQ(v.FileVersion(), "2.0.3.417");
    EXPECT_EQ(v.ProductName(), "Halvern");
    EXPECT_EQ(v.Comments(), "");
    // The key is the language and then the code page, four hex digits each: 0x0409 and 1252, which
    // is 0x04E4.
    EXPECT_EQ(v.TranslationKey(), "040904E4");
    EXPECT_EQ(v.Language(), "English (United States)");
    EXPECT_GT(v.ModifyDate(), 40000.0);
}

TEST(XvVersionInfo, RecordsInFilesAndFilesWithout)
{
    const TTempFolder dir("hv-version");
    TVersionRecord german = MakeVersionRecord(1, 2, 3, 4, 0, 0x0407, 1252, {{"Firma"}});
    // The reader has to stop at the field's 128 bytes here instead of looking for a zero.
    std::memset(german.Strings[vsComments], 'c', sizeof german.Strings[vsComments]); // full field, no terminator
    struct TCase {
        const char* Why;
        std::string Bytes;
        bool Has;
        const char* Key;
    };
    const TCase cases[] = {
        {"record after other bytes", std::string(1000, '\x7f') + RecordBytes(german) + "tail", true, "040704E4"},
        {"no record", "just text", false, "040904E4"},
        {"empty file", "", false, "040904E4"},
        {"record cut short", RecordBytes(german).substr(0, 100), false, "040904E4"},
    };
    for (const TCase& c : cases) {
        // Without a file name the object describes the running program, so the empty strings
        // expected below also show that none of that carries over.
        TXvVersionInfo v;
        v.SetFileName(WriteFile(dir, "f", c.Bytes));
        EXPECT_EQ(v.HasRecord(), c.Has) << c.Why;
        EXPECT_EQ(v.TranslationKey(), c.Key) << c.Why;
        EXPECT_EQ(v.CompanyName(), c.Has ? "Firma" : "") << c.Why;
        EXPECT_EQ(v.Comments(), c.Has ? std::string(128, 'c') : "") << c.Why;
        EXPECT_EQ(v.MajorVersion() + v.Build(), c.Has ? 5 : 0) << c.Why;
    }
    TXvVersionInfo missing;
    missing.SetFileName(dir / "none");
    EXPECT_FALSE(missing.HasRecord());
    EXPECT_EQ(missing.ModifyDate(), 0.0);
    // The library that reads records holds no signature in the clear.
    TXvVersionInfo library;
    library.SetFileName(QCoreApplication::applicationDirPath().toStdString() + "/libbase.so");
    EXPECT_FALSE(library.HasRecord());
}

TEST(ThreadSynchronizer, ThousandPostsFromWorkerArriveInOrder)
{
    TestApp();
    TThreadSynchronizer sync;
    std::vector<int> got;
    sync.OnData = [&](TThreadSynchronizer*, const TSynchroValues& v) {
        EXPECT_TRUE(IsMainThread());
        got.push_back(v.at(0).toInt());
        EXPECT_EQ(v.at(1).toString(), QString("v%1").arg(v.at(0).toInt()));
    };
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i)
            sync.Post(i, QString("v%1").arg(i));
    });
    // Joining before the loop runs works only because Post does not wait for the handler.
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return got.size() == 1000; }));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(got[i], i);
}

TEST(ThreadSynchronizer, SendWaitsQueueDeliversInOrderAndRaisingHandlerIsReported)
{
    TestApp();
    TThreadSynchronizer sync;
    std::vector<int> got;
    sync.OnData = [&](TThreadSynchronizer*, const TSynchroValues& v) {
        if (v.at(0).toInt() < 0)
            throw std::runtime_error("handler failed");
        got.push_back(v.at(0).toInt());
    };
    sync.OnDataEx = [](TThreadSynchronizer*, const TSynchroValues& v, int& rslt) { rslt = v.at(0).toInt() + 1; };
    std::string shown;
    SetExceptionHandler([&](std::exception_ptr e) { shown = ExceptionMessage(e); });

    std::atomic<bool> sent{false};
    std::atomic<int> ex{0};
    std::thread worker([&] {
        // Send returns after the handler has run, so reading got from this thread does not overlap
        // the main thread's push.
        sync.Send(7);
        sent = got.size() == 1; // OnData ran before Send returned
        ex = sync.SendArrayEx({41});
        for (int i = 0; i < 5; ++i)
            sync.Queue(100 + i);
        sync.Post(-1);
    });
    // The loop has to run before the join: the worker waits in Send for the main thread, and
    // joining first would block both. The six values are 7 and the five queued ones; -1 raises and
    // is not stored.
    ASSERT_TRUE(WaitUntil([&] { return got.size() == 6 && !shown.empty(); }));
    worker.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(ex, 42);
    EXPECT_EQ(got, (std::vector<int>{7, 100, 101, 102, 103, 104}));
    EXPECT_EQ(shown, "handler failed");
    // The handler refers to the local string, so it is taken off before that string goes away.
    SetExceptionHandler(nullptr);
}

TEST(XvActivator, ExecutesLaterFromTheMessageLoop)
{
    TestApp();
    TXvActivator a;
    int runs = 0;
    a.OnExecute = [&](TXvActivator*) { ++runs; };
    a.ExecuteOnCreate = true;
    a.Loaded();
    EXPECT_EQ(runs, 0); // not at once
    ASSERT_TRUE(WaitUntil([&] { return runs == 1; }));
    TXvActivator quiet;
    quiet.OnExecute = [&](TXvActivator*) { ++runs; };
    quiet.Loaded(); // ExecuteOnCreate false: nothing
    a.PostExecute();
    ASSERT_TRUE(WaitUntil([&] { return runs == 2; }));
    // One more pass of the loop would bring out a late call from quiet or a second one from a.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
}
