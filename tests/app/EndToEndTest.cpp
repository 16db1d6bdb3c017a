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
#include "tests/app/E2ELookup.h"
#include "tests/app/E2EStrategy.h"
#include "tests/app/E2EWorkspace.h"
#include "tests/app/EndToEnd.h"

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
#include <cstdlib>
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
    // Requests answered as a symbol the server does not have, as bits of
    // their ids; anything else said about those symbols.
    std::atomic<int> NotFound{0};
    std::atomic<int> UnknownOtherwise{0};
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
    GApi.NotFound = 0;
    GApi.UnknownOtherwise = 0;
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
    info.OnRealtime = [](const TZykQuote*, int32_t id) {
        if (id == 8)
            ++GApi.Quotes;
        else
            ++GApi.UnknownOtherwise;
    };
    // Ids 1 and 2: a snapshot and quotes of symbols the data server does not have.
    info.OnSymbolInfo = [](const TZykSymbolInfo* found, int32_t id) {
        if (!found && (id == 1 || id == 2))
            GApi.NotFound |= 1 << id;
        else
            ++GApi.UnknownOtherwise;
    };
    info.OnSnapshot = [](const TZykSnapshot*, int32_t) { ++GApi.UnknownOtherwise; };
    TZykHandle api = Zyk_Connect(&info);
    if (!api)
        return "Zyk_Connect failed";
    std::string missing;
    if (!E2EPoll([&] { return GApi.Status != 1 || !running(); }, E2EStepMs) || GApi.Status != 0)
        missing = "no connection to the local API on port " + std::to_string(port);
    else if (!Zyk_RequestDailyCountBackHistory(api, "ALPH", 100, 7, 0) || !Zyk_RequestRealtime(api, "ALPH", 8) ||
             !Zyk_RequestSnapshot(api, "NOSUCH1", 1) || !Zyk_RequestRealtime(api, "NOSUCH2", 2))
        missing = "the requests were not sent";
    else if (!E2EPoll([&] { return (GApi.DailyAnswers > 0 && GApi.Quotes >= 3 && GApi.NotFound == 6) || !running(); },
                      E2EStepMs))
        missing = "history answers " + std::to_string(GApi.DailyAnswers) + ", quotes " + std::to_string(GApi.Quotes) +
                  ", unknown symbols answered as such " + std::to_string(GApi.NotFound) + " of 6 (bits of ids 1, 2)";
    else if (GApi.UnknownOtherwise > 0)
        missing = std::to_string(GApi.UnknownOtherwise) + " answers other than not found to unknown symbols";
    else if (GApi.DailyRows < 100 || !GApi.DailyDatesRise || GApi.BadRows > 0)
        missing = "daily history of " + std::to_string(GApi.DailyRows) +
                  " rows, dates in order: " + (GApi.DailyDatesRise ? "yes" : "no") +
                  ", rows no feed should send: " + std::to_string(GApi.BadRows);
    Zyk_Disconnect(api);
    return missing;
}

// The newcomer's path, to the end a termination request brings (end).
void RunTheProgram(const TXvfb& x, TProgramEnd& end)
{
    TProgramRun program(x, {}, fs::path(HV_CONSOLE_PATH).parent_path().parent_path(), false, true);
    QProcess& run = program.Run;
    ASSERT_EQ(run.state(), QProcess::Running);
    ASSERT_NE(program.ApiPort, 0);
    const QString shot = program.Shot;
    QByteArray& output = program.Output;
    auto running = [&] { return program.Running(); };

    // Logged in with the saved login: the status bar says so and no login
    // box is shown.
    QStringList lines;
    const bool up = E2EPoll(
        [&] {
            if (!running())
                return true;
            lines = program.Report();
            return lines.contains("status ConnectPane Connected") && !HasLineStartingWith(lines, "dialog ");
        },
        E2EStartMs);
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
    const bool charted = E2EPoll(
        [&] {
            if (!running())
                return true;
            lines = program.Report();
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
        E2EStepMs);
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
    const bool marketLive = E2EPoll(
        [&] {
            if (!running())
                return true;
            lines = program.Report();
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
        E2EStepMs);
    ASSERT_TRUE(marketLive && running()) << "the market windows did not fill and change; the report: "
                                         << lines.join(" | ").toStdString();
    EXPECT_EQ(GridOf(lines, "TTabSheetForm", "TreeList").Rows, 10);
    EXPECT_GT(GridOf(lines, "TMarketBookForm", "TreeList").Filled, 0) << "the book has levels";

    // The display server's picture: the screen, with more than one colour on it.
    ASSERT_TRUE(program.Picture()) << output.toStdString();
    QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1280, 1024));
    const QRgb first = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 7)
        for (int xx = 0; xx < image.width() && !varied; xx += 7)
            varied = image.pixel(xx, y) != first;
    EXPECT_TRUE(varied) << "the screenshot is blank";

    // A termination request to the script closes the program (judged by the
    // case), and the data server stops with it.
    const QRegularExpressionMatch listening =
        QRegularExpression("listens on 127\\.0\\.0\\.1:(\\d+)").match(QString::fromUtf8(output));
    ASSERT_TRUE(listening.hasMatch()) << output.toStdString();
    end = program.Terminate();
    ASSERT_TRUE(end.Ended) << end.Describe();
    QTcpSocket probe;
    probe.connectToHost("127.0.0.1", listening.captured(1).toUShort());
    EXPECT_FALSE(probe.waitForConnected(5000)) << "the data server still runs";
}

TEST(EndToEnd, RunShowsTheSampleChartAndLiveTicksServesTheLocalApiAndEndsCleanly)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    // Its end within 10 s, with status 0 and no leak or other sanitizer
    // report.
    E2EJudgeEnd("the newcomer's run", [&](TProgramEnd& end) { RunTheProgram(x, end); });
}

// The program against a hostile data server. Once up, it keeps answering
// (its clock goes on), its memory and the server's connections stay
// bounded, an outside program still gets history through the local API
// where the session logs in, and a termination request ends it. Where the
// program drops the stream at every login, its reconnections wait 5 s,
// then 10 s, as after a server's close, while its first workspace's windows
// keep asking for ticks and history.
struct THostileCase {
    const char* Name;
    const char* Options;
    bool StaysLoggedIn; // and so answers through the local API
    int MaxConnections; // new connections while watched
    bool PacedReconnections = false;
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
    E2EJudgeEnd(std::string("the run against ") + c.Options, [&](TProgramEnd& end) {
        const TTempFolder folder("hv-e2e-timing");
        const QString timing = QString::fromStdString(folder.Path() + "/timing");
        TProgramRun program(x, c.Options + (c.PacedReconnections ? " --timing " + timing : QString()), {}, true);
        ASSERT_EQ(program.Run.state(), QProcess::Running);
        QStringList lines;
        const bool up = E2EPoll(
            [&] {
                if (!program.Running())
                    return true;
                lines = program.Report();
                return HasLineStartingWith(lines, "status pnlDateTime") &&
                       (!c.StaysLoggedIn || lines.contains("status ConnectPane Connected"));
            },
            E2EStartMs);
        ASSERT_TRUE(up && program.Running()) << "the report: " << lines.join(" | ").toStdString() << "\noutput:\n"
                                             << program.Output.toStdString();
        const long kb = program.ProgramKb();
        // The server writes its counters once a second: the first connection is
        // counted before the watch starts.
        E2EPoll([&] { return program.ServerCount("connections") >= 1; }, E2EStepMs);
        const int connections = program.ServerCount("connections");
        const int keepAlives = program.ServerCount("keepalives");
        QStringList seen;
        E2EPoll(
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
        const long grownKb = program.ProgramKb() - kb;
        E2EFigure("memory the program grew by", grownKb / 1024.0, "MB");
        EXPECT_LT(grownKb, 300 * 1024) << "memory grew from " << kb << " kB";
        if (c.StaysLoggedIn) {
            // The session's keep-alive goes out every 10 s whatever the load.
            EXPECT_GE(program.ServerCount("keepalives") - keepAlives, 1) << "no keep-alive while watched";
            EXPECT_EQ(AskThroughTheApi(program.ApiPort, [&] { return program.Running(); }), "");
        }
        if (c.PacedReconnections) {
            TServerTiming t;
            const bool three = E2EPoll(
                [&] {
                    if (!program.Running())
                        return true;
                    t = ReadTiming(timing);
                    return t.AcceptedAt.size() >= 3;
                },
                E2EStepMs);
            QString at;
            for (const long ms : t.AcceptedAt)
                at += " " + QString::number(ms);
            ASSERT_TRUE(three && program.Running()) << "accepted at (ms)" << at.toStdString() << "\noutput:\n"
                                                    << program.Output.toStdString();
            const long first = t.AcceptedAt[1] - t.AcceptedAt[0], second = t.AcceptedAt[2] - t.AcceptedAt[1];
            E2EFigure("the first reconnection after", double(first), "ms");
            E2EFigure("the second reconnection after", double(second), "ms");
            EXPECT_GE(first, 5000) << "the first reconnection";
            EXPECT_LT(first, 9000) << "the first reconnection";
            EXPECT_GE(second, 10000) << "the second reconnection";
            EXPECT_LT(second, 16000) << "the second reconnection";
        }
        end = program.Terminate();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Modes, HostileDataServer,
    ::testing::Values(THostileCase{"OversizedFrames", "--malformed-each-login oversized", true, 0},
                      THostileCase{"NegativeFrameLengths", "--malformed-each-login negative", false, 4, true},
                      THostileCase{"RedirectToItself", "--redirect-always 127.0.0.1", false, 4},
                      THostileCase{"AddressReplyBomb", "--address-mode bomb", true, 0},
                      THostileCase{"TickFlood", "--tick-ms 1", true, 0},
                      THostileCase{"EmptyHistoryBlocks", "--history-mode empty-block", true, 0},
                      THostileCase{"ValuesNoFeedCanRepresent", "--history-mode bad-values", true, 0}),
    [](const ::testing::TestParamInfo<THostileCase>& i) { return std::string(i.param.Name); });

TEST(EndToEnd, TheTickChartFollowsLiveTicksAfterAPeriodicityRoundTripARestartAndALostConnection)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-live");
    const QString alph = "ALPH";
    // Live ticks keep coming: count more bars and slots than a moment ago, the
    // view ending at the newest slot.
    auto follows = [&](TLiveProgramRun& p, const QString& periodicity) {
        // Counted once the chart has loaded what the feed keeps.
        if (!p.WaitFor(
                [&](const QStringList& lines) {
                    const TChartShows now = ShowsOf(lines, alph);
                    return now.Periodicity == periodicity && now.Bars > 0 && now.State.isEmpty();
                },
                E2EStartMs)) {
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
        ASSERT_TRUE(E2ESaveWorkspace(first, input)) << first.Lines.join(" | ").toStdString();
        EXPECT_TRUE(first.Stop(input)) << "the program did not end when told to stop";
    }
    ownServer->terminate();
    ownServer->waitForFinished(E2EStepMs);

    // Started again with the saved workspace, the tick chart follows the
    // ticks as on the first start.
    TLiveProgramRun second(x, home.Path());
    EXPECT_TRUE(follows(second, "0 1")) << second.Output.toStdString();
    KeepShot(second, "e2e_restarted.png");
    EXPECT_TRUE(second.Stop(input));
}

// The user opens the symbol lookup with the New Chart button, picks the
// online feed's search page, searches the data server for a symbol and
// opens its chart.
TEST(LookupE2E, NewChartFindsADataServerSymbolThroughTheLookupAndOpensItsChart)
{
    E2E_DISPLAY(x, input);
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
    ASSERT_TRUE(run.WaitFor(
        [&](const QStringList& l) { return l.contains("status ConnectPane Connected") && ShowsOf(l, "ALPH").Bars > 0; },
        E2EStartMs))
        << run.Output.toStdString();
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
        if (attempt > 0)
            E2ERetry("OK of the new chart's properties");
        run.Settle();
        ASSERT_TRUE(click("control", "btnOk")) << shown.join(" | ").toStdString();
        confirmed = run.WaitFor([&](const QStringList& l) { return l.filter(properties).isEmpty(); }, E2ERetryMs);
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

TEST(EndToEnd, ChartDialogsE2EChartPropertiesAndAMovingAverageFromTheChartMenu)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-dialogs");
    const QString symbol = "ORVA|2|0";
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(symbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();

    // "Format Symbol..." of a chart of one series opens its properties.
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, symbol, "Format Symbol...", [](const QStringList& l) {
        return std::any_of(l.begin(), l.end(),
                           [](const QString& s) { return s.startsWith("dialog ") && s.endsWith(" Properties"); });
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_chart_properties.png");
    constexpr unsigned long Escape = 0xFF1B;
    input.Key(Escape);
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); }));

    // "Insert Analysis Tools...": the moving average found by typing its
    // name, inserted with its properties shown, and confirmed there.
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, symbol, "Insert Analysis Tools...", [](const QStringList& l) {
        return ShowsDialog(l, "Insert Analysis Tools");
    })) << run.Lines.join(" | ").toStdString();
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

// The main window's commands as a user reaches them: a symbol typed into
// the active-symbol box replaces the active chart's (first, while the main
// window has the keyboard: without a window manager nothing gives it back
// after a dialog), File > New... from the bar opens the new-window gallery
// and Help > About... the about box.
TEST(EndToEnd, MainWindowE2EGalleryAboutBoxAndActiveSymbolBox)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-mainwin");
    TLiveProgramRun run(x, home.Path());
    const auto hasDialog = [](const QStringList& l, const QString& title) { return l.contains("dialog " + title); };
    ASSERT_TRUE(run.WaitFor(
        [](const QStringList& l) {
            return ShowsOf(l, "ALPH").Bars > 0 && !MainWindowE2EPlace(l, "tool New...").isEmpty();
        },
        E2EStartMs))
        << run.Output.toStdString() << run.Lines.join(" | ").toStdString();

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
        if (attempt > 0)
            E2ERetry("typing into the active symbol box");
        ASSERT_TRUE(MainWindowE2EFocusAt(x.Display, box.center().x(), box.center().y()));
        run.Settle();
        MainWindowE2EClick(input, box);
        run.Settle();
        for (int i = 0; i < 6; ++i)
            input.Key(0xFF08); // BackSpace
        for (unsigned long key : {'b', 'r', 'v', 'o'})
            input.Key(key);
        typed = run.WaitFor([](const QStringList& l) { return l.contains("boxtext brvo focused"); }, E2ERetryMs);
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

// The news windows under X: the HeadLines command lists the data server's
// live headlines, Enter opens the top one's body with its text, and the
// news ticker's tokens move across its strip. The pictures are kept in the
// build folder to be looked at.
TEST(EndToEnd, NewsE2EHeadlinesFromTheDataServerOpenABodyAndTheTickerScrolls)
{
    E2E_DISPLAY(x, input);
    E2EJudgeEnd("the news run", [&](TProgramEnd& end) {
        TProgramRun program(x, "--news-ms 700");
        QStringList lines;
        auto waitFor = [&](const std::function<bool(const QStringList&)>& done, int timeoutMs = E2EStepMs) {
            return WaitWhileRunning(program, lines, done, timeoutMs);
        };
        auto field = [](const QStringList& l, const QString& prefix, int index) {
            for (const QString& line : l)
                if (line.startsWith(prefix))
                    return line.mid(prefix.size()).split(' ').value(index).toInt();
            return -1;
        };
        auto keep = [&](const char* name) {
            program.Picture();
            const QString kept =
                QString::fromStdString((fs::path(HV_CONSOLE_PATH).parent_path().parent_path() / name).string());
            QFile::remove(kept);
            QFile::copy(program.Shot, kept);
        };
        auto settle = [&] { program.Settle(); };
        ASSERT_TRUE(waitFor(
            [](const QStringList& l) {
                return l.contains("status ConnectPane Connected") && !HasLineStartingWith(l, "dialog ") &&
                       HasLineStartingWith(l, "window TTimeSaleForm");
            },
            E2EStartMs))
            << lines.join(" | ").toStdString() << program.Output.toStdString();
        settle();
        // Keys go to the window under the pointer (no window manager): the
        // pointer rests on the main window's status bar.
        const QStringList geometry =
            lines.filter(QRegularExpression("^geometry ")).value(0).mid(9).split(' ', Qt::SkipEmptyParts);
        ASSERT_EQ(geometry.size(), 4) << lines.join(" | ").toStdString();
        input.Click(geometry[0].toInt() + geometry[2].toInt() / 2, geometry[1].toInt() + geometry[3].toInt() - 4);
        settle();

        // News > HeadLines: the headlines of the live wire, newest on top.
        ASSERT_TRUE(E2EPickMenu(input, program.Shot, "&News", {"HeadLines"}))
            << program.Report().join(" | ").toStdString();
        ASSERT_TRUE(waitFor([&](const QStringList& l) {
            return HasLineStartingWith(l, "window THeadLineForm HeadLines") &&
                   field(l, "grid trvHeadLine rows ", 0) >= 3;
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

        // A termination request closes the program, asking nothing.
        end = program.Terminate();
    });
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
    E2E_DISPLAY(x, input);
    constexpr unsigned long Up = 0xFF52;
    const TTempFolder home("hv-e2e-alerts");
    TLiveProgramRun p(x, home.Path());
    QPoint row;
    ASSERT_TRUE(p.WaitFor(
        [&](const QStringList& l) {
            return l.contains("status ConnectPane Connected") && GridOf(l, "TTabSheetForm", "TreeList").Filled >= 10 &&
                   PortfolioE2EPlace(l, "TTabSheetForm", "cell", "TreeList", row);
        },
        E2EStartMs))
        << p.Lines.join(" | ").toStdString() << p.Output.toStdString();

    // The first quote selected, Edit > Create > Alert (the submenu's last
    // entry) opens the alert properties, whose value starts at the symbol's
    // last price; Last More 0 (the box clicked, which selects its text, and
    // 0 typed) with the pop-up fires on the next tick.
    input.Click(row.x(), row.y());
    p.Settle();
    ASSERT_TRUE(PortfolioE2EMenu(p, input, "Edit", {0x63 /* c: &Create */, Up, TXInput::Return}));
    ASSERT_TRUE(p.WaitFor([](const QStringList& l) {
        return std::any_of(l.begin(), l.end(), [](const QString& s) {
            return s.startsWith("dialog ") && s.endsWith("Properties - 1 of 1");
        });
    })) << "no alert properties; the report: "
        << p.Lines.join(" | ").toStdString();
    ASSERT_TRUE(p.WaitFor([](const QStringList& l) {
        for (const QString& s : l)
            if (s.startsWith("edittext speValue "))
                return s != "edittext speValue " && s != "edittext speValue 0.00";
        return false;
    })) << "the value did not start at the price; the report: "
        << p.Lines.join(" | ").toStdString();
    KeepShot(p, "e2e_alert_properties.png");
    const QPoint value = MainWindowE2EPlace(p.Lines, "control speValue ").center();
    input.Click(value.x(), value.y());
    p.Settle();
    input.Key(0x30); // 0
    input.Key(TXInput::Return);
    ASSERT_TRUE(p.WaitFor([](const QStringList& l) {
        return l.contains("tool frmCrossAlerts Alert Window") &&
               HasLineStartingWith(l, "label lblDescription Price alert for ALPH");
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
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-chartcmd");
    {
        // A dark scheme stored for the program's home before it starts.
        const TUseHome use(home.Path());
        TChartColorScheme night;
        night.Color = MakeColor(0x302010);
        night.XAxisTextColor = night.YAxisTextColor = MakeColor(0xE0E0E0);
        night.UpColor = MakeColor(0x00C000);
        WriteChartColorScheme("Night", night);
    }
    TLiveProgramRun run(x, home.Path());
    const QString orva = "ORVA|2|0";
    ASSERT_TRUE(run.WaitFor(
        [&](const QStringList& l) {
            return ShowsOf(l, orva).Bars > 0 && ShowsOf(l, orva).Periodicity.startsWith("5 ") &&
                   !ChartCommandsE2EButton(l).isEmpty() && !MainWindowE2EPlace(l, "menutitle &View").isEmpty();
        },
        E2EStartMs))
        << run.Output.toStdString() << run.Lines.join(" | ").toStdString();
    // The daily chart becomes the active window (its own periodicity menu
    // opened and closed).
    MainWindowE2EClick(input, ChartCommandsE2EButton(run.Lines));
    run.Settle();
    input.Key(0xFF1B); // Escape
    run.Settle();

    // View > Periodicity > Weekly.
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&View", {"Periodicity", "Weekly"}))
        << run.Lines.join(" | ").toStdString();
    EXPECT_TRUE(run.WaitFor([&](const QStringList& l) {
        const TChartShows shows = ShowsOf(l, orva);
        return shows.Periodicity.startsWith("4 ") && shows.Bars > 0;
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();

    // View > Color Schemes > Night.
    const QString before = ChartCommandsE2EOrva(run.Lines, "chartcolor");
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&View", {"Color Schemes", "Night"}))
        << run.Lines.join(" | ").toStdString();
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
    E2E_DISPLAY(x, input);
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
    ASSERT_TRUE(p.WaitFor(
        [&](const QStringList& l) {
            return l.contains("status ConnectPane Connected") && GridOf(l, "TTabSheetForm", "TreeList").Filled >= 10;
        },
        E2EStartMs))
        << p.Lines.join(" | ").toStdString();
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
        return !HasLineStartingWith(l, "dialog ") &&
               HasLineStartingWith(l, "window TActivityProfileForm Activity Profile - (ALPH");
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
        const TUseHome use(home.Path());
        TSettingsStore env(HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment");
        env.WriteBool("Global Tickers", true);
        const std::string online = "{926BC53C-723F-453E-916E-C57072C8B6B1}";
        env.WriteString("ExternalQuoteTickerSymbols", "ALPH;" + online + ";DLTA;" + online + ";ECHO;" + online + ";");
    }
    // Headlines come often, so that the bar's news strip fills.
    ::setenv("HALVERN_DATASERVER_OPTIONS", "--news-ms 700", 1);
    TLiveProgramRun p(x, home.Path());
    ::unsetenv("HALVERN_DATASERVER_OPTIONS");
    ASSERT_TRUE(p.WaitFor(
        [](const QStringList& l) {
            return l.contains("status ConnectPane Connected") && GridOf(l, "TTabSheetForm", "TreeList").Filled >= 10;
        },
        E2EStartMs))
        << p.Lines.join(" | ").toStdString();
    const auto xprop = [&] {
        return E2EXTool(x, "/usr/bin/xprop", {"-name", "Scroll Form", "_NET_WM_WINDOW_TYPE", "_NET_WM_STRUT_PARTIAL"});
    };
    EXPECT_TRUE(xprop().isEmpty()) << "no bar before the main window is minimised";
    const QString title = p.Lines.filter(QRegularExpression("^title ")).value(0).mid(6);
    // The main window among the top-level windows of that title: the one
    // with a class (Qt keeps a hidden helper window of the same title).
    const QRegularExpressionMatch id =
        QRegularExpression("(0x[0-9a-f]+) \"" + QRegularExpression::escape(title) + "\": \\(\"")
            .match(E2EXTool(x, "/usr/bin/xwininfo", {"-root", "-tree"}));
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
    EXPECT_TRUE(E2EXTool(x, "/usr/bin/xwininfo", {"-name", "Scroll Form"}).contains("IsUnMapped"));
}

} // namespace
#endif

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)
namespace {

// File > Preview... on the daily sample chart shows its page over the window
// area with the Preview bar alone; its Close puts the bars back.
TEST(EndToEnd, PreviewE2EFilePreviewShowsTheFirstChartsPageAndCloseBringsTheBarsBack)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-preview");
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitFor(
        [&](const QStringList& l) {
            return ShowsOf(l, "ORVA|2|0").Bars > 0 && !ChartCommandsE2EButton(l).isEmpty() &&
                   !MainWindowE2EPlace(l, "menutitle &File").isEmpty();
        },
        E2EStartMs))
        << run.Output.toStdString() << run.Lines.join(" | ").toStdString();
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
        if (attempt > 0)
            E2ERetry("menu &File");
        MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "menutitle &File"));
        opened = run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "popupitem Preview... "); },
                             E2ERetryMs);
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
    StoreStrategyBeforeStart(home, [&](TStrategy& strategy) {
        strategy.SetStrategyName("Breakout");
        TChartIndicator* rule = strategy.AddRule(*FindIndicatorClass("TChanBrkOutIntraBar"));
        rule->SetEventTypes(etBuy | etSell);
        rule->ParamByName("Periods")->SetNumber(periods);
    });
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
// How long the sweep may take: it back-tests the strategy over the chart's
// history once for each of its combinations, minutes at a sanitized build's
// pace on a loaded machine; its progress shows meanwhile.
constexpr int E2EOptimiseMs = 300000;

TEST(EndToEnd, StrategyE2EInsertOptimizeAndReportFromTheChartMenu)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-strategy");
    StrategyE2EStore(home.Path(), 120);
    const QString symbol = "ORVA|2|0";
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(symbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();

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
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return StrategyE2EProgress(l) >= 20; }, E2EOptimiseMs))
        << run.Lines.join(" | ").toStdString();
    KeepShot(run, "e2e_strategy_optimizing.png");
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) { return StrategyE2EProgress(l) < 0; }, E2EOptimiseMs))
        << run.Lines.join(" | ").toStdString();
    // The wizard shows the result; Apply writes it into the strategy.
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return ShowsDialog(l, "Strategy Optimization"); }))
        << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_strategy_optimize_result.png");
    // The result names the strategy, the measure and the values that gave it.
    EXPECT_TRUE(HasLineStartingWith(run.Lines, "dialoglabel lblResult Strategy: Breakout|Best Net Profit: "))
        << run.Lines.filter(QRegularExpression("^dialoglabel ")).join(" | ").toStdString();
    ASSERT_TRUE(StrategyE2EClick(run, input, "btnNext"));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); }));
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

// Brings the window of the title forward through Window > Window List and
// reads the report once it has been drawn there.
bool LinkE2EBringForward(TLiveProgramRun& run, TXInput& input, const QString& title)
{
    if (!E2EPickMenu(input, run.Shot, "&Window", {"Window List", title}))
        return false;
    run.Settle();
    return run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "popup"); });
}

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
    E2E_DISPLAY(x, input);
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
    ASSERT_TRUE(run.WaitFor(
        [](const QStringList& l) {
            return l.contains("status ConnectPane Connected") && ShowsOf(l, "ALPH").Bars > 0 &&
                   GridOf(l, "TTabSheetForm", "TreeList").Filled >= 10 && !HasLineStartingWith(l, "dialog ");
        },
        E2EStartMs))
        << run.Output.toStdString() << report();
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
        if (attempt > 0)
            E2ERetry("OK of the new chart's properties");
        run.Settle();
        ASSERT_TRUE(click("control", "btnOk")) << report();
        confirmed = run.WaitFor([](const QStringList& l) { return l.filter(properties).isEmpty(); }, E2ERetryMs);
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
    // New windows open a step off the last one, so the quote sheet may lie
    // under the new chart: the window list brings it forward first.
    ASSERT_TRUE(LinkE2EBringForward(run, input, "Quotes")) << report();
    const QPoint row = LinkE2ECell(run.Lines, "TTabSheetForm", "TreeList");
    ASSERT_FALSE(row.isNull()) << report();
    input.Click(row.x(), row.y());
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) { return l.contains("linked ALPH"); })) << report();

    // A symbol typed into the box while the sheet is active replaces its
    // selected row (with one the sheet does not list yet: it holds each
    // symbol once), and the linked chart follows it.
    const auto typeIntoBox = [&](const char* text) { return E2ETypeIntoSymbolBox(run, input, x.Display, text); };
    ASSERT_TRUE(typeIntoBox("kilo")) << report();
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) {
        return l.contains("linked KILO") && LinkE2ECharts(l, "KILO") == 1;
    })) << report();
    run.Settle();
    KeepShot(run, "e2e_link_follows.png");

    // The first chart, made the active window, takes the typed symbol too.
    ASSERT_TRUE(LinkE2EBringForward(run, input, "Orvala Industries-Daily")) << report();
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
