// The end-to-end harness's definitions (see EndToEnd.h).
#include "tests/app/EndToEnd.h"

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)

#include "tests/SampleDataCache.h"

#include <QFile>
#include <QImage>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <netinet/in.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

// Tests done before looking at the clock, so a condition that already holds succeeds even with a
// timeout of 0, and a last test follows the last sleep. With 20 ms, the tests fall at about 0, 15
// and 30 ms, and the one at 30 decides. The timeout does not cut short a done that blocks.
bool E2EPoll(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    return true;
}

void E2EPause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Counts the tries again of the current case and prints each one. Going over the budget adds a
// non-fatal failure, so the caller runs on; E2ERunAgain looks for that failure to stop its loop.
void E2ERetry(const std::string& what)
{
    // Counted per case: a process may run more than one.
    static std::string counted;
    static int retries = 0;
    // Outside a running case there is no test info; such calls share the empty name and so one
    // count.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
    if (name != counted) {
        counted = name;
        retries = 0;
    }
    ++retries;
    std::cout << "[ retry    ] " << what << " (" << retries << " in this case, at most " << E2ERetryBudget << ")"
              << std::endl;
    // Equality rather than greater-than adds the failure once per case, at the first step over the
    // budget; later ones are still printed and counted.
    if (retries == E2ERetryBudget + 1)
        ADD_FAILURE() << "more than " << E2ERetryBudget << " steps had to be tried again; the last: " << what;
}

void E2EFigure(const std::string& what, double value, const char* unit)
{
    std::cout << "[ figure   ] " << what << ": " << value << " " << unit << std::endl;
}

// A file that cannot be opened gives the same empty list as an empty one, so pollers can ask
// before the program has written anything. Empty lines are dropped.
QStringList ReadReport(const QString& file)
{
    QFile report(file);
    if (!report.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(report.readAll()).split('\n', Qt::SkipEmptyParts);
}

bool HasLineStartingWith(const QStringList& lines, const QString& prefix)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); });
}

// The symbol must be the whole name or what follows a "|" at its end: for ABC both "chart ABC bars
// 1200" and "chart X|ABC bars 1200" match, "chart XABC bars 1200" does not. The first match
// counts. The rest of the line is handed on with its leading space, which ShowsOf relies on.
TChartLine ChartOf(const QStringList& lines, const QString& symbol)
{
    static const QRegularExpression line("^chart (\\S+) bars (\\d+)(.*)$");
    for (const QString& l : lines) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch() && (m.captured(1) == symbol || m.captured(1).endsWith("|" + symbol)))
            return {m.captured(2).toInt(), m.captured(3)};
    }
    return {};
}

// Every number of every "accepted-at-ms" line is appended in the order of the file, while a later
// "keepalive-answer-ms" line replaces an earlier one. A missing file leaves the defaults of
// TServerTiming.
TServerTiming ReadTiming(const QString& file)
{
    TServerTiming t;
    for (const QString& line : ReadReport(file)) {
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        if (words.value(0) == "accepted-at-ms")
            for (int i = 1; i < words.size(); ++i)
                t.AcceptedAt.push_back(words[i].toLong());
        else if (words.value(0) == "keepalive-answer-ms")
            t.KeepAliveAnswerMs = words.value(1).toLong();
    }
    return t;
}

// Binds to port 0 of the loopback address, for which the system picks a free port, and reads back
// which one it was. The socket is closed before returning so that the program can bind the port
// itself; nothing reserves it in between. Returns 0 on failure.
uint16_t FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(fd);
    return ok ? ntohs(a.sin_port) : 0;
}

// Gives the lines between the first "window" line of the class and the next "window" line, both
// left out. A second window of the same class is not looked at.
QStringList WindowLines(const QStringList& lines, const QString& windowClass)
{
    QStringList out;
    bool inside = false;
    for (const QString& l : lines) {
        if (l.startsWith("window ")) {
            if (inside)
                break;
            // The space after the class keeps a class whose name merely begins with this one from
            // matching.
            inside = l.startsWith("window " + windowClass + " ");
        } else if (inside) {
            out << l;
        }
    }
    return out;
}

// Looks only within the section of the given window class, as grids of other windows may carry the
// same name. The sum is handed on as text, without a conversion to a number.
TGridLine GridOf(const QStringList& lines, const QString& windowClass, const QString& grid)
{
    static const QRegularExpression line("^grid (\\S+) rows (\\d+) filled (\\d+) sum (\\d+)$");
    for (const QString& l : WindowLines(lines, windowClass)) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch() && m.captured(1) == grid)
            return {m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4)};
    }
    return {};
}

// True only if the leak checker broke down and nothing else was reported. Output holding both
// "Tracer caught signal" and "runtime error:" gives false, so that a real finding is not excused
// by the tool's own failure.
bool LeakCheckerFailed(const QByteArray& output)
{
    const bool toolFailed =
        output.contains("Tracer caught signal") || output.contains("LeakSanitizer has encountered a fatal error");
    const bool reported = output.contains("ERROR: AddressSanitizer") || output.contains("ERROR: LeakSanitizer") ||
                          output.contains("runtime error:");
    return toolFailed && !reported;
}

// Empty means nothing to report, which includes a breakdown of the leak checker itself;
// LeakCheckerFailed tells that case apart.
QString SanitizerReport(const QByteArray& output)
{
    if (LeakCheckerFailed(output))
        return {};
    qsizetype at = -1;
    // Keeps the earliest of the three markers, whichever order they are searched in: one found at
    // 900 and another at 300 leave 300, as the first report is the one to show.
    for (const char* start : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        if (const qsizetype found = output.indexOf(start); found >= 0 && (at < 0 || found < at))
            at = found;
    if (at < 0)
        return {};
    // From the start of its line, a few lines: what and where.
    const qsizetype line = output.lastIndexOf('\n', at) + 1;
    // On the first line no line break is found, and -1 + 1 starts the cut at 0. The length is
    // limited to 1500 bytes; TLiveProgramRun::Stop prints the whole.
    return QString::fromUtf8(output.mid(line, 1500));
}

// Says whether a run may be repeated: its one trouble was the leak checker's own tracer, and the
// case has no failure so far. A failure the run itself recorded must stand, so it rules out
// another try.
bool E2ERunAgain(const TProgramEnd& end, const std::string& what)
{
    if (!end.OnlyTheCheckerFailed() || ::testing::Test::HasFailure())
        return false;
    E2ERetry(what + ", as the leak checker's own tracer failed at the program's exit (status " +
             std::to_string(end.ExitCode) + ")");
    // E2ERetry may just have added the failure for an exceeded budget; then the run is not
    // repeated. This is what ends the loop in E2EJudgeEnd.
    return !::testing::Test::HasFailure();
}

// Each round starts with a fresh TProgramEnd for run to fill. A fatal failure inside run leaves at
// once, as its end may not have been filled in; otherwise the end is either excused and run again
// or judged by Clean().
void E2EJudgeEnd(const std::string& what, const std::function<void(TProgramEnd& end)>& run)
{
    for (;;) {
        TProgramEnd end;
        run(end);
        if (::testing::Test::HasFatalFailure())
            return;
        if (E2ERunAgain(end, what))
            continue;
        EXPECT_TRUE(end.Clean()) << what << ": " << end.Describe();
        return;
    }
}

// Lets the server choose its display number: with "-displayfd 1" Xvfb writes the number to its
// standard output once it is ready for clients. Its messages go to our standard error, so they do
// not mix with the number. On failure Display and Server stay as they were.
bool TXvfb::Start(const QString& screen)
{
    if (!fs::exists("/usr/bin/Xvfb"))
        return false;
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
    if (!p->waitForStarted(10000))
        return false;
    QByteArray said;
    E2EPoll(
        [&] {
            // There is no event loop here, so QProcess takes in output and notices an exit only
            // inside such a wait call. The zero timeout leaves the pacing to E2EPoll.
            p->waitForReadyRead(0);
            said += p->readAllStandardOutput();
            // Stops at the line's end, since the number could arrive in parts, and also when the
            // server dies, which would otherwise cost the full 30 seconds.
            return said.contains('\n') || p->state() != QProcess::Running;
        },
        30000);
    bool number = false;
    const int n = said.trimmed().toInt(&number);
    // Text that is empty or not a plain number fails the conversion, which covers a timeout
    // without an answer too.
    if (!number || p->state() != QProcess::Running) {
        p->kill();
        p->waitForFinished();
        return false;
    }
    Display = QString(":%1").arg(n);
    Server = std::move(p);
    return true;
}

// Asks the server to end first and kills it only after 10 seconds without an end.
TXvfb::~TXvfb()
{
    if (Server) {
        Server->terminate();
        if (!Server->waitForFinished(10000))
            Server->kill();
    }
}

// Parses the file again only when its inode, time of change or size differ from the last look,
// which makes polling every few milliseconds cheap. The result refers to the member, so the next
// Read changes what an earlier caller still holds.
const QStringList& TReportReader::Read()
{
    struct stat st {};
    if (::stat(File.toLocal8Bit().constData(), &st) != 0) {
        // With the file gone, the stamp is cleared along with the lines, so that a new file is
        // read whatever its stamp.
        Lines.clear();
        Stamp = {};
        return Lines;
    }
    const TStamp now{st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size};
    if (!(now == Stamp)) {
        // The stamp was taken before the reading: a file replaced in between shows another stamp
        // at the next call and is read again, instead of old lines being kept under a new stamp.
        Stamp = now;
        Lines = ReadReport(File);
    }
    return Lines;
}

// Sets the home for the whole process, not just for the calling code, until the object ends.
// Nested uses must end in reverse order for the first value to come back.
TUseHome::TUseHome(const fs::path& home)
{
    const char* old = std::getenv("HALVERN_HOME");
    // An unset variable and an empty one are told apart, because the destructor removes the first
    // and restores the second. The value is copied before setenv, which may overwrite what getenv
    // pointed to.
    FHad = old != nullptr;
    FOld = old ? old : "";
    ::setenv("HALVERN_HOME", home.c_str(), 1);
}

TUseHome::~TUseHome()
{
    if (FHad)
        ::setenv("HALVERN_HOME", FOld.c_str(), 1);
    else
        ::unsetenv("HALVERN_HOME");
}

namespace {

// A function the library lacks comes out as null; the constructor of TXInput tests for that before
// it uses one.
template <class F> void E2EResolve(void* lib, const char* name, F& fn)
{
    fn = reinterpret_cast<F>(::dlsym(lib, name));
}

} // namespace

// Loads the X libraries at run time, so the tests link and start without them. If a library, a
// function or the display is missing, the connection is not opened; E2ESettle asks Ready() before
// it sends anything.
TXInput::TXInput(const QString& display)
{
    FX11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    FXtst = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!FX11 || !FXtst)
        return;
    E2EResolve(FX11, "XOpenDisplay", FOpen);
    E2EResolve(FX11, "XCloseDisplay", FClose);
    E2EResolve(FX11, "XSync", FSync);
    E2EResolve(FX11, "XKeysymToKeycode", FKeycode);
    E2EResolve(FX11, "XDefaultRootWindow", FRoot);
    E2EResolve(FX11, "XInternAtom", FAtom);
    E2EResolve(FX11, "XChangeProperty", FChange);
    E2EResolve(FXtst, "XTestFakeMotionEvent", FMotion);
    E2EResolve(FXtst, "XTestFakeButtonEvent", FButton);
    E2EResolve(FXtst, "XTestFakeKeyEvent", FKey);
    // All functions are tested before the display is opened, so that the sending methods can call
    // them without tests of their own.
    if (FOpen && FClose && FSync && FKeycode && FRoot && FAtom && FChange && FMotion && FButton && FKey)
        FDisplay = FOpen(display.toLocal8Bit().constData());
}

// The order matters: the connection is closed while the code of libX11 is still loaded, and
// libXtst, which builds on libX11, is released before it.
TXInput::~TXInput()
{
    if (FDisplay)
        FClose(FDisplay);
    for (void* lib : {FXtst, FX11})
        if (lib)
            ::dlclose(lib);
}

// Screen -1 stands for the one the pointer is on, and the last argument asks for no delay. XSync
// returns once the server has handled the event, which says nothing yet about the program's
// reaction.
void TXInput::Move(int x, int y)
{
    FMotion(FDisplay, -1, x, y, 0);
    FSync(FDisplay, 0);
}

// Moves first, so that the press lands on the point, then presses (1) and releases (0) button 1.
// Callers that depend on the effect settle the program or wait for its report afterwards.
void TXInput::Click(int x, int y)
{
    FMotion(FDisplay, -1, x, y, 0);
    FButton(FDisplay, 1, 1, 0);
    FButton(FDisplay, 1, 0, 0);
    FSync(FDisplay, 0);
}

void TXInput::RightClick(int x, int y)
{
    FMotion(FDisplay, -1, x, y, 0);
    FButton(FDisplay, 3, 1, 0);
    FButton(FDisplay, 3, 0, 0);
    FSync(FDisplay, 0);
}

// Presses and releases the key that carries the symbol. No Shift is added: a symbol on a key's
// shifted level would type the plain one, and Chord is the way to hold a modifier.
void TXInput::Key(unsigned long keysym)
{
    const unsigned code = FKeycode(FDisplay, keysym);
    FKey(FDisplay, code, 1, 0);
    FKey(FDisplay, code, 0, 0);
    FSync(FDisplay, 0);
}

// Writes the number of an ask to a property of the root window. The server tells clients that
// watch the root's properties, so the program can learn of an ask without polling for its file.
void TXInput::Announce(long value)
{
    const unsigned long atom = FAtom(FDisplay, "_HALVERN_ASK", 0);
    // Xlib takes data of format 32 as an array of long, also where long has 64 bits; the value
    // must therefore stay a long for its address to be passed here.
    FChange(FDisplay, FRoot(FDisplay), atom, 19 /* XA_INTEGER */, 32, 0 /* PropModeReplace */,
            reinterpret_cast<const unsigned char*>(&value), 1);
    FSync(FDisplay, 0);
}

// The modifier is pressed before the whole press and release of the key and let go after it, so
// that both halves of the key stroke carry it.
void TXInput::Chord(unsigned long modifier, unsigned long keysym)
{
    const unsigned held = FKeycode(FDisplay, modifier);
    FKey(FDisplay, held, 1, 0);
    Key(keysym);
    FKey(FDisplay, held, 0, 0);
    FSync(FDisplay, 0);
}

// Asks the program to report once it has worked off what came before, and waits for the answer.
// The number goes into the ask file, is announced on the display, and comes back as a "settled"
// line in the report. False if the ask could not be made, the program ended or the time ran out.
bool E2ESettle(TXInput& marker, const QString& shot, bool picture, const std::function<bool()>& running, int timeoutMs)
{
    // Numbered through the test, so that a program never takes an ask for one it answered.
    static std::atomic<long> asks{0};
    const long number = ++asks;
    if (!marker.Ready())
        return false;
    // QSaveFile puts the finished file in place at commit, so a reader does not find half an ask.
    // It must be there before Announce, which is what sends the program to look.
    QSaveFile ask(shot + ".ask");
    if (!ask.open(QIODevice::WriteOnly) ||
        ask.write(QByteArray::number(qint64(number)) + (picture ? " picture" : "")) < 0 || !ask.commit())
        return false;
    marker.Announce(number);
    TReportReader report(shot + ".txt");
    const auto answered = [&] {
        const QStringList& lines = report.Read();
        // Searched from the end, because the last "settled" line is the newest. An answer to a
        // later ask serves as well: ask 7 is met by "settled 8", since the program had then got
        // past 7 too.
        for (auto l = lines.rbegin(); l != lines.rend(); ++l)
            if (l->startsWith("settled "))
                return l->mid(8).toLong() >= number;
        return false;
    };
    // An ended program stops the waiting at once. Asking running() also takes in the program's
    // output each time, so that it does not come to a halt on a full pipe while we wait.
    const bool answer = E2EPoll([&] { return !running() || answered(); }, timeoutMs);
    const bool settled = answer && running();
    // Printed for a timeout only; a program that ended is left to the caller to judge.
    if (!answer)
        std::cerr << "The program gave no answer to ask " << number << " within " << timeoutMs << " ms\n";
    return settled;
}

// Makes the data once: an existing folder is left alone, and without the maker beside the console
// nothing happens. The error_code forms report a path that cannot be examined as absent instead of
// throwing.
void E2ESampleData(const fs::path& sample)
{
    const fs::path maker = fs::path(HV_CONSOLE_PATH).parent_path() / "make_sample_data";
    std::error_code error;
    if (!fs::exists(sample, error) && fs::exists(maker, error))
        MakeSampleData(maker.string(), sample.string());
}

namespace {

// Starts the program through the run script on the sample data of home, in
// a process group of its own so that KillProgram ends its children too.
void StartProgram(QProcess& run, const QProcessEnvironment& env, const fs::path& build, const std::string& home)
{
    E2ESampleData(home + "/sample-data");
    run.setProcessEnvironment(env);
    // Error output is merged in, because the sanitizers write their reports there and
    // SanitizerReport searches this one stream.
    run.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child before bash is started and makes it the leader of a new group, whose
    // number is then its own process id. KillProgram and DataServerOf both count on the two being
    // equal.
    run.setChildProcessModifier([] { ::setpgid(0, 0); });
    run.start("/bin/bash",
              {HV_RUN_SCRIPT, QString::fromStdString(build.string()), QString::fromStdString(home + "/sample-data")});
    run.waitForStarted();
}

// Ends the whole group by signalling the negative process id, then collects the process so that it
// does not linger.
void KillProgram(QProcess& run)
{
    // The test for a positive id matters: with 0 the signal would go to the test's own process
    // group.
    if (run.state() != QProcess::NotRunning && run.processId() > 0) {
        ::kill(-pid_t(run.processId()), SIGKILL);
        run.waitForFinished(10000);
    }
}

// Gathers what the program wrote so far; whether it still runs.
bool ProgramRunning(QProcess& run, QByteArray& output)
{
    // Without an event loop, this call is what brings in output and a change of state; leaving it
    // out would make an ended program look as if it still ran.
    run.waitForReadyRead(0);
    output += run.readAll();
    return run.state() == QProcess::Running;
}

// The data server run.sh started: its process is in the program's group.
pid_t DataServerOf(const QProcess& run)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        QFile stat(QString::fromStdString((entry.path() / "stat").string()));
        // Entries of /proc that are not processes have no such file, and a process may end between
        // the listing and this line; both are passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        // pid (comm) state ppid pgrp ...
        const int close = text.lastIndexOf(')');
        // The text is split after the last ")", since a command name may hold spaces and brackets.
        // "812 (dataserver) S 800 795" leaves S, 800 and 795: state, parent and group. The server
        // belongs to the run whose process id is 795, and 812 is returned.
        const QStringList after = text.mid(close + 2).split(' ');
        if (text.contains("(dataserver)") && after.size() > 2 && after[2].toLongLong() == run.processId())
            return pid_t(text.section(' ', 0, 0).toInt());
    }
    return 0;
}

} // namespace

// Starts the program with a temporary home, a display and ports of its own. All settings travel
// through the environment, so they must be complete before StartProgram.
TProgramRun::TProgramRun(const TXvfb& x, const QString& serverOptions, const fs::path& shotFolder, bool watchPace,
                         bool judgeLeaks)
    : Home("hv-e2e"), Display(x.Display)
{
    // HV_E2E_BUILD runs the program of another build folder (an earlier
    // version's, to see a case fail there).
    const QString other = qEnvironmentVariable("HV_E2E_BUILD");
    const fs::path build =
        other.isEmpty() ? fs::path(HV_CONSOLE_PATH).parent_path().parent_path() : fs::path(other.toStdString());
    Shot = QString::fromStdString(
        ((shotFolder.empty() ? fs::path(Home.Path()) : shotFolder) / "e2e_console.png").string());
    Stats = QString::fromStdString(Home.Path() + "/dataserver.stats");
    // With a shot folder given, files of an earlier run can lie there; left in place, they would
    // be read as the report of this one.
    QFile::remove(Shot);
    QFile::remove(Shot + ".txt");
    Reader.File = Shot + ".txt";
    ApiPort = FreePort();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A home as a newcomer has it: nothing set, so closing would ask.
    env.insert("HALVERN_HOME", QString::fromStdString(Home.Path()));
    env.insert("HALVERN_DATA_PORT", "0");
    env.insert("HALVERN_DATASERVER_OPTIONS", "--stats " + Stats + " " + serverOptions);
    env.insert("HALVERN_API_PORT", QString::number(ApiPort));
    env.insert("HALVERN_SHARING_PORT", QString::number(FreePort()));
    env.insert("HALVERN_SCREENSHOT", Shot);
    env.insert("HALVERN_SCREENSHOT_TEXT", "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", x.Display);
    // The variable may name the authority file of the display the tests were started from, which
    // does not belong to this Xvfb.
    env.remove("XAUTHORITY");
    env.remove("HALVERN_SPLASH_PAUSE");
    env.insert("LSAN_OPTIONS", "suppressions=" HV_TEST_DATA_DIR "/console-x11.lsan.supp");
    // Full stacks where leaks are judged, so that a leak inside a system
    // library is told apart from ours. A small quarantine under a watch,
    // so that the memory watched is the program's.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + (watchPace ? ":quarantine_size_mb=16" : "") +
                                   (judgeLeaks ? ":fast_unwind_on_malloc=0" : ""));
    StartProgram(Run, env, build, Home.Path());
}

TProgramRun::~TProgramRun()
{
    KillProgram(Run);
}

bool TProgramRun::Running()
{
    return ProgramRunning(Run, Output);
}

// Signals the data server alone, not its group, and waits until the line "quiet" stands in its
// statistics file. False if no server is found or the line does not come in time.
bool TProgramRun::QuietServer()
{
    const pid_t server = DataServerOf(Run);
    return server > 0 && ::kill(server, SIGUSR1) == 0 &&
           E2EPoll([&] { return ReadReport(Stats).contains("quiet"); }, E2EStepMs);
}

// -1 means the file has no such line, or does not exist yet, which a caller can tell from a true
// count of 0.
int TProgramRun::ServerCount(const QString& name) const
{
    for (const QString& l : ReadReport(Stats))
        if (l.startsWith(name + " "))
            return l.mid(name.size() + 1).toInt();
    return -1;
}

// The end of the program counts as done inside the poll, so that the waiting stops early; the
// Running() after it then turns the result into false. lines keeps the last report read, also on
// failure, for the caller's message.
bool WaitWhileRunning(TProgramRun& program, QStringList& lines, const std::function<bool(const QStringList&)>& done,
                      int timeoutMs)
{
    return E2EPoll(
               [&] {
                   if (!program.Running())
                       return true;
                   lines = program.Report();
                   return done(lines);
               },
               timeoutMs) &&
           program.Running();
}

// Finds the console by its parent, the script this run started, where DataServerOf goes by the
// group. The id is kept once found; 0 means it has not started yet, and the next call looks again.
qint64 TProgramRun::ProgramPid() const
{
    if (FPid > 0)
        return FPid;
    for (const auto& e : fs::directory_iterator("/proc")) {
        QFile stat(QString::fromStdString((e.path() / "stat").string()));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (text.contains("(console)") && fields.size() >= 3 && fields[1].toLongLong() == Run.processId())
            return FPid = QString::fromStdString(e.path().filename().string()).toLongLong();
    }
    return 0;
}

// Resident memory in kB as the kernel gives it: "VmRSS:   123456 kB" yields 123456. 0 stands for
// no process found or a status that could not be read.
long TProgramRun::ProgramKb() const
{
    const qint64 pid = ProgramPid();
    QFile status(QString("/proc/%1/status").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (const QByteArray& l : status.readAll().split('\n'))
        if (l.startsWith("VmRSS:"))
            return l.mid(6).trimmed().split(' ').front().toLong();
    return 0;
}

// Finds the tightest CPU limit among the process's groups and all groups above them, in cores; 0
// means no limit was found. A quota of 150000 in a period of 100000 gives 1.5 cores. read may
// return nothing for a missing file: that converts to 0, which limit passes over.
double CpuQuotaCores(const QByteArray& cgroups, const std::function<QByteArray(const std::string&)>& read)
{
    double least = 0;
    const auto limit = [&](double quota, double period) {
        if (quota > 0 && period > 0 && (least == 0 || quota / period < least))
            least = quota / period;
    };
    for (const QByteArray& line : cgroups.split('\n')) {
        // "<hierarchy>:<controllers>:<path>"; the path may itself hold ':'.
        const int first = line.indexOf(':'), second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0)
            continue;
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        // The line of the second version has hierarchy 0 and no controllers, as in
        // "0::/user.slice". Lines of the first version matter only if they list the cpu
        // controller.
        const bool v2 = line.left(first) == "0" && controllers.isEmpty();
        if (!v2 && !controllers.split(',').contains("cpu"))
            continue;
        std::vector<std::string> roots;
        // The tree is mounted at the second place where both versions are in use side by side.
        // Roots that do not exist read as empty and change nothing.
        if (v2)
            roots = {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"};
        else
            roots = {"/sys/fs/cgroup/" + controllers.toStdString(), "/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"};
        // The group and each group above it (a container sees its own group
        // as the root, whatever path the host gives it).
        for (std::string path = line.mid(second + 1).trimmed().toStdString();;) {
            // Goes upwards, as a limit on a parent binds its children: "/a/b" is followed by "/a"
            // and "/", after which the loop ends. For "/" the folder is the root itself, so that
            // no doubled slash arises.
            for (const std::string& root : roots) {
                const std::string folder = root + (path == "/" ? "" : path);
                if (v2) {
                    const QList<QByteArray> f = read(folder + "/cpu.max").trimmed().split(' ');
                    // "max" in the first field means no quota. In the other branch the same is
                    // expressed by a quota of -1, which the test for a positive quota in limit
                    // drops.
                    if (f.size() == 2 && f[0] != "max")
                        limit(f[0].toDouble(), f[1].toDouble());
                } else {
                    limit(read(folder + "/cpu.cfs_quota_us").trimmed().toDouble(),
                          read(folder + "/cpu.cfs_period_us").trimmed().toDouble());
                }
            }
            const size_t slash = path.find_last_of('/');
            if (path.empty() || path == "/" || slash == std::string::npos)
                break;
            path = slash == 0 ? "/" : path.substr(0, slash);
        }
    }
    return least;
}

// Takes the main thread's times, the process's time and the cores it may use. A process that is
// gone or a kernel without schedstat gives a sample cut short; the queued time is filled in last,
// so such a sample keeps its initial value there.
TSchedSample SchedSampleOf(qint64 pid)
{
    TSchedSample s;
    if (pid <= 0)
        return s;
    const auto readFile = [](const std::string& file) {
        QFile f(QString::fromStdString(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const std::string proc = "/proc/" + std::to_string(pid);
    cpu_set_t set;
    CPU_ZERO(&set);
    // The cores are the smaller of the affinity mask and the quota: 8 allowed cores under a quota
    // of 1.5 count as 1.5.
    if (sched_getaffinity(pid_t(pid), sizeof set, &set) == 0)
        s.Cores = CPU_COUNT(&set);
    const double quota = CpuQuotaCores(readFile(proc + "/cgroup"), readFile);
    if (quota > 0 && (s.Cores == 0 || quota < s.Cores))
        s.Cores = quota;
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    // The counts are read at one moment: read again when the reader lost its
    // core while reading (the times would belong to different moments).
    qint64 queued = -1;
    // A reading that took less than 1 ms from its first clock value is accepted. After ten slow
    // ones the last is used as it is, so a busy machine cannot hold the test here.
    for (int attempt = 0; attempt < 10; ++attempt) {
        s.AtNs = now();
        // The main thread's schedstat: time on a core, time waiting for one (ns), slices.
        const QList<QByteArray> gui =
            readFile(proc + "/task/" + std::to_string(pid) + "/schedstat").trimmed().split(' ');
        bool ok = gui.size() >= 2;
        s.GuiRunNs = ok ? gui[0].toLongLong(&ok) : 0;
        queued = ok ? gui[1].toLongLong(&ok) : -1;
        if (!ok)
            return s;
        // The whole process's time on a core, its ended threads included: its
        // CPU clock, or else the user and system time of its stat (in ticks).
        clockid_t clock;
        timespec t{};
        if (clock_getcpuclockid(pid_t(pid), &clock) == 0 && clock_gettime(clock, &t) == 0) {
            s.ProcessRunNs = qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
        } else {
            const QByteArray stat = readFile(proc + "/stat");
            // Fields after the command's closing parenthesis: state is the
            // 3rd field, utime and stime the 14th and 15th.
            const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
            // The list starts at the 3rd field, so the 14th and 15th are f[11] and f[12], and 13
            // entries are needed.
            if (f.size() < 13)
                return s;
            // Ticks become nanoseconds: at 100 ticks a second, one tick is 10000000 ns.
            s.ProcessRunNs = (f[11].toLongLong() + f[12].toLongLong()) * (1000000000 / sysconf(_SC_CLK_TCK));
        }
        if (now() - s.AtNs < 1000000)
            break;
    }
    s.GuiQueuedNs = queued;
    return s;
}

// How much of the main thread's wait for a core was due to other programs. Example: in 1000 ms on
// 4 cores the main thread ran 200 ms and waited 300, and the other threads ran 1900. The room is
// 4000 - 200 = 3800 ms, they used half of it, and so half the wait, 150 ms, is excused.
qint64 TClockStill::Excusable(const TSchedSample& from, const TSchedSample& to)
{
    if (!from.Valid() || !to.Valid() || to.AtNs <= from.AtNs)
        return 0;
    const qint64 queued = to.GuiQueuedNs - from.GuiQueuedNs;
    const qint64 gui = to.GuiRunNs - from.GuiRunNs;
    // The process's time includes the main thread's, which is taken off at both ends to leave the
    // other threads.
    const qint64 others = (to.ProcessRunNs - to.GuiRunNs) - (from.ProcessRunNs - from.GuiRunNs);
    // The cores' time the program's other threads could have had, and the
    // share of it they used: that share of the wait is the program's own.
    const double room = to.Cores * double(to.AtNs - from.AtNs) - double(std::max<qint64>(0, gui));
    // Without any room the whole wait counts as the program's own and nothing is excused. The
    // clamp takes up small disagreements between the counters, which are not read at exactly the
    // same moment.
    const double own = room > 0 ? std::clamp(double(std::max<qint64>(0, others)) / room, 0.0, 1.0) : 1.0;
    return qint64(double(std::max<qint64>(0, queued)) * (1.0 - own));
}

qint64 E2ESteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Until the program has reported a setting of its clock, the time since the last change seen here
// counts; after that, the span worked out by Look from the program's own times. Either way the
// excused time is taken off.
qint64 TClockStill::Still() const
{
    return (FSetMs < 0 ? FSince.elapsed() : FRunningMs) - FExcused;
}

// Closes a stand-still of ms. The longest is chosen by what remains after the excuse: 900 ms with
// 500 excused ranks below 600 with none. The excuse starts from zero for the next one.
void TClockStill::Ended(qint64 ms)
{
    if (ms - FExcused > FLongest) {
        FLongest = ms - FExcused;
        FLongestExcused = FExcused;
    }
    FSince.restart();
    FExcused = FExcusedNs = 0;
}

// Takes one look at a report and one sample. The excuse is added first, so that the wait since the
// previous look still counts for a stand-still that this report shows to have ended.
void TClockStill::Look(const QStringList& lines, const TSchedSample& sample)
{
    if (sample.Valid()) {
        // Summed in nanoseconds and converted afterwards, so that waits below a millisecond add up
        // over many looks instead of being rounded away each time.
        FExcusedNs += Excusable(FPrevious, sample);
        FExcused = FExcusedNs / 1000000;
        FPrevious = sample;
    }
    QString clock;
    std::vector<qint64> sets;
    qint64 reportAt = -1;
    for (const QString& l : lines)
        if (l.startsWith("status pnlDateTime "))
            clock = l;
        else if (l.startsWith("clockset "))
            for (const QString& ms : l.mid(9).split(' ', Qt::SkipEmptyParts))
                sets.push_back(ms.toLongLong());
        else if (l.startsWith("reportat "))
            reportAt = l.mid(9).toLongLong();
    if (!sets.empty()) {
        // The settings since the newest seen: the longest gap among them
        // ends a stand-still (the time excused meanwhile counts against it).
        qint64 longest = -1;
        // A report repeats settings already seen, and those are skipped. With 5000 as the newest
        // seen, "clockset 4000 5000 5100 5900" gives gaps of 100 and 800: a stand-still of 800
        // ends, and 5900 is the newest. The very first setting has nothing before it and gives no
        // gap.
        for (const qint64 ms : sets)
            if (ms > FSetMs) {
                if (FSetMs >= 0)
                    longest = std::max(longest, ms - FSetMs);
                FSetMs = ms;
            }
        if (longest >= 0)
            Ended(longest);
        // The stand-still going on: up to the writing of a report written
        // within the clock's second, else (the program writes none) up to now.
        const qint64 now = E2ESteadyMs();
        // The program's times and E2ESteadyMs must come from the same steady clock to be
        // subtracted. Last set at 10000, reported at 10400 and looked at at 10700 gives 400 ms:
        // the time since the report was written says nothing about the clock.
        FRunningMs = (reportAt >= 0 && now - reportAt < 1000 ? reportAt : now) - FSetMs;
        FLast = clock.isEmpty() ? QString("clockset") : clock;
        return;
    }
    // Reached when the report lists no settings: then a change of the clock's text ends the
    // stand-still, timed by how long ago this object saw the last change. That is only as fine as
    // the looks are frequent.
    if (clock.isEmpty() || clock == FLast)
        return;
    Ended(FSince.elapsed());
    FLast = clock;
}

void TClockStill::Print(const std::string& what) const
{
    std::cout << "[ figure   ] " << what << ": " << Longest() << " ms (" << LongestExcused()
              << " ms excused: the GUI thread stood ready while other programs held the cores)" << std::endl;
}

// The home belongs to the caller and outlives the run, so a case can start the program again on
// what it saved. The report of the earlier run stays there too, unless E2EForgetRun is called
// before.
TLiveProgramRun::TLiveProgramRun(const TXvfb& x, const std::string& home)
    : Shot(QString::fromStdString(home) + "/e2e_live.png"), Display(x.Display), Reader(Shot + ".txt")
{
    const QProcessEnvironment env = ProgramEnvironment(x, home, Shot);
    // ProgramEnvironment picks the port, so it is read back from there; asking FreePort again
    // could give another one.
    ApiPort = env.value("HALVERN_API_PORT").toUShort();
    StartProgram(Run, env, fs::path(HV_CONSOLE_PATH).parent_path().parent_path(), home);
}

TLiveProgramRun::~TLiveProgramRun()
{
    KillProgram(Run);
}

bool TLiveProgramRun::Running()
{
    return ProgramRunning(Run, Output);
}

// The last report read stays in Lines, also after a failure. ChoosePeriodicity and
// ChartDialogsOpenFromMenu look for their places there, so a WaitFor must come before them.
bool TLiveProgramRun::WaitFor(const std::function<bool(const QStringList&)>& done, int timeoutMs)
{
    return E2EPoll(
               [&] {
                   if (!Running())
                       return true;
                   Lines = Reader.Read();
                   return done(Lines);
               },
               timeoutMs) &&
           Running();
}
pid_t TLiveProgramRun::DataServer() const
{
    return DataServerOf(Run);
}


// Reads the port from the output gathered so far, which grows only through Running() and the waits
// that call it. 0 means the line has not come yet.
int TLiveProgramRun::Port() const
{
    const QRegularExpressionMatch m =
        QRegularExpression("listens on 127\\.0\\.0\\.1:(\\d+)").match(QString::fromUtf8(Output));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Clicks the middle of the button, so a place of 100 200 60 20 means a click at 130, 210, then
// goes down the list by keys. True says that the button was found and the keys were sent, not that
// the chart changed.
bool TLiveProgramRun::ChoosePeriodicity(TXInput& input, const QString& symbol, int steps)
{
    static const QRegularExpression button("^button (\\S+) btnPeriodicity (\\d+) (\\d+) (\\d+) (\\d+)$");
    for (const QString& l : Lines) {
        const QRegularExpressionMatch m = button.match(l);
        if (!m.hasMatch() || (m.captured(1) != symbol && !m.captured(1).endsWith("|" + symbol)))
            continue;
        input.Click(m.captured(2).toInt() + m.captured(4).toInt() / 2,
                    m.captured(3).toInt() + m.captured(5).toInt() / 2);
        // The list must be open before the keys come, or they would go to the window behind it.
        Settle();
        for (int i = 0; i < steps; ++i)
            input.Key(TXInput::Down);
        input.Key(TXInput::Return);
        return true;
    }
    return false;
}

// Ready means more than 1000 bars and no dialog in the way, followed by a settling so that the
// next input meets a program at rest.
bool TLiveProgramRun::WaitForChartReady(const QString& symbol)
{
    const bool ready = WaitFor(
        [&](const QStringList& l) { return ChartOf(l, symbol).Bars > 1000 && !HasLineStartingWith(l, "dialog "); },
        E2EStartMs);
    if (ready)
        Settle();
    return ready;
}

bool TLiveProgramRun::Stop(TXInput&)
{
    // How it ended is printed; a sanitizer's report whole.
    const TProgramEnd end = Terminate();
    // Report is cut to a limited length; its first characters serve to find its place in the full
    // output, which is printed from there on.
    if (!end.Report.isEmpty())
        std::cout << Output.mid(Output.indexOf(end.Report.left(40).toUtf8())).toStdString() << std::endl;
    // The exit status is not judged here, only a missing end, an unexpected dialog, a crash or a
    // sanitizer's report.
    return end.Ended && end.Dialog.isEmpty() && !end.Crashed && end.Report.isEmpty();
}

TProgramEnd TLiveProgramRun::Terminate(int withinMs)
{
    return E2ETerminate({Run, [this] { return Running(); }, [this] { return Reader.Read(); },
                         [this] { return Settle(); }, Display, Shot, Output},
                        withinMs);
}

TProgramEnd TLiveProgramRun::Exit(TXInput& input, const TExitAnswer& answer, int withinMs)
{
    return E2EExit({Run, [this] { return Running(); }, [this] { return Reader.Read(); }, [this] { return Settle(); },
                    Display, Shot, Output},
                   input, answer, withinMs);
}

// The connection for asks is opened at the first one and kept for the later ones. A wait inside
// E2ESettle goes through Running(), so the output is gathered meanwhile.
bool TLiveProgramRun::Ask(bool picture)
{
    if (!Marker)
        Marker = std::make_unique<TXInput>(Display);
    return E2ESettle(*Marker, Shot, picture, [&] { return Running(); });
}

bool TProgramRun::Settle()
{
    if (!Marker)
        Marker = std::make_unique<TXInput>(Display);
    return E2ESettle(*Marker, Shot, false, [&] { return Running(); });
}

bool TProgramRun::Picture()
{
    if (!Marker)
        Marker = std::make_unique<TXInput>(Display);
    return E2ESettle(*Marker, Shot, true, [&] { return Running(); });
}

// Builds on the test's own environment and replaces what must differ: home, display, ports and the
// files to write. Each call picks new ports, so programs running side by side do not share them.
QProcessEnvironment ProgramEnvironment(const TXvfb& x, const std::string& home, const QString& shot)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVERN_HOME", QString::fromStdString(home));
    env.insert("HALVERN_DATA_PORT", "0");
    env.insert("HALVERN_API_PORT", QString::number(FreePort()));
    env.insert("HALVERN_SHARING_PORT", QString::number(FreePort()));
    env.insert("HALVERN_SCREENSHOT", shot);
    // The picture only when asked for: grabbing the screen is the hook's main cost.
    env.insert("HALVERN_SCREENSHOT_TEXT", "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", x.Display);
    env.remove("XAUTHORITY");
    env.remove("HALVERN_SPLASH_PAUSE");
    env.insert("LSAN_OPTIONS", "suppressions=" HV_TEST_DATA_DIR "/console-x11.lsan.supp");
    // Allocations keep the sanitizer's fast stacks: these runs are judged by
    // what the report shows, never by the leak report at the program's exit,
    // and full stacks on every allocation cost the program a third of its time.
    return env;
}

// Reads the tail of the chart's line, such as " periodicity 1 5 slots 120 view -3 116 state x";
// the state may be missing and the view may start below 0. If the tail does not fit, only Bars is
// filled in.
TChartShows ShowsOf(const QStringList& lines, const QString& symbol)
{
    const TChartLine line = ChartOf(lines, symbol);
    TChartShows shows;
    shows.Bars = line.Bars;
    static const QRegularExpression fields(
        " periodicity (\\d+ \\d+) slots (\\d+) view (-?\\d+) (-?\\d+)(?: state (.*))?$");
    const QRegularExpressionMatch m = fields.match(line.LastBar);
    if (m.hasMatch()) {
        shows.Periodicity = m.captured(1);
        shows.Slots = m.captured(2).toInt();
        shows.First = m.captured(3).toInt();
        shows.Last = m.captured(4).toInt();
        shows.State = m.captured(5);
    }
    return shows;
}

void KeepShot(TLiveProgramRun& run, const char* name)
{
    run.Picture();
    const QString kept =
        QString::fromStdString((fs::path(HV_CONSOLE_PATH).parent_path().parent_path() / name).string());
    // QFile::copy refuses to replace an existing file, so an older picture has to go first.
    QFile::remove(kept);
    QFile::copy(run.Shot, kept);
}

// Removes the picture and report of an earlier run in this home; otherwise a wait for the next
// program could be met by what the last one showed. The name must stay the same as in the
// constructor of TLiveProgramRun.
QString E2EForgetRun(const std::string& home)
{
    const QString shot = QString::fromStdString(home) + "/e2e_live.png";
    QFile::remove(shot);
    QFile::remove(shot + ".txt");
    return shot;
}

// Runs a tool on the test display and gives its output. Empty stands for a tool that is missing,
// took over 30 seconds, crashed or returned an error, as well as for one that wrote nothing.
QString E2EXTool(const TXvfb& x, const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.Display);
    env.remove("XAUTHORITY");
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Without openbox or a display nothing is started, and Running() says so; callers have to ask it
// before relying on window states.
TWindowManager::TWindowManager(const TXvfb& x)
{
    if (!fs::exists("/usr/bin/openbox") || x.Display.isEmpty())
        return;
    FProcess = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.Display);
    env.remove("XAUTHORITY");
    FProcess->setProcessEnvironment(env);
    FProcess->start("/usr/bin/openbox", {});
    // It manages windows once it names its check window on the root.
    if (!FProcess->waitForStarted() ||
        !E2EPoll(
            [&] {
                // A window manager that dies also ends the wait; Running() then tells it by the
                // state of the process.
                return E2EXTool(x, "/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id") ||
                       FProcess->state() != QProcess::Running;
            },
            E2EStepMs))
        FProcess.reset();
}

TWindowManager::~TWindowManager()
{
    if (FProcess) {
        FProcess->kill();
        FProcess->waitForFinished(10000);
    }
}

bool TWindowManager::Running() const
{
    return FProcess && FProcess->state() == QProcess::Running;
}

// Several windows may carry the title, so the one with the largest area is taken. The number is
// turned from hexadecimal to decimal: 0x400005 becomes "4194309". Empty if no window matches.
QString E2EXWindowOf(const TXvfb& x, const QString& title)
{
    // A line of the tree: 0x400005 "title": ("console" "console")  1280x1024+0+0 ...
    const QRegularExpression window("(0x[0-9a-f]+) \"" + QRegularExpression::escape(title) +
                                    "\": \\([^)]*\\)\\s+(\\d+)x(\\d+)");
    QString found;
    long long largest = -1;
    auto it = window.globalMatch(E2EXTool(x, "/usr/bin/xwininfo", {"-root", "-tree"}));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const long long area = m.captured(2).toLongLong() * m.captured(3).toLongLong();
        if (area > largest) {
            largest = area;
            found = QString::number(m.captured(1).toULong(nullptr, 16));
        }
    }
    return found;
}

// Empty if the window has no such property, which is so until a window manager has taken charge of
// it.
QString E2EXWindowState(const TXvfb& x, const QString& id)
{
    // WM_STATE(WM_STATE):\n\t\twindow state: Normal\n\t\ticon window: 0x0
    static const QRegularExpression state("window state: (\\w+)");
    return state.match(E2EXTool(x, "/usr/bin/xprop", {"-id", id, "WM_STATE"})).captured(1);
}

// Waits until the window is managed and visible before asking, as a request made earlier could be
// lost. Success is judged by the state the window reaches, not by what xdotool returns.
bool E2EXMinimise(const TXvfb& x, const QString& id)
{
    if (!E2EPoll([&] { return E2EXWindowState(x, id) == "Normal" && !E2EXWindowPlace(x, id).isNull(); }, E2EStepMs))
        return false;
    E2EXTool(x, "/usr/bin/xdotool", {"windowminimize", id});
    return E2EPoll([&] { return E2EXWindowState(x, id) == "Iconic"; }, E2EStepMs);
}

// A window that is not viewable, for instance a minimised one, gives a null rectangle, which
// E2EXMinimise uses as its test for visibility.
QRect E2EXWindowPlace(const TXvfb& x, const QString& id)
{
    const QString info = E2EXTool(x, "/usr/bin/xwininfo", {"-id", id});
    if (!info.contains("IsViewable"))
        return {};
    const auto field = [&](const char* name) {
        const QRegularExpression line(QString(name) + ":\\s+(-?\\d+)");
        return line.match(info).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

bool JournalSays(const QStringList& lines, const QString& text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& l) { return l.startsWith("journal ") && l.contains(text); });
}

// The name may hold spaces, as the last four numbers are split off from the end: "button ABC
// btnPeriodicity 10 20 30 40" has the kind "button", the name "ABC btnPeriodicity" and the place
// 10, 20 with size 30 by 40.
QRect PlaceOf(const QStringList& lines, const QString& kind, const QString& name)
{
    static const QRegularExpression place("^(\\S+) (.*) (-?\\d+) (-?\\d+) (\\d+) (\\d+)$");
    for (const QString& l : lines) {
        const QRegularExpressionMatch m = place.match(l);
        // A name ending in a space stands for any name that starts with it.
        const bool named = name.endsWith(' ') ? m.captured(2).startsWith(name) : m.captured(2) == name;
        if (m.hasMatch() && m.captured(1) == kind && named)
            return QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    }
    return {};
}

// Clicks the chart to give it the keyboard, settles, then opens its menu with the Menu key and
// clicks the entry. It needs a report in run.Lines that shows the chart's button. True means the
// entry was clicked; ChartDialogsOpenUntil checks the effect.
bool ChartDialogsOpenFromMenu(TLiveProgramRun& run, TXInput& input, const QString& symbol, const QString& entry)
{
    static const QRegularExpression button("^button (\\S+) btnPeriodicity (\\d+) (\\d+) (\\d+) (\\d+)$");
    for (const QString& l : run.Lines) {
        const QRegularExpressionMatch m = button.match(l);
        if (!m.hasMatch() || (m.captured(1) != symbol && !m.captured(1).endsWith("|" + symbol)))
            continue;
        // The chart lies above its window's small tool bar.
        input.Click(m.captured(2).toInt() + 300, m.captured(3).toInt() - 120);
        run.Settle();
        constexpr unsigned long Menu = 0xFF67;
        input.Key(Menu);
        const QString item = "popupitem " + entry + " ";
        if (!run.WaitFor([&](const QStringList& lines) { return HasLineStartingWith(lines, item); }, E2ERetryMs))
            return false;
        for (const QString& line : run.Lines)
            if (line.startsWith(item)) {
                const QStringList f = line.split(' ');
                // Counted from the end, since the entry's text may hold spaces and shift the words
                // before the place. The last four are x, y, width and height, and the click goes
                // to the middle.
                input.Click(f[f.size() - 4].toInt() + f[f.size() - 2].toInt() / 2,
                            f[f.size() - 3].toInt() + f[f.size() - 1].toInt() / 2);
                return true;
            }
    }
    return false;
}

// Tries up to four times and counts each try after the first against the case's retry budget. Both
// a menu that did not open and an entry without effect lead to another try.
bool ChartDialogsOpenUntil(TLiveProgramRun& run, TXInput& input, const QString& symbol, const QString& entry,
                           const std::function<bool(const QStringList&)>& shown)
{
    constexpr unsigned long Escape = 0xFF1B;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt > 0)
            E2ERetry("the chart's menu entry " + entry.toStdString());
        if (ChartDialogsOpenFromMenu(run, input, symbol, entry) && run.WaitFor(shown))
            return true;
        // Closes a menu or dialog that the failed try left open, which would otherwise take the
        // next click.
        input.Key(Escape);
        run.Settle();
    }
    return false;
}

bool ShowsDialog(const QStringList& lines, const QString& title)
{
    return lines.contains("dialog " + title);
}

// Files of 64 MiB or more are not searched, as each file is read into memory whole. The folder
// must exist, or the iterator throws.
bool SomeFileHolds(const fs::path& folder, const QByteArray& text)
{
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) {
            QFile f(QString::fromStdString(e.path().string()));
            if (f.size() < 64 * 1024 * 1024 && f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
                return true;
        }
    return false;
}

// A matching line with fewer than four words is passed over and the search goes on. The place is
// taken from the last four words, so names with spaces do no harm.
QRect MainWindowE2EPlace(const QStringList& lines, const QString& prefix)
{
    for (const QString& l : lines)
        if (l.startsWith(prefix)) {
            const QStringList f = l.split(' ');
            if (f.size() >= 4)
                return QRect(f[f.size() - 4].toInt(), f[f.size() - 3].toInt(), f[f.size() - 2].toInt(),
                             f[f.size() - 1].toInt());
        }
    return {};
}

// Gives the keyboard to the top-level window at a point through a connection of its own, without a
// window manager's help. False if X is not available or the point lies on the bare root.
bool MainWindowE2EFocusAt(const QString& display, int x, int y)
{
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11)
        return false;
    using TDisplay = void;
    using TWindow = unsigned long;
    auto open = reinterpret_cast<TDisplay* (*)(const char*)>(::dlsym(x11, "XOpenDisplay"));
    auto close = reinterpret_cast<int (*)(TDisplay*)>(::dlsym(x11, "XCloseDisplay"));
    auto root = reinterpret_cast<TWindow (*)(TDisplay*)>(::dlsym(x11, "XDefaultRootWindow"));
    auto query = reinterpret_cast<int (*)(TDisplay*, TWindow, TWindow*, TWindow*, int*, int*, int*, int*, unsigned*)>(
        ::dlsym(x11, "XQueryPointer"));
    auto warp = reinterpret_cast<int (*)(TDisplay*, TWindow, TWindow, int, int, unsigned, unsigned, int, int)>(
        ::dlsym(x11, "XWarpPointer"));
    auto focus = reinterpret_cast<int (*)(TDisplay*, TWindow, int, unsigned long)>(::dlsym(x11, "XSetInputFocus"));
    auto sync = reinterpret_cast<int (*)(TDisplay*, int)>(::dlsym(x11, "XSync"));
    bool done = false;
    if (open && close && root && query && warp && focus && sync)
        if (TDisplay* d = open(display.toLocal8Bit().constData())) {
            const TWindow r = root(d);
            // With no source window and the root as target, x and y are positions on the screen.
            // The pointer stays there afterwards.
            warp(d, 0, r, 0, 0, 0, 0, x, y);
            TWindow rootReturn = 0, child = 0;
            int rx, ry, wx, wy;
            unsigned mask;
            // The child returned is the root's direct child under the pointer; 0 means there is
            // none.
            if (query(d, r, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask) && child) {
                focus(d, child, 2 /* RevertToParent */, 0 /* CurrentTime */);
                done = true;
            }
            // Makes the server handle the focus request before the connection is closed.
            sync(d, 0);
            close(d);
        }
    ::dlclose(x11);
    return done;
}

void MainWindowE2EClick(TXInput& input, const QRect& r)
{
    input.Click(r.center().x(), r.center().y());
}

// Opens a menu by its title and clicks through the entries of path, each found in the program's
// report. It tries three times. True means that every entry was clicked, not that the command has
// done its work.
bool E2EPickMenu(TXInput& input, const QString& shot, const QString& title, const QStringList& path)
{
    constexpr unsigned long Escape = 0xFF1B;
    const auto popupOf = [](const QStringList& lines) {
        for (const QString& l : lines)
            if (l == "popup" || l.startsWith("popup "))
                return l;
        return QString();
    };
    const auto placeOf = [](const QStringList& lines, const QString& prefix) {
        for (const QString& l : lines)
            if (l.startsWith(prefix)) {
                const QStringList f = l.split(' ');
                if (f.size() >= 4)
                    return QPoint(f[f.size() - 4].toInt() + f[f.size() - 2].toInt() / 2,
                                  f[f.size() - 3].toInt() + f[f.size() - 1].toInt() / 2);
            }
        return QPoint(-1, -1);
    };
    QStringList lines;
    TReportReader report(shot + ".txt");
    // Leaves the report that met the condition in lines, so that the place read next comes from
    // the same report.
    const auto showing = [&](const std::function<bool(const QStringList&)>& done) {
        return E2EPoll(
            [&] {
                lines = report.Read();
                return done(lines);
            },
            E2ERetryMs);
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            E2ERetry(("menu " + title + " > " + path.join(" > ")).toStdString());
        const QString titleLine = "menutitle " + title + " ";
        // A missing title ends the whole attempt without another try, unlike a missing entry
        // further down.
        if (!showing([&](const QStringList& l) { return HasLineStartingWith(l, titleLine); }))
            return false;
        const QPoint at = placeOf(lines, titleLine);
        input.Click(at.x(), at.y());
        QString previous;
        bool picked = true;
        for (const QString& entry : path) {
            const QString item = "popupitem " + entry + " ";
            // Each entry is looked for in a pop-up other than the one it opened from.
            if (!showing([&](const QStringList& l) {
                    const QString popup = popupOf(l);
                    // Compared with the pop-up of the previous click, because a report may still
                    // show that one, and it could hold an entry of the same name.
                    return !popup.isNull() && popup != previous && HasLineStartingWith(l, item);
                })) {
                picked = false;
                break;
            }
            previous = popupOf(lines);
            const QPoint p = placeOf(lines, item);
            input.Click(p.x(), p.y());
        }
        if (picked)
            return true;
        // One Escape closes one level of a menu; the second takes the menu under an open sub-menu.
        input.Key(Escape);
        input.Key(Escape);
        // Lets the program work off the keys before the next try. Its running is not watched here,
        // so an ended program costs the full wait.
        E2ESettle(
            input, shot, false, [] { return true; }, E2ERetryMs);
    }
    return false;
}

// ---- ending the program

TProgramEnd TProgramRun::Terminate(int withinMs)
{
    return E2ETerminate({Run, [this] { return Running(); }, [this] { return Report(); }, [this] { return Settle(); },
                         Display, Shot, Output},
                        withinMs);
}

TProgramEnd TProgramRun::Exit(TXInput& input, const TExitAnswer& answer, int withinMs)
{
    return E2EExit({Run, [this] { return Running(); }, [this] { return Report(); }, [this] { return Settle(); },
                    Display, Shot, Output},
                   input, answer, withinMs);
}

std::string TProgramEnd::Describe() const
{
    const std::string dialog = Dialog.isEmpty() ? std::string() : "; a dialog was shown: " + Dialog.toStdString();
    if (!Ended)
        return "the process did not end" + dialog;
    return "ended after " + std::to_string(Ms) + " ms" +
           (Ms > E2EEndMs ? " (longer than " + std::to_string(E2EEndMs) + " ms)" : "") +
           (Crashed ? " by a signal" : " with status " + std::to_string(ExitCode)) +
           (CheckerFailed ? " (the leak checker's own tracer failed)" : "") + dialog +
           (Report.isEmpty() ? std::string() : "; a sanitizer reported:\n" + Report.toStdString());
}

namespace {

// A title that is open twice is listed twice; E2EExit relies on that when it takes off the dialogs
// that were open before.
QStringList DialogsOf(const QStringList& lines)
{
    QStringList dialogs;
    for (const QString& l : lines)
        if (l.startsWith("dialog "))
            dialogs << l.mid(7);
    return dialogs;
}

// Waits for the process to end, from what told it to end at from; a dialog
// shown meanwhile that is not one of allowed is noted. Prints how long the
// end took.
TProgramEnd WaitForEnd(const TProgramControl& program, const QStringList& allowed,
                       std::chrono::steady_clock::time_point from, int withinMs, const char* what)
{
    TProgramEnd end;
    std::chrono::steady_clock::time_point endedAt{};
    end.Ended = E2EPoll(
        [&] {
            // The end is looked for before the dialogs and its time noted at once, so that the
            // collecting of the status below does not count as part of it.
            if (!program.Running()) {
                endedAt = std::chrono::steady_clock::now();
                return true;
            }
            // The first unexpected dialog is kept, as it is the likely cause of what follows; the
            // waiting goes on, since the program may still end.
            if (end.Dialog.isEmpty())
                for (const QString& d : DialogsOf(program.Report()))
                    if (!allowed.contains(d)) {
                        end.Dialog = d;
                        break;
                    }
            return false;
        },
        withinMs);
    if (end.Ended) {
        end.Ms = std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - from).count();
        program.Process.waitForFinished(E2EStepMs); // ended: only its status is still to come
        program.Running();                          // what it wrote last
        end.Crashed = program.Process.exitStatus() != QProcess::NormalExit;
        end.ExitCode = program.Process.exitCode();
        // Judged after the last output was gathered, because the sanitizers write their reports as
        // the process ends.
        end.Report = SanitizerReport(program.Output);
        end.CheckerFailed = LeakCheckerFailed(program.Output);
    }
    std::cout << "[   END    ] from " << what << ": " << end.Describe() << std::endl;
    return end;
}

} // namespace

TProgramEnd E2ETerminate(const TProgramControl& program, int withinMs)
{
    // Dialogs open before the signal go without an answer.
    const QStringList before = DialogsOf(program.Report());
    // Taken before the signal is sent, so that all of the program's closing is measured. The
    // signal goes to the started process alone, where KillProgram signals the whole group.
    const auto from = std::chrono::steady_clock::now();
    ::kill(pid_t(program.Process.processId()), SIGTERM);
    return WaitForEnd(program, before, from, withinMs, "the termination signal");
}

// Picks File > Exit, answers the questions that follow and waits for the end. Problems on the way
// are told in the Dialog of the result, in brackets, with the end left unset.
TProgramEnd E2EExit(const TProgramControl& program, TXInput& input, const TExitAnswer& answer, int withinMs)
{
    TProgramEnd end;
    const QStringList before = DialogsOf(program.Report());
    if (!E2EPickMenu(input, program.Shot, "&File", {"Exit"})) {
        end.Dialog = "(File > Exit was not picked)";
        return end;
    }
    // Exit's questions carry the main window's title; each is answered with
    // its default button as it comes, and the end is timed from the last.
    auto from = std::chrono::steady_clock::now();
    const QDeadlineTimer questions(withinMs);
    // A question may come a moment after the program settled (a loaded
    // machine): none for this long after the last answer means none comes.
    constexpr int QuestionGapMs = 3000;
    QDeadlineTimer gap(QuestionGapMs);
    // At most eight answers within the given time, so a question that keeps coming back cannot
    // hold the test for ever. WaitForEnd gets the full time again afterwards.
    for (int answered = 0; answered < 8 && !questions.hasExpired();) {
        if (!program.Settle())
            break; // ended, or no longer answering
        const QStringList lines = program.Report();
        const QString title = lines.filter(QRegularExpression("^title ")).value(0).mid(6);
        QStringList asked = DialogsOf(lines);
        // Takes off one entry for each dialog open before: with "A" open earlier and "A" twice
        // now, one "A" remains and counts as new.
        for (const QString& d : before)
            asked.removeOne(d);
        // Another window's box (a feed's warning) may stand before the
        // question: the question is found by its title.
        if (!asked.contains(title)) {
            // No question for now: look again until the gap since the last answer is used up. The
            // Settle at the top of the loop paces these looks.
            if (gap.hasExpired())
                break;
            continue;
        }
        // The question takes the keyboard as it opens (a key typed before
        // that goes to the window it blocks): the key waits for it.
        const QString focus = "dialogfocus " + title;
        if (!lines.contains(focus) &&
            !E2EPoll([&] { return !program.Running() || program.Report().contains(focus); }, E2EStepMs)) {
            end.Dialog = "(the question \"" + title + "\" never took the keyboard)";
            return end;
        }
        // Without an answer function, Return presses the default button. The report is read
        // afresh, as the one in lines may be from before the question took the keyboard.
        input.Key(answer ? answer(program.Report()) : TXInput::Return);
        from = std::chrono::steady_clock::now();
        // Each answer opens a new gap, since one question may lead to another.
        gap = QDeadlineTimer(QuestionGapMs);
        ++answered;
    }
    return WaitForEnd(program, before, from, withinMs, "the last answer to File > Exit");
}

#endif
