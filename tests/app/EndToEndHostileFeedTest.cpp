// The program under X against hostile data-server modes that reach its
// connection: a flood of ticks (the server's keep-alives are still answered
// at once), and history replies that announce far more bars than they
// carry (the first workspace's tick chart shows what came, as times and
// sales do), and a drop while symbol information is pending. The pace of reconnections after a stream the program drops at
// every login is checked with the other hostile modes (EndToEndTest.cpp).
#include "tests/Eventually.h"
#include "tests/app/EndToEnd.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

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

} // namespace

#endif
