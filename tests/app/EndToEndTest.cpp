// The program under a real X server, started as `make run` starts it: it
// comes up with its menus and its first workspace (charts, quotes, market
// depth, times and sales), logs in to the data server, the market windows
// follow its live data, the display server's picture of it is saved into the build folder,
// and it ends cleanly when told to stop.
#include "tests/TempFolder.h"
#include "tests/Eventually.h"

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
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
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

// The newcomer's path: scripts/run.sh on the test build, under its own home,
// with the data server on a free port. checkerFailed: the program ended
// with an error only because the leak checker failed.
void RunTheProgram(const TXvfb& x, bool& checkerFailed)
{
    checkerFailed = false;
    // A home as a newcomer has it: nothing set, so closing would ask.
    const TTempFolder home("hv-e2e");
    const std::string dir = home.Path();
    const fs::path build = fs::path(HV_CONSOLE_PATH).parent_path().parent_path();
    const QString shot = QString::fromStdString((build / "e2e_console.png").string());
    QFile::remove(shot);
    QFile::remove(shot + ".txt");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVERN_HOME", QString::fromStdString(dir));
    env.insert("HALVERN_DATA_PORT", "0");
    env.insert("HALVERN_SCREENSHOT", shot);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", x.Display);
    env.remove("XAUTHORITY");
    env.remove("HALVERN_SPLASH_PAUSE");
    env.insert("LSAN_OPTIONS", "suppressions=" HV_TEST_DATA_DIR "/console-x11.lsan.supp");
    // Full stacks, so that a leak inside a system library is told apart from ours.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":fast_unwind_on_malloc=0");
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group, so a failed test can end the script, the
    // program and the data server together.
    run.setChildProcessModifier([] { ::setpgid(0, 0); });
    struct TKillGroup {
        QProcess& Run;
        ~TKillGroup()
        {
            if (Run.state() != QProcess::NotRunning && Run.processId() > 0) {
                ::kill(-pid_t(Run.processId()), SIGKILL);
                Run.waitForFinished(10000);
            }
        }
    } killGroup{run};
    run.start("/bin/bash",
              {HV_RUN_SCRIPT, QString::fromStdString(build.string()), QString::fromStdString(dir + "/sample-data")});
    ASSERT_TRUE(run.waitForStarted());
    QByteArray output;
    auto running = [&] {
        run.waitForReadyRead(0);
        output += run.readAll();
        return run.state() == QProcess::Running;
    };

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
    QStringList menus;
    for (const QString& l : lines)
        if (l.startsWith("menu "))
            menus << l.mid(5);
    EXPECT_EQ(menus,
              (QStringList{"&File", "&Edit", "&View", "&Insert", "&Format", "&News", "&Tools", "&Window", "&Help"}));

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

TEST(EndToEnd, RunShowsTheSampleChartAndLiveTicksFromTheDataServerAndEndsCleanly)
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

} // namespace
#endif
