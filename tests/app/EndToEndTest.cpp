// The program under a real X server, started as `make run` starts it: it
// comes up with its menus and its first workspace (charts, quotes, market
// depth, times and sales), logs in to the data server, serves an outside
// program through the local API, the market windows follow its live data,
// the display server's picture of it is saved into the build folder,
// and it ends cleanly when told to stop.
#include "base/storage/CompoundStorage.h"
#include "core/ApplicationStreams.h"
#include "indicators/strategy/Rules.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "platform/Paths.h"
#include "tests/TempFolder.h"
#include "tests/Eventually.h"

#include "apiclient/corvapi.h"
#include "core/ColorSchemes.h"
#include "platform/SettingsStore.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <ostream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)
namespace {

namespace fs = std::filesystem;

// Xvfb on a display it picks itself: it takes the first free one and says
// which once it accepts connections, so test runs side by side never share
// a display. Empty when it cannot start.
class TXvfb {
public:
    bool Start()
    {
        if (!fs::exists("/usr/bin/Xvfb"))
            return false;
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        if (!p->waitForStarted(10000))
            return false;
        QByteArray said;
        Eventually(
            [&] {
                p->waitForReadyRead(0);
                said += p->readAllStandardOutput();
                return said.contains('\n') || p->state() != QProcess::Running;
            },
            30000);
        bool number = false;
        const int n = said.trimmed().toInt(&number);
        if (!number || p->state() != QProcess::Running) {
            p->kill();
            p->waitForFinished();
            return false;
        }
        Display = QString(":%1").arg(n);
        Server = std::move(p);
        return true;
    }
    ~TXvfb()
    {
        if (Server) {
            Server->terminate();
            if (!Server->waitForFinished(10000))
                Server->kill();
        }
    }
    QString Display;

private:
    std::unique_ptr<QProcess> Server;
};

// The report the program's screenshot hook writes beside its picture.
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

// What the report says of the chart of a symbol whose ident ends with
// symbol: its bar count (-1 when no such chart) and its last bar.
struct TChartLine {
    int Bars = -1;
    QString LastBar;
};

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

// A port of loopback free at the time of asking.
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

// What an outside program received through the client library; the
// library calls back on its own thread.
struct TApiSeen {
    std::atomic<int> Status{1};
    std::atomic<int> DailyRows{-1};
    std::atomic<int> DailyAnswers{0};
    std::atomic<bool> DailyDatesRise{true};
    std::atomic<int> Quotes{0};
    // Rows no feed should hand on: dated 0, or with a volume out of range.
    std::atomic<int> BadRows{0};
};
TApiSeen GApi;

// An outside program on the program's local API: connects through
// libcorvapi, asks for daily history and live quotes of a data-server
// symbol and waits for both. Empty when all came; otherwise what is missing.
std::string AskThroughTheApi(uint16_t port, const std::function<bool()>& running)
{
    GApi.Status = 1;
    GApi.DailyRows = -1;
    GApi.DailyAnswers = 0;
    GApi.DailyDatesRise = true;
    GApi.Quotes = 0;
    GApi.BadRows = 0;
    ::setenv("CORVAPI_PORT", std::to_string(port).c_str(), 1);
    TConnectInfo info{};
    std::strcpy(info.Host, "127.0.0.1");
    info.OnStatus = [](int32_t status) { GApi.Status = status; };
    info.OnDailyHistory = [](const TZykDailyRow* rows, int32_t count, int32_t) {
        for (int32_t i = 0; i < count; ++i) {
            if (i > 0 && !(rows[i - 1].DateTime < rows[i].DateTime))
                GApi.DailyDatesRise = false;
            if (!(rows[i].DateTime > 0) || rows[i].Volume == INT64_MIN || rows[i].Volume < 0)
                ++GApi.BadRows;
        }
        GApi.DailyRows = count;
        ++GApi.DailyAnswers;
    };
    info.OnRealtime = [](const TZykQuote*, int32_t) { ++GApi.Quotes; };
    TZykHandle api = Zyk_Connect(&info);
    if (!api)
        return "Zyk_Connect failed";
    std::string missing;
    if (!Eventually([&] { return GApi.Status != 1 || !running(); }, 30000) || GApi.Status != 0)
        missing = "no connection to the local API on port " + std::to_string(port);
    else if (!Zyk_RequestDailyCountBackHistory(api, "ALPH", 100, 7, 0) || !Zyk_RequestRealtime(api, "ALPH", 8))
        missing = "the requests were not sent";
    else if (!Eventually([&] { return (GApi.DailyAnswers > 0 && GApi.Quotes >= 3) || !running(); }, 60000))
        missing = "history answers " + std::to_string(GApi.DailyAnswers) + ", quotes " + std::to_string(GApi.Quotes);
    else if (GApi.DailyRows < 100 || !GApi.DailyDatesRise || GApi.BadRows > 0)
        missing = "daily history of " + std::to_string(GApi.DailyRows) +
                  " rows, dates in order: " + (GApi.DailyDatesRise ? "yes" : "no") +
                  ", rows no feed should send: " + std::to_string(GApi.BadRows);
    Zyk_Disconnect(api);
    return missing;
}

// What the report says of a grid of the first window of a class: its rows,
// its cells that hold a text and a checksum of the texts (-1s when absent).
struct TGridLine {
    int Rows = -1;
    int Filled = -1;
    QString Sum;
};

TGridLine GridOf(const QStringList& lines, const QString& windowClass, const QString& grid)
{
    static const QRegularExpression line("^grid (\\S+) rows (\\d+) filled (\\d+) sum (\\d+)$");
    bool inside = false;
    for (const QString& l : lines) {
        if (l.startsWith("window ")) {
            if (inside)
                break;
            inside = l.startsWith("window " + windowClass + " ");
            continue;
        }
        const QRegularExpressionMatch m = line.match(l);
        if (inside && m.hasMatch() && m.captured(1) == grid)
            return {m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4)};
    }
    return {};
}

// LeakSanitizer itself failed at the program's exit (its tracer crashed), so
// no leak check was made; a report of a leak or of any other sanitizer
// error is never taken for that.
bool LeakCheckerFailed(const QByteArray& output)
{
    const bool toolFailed =
        output.contains("Tracer caught signal") || output.contains("LeakSanitizer has encountered a fatal error");
    const bool reported = output.contains("ERROR: AddressSanitizer") || output.contains("ERROR: LeakSanitizer") ||
                          output.contains("runtime error:");
    return toolFailed && !reported;
}

// The program started as `make run` starts it: scripts/run.sh on the test
// build, under a home of its own, with the data server on a free port (and
// the data server's extra options), in a process group of its own so that
// a failed test ends the script, the program and the data server together.
class TProgramRun {
public:
    // shotFolder: where the display server's picture goes (empty: the
    // run's home); runs side by side never share one. watchPace: the
    // program's own pace and memory are watched, so the hook writes the
    // report alone and allocations are not unwound in full for the leak
    // check (under a tick flood both cost the program more than its own work).
    TProgramRun(const TXvfb& x, const QString& serverOptions = {}, const fs::path& shotFolder = {},
                bool watchPace = false)
        : Home("hv-e2e")
    {
        const fs::path build = fs::path(HV_CONSOLE_PATH).parent_path().parent_path();
        Shot = QString::fromStdString(
            ((shotFolder.empty() ? fs::path(Home.Path()) : shotFolder) / "e2e_console.png").string());
        Stats = QString::fromStdString(Home.Path() + "/dataserver.stats");
        QFile::remove(Shot);
        QFile::remove(Shot + ".txt");
        ApiPort = FreePort();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A home as a newcomer has it: nothing set, so closing would ask.
        env.insert("HALVERN_HOME", QString::fromStdString(Home.Path()));
        env.insert("HALVERN_DATA_PORT", "0");
        env.insert("HALVERN_DATASERVER_OPTIONS", "--stats " + Stats + " " + serverOptions);
        env.insert("HALVERN_API_PORT", QString::number(ApiPort));
        env.insert("HALVERN_SCREENSHOT", Shot);
        if (watchPace)
            env.insert("HALVERN_SCREENSHOT_TEXT", "1");
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", x.Display);
        env.remove("XAUTHORITY");
        env.remove("HALVERN_SPLASH_PAUSE");
        env.insert("LSAN_OPTIONS", "suppressions=" HV_TEST_DATA_DIR "/console-x11.lsan.supp");
        // Full stacks, so that a leak inside a system library is told apart from ours.
        // A small quarantine under a watch, so that the memory watched is the program's.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") +
                                       (watchPace ? ":quarantine_size_mb=16" : ":fast_unwind_on_malloc=0"));
        Run.setProcessEnvironment(env);
        Run.setProcessChannelMode(QProcess::MergedChannels);
        Run.setChildProcessModifier([] { ::setpgid(0, 0); });
        Run.start("/bin/bash", {HV_RUN_SCRIPT, QString::fromStdString(build.string()),
                                QString::fromStdString(Home.Path() + "/sample-data")});
        Run.waitForStarted();
    }
    ~TProgramRun()
    {
        if (Run.state() != QProcess::NotRunning && Run.processId() > 0) {
            ::kill(-pid_t(Run.processId()), SIGKILL);
            Run.waitForFinished(10000);
        }
    }
    bool Running()
    {
        Run.waitForReadyRead(0);
        Output += Run.readAll();
        return Run.state() == QProcess::Running;
    }
    // The report the program's screenshot hook writes beside its picture.
    QStringList Report() const { return ReadReport(Shot + ".txt"); }
    // A counter of the data server ("connections", "logins", "keepalives").
    int ServerCount(const QString& name) const
    {
        for (const QString& l : ReadReport(Stats))
            if (l.startsWith(name + " "))
                return l.mid(name.size() + 1).toInt();
        return -1;
    }
    // The resident memory of the program itself (kB), 0 when not found.
    long ProgramKb() const
    {
        for (const auto& e : fs::directory_iterator("/proc")) {
            QFile stat(QString::fromStdString((e.path() / "stat").string()));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            const int close = text.lastIndexOf(')');
            const QList<QByteArray> fields = text.mid(close + 2).split(' ');
            if (!text.contains("(console)") || fields.size() < 3 || fields[1].toLongLong() != Run.processId())
                continue;
            QFile status(QString::fromStdString((e.path() / "status").string()));
            if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
                return 0;
            for (const QByteArray& l : status.readAll().split('\n'))
                if (l.startsWith("VmRSS:"))
                    return l.mid(6).trimmed().split(' ').front().toLong();
        }
        return 0;
    }

    TTempFolder Home;
    QString Shot, Stats;
    uint16_t ApiPort = 0;
    QProcess Run;
    QByteArray Output;
};

// The environment of the program under test: its own home, the data server
// on a free port, the display server x, the picture and report into shot.
QProcessEnvironment ProgramEnvironment(const TXvfb& x, const std::string& home, const QString& shot)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVERN_HOME", QString::fromStdString(home));
    env.insert("HALVERN_DATA_PORT", "0");
    env.insert("HALVERN_API_PORT", QString::number(FreePort()));
    env.insert("HALVERN_SCREENSHOT", shot);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", x.Display);
    env.remove("XAUTHORITY");
    env.remove("HALVERN_SPLASH_PAUSE");
    env.insert("LSAN_OPTIONS", "suppressions=" HV_TEST_DATA_DIR "/console-x11.lsan.supp");
    // Full stacks, so that a leak inside a system library is told apart from ours.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":fast_unwind_on_malloc=0");
    return env;
}

// The newcomer's path. checkerFailed: the program ended with an error only
// because the leak checker failed.
void RunTheProgram(const TXvfb& x, bool& checkerFailed)
{
    checkerFailed = false;
    TProgramRun program(x, {}, fs::path(HV_CONSOLE_PATH).parent_path().parent_path());
    QProcess& run = program.Run;
    ASSERT_EQ(run.state(), QProcess::Running);
    ASSERT_NE(program.ApiPort, 0);
    const QString shot = program.Shot;
    QByteArray& output = program.Output;
    auto running = [&] { return program.Running(); };



    // Logged in with the saved login: the status bar says so and no login
    // box is shown.
    QStringList lines;
    const bool up = Eventually(
        [&] {
            if (!running())
                return true;
            lines = ReadReport(shot + ".txt");
            return lines.contains("status ConnectPane Connected") && !HasLineStartingWith(lines, "dialog ");
        },
        120000);
    ASSERT_TRUE(up && running()) << "the program did not come up logged in; its report: "
                                 << lines.join(" | ").toStdString() << "\noutput:\n"
                                 << output.toStdString();
    EXPECT_TRUE(lines.contains("title Corvane")) << lines.join(" | ").toStdString();
    // Each menu title and each bar's button (its command and place) is
    // listed once.
    QStringList menus, tools;
    static const QRegularExpression button("^tool (.+?)(?: on| off)? (-?\\d+ -?\\d+ \\d+ \\d+)$");
    for (const QString& l : lines) {
        if (l.startsWith("menutitle "))
            menus << l.section(' ', 1, -5);
        if (const QRegularExpressionMatch m = button.match(l); m.hasMatch())
            tools << m.captured(1) + " " + m.captured(2);
    }
    EXPECT_EQ(menus,
              (QStringList{"&File", "&Edit", "&View", "&Insert", "&Format", "&News", "&Tools", "&Window", "&Help"}));
    EXPECT_FALSE(tools.isEmpty());
    EXPECT_EQ(QStringList(tools).removeDuplicates(), 0) << tools.join(" | ").toStdString();

    // The first workspace: the sample symbol's daily bars through the local
    // feed, and a data-server symbol whose bars grow from live ticks.
    TChartLine live;
    const bool charted = Eventually(
        [&] {
            if (!running())
                return true;
            lines = ReadReport(shot + ".txt");
            if (ChartOf(lines, "ORVA|2|0").Bars < 1000)
                return false;
            const TChartLine now = ChartOf(lines, "ALPH");
            if (now.Bars < 1)
                return false;
            if (live.Bars < 1)
                live = now;
            // Ticks keep coming: a few seconds' worth beyond the first seen.
            return now.Bars >= live.Bars + 20;
        },
        120000);
    ASSERT_TRUE(charted && running()) << "the charts did not fill and follow the ticks; the report: "
                                      << lines.join(" | ").toStdString();
    EXPECT_EQ(QStringList(lines.filter(QRegularExpression("^window TfrmChart"))).size(), 2)
        << lines.join(" | ").toStdString();

    // An outside program reaches the data through the local API.
    const std::string apiMissing = AskThroughTheApi(program.ApiPort, running);
    ASSERT_TRUE(running()) << output.toStdString();
    EXPECT_EQ(apiMissing, "");

    // The market windows of the first workspace: a quotes page of ten
    // data-server symbols, a depth window and a times-and-sales window, each
    // changing as live data comes.
    const struct {
        const char* Window;
        const char* Grid;
        int MinRows;
    } grids[] = {
        {"TTabSheetForm", "TreeList", 10}, {"TMarketBookForm", "trvSnapshot", 1}, {"TTimeSaleForm", "TreeList", 1}};
    std::vector<TGridLine> firstSeen(std::size(grids));
    const bool marketLive = Eventually(
        [&] {
            if (!running())
                return true;
            lines = ReadReport(shot + ".txt");
            bool all = true;
            for (size_t i = 0; i < std::size(grids); ++i) {
                const TGridLine g = GridOf(lines, grids[i].Window, grids[i].Grid);
                if (g.Rows < grids[i].MinRows || g.Filled < grids[i].MinRows) {
                    all = false;
                    continue;
                }
                if (firstSeen[i].Rows < 0)
                    firstSeen[i] = g;
                all = all && g.Sum != firstSeen[i].Sum;
            }
            return all;
        },
        120000);
    ASSERT_TRUE(marketLive && running()) << "the market windows did not fill and change; the report: "
                                         << lines.join(" | ").toStdString();
    EXPECT_EQ(GridOf(lines, "TTabSheetForm", "TreeList").Rows, 10);
    EXPECT_GT(GridOf(lines, "TMarketBookForm", "TreeList").Filled, 0) << "the book has levels";

    // The display server's picture: the screen, with more than one colour on it.
    QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1280, 1024));
    const QRgb first = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 7)
        for (int xx = 0; xx < image.width() && !varied; xx += 7)
            varied = image.pixel(xx, y) != first;
    EXPECT_TRUE(varied) << "the screenshot is blank";

    // A termination request to the script closes the program, which ends with
    // status 0, and the data server stops with it.
    const QRegularExpressionMatch listening =
        QRegularExpression("listens on 127\\.0\\.0\\.1:(\\d+)").match(QString::fromUtf8(output));
    ASSERT_TRUE(listening.hasMatch()) << output.toStdString();
    run.terminate();
    ASSERT_TRUE(Eventually([&] { return !running(); }, 60000)) << "the program did not end when told to stop";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    checkerFailed = run.exitCode() != 0 && LeakCheckerFailed(output);
    if (checkerFailed)
        std::cerr << "The leak checker failed at the program's exit:\n" << output.toStdString() << "\n";
    else
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    QTcpSocket probe;
    probe.connectToHost("127.0.0.1", listening.captured(1).toUShort());
    EXPECT_FALSE(probe.waitForConnected(5000)) << "the data server still runs";
}

TEST(EndToEnd, RunShowsTheSampleChartAndLiveTicksServesTheLocalApiAndEndsCleanly)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    bool checkerFailed = false;
    RunTheProgram(x, checkerFailed);
    if (checkerFailed && !HasFailure()) {
        // Once more, so that the leak check is made after all.
        std::cerr << "Running the program again\n";
        RunTheProgram(x, checkerFailed);
        EXPECT_FALSE(checkerFailed) << "the leak checker failed at the program's exit twice";
    }
}

// The program against a hostile data server. Once up, it keeps answering
// (its clock goes on), its memory and the server's connections stay
// bounded, an outside program still gets history through the local API
// where the session logs in, and a termination request ends it.
struct THostileCase {
    const char* Name;
    const char* Options;
    bool StaysLoggedIn; // and so answers through the local API
    int MaxConnections; // new connections while watched
};

void PrintTo(const THostileCase& c, std::ostream* out)
{
    *out << c.Options;
}

class HostileDataServer : public ::testing::TestWithParam<THostileCase> {};

TEST_P(HostileDataServer, LeavesTheProgramResponsiveBoundedAndEndingOnRequest)
{
    const THostileCase& c = GetParam();
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    TProgramRun program(x, c.Options, {}, true);
    ASSERT_EQ(program.Run.state(), QProcess::Running);
    QStringList lines;
    const bool up = Eventually(
        [&] {
            if (!program.Running())
                return true;
            lines = program.Report();
            return HasLineStartingWith(lines, "status pnlDateTime") &&
                   (!c.StaysLoggedIn || lines.contains("status ConnectPane Connected"));
        },
        120000);
    ASSERT_TRUE(up && program.Running()) << "the report: " << lines.join(" | ").toStdString() << "\noutput:\n"
                                         << program.Output.toStdString();
    const long kb = program.ProgramKb();
    // The server writes its counters once a second: the first connection is
    // counted before the watch starts.
    Eventually([&] { return program.ServerCount("connections") >= 1; }, 10000);
    const int connections = program.ServerCount("connections");
    const int keepAlives = program.ServerCount("keepalives");
    QStringList seen;
    Eventually(
        [&] {
            program.Running();
            const QString clock = program.Report().filter("status pnlDateTime").join("");
            if (!clock.isEmpty() && !seen.contains(clock))
                seen << clock;
            return false;
        },
        20000);
    ASSERT_TRUE(program.Running()) << program.Output.toStdString();
    EXPECT_GE(seen.size(), 5) << "the program's clock stood still";
    EXPECT_LE(program.ServerCount("connections") - connections, c.MaxConnections) << "connections while watched";
    EXPECT_LT(program.ProgramKb() - kb, 300 * 1024) << "memory grew from " << kb << " kB";
    if (c.StaysLoggedIn) {
        // The session's keep-alive goes out every 10 s whatever the load.
        EXPECT_GE(program.ServerCount("keepalives") - keepAlives, 1) << "no keep-alive while watched";
        EXPECT_EQ(AskThroughTheApi(program.ApiPort, [&] { return program.Running(); }), "");
    }
    ::kill(pid_t(program.Run.processId()), SIGTERM);
    EXPECT_TRUE(Eventually([&] { return !program.Running(); }, 60000)) << "the program did not end when told to stop";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, HostileDataServer,
    ::testing::Values(THostileCase{"OversizedFrames", "--malformed-each-login oversized", true, 0},
                      THostileCase{"NegativeFrameLengths", "--malformed-each-login negative", false, 4},
                      THostileCase{"RedirectToItself", "--redirect-always 127.0.0.1", false, 4},
                      THostileCase{"AddressReplyBomb", "--address-mode bomb", true, 0},
                      THostileCase{"TickFlood", "--tick-ms 1", true, 0},
                      THostileCase{"EmptyHistoryBlocks", "--history-mode empty-block", true, 0},
                      THostileCase{"ValuesNoFeedCanRepresent", "--history-mode bad-values", true, 0}),
    [](const ::testing::TestParamInfo<THostileCase>& i) { return std::string(i.param.Name); });


// Keyboard and mouse input given to the display server as a user's, through
// its XTEST extension (the libraries are opened at run time, and only the
// few types used are declared, so no X header meets Qt's).
class TXInput {
public:
    explicit TXInput(const QString& display)
    {
        FX11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        FXtst = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!FX11 || !FXtst)
            return;
        Resolve(FX11, "XOpenDisplay", FOpen);
        Resolve(FX11, "XCloseDisplay", FClose);
        Resolve(FX11, "XSync", FSync);
        Resolve(FX11, "XKeysymToKeycode", FKeycode);
        Resolve(FXtst, "XTestFakeMotionEvent", FMotion);
        Resolve(FXtst, "XTestFakeButtonEvent", FButton);
        Resolve(FXtst, "XTestFakeKeyEvent", FKey);
        if (FOpen && FClose && FSync && FKeycode && FMotion && FButton && FKey)
            FDisplay = FOpen(display.toLocal8Bit().constData());
    }
    ~TXInput()
    {
        if (FDisplay)
            FClose(FDisplay);
        for (void* lib : {FXtst, FX11})
            if (lib)
                ::dlclose(lib);
    }
    bool Ready() const { return FDisplay != nullptr; }
    void Click(int x, int y)
    {
        FMotion(FDisplay, -1, x, y, 0);
        FButton(FDisplay, 1, 1, 0);
        FButton(FDisplay, 1, 0, 0);
        FSync(FDisplay, 0);
    }
    static constexpr unsigned long Down = 0xFF54, Return = 0xFF0D, Alt = 0xFFE9;
    void Key(unsigned long keysym)
    {
        const unsigned code = FKeycode(FDisplay, keysym);
        FKey(FDisplay, code, 1, 0);
        FKey(FDisplay, code, 0, 0);
        FSync(FDisplay, 0);
    }
    // keysym while modifier is held (Alt and a menu's letter).
    void Chord(unsigned long modifier, unsigned long keysym)
    {
        const unsigned held = FKeycode(FDisplay, modifier);
        FKey(FDisplay, held, 1, 0);
        Key(keysym);
        FKey(FDisplay, held, 0, 0);
        FSync(FDisplay, 0);
    }

private:
    struct TDisplay;
    template <class F> static void Resolve(void* lib, const char* name, F& fn)
    {
        fn = reinterpret_cast<F>(::dlsym(lib, name));
    }
    void* FX11 = nullptr;
    void* FXtst = nullptr;
    TDisplay* FDisplay = nullptr;
    TDisplay* (*FOpen)(const char*) = nullptr;
    int (*FClose)(TDisplay*) = nullptr;
    int (*FSync)(TDisplay*, int) = nullptr;
    unsigned char (*FKeycode)(TDisplay*, unsigned long) = nullptr;
    int (*FMotion)(TDisplay*, int, int, int, unsigned long) = nullptr;
    int (*FButton)(TDisplay*, unsigned, int, unsigned long) = nullptr;
    int (*FKey)(TDisplay*, unsigned, int, unsigned long) = nullptr;
};

// The rest of a "chart" line of the report as fields: "periodicity 0 1"
// gives {"periodicity", "0 1"} and so on.
struct TChartShows {
    int Bars = -1;
    QString Periodicity; // "<periodicity> <interval>"
    int Slots = -1, First = -1, Last = -1;
    QString State;
};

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

// One start of the program through scripts/run.sh under a given home, with
// its report and output at hand.
class TLiveProgramRun {
public:
    TLiveProgramRun(const TXvfb& x, const std::string& home) : Shot(QString::fromStdString(home) + "/e2e_live.png")
    {
        const fs::path build = fs::path(HV_CONSOLE_PATH).parent_path().parent_path();
        Run.setProcessEnvironment(ProgramEnvironment(x, home, Shot));
        Run.setProcessChannelMode(QProcess::MergedChannels);
        Run.setChildProcessModifier([] { ::setpgid(0, 0); });
        Run.start("/bin/bash", {HV_RUN_SCRIPT, QString::fromStdString(build.string()),
                                QString::fromStdString(home + "/sample-data")});
        Run.waitForStarted();
    }
    ~TLiveProgramRun()
    {
        if (Run.state() != QProcess::NotRunning && Run.processId() > 0) {
            ::kill(-pid_t(Run.processId()), SIGKILL);
            Run.waitForFinished(10000);
        }
    }
    bool Running()
    {
        Run.waitForReadyRead(0);
        Output += Run.readAll();
        return Run.state() == QProcess::Running;
    }
    // Waits until the report satisfies done (false when the program ended
    // first or the time ran out).
    bool WaitFor(const std::function<bool(const QStringList&)>& done, int timeoutMs = 120000)
    {
        return Eventually(
                   [&] {
                       if (!Running())
                           return true;
                       Lines = ReadReport(Shot + ".txt");
                       return done(Lines);
                   },
                   timeoutMs) &&
               Running();
    }
    // The data server run.sh started: its process is in the program's group.
    pid_t DataServer() const
    {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            QFile stat(QString::fromStdString((entry.path() / "stat").string()));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromLatin1(stat.readAll());
            // pid (comm) state ppid pgrp ...
            const int close = text.lastIndexOf(')');
            const QStringList after = text.mid(close + 2).split(' ');
            if (text.contains("(dataserver)") && after.size() > 2 && after[2].toLongLong() == Run.processId())
                return pid_t(text.section(' ', 0, 0).toInt());
        }
        return 0;
    }
    int Port() const
    {
        const QRegularExpressionMatch m =
            QRegularExpression("listens on 127\\.0\\.0\\.1:(\\d+)").match(QString::fromUtf8(Output));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    // Clicks the chart window's periodicity button of symbol and picks the
    // entry steps down its menu.
    bool ChoosePeriodicity(TXInput& input, const QString& symbol, int steps)
    {
        static const QRegularExpression button("^button (\\S+) btnPeriodicity (\\d+) (\\d+) (\\d+) (\\d+)$");
        for (const QString& l : Lines) {
            const QRegularExpressionMatch m = button.match(l);
            if (!m.hasMatch() || (m.captured(1) != symbol && !m.captured(1).endsWith("|" + symbol)))
                continue;
            input.Click(m.captured(2).toInt() + m.captured(4).toInt() / 2,
                        m.captured(3).toInt() + m.captured(5).toInt() / 2);
            Settle();
            for (int i = 0; i < steps; ++i)
                input.Key(TXInput::Down);
            input.Key(TXInput::Return);
            return true;
        }
        return false;
    }
    // Lets the program take what was sent.
    void Settle()
    {
        Eventually([] { return false; }, 1500);
    }
    // Ends the program as a termination request does, saving its workspace
    // when it asks.
    bool Stop(TXInput& input)
    {
        ::kill(pid_t(Run.processId()), SIGTERM);
        return Eventually(
            [&] {
                if (!Running())
                    return true;
                const QStringList lines = ReadReport(Shot + ".txt");
                if (HasLineStartingWith(lines, "dialog ")) {
                    input.Key(TXInput::Return);
                    Settle();
                }
                return false;
            },
            120000);
    }

    QString Shot;
    QProcess Run;
    QByteArray Output;
    QStringList Lines;
};

// A copy of the program's last picture in the build folder, to be looked at.
void KeepShot(const TLiveProgramRun& run, const char* name)
{
    const QString kept =
        QString::fromStdString((fs::path(HV_CONSOLE_PATH).parent_path().parent_path() / name).string());
    QFile::remove(kept);
    QFile::copy(run.Shot, kept);
}

bool JournalSays(const QStringList& lines, const QString& text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& l) { return l.startsWith("journal ") && l.contains(text); });
}

TEST(EndToEnd, TheTickChartFollowsLiveTicksAfterAPeriodicityRoundTripARestartAndALostConnection)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    TXInput input(x.Display);
    if (!input.Ready())
        GTEST_SKIP() << "the display server takes no test input";
    const TTempFolder home("hv-e2e-live");
    const QString alph = "ALPH";
    // Live ticks keep coming: count more bars and slots than a moment ago, the
    // view ending at the newest slot.
    auto follows = [&](TLiveProgramRun& p, const QString& periodicity) {
        // Counted once the chart has loaded what the feed keeps.
        if (!p.WaitFor([&](const QStringList& lines) {
                const TChartShows now = ShowsOf(lines, alph);
                return now.Periodicity == periodicity && now.Bars > 0 && now.State.isEmpty();
            })) {
            ADD_FAILURE() << "no " << periodicity.toStdString()
                          << " chart; the report: " << p.Lines.join(" | ").toStdString();
            return false;
        }
        p.Settle();
        TChartShows start;
        const bool ok = p.WaitFor([&](const QStringList& lines) {
            const TChartShows now = ShowsOf(lines, alph);
            if (now.Periodicity != periodicity || now.Bars < 1 || !now.State.isEmpty())
                return false;
            if (start.Bars < 1)
                start = now;
            return now.Bars >= start.Bars + 10 && now.Slots >= start.Slots + 10 && now.Last == now.Slots - 1;
        });
        EXPECT_TRUE(ok) << "the " << periodicity.toStdString()
                        << " chart does not follow the ticks; the report: " << p.Lines.join(" | ").toStdString();
        return ok;
    };
    std::unique_ptr<QProcess> ownServer;
    {
        TLiveProgramRun first(x, home.Path());
        ASSERT_TRUE(follows(first, "0 0")) << first.Output.toStdString();
        const int ticksBefore = ShowsOf(first.Lines, alph).Bars;
        // Ticks, 1 minute, Ticks through the chart window's menu.
        ASSERT_TRUE(first.ChoosePeriodicity(input, alph, 2));
        ASSERT_TRUE(first.WaitFor([&](const QStringList& l) { return ShowsOf(l, alph).Periodicity == "6 1"; }))
            << first.Lines.join(" | ").toStdString();
        ASSERT_TRUE(first.WaitFor([&](const QStringList& l) { return ShowsOf(l, alph).Bars > 0; }));
        first.Settle();
        KeepShot(first, "e2e_minutes.png");
        ASSERT_TRUE(first.ChoosePeriodicity(input, alph, 1));
        ASSERT_TRUE(follows(first, "0 1"));
        EXPECT_GE(ShowsOf(first.Lines, alph).Bars, ticksBefore) << "ticks shown before the round trip were lost";
        KeepShot(first, "e2e_ticks_round_trip.png");

        // The data server stops: the chart says no data comes, and so does
        // the journal; once it is back, ticks come again.
        const int port = first.Port();
        const pid_t server = first.DataServer();
        ASSERT_GT(server, 0);
        ASSERT_GT(port, 0);
        ::kill(server, SIGTERM);
        EXPECT_TRUE(first.WaitFor([&](const QStringList& l) {
            return ShowsOf(l, alph).State == "No connection to the data feed" &&
                   JournalSays(l, "ALPH: no connection to the OnLine feed");
        })) << first.Lines.join(" | ").toStdString();
        KeepShot(first, "e2e_no_connection.png");
        ownServer = std::make_unique<QProcess>();
        ownServer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ownServer->start(QString::fromStdString((fs::path(HV_CONSOLE_PATH).parent_path() / "dataserver").string()),
                         {"--port", QString::number(port)});
        ASSERT_TRUE(ownServer->waitForStarted());
        EXPECT_TRUE(first.WaitFor([&](const QStringList& l) {
            return JournalSays(l, "ALPH: the OnLine feed is connected again");
        })) << first.Lines.join(" | ").toStdString();
        EXPECT_TRUE(follows(first, "0 1"));
        EXPECT_TRUE(first.Stop(input)) << "the program did not end when told to stop";
    }
    ownServer->terminate();
    ownServer->waitForFinished(10000);

    // Started again with the saved workspace, the tick chart follows the
    // ticks as on the first start.
    TLiveProgramRun second(x, home.Path());
    EXPECT_TRUE(follows(second, "0 1")) << second.Output.toStdString();
    KeepShot(second, "e2e_restarted.png");
    EXPECT_TRUE(second.Stop(input));
}

// Where the report places a thing: "<kind> <name> x y w h" (the name may
// hold spaces); the first listed; a null rectangle when none is.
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

// The user opens the symbol lookup with the New Chart button, picks the
// online feed's search page, searches the data server for a symbol and
// opens its chart.
TEST(LookupE2E, NewChartFindsADataServerSymbolThroughTheLookupAndOpensItsChart)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    TXInput input(x.Display);
    if (!input.Ready())
        GTEST_SKIP() << "the display server takes no test input";
    const TTempFolder home("hv-e2e-lookup");
    TLiveProgramRun run(x, home.Path());
    const auto click = [&](const QString& kind, const QString& name) {
        QRect r;
        const bool found = run.WaitFor([&](const QStringList& lines) {
            r = PlaceOf(lines, kind, name);
            return !r.isNull();
        });
        if (found)
            input.Click(r.center().x(), r.center().y());
        return found;
    };
    // The first workspace is up and the online feed connected.
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        return l.contains("status ConnectPane Connected") && ShowsOf(l, "ALPH").Bars > 0;
    })) << run.Output.toStdString();
    run.Settle();
    ASSERT_TRUE(click("tool", "New Chart on")) << run.Lines.join(" | ").toStdString();
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "dialog Lookup"); }))
        << run.Lines.join(" | ").toStdString();
    ASSERT_TRUE(click("item", "SideBar Online Data Server")) << run.Lines.join(" | ").toStdString();
    ASSERT_TRUE(click("control", "edtText")) << run.Lines.join(" | ").toStdString();
    for (unsigned long key : {0x64ul, 0x6Cul, 0x74ul, 0x61ul}) // "dlta"
        input.Key(key);
    run.Settle();
    ASSERT_TRUE(click("control", "btnSearch"));
    ASSERT_TRUE(click("item", "SearchGrid ")) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_lookup.png");
    ASSERT_TRUE(click("control", "btnOk"));
    // The new series' properties come first; the user takes them as offered.
    static const QRegularExpression properties("^dialog .*Properties$");
    QStringList shown;
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        shown = l;
        return !l.filter(properties).isEmpty();
    })) << run.Lines.join(" | ").toStdString();
    // The report may still place the closing lookup's OK button: click until
    // the properties go.
    bool confirmed = false;
    for (int attempt = 0; attempt < 4 && !confirmed; ++attempt) {
        run.Settle();
        ASSERT_TRUE(click("control", "btnOk")) << shown.join(" | ").toStdString();
        confirmed = run.WaitFor([&](const QStringList& l) { return l.filter(properties).isEmpty(); }, 20000);
    }
    ASSERT_TRUE(confirmed) << run.Lines.join(" | ").toStdString();
    // A third chart, of a DLTA symbol, with bars.
    static const QRegularExpression newChart("^chart DLTA\\S* bars [1-9]");
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) {
        return !HasLineStartingWith(l, "dialog ") && !l.filter(newChart).isEmpty();
    })) << run.Lines.join(" | ").toStdString();
    // Its periodicity is the one its properties offered: never intraday of
    // no minutes.
    for (const QString& l : run.Lines.filter(newChart))
        EXPECT_FALSE(l.contains(" periodicity 6 0 ")) << l.toStdString();
    run.Settle();
    KeepShot(run, "e2e_lookup_chart.png");
    EXPECT_TRUE(run.Stop(input));
}

} // namespace
#endif

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)
namespace {

// The chart dialogs from the chart's context menu: the menu key on the
// focused chart opens it, and the entry named is clicked where the report
// places it.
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
        if (!run.WaitFor([&](const QStringList& lines) { return HasLineStartingWith(lines, item); }, 15000))
            return false;
        for (const QString& line : run.Lines)
            if (line.startsWith(item)) {
                const QStringList f = line.split(' ');
                input.Click(f[f.size() - 4].toInt() + f[f.size() - 2].toInt() / 2,
                            f[f.size() - 3].toInt() + f[f.size() - 1].toInt() / 2);
                return true;
            }
    }
    return false;
}

// Opens the menu's entry until shown holds for the report: a loaded machine
// may drop the first keys while the chart window becomes the active one.
bool ChartDialogsOpenUntil(TLiveProgramRun& run, TXInput& input, const QString& symbol, const QString& entry,
                           const std::function<bool(const QStringList&)>& shown)
{
    constexpr unsigned long Escape = 0xFF1B;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (ChartDialogsOpenFromMenu(run, input, symbol, entry) && run.WaitFor(shown, 30000))
            return true;
        input.Key(Escape);
        run.Settle();
    }
    return false;
}

bool ShowsDialog(const QStringList& lines, const QString& title)
{
    return lines.contains("dialog " + title);
}

// A file under folder whose bytes hold text.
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

TEST(EndToEnd, ChartDialogsE2EChartPropertiesAndAMovingAverageFromTheChartMenu)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    TXInput input(x.Display);
    if (!input.Ready())
        GTEST_SKIP() << "the display server takes no test input";
    const TTempFolder home("hv-e2e-dialogs");
    const QString symbol = "ORVA|2|0";
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        return ChartOf(l, symbol).Bars > 1000 && !HasLineStartingWith(l, "dialog ");
    })) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    run.Settle();

    // "Format Symbol..." of a chart of one series opens its properties.
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, symbol, "Format Symbol...", [](const QStringList& l) {
        return std::any_of(l.begin(), l.end(), [](const QString& s) {
            return s.startsWith("dialog ") && s.endsWith(" Properties");
        });
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_chart_properties.png");
    constexpr unsigned long Escape = 0xFF1B;
    input.Key(Escape);
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); }));

    // "Insert Analysis Tools...": the moving average found by typing its
    // name, inserted with its properties shown, and confirmed there.
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, symbol, "Insert Analysis Tools...",
                                      [](const QStringList& l) { return ShowsDialog(l, "Insert Analysis Tools"); }))
        << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_insert_analysis_tools.png");
    for (unsigned long key : {0x6dUL, 0x6fUL, 0x76UL})
        input.Key(key); // "mov": the first of the moving averages
    input.Key(TXInput::Return);
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return ShowsDialog(l, "Mov Avg 1 Line Properties"); }))
        << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_study_properties.png");
    input.Key(TXInput::Return);
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); }));
    run.Settle();
    KeepShot(run, "e2e_moving_average.png");

    // Saved with the workspace as it ends.
    EXPECT_TRUE(run.Stop(input));
    EXPECT_TRUE(SomeFileHolds(home.Path(), "TMovingAverage")) << "the workspace holds no moving average";
}

// Where the report places a control: the last four numbers of the first
// line that starts with prefix; an empty rectangle when none.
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

// Gives the keyboard to the top-level window under (x, y), as a window
// manager does on a click; there is none under Xvfb. False when it cannot.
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
            warp(d, 0, r, 0, 0, 0, 0, x, y);
            TWindow rootReturn = 0, child = 0;
            int rx, ry, wx, wy;
            unsigned mask;
            if (query(d, r, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask) && child) {
                focus(d, child, 2 /* RevertToParent */, 0 /* CurrentTime */);
                done = true;
            }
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

// The main window's commands as a user reaches them: a symbol typed into
// the active-symbol box replaces the active chart's (first, while the main
// window has the keyboard: without a window manager nothing gives it back
// after a dialog), File > New... from the bar opens the new-window gallery
// and Help > About... the about box.
TEST(EndToEnd, MainWindowE2EGalleryAboutBoxAndActiveSymbolBox)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    TXInput input(x.Display);
    if (!input.Ready())
        GTEST_SKIP() << "the display server takes no test input";
    const TTempFolder home("hv-e2e-mainwin");
    TLiveProgramRun run(x, home.Path());
    const auto hasDialog = [](const QStringList& l, const QString& title) { return l.contains("dialog " + title); };
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return ShowsOf(l, "ALPH").Bars > 0 && !MainWindowE2EPlace(l, "tool New...").isEmpty();
    })) << run.Output.toStdString()
        << run.Lines.join(" | ").toStdString();

    // The tick chart becomes the active window (its periodicity menu opened
    // and closed), then BRVO typed into the box replaces its symbol.
    MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "button ALPH btnPeriodicity"));
    run.Settle();
    input.Key(0xFF1B);
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return l.filter(QRegularExpression("^box cbxActiveSymbol on ")).size() == 1;
    })) << run.Lines.join(" | ").toStdString();
    // A busy machine may take the keyboard late: the typing is tried again
    // on an emptied box.
    const QRect box = MainWindowE2EPlace(run.Lines, "box cbxActiveSymbol");
    bool typed = false;
    for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
        ASSERT_TRUE(MainWindowE2EFocusAt(x.Display, box.center().x(), box.center().y()));
        run.Settle();
        MainWindowE2EClick(input, box);
        run.Settle();
        for (int i = 0; i < 6; ++i)
            input.Key(0xFF08); // BackSpace
        for (unsigned long key : {'b', 'r', 'v', 'o'})
            input.Key(key);
        typed = run.WaitFor([](const QStringList& l) { return l.contains("boxtext brvo focused"); }, 20000);
    }
    EXPECT_TRUE(typed) << run.Lines.join(" | ").toStdString();
    input.Key(TXInput::Return);
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) {
        return ShowsOf(l, "BRVO").Bars > 0 && ChartOf(l, "ALPH").Bars < 0;
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_active_symbol.png");

    // The gallery: every kind with its picture, those that cannot be made yet disabled.
    MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "tool New... on"));
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return hasDialog(l, "New"); }))
        << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_new_gallery.png");
    input.Key(0xFF1B); // Escape
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); }));

    // Help > About...: the last item of the Help menu.
    MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "menutitle &Help"));
    run.Settle();
    input.Key(0xFF52); // Up
    input.Key(TXInput::Return);
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return hasDialog(l, "About Corvane"); }))
        << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_about.png");
    input.Key(TXInput::Return);
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); }));

    EXPECT_TRUE(run.Stop(input));
}


// ---- news

// Clicks a menu title, then each entry of path once the program's report
// shows it in an open pop-up: a loaded machine drops keys sent before a
// pop-up is open. Tries again after Escape when a step never shows.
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
    const auto showing = [&](const std::function<bool(const QStringList&)>& done) {
        return Eventually(
            [&] {
                lines = ReadReport(shot + ".txt");
                return done(lines);
            },
            15000);
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString titleLine = "menutitle " + title + " ";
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
        input.Key(Escape);
        input.Key(Escape);
        Eventually([] { return false; }, 1500);
    }
    return false;
}

// The news windows under X: the HeadLines command lists the data server's
// live headlines, Enter opens the top one's body with its text, and the
// news ticker's tokens move across its strip. The pictures are kept in the
// build folder to be looked at.
TEST(EndToEnd, NewsE2EHeadlinesFromTheDataServerOpenABodyAndTheTickerScrolls)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    TXInput input(x.Display);
    if (!input.Ready())
        GTEST_SKIP() << "the display server takes no test input";
    TProgramRun program(x, "--news-ms 700");
    QStringList lines;
    auto waitFor = [&](const std::function<bool(const QStringList&)>& done) {
        return Eventually(
                   [&] {
                       if (!program.Running())
                           return true;
                       lines = program.Report();
                       return done(lines);
                   },
                   120000) &&
               program.Running();
    };
    auto field = [](const QStringList& l, const QString& prefix, int index) {
        for (const QString& line : l)
            if (line.startsWith(prefix))
                return line.mid(prefix.size()).split(' ').value(index).toInt();
        return -1;
    };
    auto keep = [&](const char* name) {
        const QString kept =
            QString::fromStdString((fs::path(HV_CONSOLE_PATH).parent_path().parent_path() / name).string());
        QFile::remove(kept);
        QFile::copy(program.Shot, kept);
    };
    auto settle = [] { Eventually([] { return false; }, 1500); };
    ASSERT_TRUE(waitFor([](const QStringList& l) {
        return l.contains("status ConnectPane Connected") && !HasLineStartingWith(l, "dialog ") &&
               HasLineStartingWith(l, "window TTimeSaleForm");
    })) << lines.join(" | ").toStdString()
        << program.Output.toStdString();
    settle();
    // Keys go to the window under the pointer (no window manager): the
    // pointer rests on the main window's status bar.
    const QStringList geometry =
        lines.filter(QRegularExpression("^geometry ")).value(0).mid(9).split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(geometry.size(), 4) << lines.join(" | ").toStdString();
    input.Click(geometry[0].toInt() + geometry[2].toInt() / 2, geometry[1].toInt() + geometry[3].toInt() - 4);
    settle();

    // News > HeadLines: the headlines of the live wire, newest on top.
    ASSERT_TRUE(E2EPickMenu(input, program.Shot, "&News", {"HeadLines"})) << program.Report().join(" | ").toStdString();
    ASSERT_TRUE(waitFor([&](const QStringList& l) {
        return HasLineStartingWith(l, "window THeadLineForm HeadLines") && field(l, "grid trvHeadLine rows ", 0) >= 3;
    })) << lines.join(" | ").toStdString();
    settle();

    // Enter opens the top headline's body, which arrives with its text.
    input.Key(TXInput::Return);
    ASSERT_TRUE(waitFor([&](const QStringList& l) {
        return HasLineStartingWith(l, "window TNewsBodyForm News Body") && field(l, "text memBody ", 0) > 20;
    })) << lines.join(" | ").toStdString();
    settle();
    keep("e2e_news_body.png");

    // News > New Ticker Scroll...: headlines enter the strip and move.
    ASSERT_TRUE(E2EPickMenu(input, program.Shot, "&News", {"New Ticker Scroll..."}))
        << program.Report().join(" | ").toStdString();
    ASSERT_TRUE(waitFor([&](const QStringList& l) {
        return HasLineStartingWith(l, "window TNewsScrollForm News Ticker") &&
               field(l, "ticker XvScrollLabel tokens ", 0) >= 1;
    })) << lines.join(" | ").toStdString();
    std::vector<int> lefts;
    EXPECT_TRUE(waitFor([&](const QStringList& l) {
        const int left = field(l, "ticker XvScrollLabel tokens ", 2);
        if (std::find(lefts.begin(), lefts.end(), left) == lefts.end())
            lefts.push_back(left);
        return lefts.size() >= 3;
    })) << "the ticker does not move; the report: "
        << lines.join(" | ").toStdString();
    // Window > Tile Horizontally, so that every window shows in the picture.
    EXPECT_TRUE(E2EPickMenu(input, program.Shot, "&Window", {"Tile Horizontally"}))
        << program.Report().join(" | ").toStdString();
    settle();
    input.Key(0xFF1B); // Escape: no menu stays open
    settle();
    settle();
    keep("e2e_news_ticker.png");

    // A termination request closes the program; the question whether to
    // save the workspace is answered with its default button.
    ::kill(pid_t(program.Run.processId()), SIGTERM);
    const bool ended = Eventually(
        [&] {
            if (!program.Running())
                return true;
            if (HasLineStartingWith(program.Report(), "dialog ")) {
                input.Click(geometry[0].toInt() + geometry[2].toInt() / 2, geometry[1].toInt() + 10);
                input.Key(TXInput::Return);
                Eventually([] { return false; }, 1000);
            }
            return false;
        },
        120000);
    ASSERT_TRUE(ended) << "the program did not end when told to stop; the report: "
                       << program.Report().join(" | ").toStdString();
    EXPECT_EQ(program.Run.exitStatus(), QProcess::NormalExit);
}


// ---- portfolio and alert windows

// The screen place of a report's "<kind> <name> x y" line of the window
// class (any window when empty).
bool PortfolioE2EPlace(const QStringList& lines, const QString& windowClass, const QString& kind, const QString& name,
                       QPoint& at)
{
    const QRegularExpression place("^" + kind + " (.+) (-?\\d+) (-?\\d+)$");
    bool inside = windowClass.isEmpty();
    for (const QString& l : lines) {
        if (l.startsWith("window ") && !windowClass.isEmpty())
            inside = l.startsWith("window " + windowClass + " ");
        const QRegularExpressionMatch m = place.match(l);
        if (inside && m.hasMatch() && m.captured(1) == name) {
            at = {m.captured(2).toInt(), m.captured(3).toInt()};
            return true;
        }
    }
    return false;
}

// The middle of a menu title (given without its '&'); null when unlisted.
QPoint PortfolioE2EMenuTitle(const QStringList& lines, const QString& title)
{
    for (const QString& l : lines)
        if (l.startsWith("menutitle ") && l.section(' ', 1, -5).remove('&') == title)
            return MainWindowE2EPlace({l}, l).center();
    return {};
}

// Opens a menu of the menu bar by a click on its title and walks it with
// keys (the first Down marks its first enabled entry).
bool PortfolioE2EMenu(TLiveProgramRun& p, TXInput& input, const QString& title,
                      std::initializer_list<unsigned long> keys)
{
    const QPoint at = PortfolioE2EMenuTitle(p.Lines, title);
    if (at.isNull())
        return false;
    input.Click(at.x(), at.y());
    p.Settle();
    for (unsigned long k : keys)
        input.Key(k);
    return true;
}

// Confirms the dialog on top: a click in it gives it the keys, then Return.
void PortfolioE2EConfirm(TLiveProgramRun& p, TXInput& input)
{
    static const QRegularExpression place("^dialogat (-?\\d+) (-?\\d+)$");
    for (const QString& l : p.Lines)
        if (const QRegularExpressionMatch m = place.match(l); m.hasMatch()) {
            input.Click(m.captured(1).toInt(), m.captured(2).toInt());
            p.Settle();
            break;
        }
    input.Key(TXInput::Return);
}

TEST(EndToEnd, PortfolioE2EAnAlertSetOnAQuoteFiresItsPopupAndTheListAndAPortfolioShowIt)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    TXInput input(x.Display);
    if (!input.Ready())
        GTEST_SKIP() << "the display server takes no test input";
    constexpr unsigned long Up = 0xFF52;
    const TTempFolder home("hv-e2e-alerts");
    TLiveProgramRun p(x, home.Path());
    QPoint row;
    ASSERT_TRUE(p.WaitFor([&](const QStringList& l) {
        return l.contains("status ConnectPane Connected") && GridOf(l, "TTabSheetForm", "TreeList").Filled >= 10 &&
               PortfolioE2EPlace(l, "TTabSheetForm", "cell", "TreeList", row);
    })) << p.Lines.join(" | ").toStdString()
        << p.Output.toStdString();

    // The first quote selected, Edit > Create > Alert (the submenu's last
    // entry) opens the alert properties; their defaults (Last More 0, show
    // the pop-up) fire on the next tick.
    input.Click(row.x(), row.y());
    p.Settle();
    ASSERT_TRUE(PortfolioE2EMenu(p, input, "Edit", {0x63 /* c: &Create */, Up, TXInput::Return}));
    ASSERT_TRUE(p.WaitFor([](const QStringList& l) {
        return std::any_of(l.begin(), l.end(), [](const QString& s) {
            return s.startsWith("dialog ") && s.endsWith("Properties - 1 of 1");
        });
    })) << "no alert properties; the report: "
        << p.Lines.join(" | ").toStdString();
    KeepShot(p, "e2e_alert_properties.png");
    PortfolioE2EConfirm(p, input);
    ASSERT_TRUE(p.WaitFor([](const QStringList& l) {
        return l.contains("tool frmCrossAlerts Alert Window") &&
               HasLineStartingWith(l, "label lblDescription News alert for ALPH");
    })) << "no pop-up; the report: "
        << p.Lines.join(" | ").toStdString();
    p.Settle(); // it slides in

    // Tools > Alerts lists the alert with the time it fired.
    ASSERT_TRUE(PortfolioE2EMenu(p, input, "Tools", {TXInput::Down, TXInput::Return}));
    EXPECT_TRUE(p.WaitFor([](const QStringList& l) {
        const TGridLine g = GridOf(l, "TAlert2Form", "TreeList");
        return g.Rows == 1 && g.Filled == 3;
    })) << "no alert list; the report: "
        << p.Lines.join(" | ").toStdString();

    // File > New Portfolio (the eighth entry, after the gallery, New Workspace
    // and the five market windows) asks for the first deposit
    // and shows it.
    ASSERT_TRUE(PortfolioE2EMenu(p, input, "File",
                                 {TXInput::Down, TXInput::Down, TXInput::Down, TXInput::Down, TXInput::Down,
                                  TXInput::Down, TXInput::Down, TXInput::Down, TXInput::Return}));
    EXPECT_TRUE(p.WaitFor([](const QStringList& l) { return l.contains("dialog Add Cash"); }))
        << p.Lines.join(" | ").toStdString();
    PortfolioE2EConfirm(p, input);
    EXPECT_TRUE(p.WaitFor([](const QStringList& l) { return GridOf(l, "TPortfolioForm", "trvTransaction").Rows == 1; }))
        << "no portfolio; the report: " << p.Lines.join(" | ").toStdString();
    p.Settle();
    KeepShot(p, "e2e_alerts_portfolio.png");
    // The changed workspace would be asked about at the end; the run is
    // ended by its owner.
}

// ---- chart commands of the main window

// The rest of the first report line of kind whose symbol is the sample
// symbol ORVA (its identifier holds the data folder); empty when none.
QString ChartCommandsE2EOrva(const QStringList& lines, const QString& kind)
{
    for (const QString& l : lines)
        if (l.startsWith(kind + " ") && l.section(' ', 1, 1).contains("|ORVA|"))
            return l.section(' ', 2);
    return {};
}

QRect ChartCommandsE2EButton(const QStringList& lines)
{
    const QStringList f = ChartCommandsE2EOrva(lines, "button").split(' ');
    return f.size() == 5 ? QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()) : QRect();
}

// View > Periodicity > Weekly turns the daily sample chart weekly, and
// View > Color Schemes applies a stored scheme to it, all from the menus.
TEST(EndToEnd, ChartCommandsE2EPeriodicityAndColorSchemeFromTheViewMenu)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    TXInput input(x.Display);
    if (!input.Ready())
        GTEST_SKIP() << "the display server takes no test input";
    const TTempFolder home("hv-e2e-chartcmd");
    {
        // A dark scheme stored for the program's home before it starts.
        const char* old = std::getenv("HALVERN_HOME");
        const std::string saved = old ? old : "";
        ::setenv("HALVERN_HOME", home.Path().c_str(), 1);
        TChartColorScheme night;
        night.Color = MakeColor(0x302010);
        night.XAxisTextColor = night.YAxisTextColor = MakeColor(0xE0E0E0);
        night.UpColor = MakeColor(0x00C000);
        WriteChartColorScheme("Night", night);
        if (old)
            ::setenv("HALVERN_HOME", saved.c_str(), 1);
        else
            ::unsetenv("HALVERN_HOME");
    }
    TLiveProgramRun run(x, home.Path());
    const QString orva = "ORVA|2|0";
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        return ShowsOf(l, orva).Bars > 0 && ShowsOf(l, orva).Periodicity.startsWith("5 ") &&
               !ChartCommandsE2EButton(l).isEmpty() && !MainWindowE2EPlace(l, "menutitle &View").isEmpty();
    })) << run.Output.toStdString()
        << run.Lines.join(" | ").toStdString();
    // The daily chart becomes the active window (its own periodicity menu
    // opened and closed).
    MainWindowE2EClick(input, ChartCommandsE2EButton(run.Lines));
    run.Settle();
    input.Key(0xFF1B); // Escape
    run.Settle();

    // View > Periodicity > Weekly.
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&View", {"Periodicity", "Weekly"})) << run.Lines.join(" | ").toStdString();
    EXPECT_TRUE(run.WaitFor([&](const QStringList& l) {
        const TChartShows shows = ShowsOf(l, orva);
        return shows.Periodicity.startsWith("4 ") && shows.Bars > 0;
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();

    // View > Color Schemes > Night.
    const QString before = ChartCommandsE2EOrva(run.Lines, "chartcolor");
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&View", {"Color Schemes", "Night"})) << run.Lines.join(" | ").toStdString();
    EXPECT_TRUE(run.WaitFor([&](const QStringList& l) { return ChartCommandsE2EOrva(l, "chartcolor") == "302010"; }))
        << "before: " << before.toStdString() << "; the report: " << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_chart_commands.png");
    EXPECT_TRUE(run.Stop(input));
}

} // namespace
#endif

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)
namespace {

// File > New Order Book opens the Tracking Center; File > New Activity
// Profile... looks a data-server symbol up, takes the offered properties and
// shows its profile.
TEST(EndToEnd, ProfileE2ETrackingCenterAndAnActivityProfileOfADataServerSymbol)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    TXInput input(x.Display);
    if (!input.Ready())
        GTEST_SKIP() << "the display server takes no test input";
    const TTempFolder home("hv-e2e-profile");
    TLiveProgramRun p(x, home.Path());
    const auto click = [&](const QString& kind, const QString& name) {
        QRect r;
        const bool found = p.WaitFor([&](const QStringList& lines) {
            r = PlaceOf(lines, kind, name);
            return !r.isNull();
        });
        if (found)
            input.Click(r.center().x(), r.center().y());
        return found;
    };
    ASSERT_TRUE(p.WaitFor([&](const QStringList& l) {
        return l.contains("status ConnectPane Connected") && GridOf(l, "TTabSheetForm", "TreeList").Filled >= 10;
    })) << p.Lines.join(" | ").toStdString();
    p.Settle();

    // The tenth entry of File, after the portfolio and the activity profile.
    const QPoint at = PortfolioE2EMenuTitle(p.Lines, "File");
    ASSERT_FALSE(at.isNull());
    input.Click(at.x(), at.y());
    p.Settle();
    for (int i = 0; i < 10; ++i)
        input.Key(TXInput::Down);
    input.Key(TXInput::Return);
    ASSERT_TRUE(p.WaitFor([](const QStringList& l) { return l.contains("window TOrderBookForm Tracking Center"); }))
        << p.Lines.join(" | ").toStdString();
    p.Settle();
    KeepShot(p, "e2e_tracking_center.png");

    input.Click(at.x(), at.y());
    p.Settle();
    for (int i = 0; i < 9; ++i)
        input.Key(TXInput::Down);
    input.Key(TXInput::Return);
    ASSERT_TRUE(p.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "dialog Lookup"); }))
        << p.Lines.join(" | ").toStdString();
    ASSERT_TRUE(click("item", "SideBar Online Data Server")) << p.Lines.join(" | ").toStdString();
    ASSERT_TRUE(click("control", "edtText")) << p.Lines.join(" | ").toStdString();
    for (unsigned long key : {0x61ul, 0x6Cul, 0x70ul, 0x68ul}) // "alph"
        input.Key(key);
    p.Settle();
    ASSERT_TRUE(click("control", "btnSearch"));
    ASSERT_TRUE(click("item", "SearchGrid ")) << p.Lines.join(" | ").toStdString();
    p.Settle();
    ASSERT_TRUE(click("control", "btnOk"));
    ASSERT_TRUE(p.WaitFor([](const QStringList& l) { return l.contains("dialog Activity Profile Properties"); }))
        << p.Lines.join(" | ").toStdString();
    ASSERT_TRUE(click("control", "btnOk"));
    EXPECT_TRUE(p.WaitFor([](const QStringList& l) {
        return !HasLineStartingWith(l, "dialog ") && HasLineStartingWith(l, "window TActivityProfileForm Activity Profile - (ALPH");
    })) << p.Lines.join(" | ").toStdString();
    // Live trades are merged into the profile every 3 seconds.
    p.WaitFor([](const QStringList&) { return false; }, 7000);
    KeepShot(p, "e2e_activity_profile.png");
}


// ---- the desktop ticker bar

// A window's WM_STATE set as a window manager sets it when it iconifies or
// restores the window; the display server has no window manager of its own.
class TDesktopBarE2EState {
public:
    explicit TDesktopBarE2EState(const QString& display)
    {
        FX11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!FX11)
            return;
        FOpen = reinterpret_cast<decltype(FOpen)>(::dlsym(FX11, "XOpenDisplay"));
        FClose = reinterpret_cast<decltype(FClose)>(::dlsym(FX11, "XCloseDisplay"));
        FAtom = reinterpret_cast<decltype(FAtom)>(::dlsym(FX11, "XInternAtom"));
        FChange = reinterpret_cast<decltype(FChange)>(::dlsym(FX11, "XChangeProperty"));
        FSync = reinterpret_cast<decltype(FSync)>(::dlsym(FX11, "XSync"));
        if (FOpen && FClose && FAtom && FChange && FSync)
            FDisplay = FOpen(display.toLocal8Bit().constData());
    }
    ~TDesktopBarE2EState()
    {
        if (FDisplay)
            FClose(FDisplay);
        if (FX11)
            ::dlclose(FX11);
    }
    bool Ready() const { return FDisplay != nullptr; }
    static constexpr long Normal = 1, Iconic = 3;
    void Set(unsigned long window, long state)
    {
        const unsigned long atom = FAtom(FDisplay, "WM_STATE", 0);
        const long data[2] = {state, 0}; // the state and no icon window
        FChange(FDisplay, window, atom, atom, 32, 0 /* PropModeReplace */, reinterpret_cast<const unsigned char*>(data),
                2);
        FSync(FDisplay, 0);
    }

private:
    struct TDisplay;
    void* FX11 = nullptr;
    TDisplay* FDisplay = nullptr;
    TDisplay* (*FOpen)(const char*) = nullptr;
    int (*FClose)(TDisplay*) = nullptr;
    unsigned long (*FAtom)(TDisplay*, const char*, int) = nullptr;
    int (*FChange)(TDisplay*, unsigned long, unsigned long, unsigned long, int, int, const unsigned char*,
                   int) = nullptr;
    int (*FSync)(TDisplay*, int) = nullptr;
};

// What a program of x11-utils prints about the display; empty when it fails.
QString DesktopBarE2ETool(const TXvfb& x, const QString& program, const QStringList& args)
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

TEST(EndToEnd, DesktopBarE2EDocksAtTheBottomWithItsStripWhileTheMainWindowIsMinimised)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    TDesktopBarE2EState wm(x.Display);
    if (!wm.Ready() || !fs::exists("/usr/bin/xprop") || !fs::exists("/usr/bin/xwininfo"))
        GTEST_SKIP() << "no Xlib or x11-utils here";
    const TTempFolder home("hv-e2e-deskbar");
    {
        // The bar on, with three data-server symbols, stored before the start.
        const char* old = std::getenv("HALVERN_HOME");
        const std::string saved = old ? old : "";
        ::setenv("HALVERN_HOME", home.Path().c_str(), 1);
        TSettingsStore env(HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment");
        env.WriteBool("Global Tickers", true);
        const std::string online = "{926BC53C-723F-453E-916E-C57072C8B6B1}";
        env.WriteString("ExternalQuoteTickerSymbols", "ALPH;" + online + ";DLTA;" + online + ";ECHO;" + online + ";");
        if (old)
            ::setenv("HALVERN_HOME", saved.c_str(), 1);
        else
            ::unsetenv("HALVERN_HOME");
    }
    // Headlines come often, so that the bar's news strip fills.
    ::setenv("HALVERN_DATASERVER_OPTIONS", "--news-ms 700", 1);
    TLiveProgramRun p(x, home.Path());
    ::unsetenv("HALVERN_DATASERVER_OPTIONS");
    ASSERT_TRUE(p.WaitFor([](const QStringList& l) {
        return l.contains("status ConnectPane Connected") && GridOf(l, "TTabSheetForm", "TreeList").Filled >= 10;
    })) << p.Lines.join(" | ").toStdString();
    const auto xprop = [&] {
        return DesktopBarE2ETool(x, "/usr/bin/xprop",
                                 {"-name", "Scroll Form", "_NET_WM_WINDOW_TYPE", "_NET_WM_STRUT_PARTIAL"});
    };
    EXPECT_TRUE(xprop().isEmpty()) << "no bar before the main window is minimised";
    const QString title = p.Lines.filter(QRegularExpression("^title ")).value(0).mid(6);
    // The main window among the top-level windows of that title: the one
    // with a class (Qt keeps a hidden helper window of the same title).
    const QRegularExpressionMatch id =
        QRegularExpression("(0x[0-9a-f]+) \"" + QRegularExpression::escape(title) + "\": \\(\"")
            .match(DesktopBarE2ETool(x, "/usr/bin/xwininfo", {"-root", "-tree"}));
    ASSERT_TRUE(id.hasMatch()) << title.toStdString();
    const unsigned long mainWindow = id.captured(1).toULong(nullptr, 16);

    wm.Set(mainWindow, TDesktopBarE2EState::Iconic);
    static const QRegularExpression dock("^dock ExternalScrollForm (-?\\d+) (-?\\d+) (\\d+) (\\d+)$");
    static const QRegularExpression quotes("^quotes XvScrollLabel items (\\d+) priced (\\d+) offset (-?\\d+)$");
    static const QRegularExpression news("^ticker XvScrollLabel tokens (\\d+) left (-?\\d+)$");
    const auto first = [](const QStringList& l, const QRegularExpression& e) {
        for (const QString& line : l)
            if (const QRegularExpressionMatch m = e.match(line); m.hasMatch())
                return m;
        return QRegularExpressionMatch();
    };
    ASSERT_TRUE(p.WaitFor([&](const QStringList& l) {
        const QRegularExpressionMatch q = first(l, quotes), n = first(l, news);
        return first(l, dock).hasMatch() && q.hasMatch() && q.captured(2).toInt() == 3 && n.hasMatch() &&
               n.captured(1).toInt() >= 2;
    })) << "the bar with priced quotes and headlines; the report: "
        << p.Lines.join(" | ").toStdString();
    const QRegularExpressionMatch bar = first(p.Lines, dock);
    const int top = bar.captured(2).toInt(), height = bar.captured(4).toInt();
    EXPECT_EQ(bar.captured(1).toInt(), 0);
    EXPECT_EQ(bar.captured(3).toInt(), 1280) << "the whole width of the screen";
    EXPECT_EQ(top + height, 1024) << "docked to the bottom edge";
    EXPECT_EQ(first(p.Lines, quotes).captured(1).toInt(), 3) << "the stored symbols, no other";
    const QString props = xprop();
    EXPECT_TRUE(props.contains("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DOCK")) << props.toStdString();
    EXPECT_TRUE(
        props.contains(QString("_NET_WM_STRUT_PARTIAL(CARDINAL) = 0, 0, 0, %1, 0, 0, 0, 0, 0, 0, 0, 1279").arg(height)))
        << "the strip along the bottom is reserved: " << props.toStdString();
    // Both strips move.
    std::vector<QString> seen;
    EXPECT_TRUE(p.WaitFor([&](const QStringList& l) {
        const QString at = first(l, quotes).captured(3) + " " + first(l, news).captured(2);
        if (std::find(seen.begin(), seen.end(), at) == seen.end())
            seen.push_back(at);
        return seen.size() >= 3;
    })) << p.Lines.join(" | ").toStdString();
    p.Settle();
    KeepShot(p, "e2e_desktop_bar.png");

    // Restored, the main window takes the bar off the desktop.
    wm.Set(mainWindow, TDesktopBarE2EState::Normal);
    EXPECT_TRUE(p.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "dock "); }))
        << p.Lines.join(" | ").toStdString();
    EXPECT_TRUE(DesktopBarE2ETool(x, "/usr/bin/xwininfo", {"-name", "Scroll Form"}).contains("IsUnMapped"));
}

} // namespace
#endif

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)
namespace {

// File > Preview... on the daily sample chart shows its page over the window
// area with the Preview bar alone; its Close puts the bars back.
TEST(EndToEnd, PreviewE2EFilePreviewShowsTheFirstChartsPageAndCloseBringsTheBarsBack)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    TXInput input(x.Display);
    if (!input.Ready())
        GTEST_SKIP() << "the display server takes no test input";
    const TTempFolder home("hv-e2e-preview");
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        return ShowsOf(l, "ORVA|2|0").Bars > 0 && !ChartCommandsE2EButton(l).isEmpty() &&
               !MainWindowE2EPlace(l, "menutitle &File").isEmpty();
    })) << run.Output.toStdString()
        << run.Lines.join(" | ").toStdString();
    // The daily chart becomes the active window (its own periodicity menu
    // opened and closed).
    MainWindowE2EClick(input, ChartCommandsE2EButton(run.Lines));
    run.Settle();
    input.Key(0xFF1B); // Escape
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "tool Preview... on "); }))
        << run.Lines.join(" | ").toStdString();

    // A loaded machine may drop the first click while the chart's own menu
    // closes: the File menu is opened again until it shows the entry.
    bool opened = false;
    for (int attempt = 0; attempt < 4 && !opened; ++attempt) {
        MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "menutitle &File"));
        opened =
            run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "popupitem Preview... "); }, 15000);
        if (!opened) {
            input.Key(0xFF1B); // Escape
            run.Settle();
        }
    }
    ASSERT_TRUE(opened) << run.Lines.join(" | ").toStdString();
    MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "popupitem Preview... "));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return HasLineStartingWith(l, "tool Preview Close ") && !HasLineStartingWith(l, "tool Preview... ") &&
               !HasLineStartingWith(l, "popup");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_preview.png");

    MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "tool Preview Close "));
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) {
        return HasLineStartingWith(l, "tool Preview... on ") && !HasLineStartingWith(l, "tool Preview Close ");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_preview_closed.png");
    EXPECT_TRUE(run.Stop(input));
}

} // namespace
#endif

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)
namespace {

// A strategy stored in the program's storage file before it starts: a
// channel breakout that buys and sells, over periods the optimiser sweeps
// from 1 (one test per period).
void StrategyE2EStore(const fs::path& home, int periods)
{
    const char* old = std::getenv("HALVERN_HOME");
    const std::string saved = old ? old : "";
    ::setenv("HALVERN_HOME", home.c_str(), 1);
    RegisterStrategyRules();
    {
        ForceDirectories(ExtractFileDir(DataDir() + "console.cds"));
        TCompoundStorage storage(DataDir() + "console.cds");
        TApplicationStreams store(storage);
        TStrategy strategy(nullptr);
        strategy.SetStrategyName("Breakout");
        TChartIndicator* rule = strategy.AddRule(*FindIndicatorClass("TChanBrkOutIntraBar"));
        rule->SetEventTypes(etBuy | etSell);
        rule->ParamByName("Periods")->SetNumber(periods);
        store.WriteStrategy(strategy);
    }
    if (old)
        ::setenv("HALVERN_HOME", saved.c_str(), 1);
    else
        ::unsetenv("HALVERN_HOME");
}

// Clicks the named control of the open dialog; false when it is not shown.
bool StrategyE2EClick(TLiveProgramRun& run, TXInput& input, const QString& control)
{
    const QRect r = MainWindowE2EPlace(run.Lines, "control " + control + " ");
    if (r.isEmpty())
        return false;
    MainWindowE2EClick(input, r);
    return true;
}

int StrategyE2EProgress(const QStringList& lines)
{
    for (const QString& l : lines)
        if (l.startsWith("progress StraregyOptimizeFrame "))
            return l.section(' ', 2, 2).toInt();
    return -1;
}

// From the chart window's menu: Insert Strategy... places the stored
// strategy on the chart, Optimize Strategy... sweeps it with its progress in
// the chart window, and Strategy Report opens its report.
TEST(EndToEnd, StrategyE2EInsertOptimizeAndReportFromTheChartMenu)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    TXInput input(x.Display);
    if (!input.Ready())
        GTEST_SKIP() << "the display server takes no test input";
    const TTempFolder home("hv-e2e-strategy");
    StrategyE2EStore(home.Path(), 120);
    const QString symbol = "ORVA|2|0";
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        return ChartOf(l, symbol).Bars > 1000 && !HasLineStartingWith(l, "dialog ");
    })) << run.Lines.join(" | ").toStdString()
        << run.Output.toStdString();
    run.Settle();

    // Insert Strategy...: the stored strategy is listed and chosen.
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, symbol, "Insert Strategy...", [](const QStringList& l) {
        return HasLineStartingWith(l, "item trvStrategy Breakout");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_strategy_insert.png");
    ASSERT_TRUE(StrategyE2EClick(run, input, "btnOk"));
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); }));
    run.Settle();
    KeepShot(run, "e2e_strategy_chart.png");

    // Optimize Strategy...: the wizard's two pages, then the sweep, whose
    // progress the chart window shows until it ends.
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, symbol, "Optimize Strategy...", [](const QStringList& l) {
        return ShowsDialog(l, "Strategy Optimization");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    ASSERT_TRUE(StrategyE2EClick(run, input, "btnNext"));
    run.Settle();
    KeepShot(run, "e2e_strategy_optimize_wizard.png");
    ASSERT_TRUE(StrategyE2EClick(run, input, "btnNext"));
    // Past the first tests, so the screen behind the closed wizard is painted again.
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return StrategyE2EProgress(l) >= 20; }, 120000))
        << run.Lines.join(" | ").toStdString();
    KeepShot(run, "e2e_strategy_optimizing.png");
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) { return StrategyE2EProgress(l) < 0; }, 300000))
        << run.Lines.join(" | ").toStdString();
    run.Settle();

    // Strategy Report: a window of its own with the optimised strategy's figures.
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, symbol, "Strategy Report", [](const QStringList& l) {
        return HasLineStartingWith(l, "window TfrmStratReport");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_strategy_report.png");
    EXPECT_TRUE(run.Stop(input));
}


// ---- window linking

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)
namespace {

// Where the report places a chart's button; empty when not listed.
QRect LinkE2EButton(const QStringList& lines, const QString& symbol, const QString& name = "btnActiveChart")
{
    const QRegularExpression button("^button (\\S+) " + name + " (\\d+) (\\d+) (\\d+) (\\d+)$");
    for (const QString& l : lines) {
        const QRegularExpressionMatch m = button.match(l);
        if (m.hasMatch() && (m.captured(1) == symbol || m.captured(1).endsWith("|" + symbol)))
            return QRect(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt());
    }
    return {};
}

// Where the first row of a window's named grid is on the screen.
QPoint LinkE2ECell(const QStringList& lines, const QString& windowClass, const QString& grid)
{
    bool inside = false;
    for (const QString& l : lines) {
        if (l.startsWith("window "))
            inside = l.startsWith("window " + windowClass + " ");
        else if (inside && l.startsWith("cell " + grid + " ")) {
            const QStringList f = l.split(' ');
            return QPoint(f[2].toInt(), f[3].toInt());
        }
    }
    return {};
}

int LinkE2ECharts(const QStringList& lines, const QString& symbol)
{
    return lines.filter(QRegularExpression("^chart " + symbol + " bars [1-9]")).size();
}

// A second chart opened through File > New and the gallery is linked to the
// quote sheet of the first workspace: it follows the row clicked there and
// then the symbol typed into the active-symbol box while the sheet is the
// active window; the same box then gives the first chart that symbol too.
TEST(EndToEnd, LinkE2ESecondChartFromTheGalleryFollowsTheActiveSymbol)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    TXInput input(x.Display);
    if (!input.Ready())
        GTEST_SKIP() << "the display server takes no test input";
    const TTempFolder home("hv-e2e-link");
    TLiveProgramRun run(x, home.Path());
    const auto report = [&] { return run.Lines.join(" | ").toStdString(); };
    const auto click = [&](const QString& kind, const QString& name) {
        QRect r;
        const bool found = run.WaitFor([&](const QStringList& lines) {
            r = PlaceOf(lines, kind, name);
            return !r.isNull();
        });
        if (found)
            input.Click(r.center().x(), r.center().y());
        return found;
    };
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return l.contains("status ConnectPane Connected") && ShowsOf(l, "ALPH").Bars > 0 &&
               GridOf(l, "TTabSheetForm", "TreeList").Filled >= 10 && !HasLineStartingWith(l, "dialog ");
    })) << run.Output.toStdString()
        << report();
    run.Settle();

    // File > New...: the first entry of the File menu opens the gallery.
    MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "menutitle &File"));
    run.Settle();
    input.Key(TXInput::Down);
    input.Key(TXInput::Return);
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return l.contains("dialog New"); })) << report();
    ASSERT_TRUE(click("item", "NewList Chart")) << report();
    run.Settle();
    KeepShot(run, "e2e_link_gallery.png");
    ASSERT_TRUE(click("control", "btnOk"));

    // The chart's symbol from the data server through the lookup.
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "dialog Lookup"); })) << report();
    ASSERT_TRUE(click("item", "SideBar Online Data Server")) << report();
    ASSERT_TRUE(click("control", "edtText")) << report();
    for (unsigned long key : {0x62ul, 0x72ul, 0x76ul, 0x6Ful}) // "brvo"
        input.Key(key);
    run.Settle();
    ASSERT_TRUE(click("control", "btnSearch"));
    ASSERT_TRUE(click("item", "SearchGrid ")) << report();
    run.Settle();
    ASSERT_TRUE(click("control", "btnOk"));
    static const QRegularExpression properties("^dialog .*Properties$");
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !l.filter(properties).isEmpty(); })) << report();
    bool confirmed = false;
    for (int attempt = 0; attempt < 4 && !confirmed; ++attempt) {
        run.Settle();
        ASSERT_TRUE(click("control", "btnOk")) << report();
        confirmed = run.WaitFor([](const QStringList& l) { return l.filter(properties).isEmpty(); }, 20000);
    }
    ASSERT_TRUE(confirmed) << report();
    // The search lists BRVO and its other issues (BRVO.A): the first row is
    // taken. Its bars are not waited for: linking is about its symbol.
    static const QRegularExpression brvo("^chart (BRVO\\S*) bars \\d");
    QString second;
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        const QStringList charts = l.filter(brvo);
        if (HasLineStartingWith(l, "dialog ") || charts.size() != 1)
            return false;
        second = brvo.match(charts.front()).captured(1);
        return true;
    })) << report();
    run.Settle();

    // Linked, it follows the row clicked in the quote sheet.
    const QRect link = LinkE2EButton(run.Lines, second);
    ASSERT_FALSE(link.isNull()) << report();
    MainWindowE2EClick(input, link);
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return l.contains("linked " + second); })) << report();
    const QPoint row = LinkE2ECell(run.Lines, "TTabSheetForm", "TreeList");
    ASSERT_FALSE(row.isNull()) << report();
    input.Click(row.x(), row.y());
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) { return l.contains("linked ALPH"); })) << report();

    // A symbol typed into the box while the sheet is active replaces its
    // selected row (with one the sheet does not list yet: it holds each
    // symbol once), and the linked chart follows it.
    const auto typeIntoBox = [&](const char* text) {
        const QRect box = MainWindowE2EPlace(run.Lines, "box cbxActiveSymbol");
        bool typed = false;
        for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
            if (!MainWindowE2EFocusAt(x.Display, box.center().x(), box.center().y()))
                return false;
            run.Settle();
            MainWindowE2EClick(input, box);
            run.Settle();
            for (int i = 0; i < 6; ++i)
                input.Key(0xFF08); // BackSpace
            for (const char* c = text; *c; ++c)
                input.Key(static_cast<unsigned long>(*c));
            typed = run.WaitFor(
                [&](const QStringList& l) { return l.contains(QString("boxtext ") + text + " focused"); }, 20000);
        }
        if (typed)
            input.Key(TXInput::Return);
        return typed;
    };
    ASSERT_TRUE(typeIntoBox("kilo")) << report();
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) {
        return l.contains("linked KILO") && LinkE2ECharts(l, "KILO") == 1;
    })) << report();
    run.Settle();
    KeepShot(run, "e2e_link_follows.png");

    // The first chart, made the active window, takes the typed symbol too.
    const QRect periodicity = LinkE2EButton(run.Lines, "ORVA|2|0", "btnPeriodicity");
    ASSERT_FALSE(periodicity.isNull()) << report();
    MainWindowE2EClick(input, periodicity);
    run.Settle();
    input.Key(0xFF1B); // Escape closes the periodicity menu
    run.Settle();
    ASSERT_TRUE(typeIntoBox("kilo")) << report();
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) {
        return LinkE2ECharts(l, "KILO") == 2 && ChartOf(l, "ORVA|2|0").Bars < 0;
    })) << report();
    run.Settle();
    KeepShot(run, "e2e_link_both.png");
    EXPECT_TRUE(run.Stop(input));
}

} // namespace
#endif

} // namespace
#endif
