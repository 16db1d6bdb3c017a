// The program under X against hostile data-server modes that reach its
// connection: a flood of ticks (the server's keep-alives are still answered
// at once), and history replies that announce far more bars than they
// carry (the first workspace's tick chart shows what came, as times and
// sales do), a drop while symbol information is pending, and a session whose
// symbol information is cut short or noise. The pace of reconnections after a
// stream the program drops at every login is checked with the other hostile
// modes (EndToEndTest.cpp).
#include "tests/Eventually.h"
#include "tests/TempFolder.h"
#include "tests/app/E2EWorkspace.h"
#include "tests/app/EndToEnd.h"
#include "tests/core/api/ApiTestClient.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)

namespace {

// ---- keep-alives under a tick flood

// The server streams 500 ticks to every subscribed symbol each 50 ms,
// far more than the program can show, and a keep-alive each second: the program answers every
// keep-alive within a second, however many ticks are still to be handed on.
TEST(HostileFeed, KeepAlivesAreAnsweredWithinASecondUnderATickFlood)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    E2EJudgeEnd("the run under a tick flood", [&](TProgramEnd& end) {
        const TTempFolder folder("hv-e2e-timing");
        const QString timing = QString::fromStdString(folder.Path() + "/timing");
        TProgramRun program(x, "--tick-stream 500 --keepalive-ms 1000 --timing " + timing, {}, true);
        // Logged in; the server's keep-alives are timed from then on. The flood
        // goes on for 30 s while the server keeps asking.
        ASSERT_TRUE(Eventually(
            [&] {
                program.Running();
                return program.ServerCount("logins") >= 1 || program.Run.state() != QProcess::Running;
            },
            E2EStartMs))
            << program.Output.toStdString();
        const int keepAlives = program.ServerCount("keepalives");
        Eventually([&] { return !program.Running(); }, 30000);
        ASSERT_TRUE(program.Running()) << program.Output.toStdString();
        const TServerTiming t = ReadTiming(timing);
        EXPECT_GE(program.ServerCount("keepalives") - keepAlives, 10) << "keep-alives answered while watched";
        EXPECT_GE(t.KeepAliveAnswerMs, 0);
        E2EFigure("the longest answer to a keep-alive", double(t.KeepAliveAnswerMs), "ms");
        EXPECT_LT(t.KeepAliveAnswerMs, 1000) << "the longest answer to a keep-alive (ms)";
        EXPECT_EQ(t.AcceptedAt.size(), 1u) << "the server never dropped the program";
        end = program.Terminate();
    });
}

// ---- count bomb

// Every history reply opens with a block that announces a million bars and
// carries one: the first workspace's tick chart shows the ticks that came,
// as its times and sales window does, and the program keeps answering.
TEST(HostileFeed, TheTickChartShowsTheTicksOfHistoryRepliesThatAnnounceFarMore)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    E2EJudgeEnd("the run under a count bomb", [&](TProgramEnd& end) {
        TProgramRun program(x, "--history-mode count-bomb", {}, true);
        QStringList lines;
        const bool shown = Eventually(
            [&] {
                if (!program.Running())
                    return true;
                lines = program.Report();
                return GridOf(lines, "TTimeSaleForm", "TreeList").Filled > 0 && ChartOf(lines, "ALPH").Bars > 0;
            },
            E2EStartMs);
        EXPECT_TRUE(shown && program.Running())
            << "times and sales rows " << GridOf(lines, "TTimeSaleForm", "TreeList").Rows << ", chart bars "
            << ChartOf(lines, "ALPH").Bars << "; the report: " << lines.join(" | ").toStdString() << "\noutput:\n"
            << program.Output.toStdString();
        end = program.Terminate();
    });
}

// ---- a drop while the first workspace loads

// The server leaves the symbol information of the first connection
// unanswered and drops it 3 s after the first was asked, while the first
// workspace's charts and quotes load: after the program's reconnection
// every data-server symbol is known (its windows carry its description)
// and shows its data.
TEST(HostileFeed, ADropWhileTheWorkspaceLoadsLeavesEverySymbolKnownWithItsData)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    E2EJudgeEnd("the run with a drop while loading", [&](TProgramEnd& end) {
        TProgramRun program(x, "--drop-on-info 3000", {}, true);
        ASSERT_TRUE(Eventually([&] { return !program.Running() || program.ServerCount("logins") >= 2; }, E2EStartMs) &&
                    program.Running())
            << "no reconnection after the drop\n"
            << program.Output.toStdString();
        QStringList lines;
        const QStringList known = {"window TfrmChart ALPH Synthetic Corp.",
                                   "window TMarketBookForm (BRVO) BRVO Synthetic Corp.",
                                   "window TTimeSaleForm Times & Sales - (CHRL) CHRL Synthetic Corp."};
        const bool loaded = Eventually(
            [&] {
                if (!program.Running())
                    return true;
                lines = program.Report();
                const TChartShows chart = ShowsOf(lines, "ALPH");
                return chart.Bars > 0 && chart.State.isEmpty() &&
                       GridOf(lines, "TTabSheetForm", "TreeList").Filled >= 10 &&
                       std::all_of(known.begin(), known.end(),
                                   [&](const QString& w) { return HasLineStartingWith(lines, w); });
            },
            E2EStepMs);
        EXPECT_TRUE(loaded && program.Running()) << "the report: " << lines.join(" | ").toStdString();
        // A copy of the picture in the build folder, to be looked at.
        if (program.Picture()) {
            const QString kept = QString::fromStdString(
                (fs::path(HV_CONSOLE_PATH).parent_path().parent_path() / "e2e_drop_while_loading.png").string());
            QFile::remove(kept);
            QFile::copy(program.Shot, kept);
        }
        end = program.Terminate();
    });
}

// ---- a session whose symbol information fails

// The first workspace's file, once saved.
QByteArray FirstWorkspaceBytes(const fs::path& home)
{
    for (const auto& e : fs::recursive_directory_iterator(home))
        if (e.path().filename() == "Sample.hvw") {
            QFile f(QString::fromStdString(e.path().string()));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }
    return {};
}

// What the saved windows say of their symbols, as the component stream
// writes it: the property's name, then its value (a 16-bit integer, an
// identifier).
struct TSavedSymbolFields {
    int TradesZoneUtc, DepthZoneUtc, Hundredths;
};

TSavedSymbolFields SavedSymbolFields(const QByteArray& file)
{
    const QByteArray utc("\x03\xE8\x03", 3);
    return {int(file.count("\x12Obj.SymbolTimeZone" + utc)), int(file.count("\x0CObj.TimeZone" + utc)),
            int(file.count("PriceScale\x07\x07ps100th"))};
}

// Starts the program on home with the server answering every symbol
// information cut short (without its blocks, with only the trading block,
// 3 bytes), as noise or with blocks of noise, and waits until the windows
// have had those answers: each window asked, and an outside program's
// question asked after them is answered (not found) after theirs.
void AfterFailedSymbolInformation(const TXvfb& x, const fs::path& home,
                                  const std::function<void(TLiveProgramRun&)>& then)
{
    E2EForgetRun(home);
    const QString stats = QString::fromStdString((home / "dataserver.stats").string());
    qputenv("HALVERN_DATASERVER_OPTIONS", ("--symbol-info hostile --stats " + stats).toUtf8());
    TLiveProgramRun run(x, home);
    qunsetenv("HALVERN_DATASERVER_OPTIONS");
    const auto asked = [&] {
        for (const QString& l : ReadReport(stats))
            if (l.startsWith("symbol-infos "))
                return l.mid(13).toInt();
        return 0;
    };
    // Ten quotes rows, the depth, the times and sales and the tick chart.
    ASSERT_TRUE(E2EPoll([&] { return !run.Running() || asked() >= 13; }, E2EStartMs) && run.Running())
        << asked() << run.Output.toStdString();
    std::unique_ptr<TApiTestClient> api;
    ASSERT_TRUE(E2EPoll(
                    [&] {
                        try {
                            api = std::make_unique<TApiTestClient>(run.ApiPort);
                        } catch (const std::exception&) {
                        }
                        return api || !run.Running();
                    },
                    E2EStepMs) &&
                api);
    api->Send(TSymbolInfoQueryCommand("CHRL", 1));
    const auto answer = api->Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->As<TSymbolInfoResultCommand>().Found, 0) << "information that cannot be read";
    ASSERT_TRUE(run.Settle());
    then(run);
}

// A session whose symbol information fails leaves what a good session gave
// the first workspace's windows: ended, it asks nothing (nothing changed)
// and the file stays as it was; saved by the user, the file still has the
// times and sales and depth windows in the server's zone (UTC) and them and
// the ten quotes rows in hundredths.
TEST(HostileFeed, ASessionWhoseSymbolInformationFailsLeavesTheWindowsTheirSymbolsFields)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-failed-info");
    const QStringList known = {"window TMarketBookForm (BRVO) BRVO Synthetic Corp.",
                               "window TTimeSaleForm Times & Sales - (CHRL) CHRL Synthetic Corp."};
    E2EJudgeEnd("the good session", [&](TProgramEnd& end) {
        // Every window learns its symbol; the user saves.
        TLiveProgramRun run(x, home.Path());
        ASSERT_TRUE(run.WaitFor(
            [&](const QStringList& l) {
                return std::all_of(known.begin(), known.end(),
                                   [&](const QString& w) { return HasLineStartingWith(l, w); });
            },
            E2EStartMs))
            << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
        run.Settle();
        ASSERT_TRUE(E2ESaveWorkspace(run, input)) << run.Lines.join(" | ").toStdString();
        end = run.Terminate();
    });
    const QByteArray good = FirstWorkspaceBytes(home.Path());
    const TSavedSymbolFields fields = SavedSymbolFields(good);
    ASSERT_EQ(fields.TradesZoneUtc, 1);
    ASSERT_EQ(fields.DepthZoneUtc, 1);
    ASSERT_EQ(fields.Hundredths, 12) << "ten quotes rows, the trades and the depth window";

    E2EJudgeEnd("the failed session ended by File > Exit", [&](TProgramEnd& end) {
        AfterFailedSymbolInformation(x, home.Path(), [&](TLiveProgramRun& run) {
            // Exit asks to save a changed workspace, and its default answer saves.
            end = run.Exit(input);
            EXPECT_TRUE(FirstWorkspaceBytes(home.Path()) == good) << "the failed session changed the workspace";
        });
    });
    E2EJudgeEnd("the failed session saved", [&](TProgramEnd& end) {
        AfterFailedSymbolInformation(x, home.Path(), [&](TLiveProgramRun& run) {
            ASSERT_TRUE(E2ESaveWorkspace(run, input)) << run.Lines.join(" | ").toStdString();
            const TSavedSymbolFields kept = SavedSymbolFields(FirstWorkspaceBytes(home.Path()));
            EXPECT_EQ(kept.TradesZoneUtc, 1);
            EXPECT_EQ(kept.DepthZoneUtc, 1);
            EXPECT_EQ(kept.Hundredths, 12);
            end = run.Exit(input);
        });
    });
}

} // namespace

#endif
