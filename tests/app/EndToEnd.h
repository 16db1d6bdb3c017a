// The harness of the end-to-end tests: the program under a real X server,
// started as `make run` starts it, its report and picture read back, and
// keyboard and mouse input given as a user's. The definitions are in
// EndToEnd.cpp.
#pragma once

#include "tests/Eventually.h"
#include "tests/TempFolder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)

namespace fs = std::filesystem;

// How long a wait for the program's start may take: a sanitized start-up on
// a loaded machine of two cores. What follows the start waits far less.
constexpr int E2EStartMs = 240000;
// How long a wait for what one step of input brings may take (a dialog, a
// window, a menu), on the same machine: a step that takes longer is a fault.
constexpr int E2EStepMs = 60000;
// How long a step whose input a loaded machine may drop (a click on a menu
// title, keys sent while a window becomes the active one) is given before it
// is tried again: such a step shows nothing at all, where a slow one shows
// its pop-up or dialog late, so a retry comes sooner than a step's wait.
constexpr int E2ERetryMs = 15000;
// How many steps a case may try again: a few dropped inputs on a loaded
// machine. A case that needs more fails, so that a step that works only now
// and then shows.
constexpr int E2ERetryBudget = 4;
// How long the work of the hostile modes' floods may take (a depth storm of
// 30 MB, an option chain of 50,000 rows): the sanitized program works through
// them at a fraction of a release build's pace, on a loaded machine of two
// cores for minutes. What the program shows meanwhile is bounded apart.
constexpr int E2EFloodMs = E2EStartMs;
// How long the program may take to end once told to (a termination
// request, or the last answer to File > Exit): a user waits no longer.
constexpr int E2EEndMs = 10000;
// How long a case waits for an end it asked for before it gives up: beyond
// E2EEndMs, so that a slow end is reported with its time, not as none.
constexpr int E2EEndWaitMs = 3 * E2EEndMs;

// Counts a step tried again in the running case and prints it; the case
// fails once it needed more than E2ERetryBudget of them.
void E2ERetry(const std::string& what);

// Prints a figure a case bounds (ms to answer, MB, s to end), so that a slow
// trend shows in the runs' output before a bound is reached.
void E2EFigure(const std::string& what, double value, const char* unit);

// Polls done until it holds, up to timeoutMs. The program rewrites its
// report at most four times a second: a look every 15 ms follows it
// closely without the test taking a core of its own.
bool E2EPoll(const std::function<bool()>& done, int timeoutMs);

// A pause for a change no report shows (a window manager's doing, a
// repeated key).
void E2EPause(int ms);

// Xvfb on a display it picks itself: it takes the first free one and says
// which once it accepts connections, so test runs side by side never share
// a display. Empty when it cannot start. screen: width x height x depth.
class TXvfb {
public:
    bool Start(const QString& screen = "1280x1024x24");
    ~TXvfb();
    QString Display;

private:
    std::unique_ptr<QProcess> Server;
};

// A window manager (openbox) on the display of x while this lives, where
// one is installed: windows are placed, framed, minimised and given the
// keyboard as on a desktop. It is waited for until it manages windows.
class TWindowManager {
public:
    explicit TWindowManager(const TXvfb& x);
    ~TWindowManager();
    bool Running() const;

private:
    std::unique_ptr<QProcess> FProcess;
};

// The report the program's screenshot hook writes beside its picture.
QStringList ReadReport(const QString& file);

// The report read again only once it was replaced: the program writes it
// whole under a new name each time, so its inode and time tell a new one.
class TReportReader {
public:
    explicit TReportReader(QString file = {}) : File(std::move(file)) {}
    const QStringList& Read();
    QString File;

private:
    struct TStamp {
        ino_t Inode = 0;
        time_t Seconds = 0;
        long Nanoseconds = 0;
        off_t Size = -1;
        bool operator==(const TStamp&) const = default;
    };
    TStamp Stamp;
    QStringList Lines;
};

bool HasLineStartingWith(const QStringList& lines, const QString& prefix);

// What the report says of the chart of a symbol whose ident ends with
// symbol: its bar count (-1 when no such chart) and its last bar.
struct TChartLine {
    int Bars = -1;
    QString LastBar;
};

TChartLine ChartOf(const QStringList& lines, const QString& symbol);

// What the data server's --timing file says: when it accepted each
// connection (ms since its start) and the longest answer to its keep-alive.
struct TServerTiming {
    std::vector<long> AcceptedAt;
    long KeepAliveAnswerMs = -1;
};

TServerTiming ReadTiming(const QString& file);

// The program's home for what a case stores before the program starts
// (settings, schemes, strategies): HALVERN_HOME names it while this lives.
class TUseHome {
public:
    explicit TUseHome(const fs::path& home);
    ~TUseHome();
    TUseHome(const TUseHome&) = delete;
    TUseHome& operator=(const TUseHome&) = delete;

private:
    bool FHad = false;
    std::string FOld;
};

// A port of loopback free at the time of asking.
uint16_t FreePort();

// What the report says of a grid of the first window of a class: its rows,
// its cells that hold a text and a checksum of the texts (-1s when absent).
struct TGridLine {
    int Rows = -1;
    int Filled = -1;
    QString Sum;
};

// The report's lines of the first window of a class, after its own line.
QStringList WindowLines(const QStringList& lines, const QString& windowClass);

TGridLine GridOf(const QStringList& lines, const QString& windowClass, const QString& grid);

// LeakSanitizer itself failed at the program's exit (its tracer crashed), so
// no leak check was made; a report of a leak or of any other sanitizer
// error is never taken for that.
bool LeakCheckerFailed(const QByteArray& output);

// A sanitizer's report in what the program wrote, from its first line on
// (a few lines of it); empty when there is none. A failure of the leak
// checker's own tracer is no report.
QString SanitizerReport(const QByteArray& output);

// Keyboard and mouse input given to the display server as a user's, through
// its XTEST extension (the libraries are opened at run time, and only the
// few types used are declared, so no X header meets Qt's).
class TXInput {
public:
    explicit TXInput(const QString& display);
    ~TXInput();
    TXInput(const TXInput&) = delete;
    TXInput& operator=(const TXInput&) = delete;
    bool Ready() const { return FDisplay != nullptr; }
    // Moves the pointer with no button held.
    void Move(int x, int y);
    void Click(int x, int y);
    // The right button, as for a context menu.
    void RightClick(int x, int y);
    static constexpr unsigned long Down = 0xFF54, Return = 0xFF0D, Alt = 0xFFE9;
    void Key(unsigned long keysym);
    // Changes a property of the root window: the display server tells each
    // client that watches the root (the program does) after what it
    // delivered to it before, as the input given so far.
    void Announce(long value);
    // keysym while modifier is held (Alt and a menu's letter).
    void Chord(unsigned long modifier, unsigned long keysym);

private:
    struct TDisplay;
    void* FX11 = nullptr;
    void* FXtst = nullptr;
    TDisplay* FDisplay = nullptr;
    TDisplay* (*FOpen)(const char*) = nullptr;
    int (*FClose)(TDisplay*) = nullptr;
    int (*FSync)(TDisplay*, int) = nullptr;
    unsigned char (*FKeycode)(TDisplay*, unsigned long) = nullptr;
    unsigned long (*FRoot)(TDisplay*) = nullptr;
    unsigned long (*FAtom)(TDisplay*, const char*, int) = nullptr;
    int (*FChange)(TDisplay*, unsigned long, unsigned long, unsigned long, int, int, const unsigned char*,
                   int) = nullptr;
    int (*FMotion)(TDisplay*, int, int, int, unsigned long) = nullptr;
    int (*FButton)(TDisplay*, unsigned, int, unsigned long) = nullptr;
    int (*FKey)(TDisplay*, unsigned, int, unsigned long) = nullptr;
};

// Starts a display server and its test input for a case, or skips the case
// where this machine can have neither.
#define E2E_DISPLAY(x, input)                                                                                          \
    TXvfb x;                                                                                                           \
    if (!x.Start())                                                                                                    \
        GTEST_SKIP() << "Xvfb cannot start here";                                                                      \
    TXInput input(x.Display);                                                                                          \
    if (!input.Ready())                                                                                                \
    GTEST_SKIP() << "the display server takes no test input"

// Asks the program whether it has handled the input given so far, and
// waits for its answer: the ask goes into "<shot>.ask", then a change of a
// root window property tells the program to read it once it has taken what
// came before (see ScreenshotWhenShown). The report then ends with
// "settled <number>"; with picture, shot holds the screen of that moment.
// False when no answer came within timeoutMs or the program ended.
bool E2ESettle(TXInput& marker, const QString& shot, bool picture, const std::function<bool()>& running,
               int timeoutMs = E2EStepMs);

// The sample data run.sh makes when a run's home has none, copied from the
// one made once per build: making it costs a run seconds of the machine.
void E2ESampleData(const fs::path& sample);

// How a program told to end ended: a termination signal asks nothing, so
// any dialog shown after it (that was not open before) is a fault; after
// File > Exit, nothing may be shown once its last question was answered.
// Each end prints the milliseconds from the signal (or that answer) to the
// end of the process. The run script passes the program's own end on (its
// status, or the signal that ended it), so a crash shows as one.
struct TProgramEnd {
    bool Ended = false; // the process ended within the time given
    long long Ms = -1;  // from the signal or the last answer to the end
    QString Dialog;     // the first dialog shown after it; empty when none
    int ExitCode = -1;
    bool Crashed = false;       // ended by a signal
    QString Report;             // a sanitizer's report in its output (see SanitizerReport)
    bool CheckerFailed = false; // the leak checker's own tracer failed at the exit
    // The end whole: within E2EEndMs, with status 0, no signal, no
    // sanitizer report and no dialog after the signal or the last answer.
    bool Clean() const { return EndedWell() && ExitCode == 0; }
    // All of Clean but the status, which is the leak checker's own: its
    // tracer failed at the exit, so no leak check was made.
    bool OnlyTheCheckerFailed() const { return EndedWell() && ExitCode != 0 && CheckerFailed; }
    std::string Describe() const;

private:
    bool EndedWell() const { return Ended && Ms <= E2EEndMs && Dialog.isEmpty() && !Crashed && Report.isEmpty(); }
};

// Whether a run whose end a case judges is made again: only when its end
// was clean but for the status, which the leak checker's failed tracer set
// (see TProgramEnd::OnlyTheCheckerFailed), and the case has no failure.
// The run again counts as a retry, named by what and the reason.
bool E2ERunAgain(const TProgramEnd& end, const std::string& what);

// Runs a case's start of the program to the end it times (run fills end)
// and checks that end whole (TProgramEnd::Clean); runs it again where
// E2ERunAgain says so.
void E2EJudgeEnd(const std::string& what, const std::function<void(TProgramEnd& end)>& run);

// The key that answers a question of File > Exit, given the report that
// shows it.
using TExitAnswer = std::function<unsigned long(const QStringList& report)>;

// What the kernel counted of a process at one moment, for the clock watch.
struct TSchedSample {
    qint64 AtNs = 0;         // when it was read (monotonic)
    qint64 GuiQueuedNs = -1; // the main (GUI) thread's time ready without a core
    qint64 GuiRunNs = 0;     // the main thread's time on a core
    qint64 ProcessRunNs = 0; // the time on a core of all its threads, ended ones included
    double Cores = 0;        // the cores it may use: its affinity, less under a CPU quota
    bool Valid() const { return GuiQueuedNs >= 0 && Cores > 0; }
};
// The sample of process pid now; not Valid() when it cannot be read.
TSchedSample SchedSampleOf(qint64 pid);
// The cores' time a CPU quota leaves a process, in cores (1.5: one and a
// half), the least of its control groups' and their parents' limits (cgroup
// v2 cpu.max, v1 cpu.cfs_quota_us over cpu.cfs_period_us); 0 when none
// limits it. cgroups: the text of /proc/<pid>/cgroup; read: a file's text.
double CpuQuotaCores(const QByteArray& cgroups, const std::function<QByteArray(const std::string&)>& read);

// The program started as `make run` starts it: scripts/run.sh on the test
// build, under a home of its own, with the data server on a free port (and
// the data server's extra options), in a process group of its own so that
// a failed test ends the script, the program and the data server together.
class TProgramRun {
public:
    // shotFolder: where the display server's picture goes (empty: the
    // run's home); runs side by side never share one. The hook writes the
    // report alone, and the picture when asked (Picture()). watchPace: the
    // program's own pace and memory are watched, so its sanitizer keeps a
    // small quarantine. judgeLeaks: the leak report at the program's exit
    // is judged, so allocations are unwound in full for it (which costs the
    // program a third of its time).
    TProgramRun(const TXvfb& x, const QString& serverOptions = {}, const fs::path& shotFolder = {},
                bool watchPace = false, bool judgeLeaks = false);
    ~TProgramRun();
    bool Running();
    // The report the program's screenshot hook writes beside its picture.
    QStringList Report() const { return Reader.Read(); }
    // Waits until the program has handled the input given so far and its
    // report shows what came of it.
    bool Settle();
    // The program's picture of the screen as it is now, into Shot.
    bool Picture();
    // A counter of the data server ("connections", "logins", "keepalives").
    int ServerCount(const QString& name) const;
    // Ends the data server's trades (its streams and ticks); true once its
    // statistics say so.
    bool QuietServer();
    // The resident memory of the program itself (kB), 0 when not found.
    long ProgramKb() const;
    // What the kernel counted of the program now (its GUI thread's time
    // ready without a core, its threads' time on one), for TClockStill.
    TSchedSample Sched() const { return SchedSampleOf(ProgramPid()); }
    // Ends the program as a termination request does, or by File > Exit
    // with each question answered as answer says (see TProgramEnd).
    TProgramEnd Terminate(int withinMs = E2EEndWaitMs);
    TProgramEnd Exit(TXInput& input, const TExitAnswer& answer = {}, int withinMs = E2EEndWaitMs);

    TTempFolder Home;
    QString Display, Shot, Stats;
    uint16_t ApiPort = 0;
    QProcess Run;
    QByteArray Output;

private:
    // The program's own process (not the run script's), 0 when not found.
    qint64 ProgramPid() const;
    mutable qint64 FPid = 0;
    mutable TReportReader Reader;
    std::unique_ptr<TXInput> Marker;
};

// The steady clock's milliseconds (CLOCK_MONOTONIC), as the program's report
// times what it tells.
qint64 E2ESteadyMs();

// The longest the program's clock (its status bar's) stood still, from the
// reports looked at: between the settings the report's "clockset" line
// times (to the millisecond, however seldom the report is written or read),
// else between the looks that saw its text change; less what of its GUI
// thread's time ready without a core other programs can have caused: the
// queued time of an interval is excused in the share of the cores' time the
// program's other threads left unused (none while they held every core the
// program may use), so a window frozen by the program's own workers fails
// on a busy machine as on a quiet one, while a machine that starves the
// whole program does not.
class TClockStill {
public:
    TClockStill() { FSince.start(); }
    // Takes the clock of a report read now and the program's sample
    // (TProgramRun::Sched) read with it.
    void Look(const QStringList& lines, const TSchedSample& sample);
    // The longest so far, the stand-still going on included.
    qint64 Longest() const { return std::max(FLongest, Still()); }
    // The milliseconds excused of the longest stand-still.
    qint64 LongestExcused() const { return Still() >= FLongest ? FExcused : FLongestExcused; }
    // Prints the longest as a figure with the milliseconds excused beside it.
    void Print(const std::string& what) const;
    // The queued time of one interval excused as above (ns).
    static qint64 Excusable(const TSchedSample& from, const TSchedSample& to);

private:
    qint64 Still() const;
    // Takes a stand-still that ended, less the milliseconds excused.
    void Ended(qint64 ms);
    QElapsedTimer FSince;
    QString FLast;
    qint64 FSetMs = -1;    // the newest clock setting seen (steady clock ms)
    qint64 FRunningMs = 0; // the stand-still since it at the last look
    TSchedSample FPrevious;
    qint64 FLongest = 0, FLongestExcused = 0, FExcused = 0, FExcusedNs = 0;
};

// Waits for done while the program runs, as long as a step may take (or
// timeoutMs); lines holds the last report read. False when the program ended.
bool WaitWhileRunning(TProgramRun& program, QStringList& lines, const std::function<bool(const QStringList&)>& done,
                      int timeoutMs = E2EStepMs);

// The environment of the program under test: its own home, the data server
// on a free port, the display server x, the picture and report into shot.
QProcessEnvironment ProgramEnvironment(const TXvfb& x, const std::string& home, const QString& shot);

// The rest of a "chart" line of the report as fields: "periodicity 0 1"
// gives {"periodicity", "0 1"} and so on.
struct TChartShows {
    int Bars = -1;
    QString Periodicity; // "<periodicity> <interval>"
    int Slots = -1, First = -1, Last = -1;
    QString State;
};

TChartShows ShowsOf(const QStringList& lines, const QString& symbol);

// One start of the program through scripts/run.sh under a given home, with
// its report and output at hand.
class TLiveProgramRun {
public:
    TLiveProgramRun(const TXvfb& x, const std::string& home);
    ~TLiveProgramRun();
    bool Running();
    // Waits until the report satisfies done (false when the program ended
    // first or the time ran out). Waits for what follows a step of input
    // take E2EStepMs by default; a wait for the program's start says
    // E2EStartMs.
    bool WaitFor(const std::function<bool(const QStringList&)>& done, int timeoutMs = E2EStepMs);
    // The data server run.sh started: its process is in the program's group.
    pid_t DataServer() const;
    int Port() const;
    // Clicks the chart window's periodicity button of symbol and picks the
    // entry steps down its menu.
    bool ChoosePeriodicity(TXInput& input, const QString& symbol, int steps);
    // Lets the program take what was sent: waits until it has handled the
    // input given so far and its report shows what came of it.
    bool Settle() { return Ask(false); }
    // Waits (as long as a start-up may take) until the first workspace's
    // chart of symbol holds its bars and no dialog is open, then lets the
    // program settle: where most cases start.
    bool WaitForChartReady(const QString& symbol);
    // The program's picture of the screen as it is now, into Shot.
    bool Picture() { return Ask(true); }
    // Ends the program as a termination request does: true once it ended
    // with no dialog shown after the signal, no crash and no sanitizer
    // report (see TProgramEnd).
    bool Stop(TXInput& input);
    // The same, and how it ended.
    TProgramEnd Terminate(int withinMs = E2EEndWaitMs);
    // File > Exit, each question answered as answer says.
    TProgramEnd Exit(TXInput& input, const TExitAnswer& answer = {}, int withinMs = E2EEndWaitMs);

    QString Shot;
    QProcess Run;
    QByteArray Output;
    QStringList Lines;
    // Where the program's local API listens.
    uint16_t ApiPort = 0;

private:
    bool Ask(bool picture);

    QString Display;
    TReportReader Reader;
    std::unique_ptr<TXInput> Marker;
};

// Removes the picture and report a finished run left in home, so that only
// the next run's count; returns the picture's path.
QString E2EForgetRun(const std::string& home);

// A copy of the program's picture of the screen as it is now in the build
// folder, to be looked at.
void KeepShot(TLiveProgramRun& run, const char* name);

bool JournalSays(const QStringList& lines, const QString& text);

// What an X program (of x11-utils, a window manager's tools) prints about
// the display of x; empty when it fails.
QString E2EXTool(const TXvfb& x, const QString& program, const QStringList& args);

// The largest top-level X window titled title, as a decimal id for the X
// tools; empty when there is none.
QString E2EXWindowOf(const TXvfb& x, const QString& title);

// Where an X window is on the screen; null while it is not viewable.
QRect E2EXWindowPlace(const TXvfb& x, const QString& id);

// The state a window manager gave a top-level X window ("Normal", "Iconic",
// "Withdrawn"); empty while no window manager manages it.
QString E2EXWindowState(const TXvfb& x, const QString& id);

// Minimises a top-level X window as its title bar's button does: waits until
// the window manager manages it (WM_STATE Normal, the window viewable in its
// frame; a minimise asked before then is lost, and the window is briefly not
// viewable while it is reparented), asks, and waits for WM_STATE Iconic.
// False when the window manager never managed or never minimised it.
bool E2EXMinimise(const TXvfb& x, const QString& id);

// Where the report places a thing: "<kind> <name> x y w h" (the name may
// hold spaces); the first listed; a null rectangle when none is.
QRect PlaceOf(const QStringList& lines, const QString& kind, const QString& name);

// The chart dialogs from the chart's context menu: the menu key on the
// focused chart opens it, and the entry named is clicked where the report
// places it.
bool ChartDialogsOpenFromMenu(TLiveProgramRun& run, TXInput& input, const QString& symbol, const QString& entry);

// Opens the menu's entry until shown holds for the report: a loaded machine
// may drop the first keys while the chart window becomes the active one.
bool ChartDialogsOpenUntil(TLiveProgramRun& run, TXInput& input, const QString& symbol, const QString& entry,
                           const std::function<bool(const QStringList&)>& shown);

bool ShowsDialog(const QStringList& lines, const QString& title);

// A file under folder whose bytes hold text.
bool SomeFileHolds(const fs::path& folder, const QByteArray& text);

// Where the report places a control: the last four numbers of the first
// line that starts with prefix; an empty rectangle when none.
QRect MainWindowE2EPlace(const QStringList& lines, const QString& prefix);

// Gives the keyboard to the top-level window under (x, y), as a window
// manager does on a click; there is none under Xvfb. False when it cannot.
bool MainWindowE2EFocusAt(const QString& display, int x, int y);

void MainWindowE2EClick(TXInput& input, const QRect& r);

// Clicks a menu title, then each entry of path once the program's report
// shows it in an open pop-up: a loaded machine drops keys sent before a
// pop-up is open. Tries again after Escape when a step never shows.
bool E2EPickMenu(TXInput& input, const QString& shot, const QString& title, const QStringList& path);

// What the two ways of running the program offer the end helpers. Running
// gathers what the program wrote into Output.
struct TProgramControl {
    QProcess& Process;
    std::function<bool()> Running;
    std::function<QStringList()> Report;
    std::function<bool()> Settle;
    QString Display, Shot;
    const QByteArray& Output;
};

// Sends the termination signal (the run script passes it on to the program)
// and waits up to withinMs for the process to end.
TProgramEnd E2ETerminate(const TProgramControl& program, int withinMs);

// File > Exit from the menu; each question it asks is answered as a user
// does, once it has the keyboard (the program gives it to the question as
// it opens): the key answer gives for the report, its default button's
// Return when none is given. Waits up to withinMs for the process to end
// from the last answer.
TProgramEnd E2EExit(const TProgramControl& program, TXInput& input, const TExitAnswer& answer, int withinMs);

#endif
