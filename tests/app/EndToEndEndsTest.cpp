// How the end-to-end harness sees the program's end through the run script:
// a crash, a sanitizer's report and a failure of the leak checker's own
// tracer each show as what they are, and only the last makes a run again.
// And how its clock watch sees a GUI thread held from its core: by the
// program's own threads, a stand-still; by other programs, excused.
#include "tests/TempFolder.h"
#include "tests/app/EndToEnd.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)

namespace {

void WriteScript(const fs::path& file, const std::string& body)
{
    QFile f(QString::fromStdString(file.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString("#!/bin/sh\n" + body));
    f.close();
    fs::permissions(file, fs::perms::owner_all);
}

struct TFakeEnd {
    const char* Name;
    const char* OnSignal; // what the stand-in for the program does on the termination signal (no ')
    bool Clean, Crashed, Reported, CheckerOnly;
};

// A build folder whose program is a stand-in that says it is up, then does
// OnSignal when told to end; run.sh starts it as it starts the program.
TEST(HarnessEnds, TheRunScriptPassesTheProgramsOwnEndOn)
{
    const TFakeEnd cases[] = {
        {"ends with status 0", "exit 0", true, false, false, false},
        {"killed by a signal", "kill -SEGV $$", false, true, false, false},
        {"a sanitizer's report", "echo \"==1==ERROR: AddressSanitizer: heap-use-after-free\"; exit 1", false, false,
         true, false},
        {"the leak checker's tracer failed",
         "echo \"Tracer caught signal 11\"; echo \"==1==LeakSanitizer has encountered a fatal error.\"; exit 1", false,
         false, false, true},
    };
    for (const TFakeEnd& c : cases) {
        SCOPED_TRACE(c.Name);
        const TTempFolder build("hv-e2e-fake-build");
        const fs::path bin = fs::path(build.Path()) / "bin";
        fs::create_directories(bin);
        WriteScript(bin / "first_run", "exit 0\n");
        WriteScript(bin / "console", std::string("ulimit -c 0\ntrap '") + c.OnSignal +
                                         "' TERM\necho the program is up\nwhile :; do sleep 0.05; done\n");
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HALVERN_SHARING_PORT", "0");
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.setChildProcessModifier([] { ::setpgid(0, 0); });
        run.start("/bin/bash", {HV_RUN_SCRIPT, QString::fromStdString(build.Path()),
                                QString::fromStdString(build.Path() + "/sample")});
        ASSERT_TRUE(run.waitForStarted());
        QByteArray output;
        const auto running = [&] {
            run.waitForReadyRead(0);
            output += run.readAll();
            return run.state() == QProcess::Running;
        };
        ASSERT_TRUE(E2EPoll([&] { return !running() || output.contains("the program is up"); }, E2EStepMs));
        const TProgramEnd end = E2ETerminate(
            {run, running, [] { return QStringList(); }, [] { return true; }, {}, {}, output}, E2EEndWaitMs);
        if (run.state() != QProcess::NotRunning)
            ::kill(-pid_t(run.processId()), SIGKILL);
        EXPECT_TRUE(end.Ended) << end.Describe();
        EXPECT_EQ(end.Clean(), c.Clean) << end.Describe();
        EXPECT_EQ(end.Crashed, c.Crashed) << end.Describe();
        EXPECT_EQ(!end.Report.isEmpty(), c.Reported) << end.Describe();
        EXPECT_EQ(end.OnlyTheCheckerFailed(), c.CheckerOnly) << end.Describe();
    }
}

// A run is made again only where the leak checker's failure is all that
// kept its end from being clean.
TEST(HarnessEnds, ARunIsMadeAgainOnlyForTheLeakCheckersOwnFailure)
{
    TProgramEnd checker;
    checker.Ended = true;
    checker.Ms = 800;
    checker.ExitCode = 1;
    checker.CheckerFailed = true;
    const auto with = [&](const std::function<void(TProgramEnd&)>& change) {
        TProgramEnd e = checker;
        change(e);
        return e;
    };
    EXPECT_FALSE(E2ERunAgain(with([](TProgramEnd& e) { e.Dialog = "Confirm"; }), "a dialog after the signal"));
    EXPECT_FALSE(E2ERunAgain(with([](TProgramEnd& e) { e.Ms = E2EEndMs + 1; }), "an end too slow"));
    EXPECT_FALSE(E2ERunAgain(with([](TProgramEnd& e) { e.Crashed = true; }), "a crash"));
    EXPECT_FALSE(E2ERunAgain(with([](TProgramEnd& e) { e.Report = "ERROR: LeakSanitizer"; }), "a report"));
    EXPECT_FALSE(E2ERunAgain(with([](TProgramEnd& e) { e.CheckerFailed = false; }), "a status of its own"));
    EXPECT_TRUE(E2ERunAgain(checker, "the checker's failure alone"));
}


// Pins the calling thread, and the threads and processes it makes after, to
// the first core it may use; gives it back its cores when done.
class TOneCore {
public:
    TOneCore()
    {
        sched_getaffinity(0, sizeof FOld, &FOld);
        for (int c = 0; c < CPU_SETSIZE && Cpu < 0; ++c)
            if (CPU_ISSET(c, &FOld))
                Cpu = c;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(Cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~TOneCore() { sched_setaffinity(0, sizeof FOld, &FOld); }
    int Cpu = -1;

private:
    cpu_set_t FOld;
};

// The test's own main thread stands for the program's GUI thread: it works
// on one core beside 24 busy threads of its own process (more than a busy
// machine's other programs would put on that core), or beside three busy
// processes, until it stood ready without the core for 300 ms. The clock
// never turns meanwhile, so the watch's longest is the whole time less what
// it excused.
TEST(EndToEnd, ClockWatchExcusesTheWaitOtherProgramsCausedNeverTheProgramsOwn)
{
    const QStringList clock{"status pnlDateTime 10:00:00"};
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "the program's own threads hold its core" : "other programs hold its core");
        const TOneCore core;
        ASSERT_GE(core.Cpu, 0);
        std::atomic<bool> done{false};
        std::vector<std::thread> threads;
        std::vector<pid_t> others;
        if (own)
            for (int i = 0; i < 24; ++i)
                threads.emplace_back([&] {
                    while (!done.load(std::memory_order_relaxed)) {
                    }
                });
        else
            for (int i = 0; i < 3; ++i)
                if (const pid_t child = fork(); child == 0) {
                    volatile unsigned turns = 0;
                    for (;;)
                        turns = turns + 1;
                } else
                    others.push_back(child);
        TClockStill watch;
        const TSchedSample first = SchedSampleOf(getpid());
        ASSERT_TRUE(first.Valid());
        watch.Look(clock, first);
        TSchedSample last = first;
        const QDeadlineTimer bound(120000);
        while (last.GuiQueuedNs - first.GuiQueuedNs < 300000000 && !bound.hasExpired()) {
            last = SchedSampleOf(getpid());
            watch.Look(clock, last);
        }
        done = true;
        for (auto& t : threads)
            t.join();
        for (const pid_t child : others) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        const qint64 queuedMs = (last.GuiQueuedNs - first.GuiQueuedNs) / 1000000;
        ASSERT_GE(queuedMs, 300) << "the thread never waited for its core";
        watch.Print(own ? "stand-still held by the program's own threads" : "stand-still held by other programs");
        if (own) {
            EXPECT_LT(watch.LongestExcused() * 2, queuedMs) << "the program's own load was excused";
            EXPECT_GE(watch.Longest(), queuedMs / 2);
        } else {
            EXPECT_GT(watch.LongestExcused() * 2, queuedMs) << "another program's load was taken for the program's";
        }
    }
}

} // namespace

#endif
