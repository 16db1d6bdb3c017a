// The program ends when it is told to, whatever is open: a termination
// signal while a modal dialog of a workspace window runs its own loop, and
// File > Exit while an alert pop-up or the online feed's warning box is on
// screen. Each end is timed from the signal (or from the last answer to
// Exit's questions); the next start shows the main window and the workspace.
#include "indicators/strategy/Rules.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "tests/TempFolder.h"
#include "tests/app/E2EStrategy.h"
#include "tests/app/EndToEnd.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)

namespace {

// What the issue asks of an end: within 10 s.
constexpr long long EndWithinMs = 10000;

// A sanitizer's report in what the program wrote (a failure of the leak
// checker's own tracer is no report).
bool SanitizerReported(const QByteArray& output)
{
    return !LeakCheckerFailed(output) && (output.contains("ERROR: AddressSanitizer") ||
                                          output.contains("ERROR: LeakSanitizer") || output.contains("runtime error:"));
}

// The first workspace's daily chart of the sample symbol.
const QString Orva = "ORVA|2|0";

// The next start under the same home shows the main window and the saved
// first workspace's chart, and nothing of what was left unsaved.
void NextStartShowsTheWorkspace(const TXvfb& x, TXInput& input, const TTempFolder& home, const char* unsaved)
{
    E2EForgetRun(home.Path());
    TLiveProgramRun again(x, home.Path());
    EXPECT_TRUE(again.WaitForChartReady(Orva)) << "the next start did not show the workspace; "
                                               << again.Lines.join(" | ").toStdString() << again.Output.toStdString();
    EXPECT_TRUE(HasLineStartingWith(again.Lines, "title Corvane"));
    if (unsaved) {
        EXPECT_FALSE(HasLineStartingWith(again.Lines, unsaved)) << "the unsaved change stayed unsaved";
    }
    EXPECT_TRUE(again.Stop(input));
}

// A termination signal while a dialog of a workspace window is open ends
// the program within 10 s with status 0 and no sanitizer report; the next
// start shows the workspace. Where the leak checker's own tracer fails at
// the exit, the status is the checker's, not the program's: the run is made
// again, counted as a retry, so that the status is checked after all.
void TerminateWithDialogOpen(const TXvfb& x, TXInput& input, const char* homeName,
                             const std::function<bool(TLiveProgramRun&)>& openDialog, const char* picture,
                             const char* unsaved)
{
    for (;;) {
        const TTempFolder home(homeName);
        {
            TLiveProgramRun run(x, home.Path());
            ASSERT_TRUE(run.WaitForChartReady(Orva)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
            ASSERT_TRUE(openDialog(run)) << run.Lines.join(" | ").toStdString();
            run.Settle();
            KeepShot(run, picture);
            const TProgramEnd end = run.Terminate(60000);
            if (end.Ended && end.ExitCode != 0 && LeakCheckerFailed(run.Output) && !::testing::Test::HasFailure()) {
                std::cout << run.Output.toStdString() << std::endl;
                E2ERetry("the run whose end the leak checker's tracer failed");
                if (!::testing::Test::HasFailure())
                    continue;
            }
            EXPECT_TRUE(end.Clean()) << end.Describe() << "\n" << run.Output.toStdString();
            EXPECT_LE(end.Ms, EndWithinMs) << end.Describe();
            EXPECT_FALSE(SanitizerReported(run.Output)) << run.Output.toStdString();
        }
        NextStartShowsTheWorkspace(x, input, home, unsaved);
        return;
    }
}

TEST(EndToEnd, ShutdownE2EATerminationSignalWithChartWindowPropertiesOpen)
{
    E2E_DISPLAY(x, input);
    TerminateWithDialogOpen(
        x, input, "hv-e2e-end-props",
        [&](TLiveProgramRun& run) {
            return ChartDialogsOpenUntil(run, input, Orva, "Format Chart Window...", [](const QStringList& l) {
                return ShowsDialog(l, "Chart Window Properties");
            });
        },
        "e2e_end_chart_properties.png", nullptr);
}

TEST(EndToEnd, ShutdownE2EATerminationSignalWithAPortfolioTransactionDialogOpen)
{
    E2E_DISPLAY(x, input);
    // File > New Portfolio makes the portfolio window, which asks for its
    // first deposit in its own dialog.
    TerminateWithDialogOpen(
        x, input, "hv-e2e-end-portfolio",
        [&](TLiveProgramRun& run) {
            return E2EPickMenu(input, run.Shot, "&File", {"New Portfolio"}) &&
                   run.WaitFor([](const QStringList& l) { return ShowsDialog(l, "Add Cash"); });
        },
        "e2e_end_portfolio_dialog.png", "window TPortfolioForm");
}

// File > Exit with windows of the program on screen besides the main window:
// once its questions are answered the process ends within 10 s, and a new
// start shows the main window (no copy without a window keeps the lock).
void ExitWith(const TXvfb& x, TXInput& input, const TTempFolder& home, TLiveProgramRun& run, const char* picture)
{
    run.Settle();
    KeepShot(run, picture);
    const TProgramEnd end = run.Exit(input, 60000);
    EXPECT_TRUE(end.Ended && end.Dialog.isEmpty() && !end.Crashed) << end.Describe();
    EXPECT_LE(end.Ms, EndWithinMs) << end.Describe();
    EXPECT_FALSE(SanitizerReported(run.Output)) << run.Output.toStdString();
    if (end.Ended)
        NextStartShowsTheWorkspace(x, input, home, nullptr);
}

// A strategy that signals on nearly every new bar of a tick chart: a break
// of a two-bar channel either way.
void StoreRestlessStrategy(const fs::path& home)
{
    StoreStrategyBeforeStart(home, [](TStrategy& strategy) {
        strategy.SetStrategyName("Restless");
        TChartIndicator* rule = strategy.AddRule(*FindIndicatorClass("TChanBrkOutIntraBar"));
        rule->SetEventTypes(etBuy | etSell);
        rule->ParamByName("Periods")->SetNumber(2);
    });
}

TEST(EndToEnd, ShutdownE2EExitWithAStrategyAlertPopupOnScreen)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-end-alert");
    StoreRestlessStrategy(home.Path());
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(Orva)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    // The strategy on the first workspace's live tick chart; its signals on
    // new ticks raise the pop-up.
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, "ALPH", "Insert Strategy...", [](const QStringList& l) {
        return HasLineStartingWith(l, "item trvStrategy Restless");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "control btnOk "));
    ASSERT_TRUE(run.WaitFor(
        [](const QStringList& l) {
            return l.contains("tool frmCrossAlerts Alert Window") && !HasLineStartingWith(l, "dialog ");
        },
        E2EStartMs))
        << "no strategy alert; the report: " << run.Lines.join(" | ").toStdString();
    ExitWith(x, input, home, run, "e2e_end_exit_alert_popup.png");
}

TEST(EndToEnd, ShutdownE2EExitWithTheFeedsWarningBoxOpen)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-end-warning");
    // The data server signs the program off as if the user had signed in
    // elsewhere: the online feed says so in its warning box.
    qputenv("HALVERN_DATASERVER_OPTIONS", "--force-disconnect-after-login 3000");
    TLiveProgramRun run(x, home.Path());
    qunsetenv("HALVERN_DATASERVER_OPTIONS");
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return ShowsDialog(l, "OnLine"); }, E2EStartMs))
        << "no warning box; the report: " << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    ExitWith(x, input, home, run, "e2e_end_exit_warning_box.png");
}

} // namespace

#endif
