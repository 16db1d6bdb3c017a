// How the end-to-end harness sees the program's end through the run script:
// a crash, a sanitizer's report and a failure of the leak checker's own
// tracer each show as what they are, and only the last makes a run again.
// And how its clock watch sees a GUI thread held from its core: by the
// program's own threads, a stand-still; by other programs, excused.
#include "tests/TempFolder.h"
#include "tests/app/EndToEnd.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <sched.h>
#include <string>
#include <sys/resource.h>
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

// The time a core spent running anything (user, nice, system, interrupts,
// stolen) by the kernel's account of it in /proc/stat, in ns; -1 when unread.
qint64 CoreBusyNs(int cpu)
{
    QFile stat("/proc/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = "cpu" + QByteArray::number(cpu) + ' ';
    for (const QByteArray& line : stat.readAll().split('\n'))
        if (line.startsWith(name)) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() < 9)
                return -1;
            const qint64 ticks = f[1].toLongLong() + f[2].toLongLong() + f[3].toLongLong() + f[6].toLongLong() +
                                 f[7].toLongLong() + f[8].toLongLong();
            return ticks * (1000000000 / sysconf(_SC_CLK_TCK));
        }
    return -1;
}

// Spins until ms of wall time passed.
void SpinFor(int ms)
{
    QElapsedTimer spun;
    spun.start();
    while (spun.elapsed() < ms) {
    }
}

// What holds the core of the watched thread besides it.
enum class THold {
    OwnThreads,        // 24 busy threads of its own process
    ShortLivedThreads, // its own threads, each ending after 5 ms, 24 at a time
    OtherPrograms,     // three busy processes
};

// The test's own main thread stands for the program's GUI thread: it works
// on one core beside busy threads of its own process (more than a busy
// machine's other programs would put on that core), long-lived or living a
// few milliseconds each, or beside three busy processes, until it stood ready
// without the core for 400 ms. The clock never turns meanwhile, so the
// watch's longest is the whole time less what it excused. The kernel's
// account of the core (its busy time less the process's own) tells the wait
// other programs caused, the machine's other programs among them, so the
// case holds on a busy machine as on a quiet one: the watch excuses no more
// than that where the program's own threads held the core, however short
// each lived, and no less where other programs did.
TEST(EndToEnd, ClockWatchExcusesTheWaitOtherProgramsCausedNeverTheProgramsOwn)
{
    const QStringList clock{"status pnlDateTime 10:00:00"};
    const qint64 limitMs = 200; // a stand-still the program's own load must push past
    for (const THold hold : {THold::OwnThreads, THold::ShortLivedThreads, THold::OtherPrograms}) {
        const char* name = hold == THold::OwnThreads          ? "the program's own threads hold its core"
                           : hold == THold::ShortLivedThreads ? "the program's threads of a few ms each hold its core"
                                                              : "other programs hold its core";
        SCOPED_TRACE(name);
        const TOneCore core;
        ASSERT_GE(core.Cpu, 0);
        std::atomic<bool> done{false};
        std::vector<std::thread> threads;
        std::vector<pid_t> others;
        if (hold == THold::OwnThreads) {
            for (int i = 0; i < 24; ++i)
                threads.emplace_back([&] {
                    while (!done.load(std::memory_order_relaxed)) {
                    }
                });
        } else if (hold == THold::ShortLivedThreads) {
            for (int i = 0; i < 24; ++i)
                threads.emplace_back([&] {
                    while (!done.load(std::memory_order_relaxed))
                        std::thread([] { SpinFor(5); }).join();
                });
        } else {
            for (int i = 0; i < 3; ++i)
                if (const pid_t child = fork(); child == 0) {
                    volatile unsigned turns = 0;
                    for (;;)
                        turns = turns + 1;
                } else {
                    others.push_back(child);
                }
        }
        // The watch's sample, the core's account and the process's own time
        // (its ended threads' included, as the kernel reports it apart from
        // the watch) read at one moment: read again when the reader lost its
        // core in between.
        const auto sample = [&](qint64& busy, qint64& own) {
            TSchedSample read;
            for (int attempt = 0; attempt < 10; ++attempt) {
                read = SchedSampleOf(getpid());
                busy = CoreBusyNs(core.Cpu);
                rusage usage{};
                getrusage(RUSAGE_SELF, &usage);
                own = (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000000 +
                      (qint64(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000;
                if (std::chrono::steady_clock::now().time_since_epoch() - std::chrono::nanoseconds(read.AtNs) <
                    std::chrono::milliseconds(2))
                    break;
            }
            return read;
        };
        TClockStill watch;
        qint64 firstBusy = -1, lastBusy = -1, firstOwn = 0, lastOwn = 0;
        const TSchedSample first = sample(firstBusy, firstOwn);
        ASSERT_TRUE(first.Valid());
        EXPECT_LE(first.Cores, 1.0) << "the cores come from the affinity mask";
        watch.Look(clock, first);
        TSchedSample last = first;
        const QDeadlineTimer bound(120000);
        while (last.GuiQueuedNs - first.GuiQueuedNs < 400000000 && !bound.hasExpired()) {
            last = sample(lastBusy, lastOwn);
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
        ASSERT_GE(queuedMs, 400) << "the thread never waited for its core";
        ASSERT_GE(firstBusy, 0);
        // The share of the core's time beside the watched thread's that went
        // to other processes, and the wait that share stands for.
        const double room = double(last.AtNs - first.AtNs) - double(last.GuiRunNs - first.GuiRunNs);
        const double foreign = double(lastBusy - firstBusy) - double(lastOwn - firstOwn);
        const double share = std::clamp(foreign / room, 0.0, 1.0);
        const qint64 othersCausedMs = qint64(share * double(queuedMs));
        watch.Print(name);
        std::cout << "[ figure   ] " << name << ": " << queuedMs << " ms queued in "
                  << (last.AtNs - first.AtNs) / 1000000 << " ms, " << othersCausedMs
                  << " ms of it other programs' by the kernel's account of the core" << std::endl;
        // What the watch excuses beyond the wait others caused is a fault
        // where the program's own threads held the core, and what it
        // excuses short of it one where other programs did.
        if (hold == THold::OtherPrograms) {
            EXPECT_GE(watch.LongestExcused(), othersCausedMs - queuedMs / 4)
                << "another program's load was taken for the program's";
        } else {
            EXPECT_LE(watch.LongestExcused(), othersCausedMs + queuedMs / 4) << "the program's own load was excused";
            if (othersCausedMs < queuedMs / 4) {
                EXPECT_GE(watch.Longest(), limitMs) << "the program's own load held it past the limit, unexcused";
            }
        }
    }
}

// The watch times the clock by the settings the report lists, not by when a
// report happened to be read: settings a second apart read late or all at
// once are no stand-still, a gap between two settings is one, whether read
// at once or among the ring of the last settings, and so is the time since
// the newest setting up to the report's writing, or up to the look when no
// report was written for a second.
TEST(EndToEnd, ClockWatchTimesTheClocksOwnSettings)
{
    const auto nowMs = E2ESteadyMs;
    const auto report = [](const std::vector<qint64>& sets, qint64 at = -1) {
        QString line = "clockset";
        for (const qint64 ms : sets)
            line += ' ' + QString::number(ms);
        QStringList lines{"status pnlDateTime 10:00:00", line};
        if (at >= 0)
            lines << QString("reportat %1").arg(at);
        return lines;
    };
    // Settings up to a moment ahead, so no stand-still is going on.
    const qint64 t = nowMs() + 60000;
    TClockStill watch;
    watch.Look(report({t - 9000, t - 8000}), {});
    EXPECT_EQ(watch.Longest(), 1000);
    // Read once after four settings a second apart.
    watch.Look(report({t - 9000, t - 8000, t - 7000, t - 6000, t - 5000, t - 4000}), {});
    EXPECT_EQ(watch.Longest(), 1000);
    // A setting 2.5 s after the last, then one a second later, read together.
    watch.Look(report({t - 5000, t - 4000, t - 1500, t - 500}), {});
    watch.Look(report({t - 1500, t - 500}), {});
    EXPECT_EQ(watch.Longest(), 2500);
    // A report written 400 ms after a setting, read 900 ms later: 400 ms.
    TClockStill written;
    const qint64 n = nowMs();
    written.Look(report({n - 2300, n - 1300}, n - 900), {});
    written.Look(report({n - 2300, n - 1300}, n - 900), {});
    EXPECT_EQ(written.Longest(), 1000);
    // No setting for 3 s, no report written for 2: counted up to the look.
    TClockStill still;
    still.Look(report({n - 4000, n - 3000}, n - 2000), {});
    EXPECT_GE(still.Longest(), 3000);
}

// The cores a CPU quota leaves, from the text of /proc/<pid>/cgroup and the
// control groups' files: cgroup v2 (also mounted beside v1 under "unified"),
// v1 with cpu alone or beside cpuacct, a limit set on a parent, a container
// that sees its own group as the root.
TEST(EndToEnd, TheCoresOfACpuQuotaAreReadFromTheControlGroups)
{
    struct TCase {
        const char* Name;
        QByteArray Cgroups;
        std::map<std::string, QByteArray> Files;
        double Cores;
    };
    const std::vector<TCase> cases{
        {"v2, two cores", "0::/user.slice/run\n", {{"/sys/fs/cgroup/user.slice/run/cpu.max", "200000 100000\n"}}, 2},
        {"v2, no limit", "0::/user.slice/run\n", {{"/sys/fs/cgroup/user.slice/run/cpu.max", "max 100000\n"}}, 0},
        {"v2, a parent's limit",
         "0::/user.slice/run\n",
         {{"/sys/fs/cgroup/user.slice/run/cpu.max", "max 100000\n"},
          {"/sys/fs/cgroup/user.slice/cpu.max", "150000 100000\n"}},
         1.5},
        {"v2, the least of the group and its parent",
         "0::/a/b\n",
         {{"/sys/fs/cgroup/a/b/cpu.max", "300000 100000\n"}, {"/sys/fs/cgroup/a/cpu.max", "100000 50000\n"}},
         2},
        {"v2 in a container that sees its group as the root",
         "0::/docker/4f2a\n",
         {{"/sys/fs/cgroup/cpu.max", "200000 100000\n"}},
         2},
        {"v2 beside v1", "4:memory:/x\n1:cpu:/\n0::/\n", {{"/sys/fs/cgroup/unified/cpu.max", "50000 100000\n"}}, 0.5},
        {"v1 with cpuacct",
         "5:cpu,cpuacct:/docker/4f2a\n",
         {{"/sys/fs/cgroup/cpu,cpuacct/docker/4f2a/cpu.cfs_quota_us", "200000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/docker/4f2a/cpu.cfs_period_us", "100000\n"}},
         2},
        {"v1, no limit",
         "1:cpu:/\n",
         {{"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "-1\n"}, {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
         0},
        {"v1, a limit on another controller's group is not the cpu's",
         "2:cpuacct:/a\n1:cpu:/\n",
         {{"/sys/fs/cgroup/cpuacct/a/cpu.cfs_quota_us", "100000\n"},
          {"/sys/fs/cgroup/cpuacct/a/cpu.cfs_period_us", "100000\n"}},
         0},
        {"no control groups", "", {}, 0},
    };
    for (const TCase& c : cases) {
        const auto read = [&](const std::string& file) {
            const auto f = c.Files.find(file);
            return f == c.Files.end() ? QByteArray() : f->second;
        };
        EXPECT_DOUBLE_EQ(CpuQuotaCores(c.Cgroups, read), c.Cores) << c.Name;
    }
}

} // namespace

#endif
