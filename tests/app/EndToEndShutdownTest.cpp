// The program ends when it is told to, whatever is open: a termination
// signal while a modal dialog of a workspace window runs its own loop, or
// while the settings file is locked, and File > Exit while an alert pop-up
// or the online feed's warning box is on screen. Each end is timed from the
// signal (or from the last answer to Exit's questions); the next start shows
// the main window and the workspace.
#include "indicators/strategy/Rules.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "tests/TempFolder.h"
#include "tests/app/E2EStrategy.h"
#include "tests/app/EndToEnd.h"
#include "platform/Registry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)

namespace {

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

// A program told to end while something is on screen.
struct TEndCase {
    const char* Home;
    std::function<void(const TTempFolder&)> Prepare; // what the home holds before the start
    const char* ServerOptions;                       // the data server's test modes
    // Brings up what is on screen at the end from the start on; false when
    // it never shows.
    std::function<bool(TLiveProgramRun&)> Show;
    bool ByExit; // File > Exit, else a termination signal
    const char* Picture;
    const char* Unsaved; // a report line of what was left unsaved
};

// The end comes within 10 s, with status 0, no signal and no sanitizer
// report (TProgramEnd::Clean); the next start shows the workspace. Where
// the leak checker's own tracer failed at the exit, the status is the
// checker's: the run is made again (see E2ERunAgain).
void EndsWhateverIsOpen(const TXvfb& x, TXInput& input, const TEndCase& c)
{
    for (;;) {
        const TTempFolder home(c.Home);
        if (c.Prepare)
            c.Prepare(home);
        {
            if (c.ServerOptions)
                qputenv("HALVERN_DATASERVER_OPTIONS", c.ServerOptions);
            TLiveProgramRun run(x, home.Path());
            qunsetenv("HALVERN_DATASERVER_OPTIONS");
            ASSERT_TRUE(c.Show(run)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
            run.Settle();
            KeepShot(run, c.Picture);
            const TProgramEnd end = c.ByExit ? run.Exit(input) : run.Terminate();
            if (E2ERunAgain(end, std::string("the run of ") + c.Picture))
                continue;
            EXPECT_TRUE(end.Clean()) << end.Describe() << "\n" << run.Output.toStdString();
            if (!end.Ended)
                return;
        }
        NextStartShowsTheWorkspace(x, input, home, c.Unsaved);
        return;
    }
}

// A termination signal while a dialog of a workspace window is open.
TEST(EndToEnd, ShutdownE2EATerminationSignalWithChartWindowPropertiesOpen)
{
    E2E_DISPLAY(x, input);
    EndsWhateverIsOpen(x, input,
                       {"hv-e2e-end-props", nullptr, nullptr,
                        [&](TLiveProgramRun& run) {
                            return run.WaitForChartReady(Orva) &&
                                   ChartDialogsOpenUntil(
                                       run, input, Orva, "Format Chart Window...",
                                       [](const QStringList& l) { return ShowsDialog(l, "Chart Window Properties"); });
                        },
                        false, "e2e_end_chart_properties.png", nullptr});
}

TEST(EndToEnd, ShutdownE2EATerminationSignalWithAPortfolioTransactionDialogOpen)
{
    E2E_DISPLAY(x, input);
    // File > New Portfolio makes the portfolio window, which asks for its
    // first deposit in its own dialog.
    EndsWhateverIsOpen(x, input,
                       {"hv-e2e-end-portfolio", nullptr, nullptr,
                        [&](TLiveProgramRun& run) {
                            return run.WaitForChartReady(Orva) &&
                                   E2EPickMenu(input, run.Shot, "&File", {"New Portfolio"}) &&
                                   run.WaitFor([](const QStringList& l) { return ShowsDialog(l, "Add Cash"); });
                        },
                        false, "e2e_end_portfolio_dialog.png", "window TPortfolioForm"});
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

// File > Exit with windows of the program on screen besides the main window:
// once its questions are answered the process ends, and a new start shows
// the main window (no copy without a window keeps the lock).
TEST(EndToEnd, ShutdownE2EExitWithAStrategyAlertPopupOnScreen)
{
    E2E_DISPLAY(x, input);
    EndsWhateverIsOpen(
        x, input,
        {"hv-e2e-end-alert", [](const TTempFolder& home) { StoreRestlessStrategy(home.Path()); }, nullptr,
         [&](TLiveProgramRun& run) {
             // The strategy on the first workspace's live tick chart; its
             // signals on new ticks raise the pop-up.
             if (!run.WaitForChartReady(Orva) ||
                 !ChartDialogsOpenUntil(run, input, "ALPH", "Insert Strategy...", [](const QStringList& l) {
                     return HasLineStartingWith(l, "item trvStrategy Restless");
                 }))
                 return false;
             run.Settle();
             MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "control btnOk "));
             return run.WaitFor(
                 [](const QStringList& l) {
                     return l.contains("tool frmCrossAlerts Alert Window") && !HasLineStartingWith(l, "dialog ");
                 },
                 E2EStartMs);
         },
         true, "e2e_end_exit_alert_popup.png", nullptr});
}

TEST(EndToEnd, ShutdownE2EExitWithTheFeedsWarningBoxOpen)
{
    E2E_DISPLAY(x, input);
    // The data server signs the program off as if the user had signed in
    // elsewhere: the online feed says so in its warning box.
    EndsWhateverIsOpen(x, input,
                       {"hv-e2e-end-warning", nullptr, "--force-disconnect-after-login 3000",
                        [](TLiveProgramRun& run) {
                            return run.WaitFor([](const QStringList& l) { return ShowsDialog(l, "OnLine"); },
                                               E2EStartMs);
                        },
                        true, "e2e_end_exit_warning_box.png", nullptr});
}

// A termination signal while another process keeps the settings file
// locked: the close's writes wait for the lock a bounded time, once, and the
// program ends whole within its time, saying on standard error that the
// settings are not saved (nobody is there to answer a box).
TEST(EndToEnd, ShutdownE2EATerminationSignalWhileTheSettingsFileIsLocked)
{
    E2E_DISPLAY(x, input);
    TWindowManager wm(x);
    const TTempFolder home("hv-e2e-end-locked");
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(Orva)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    std::string lockFile;
    {
        const TUseHome use(home.Path());
        lockFile = RegistryFileName(rfUser) + ".lock";
    }
    const int holder = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const TProgramEnd end = run.Terminate();
    ::close(holder);
    EXPECT_TRUE(end.Clean()) << end.Describe() << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains("The settings are not saved")) << run.Output.toStdString();
}

} // namespace

#endif
