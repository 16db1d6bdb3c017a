// Small behaviours of the chart and main windows as a user meets them under
// a real X server: a two-point tool placed by a click leaves the menus
// their clicks; a click on a local-feed chart gives the trade bar its
// symbol; Help says so where no browser opens it; a chart report exported
// under a .csv name holds comma-separated values; closing a strategy report
// makes its chart window active again.
#include "tests/TempFolder.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "tests/app/E2EStrategy.h"
#include "platform/SettingsStore.h"
#include "tests/app/EndToEnd.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)
namespace {

const QString SmallsSymbol = "ORVA|2|0";

void SmallsTypeKeys(TXInput& input, const QString& text)
{
    constexpr unsigned long Shift = 0xFFE1;
    for (const QChar c : text)
        if (c.isUpper())
            input.Chord(Shift, c.toLower().unicode());
        else
            input.Key(c.unicode());
}

// The place of the first window of a class on the screen.
QRect SmallsWindowPlace(const QStringList& lines, const QString& windowClass)
{
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].startsWith("window " + windowClass + " ") && lines[i + 1].startsWith("windowat "))
            return MainWindowE2EPlace({lines[i + 1]}, "windowat");
    return {};
}

void SmallsStoreBreakout(const fs::path& home)
{
    StoreStrategyBeforeStart(home, [](TStrategy& strategy) {
        strategy.SetStrategyName("Breakout");
        TChartIndicator* rule = strategy.AddRule(*FindIndicatorClass("TChanBrkOutIntraBar"));
        rule->SetEventTypes(etBuy | etSell);
        rule->ParamByName("Periods")->SetNumber(20);
    });
}

bool SmallsClickControl(TLiveProgramRun& run, TXInput& input, const QString& control)
{
    const QRect r = MainWindowE2EPlace(run.Lines, "control " + control + " ");
    if (r.isEmpty())
        return false;
    MainWindowE2EClick(input, r);
    return true;
}

// How long a spot of the walk over the chart looks for the bars' hint: the
// hint follows the pointer once the program has taken the move, and a spot
// off the bars never shows one, so the walk goes on to the next spot.
constexpr int SmallsHintLookMs = 700;

bool SmallsPopupOpen(const QStringList& lines)
{
    return HasLineStartingWith(lines, "popup");
}

} // namespace

TEST(EndToEnd, ChartSmallsE2EToolClickTradeBarHelpAndCsvExport)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-chartsmalls");
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(SmallsSymbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    const QRect chart = SmallsWindowPlace(run.Lines, "TfrmChart");
    ASSERT_FALSE(chart.isEmpty()) << run.Lines.join(" | ").toStdString();
    const QPoint middle = chart.center();

    // A click on the chart fills the trade bar with the symbol itself.
    const QRect show = PlaceOf(run.Lines, "tool", "Show Trading Bar on");
    ASSERT_FALSE(show.isNull()) << run.Lines.join(" | ").toStdString();
    MainWindowE2EClick(input, show);
    ASSERT_TRUE(
        run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "barcontrol TradeBar actBuy "); }));
    // The pointer walks a row of the chart until it rests on the bars (their
    // hint shows), and clicks there.
    const QRect moved = SmallsWindowPlace(run.Lines, "TfrmChart");
    bool onBars = false;
    for (int dx = -150; dx <= 150 && !onBars; dx += 3) {
        input.Move(moved.center().x() + dx, moved.center().y());
        onBars = run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "hint "); }, SmallsHintLookMs);
        if (onBars)
            input.Click(moved.center().x() + dx, moved.center().y());
    }
    EXPECT_TRUE(onBars) << "the bars were found";
    run.Settle();
    const QRect buy = MainWindowE2EPlace(run.Lines, "barcontrol TradeBar actBuy ");
    if (!buy.isEmpty()) {
        input.Move(buy.center().x(), buy.center().y());
        E2EPause(1500); // the tool tip's delay
        run.Settle();
    }
    KeepShot(run, "e2e_chartsmalls_trade_bar.png");

    // A trend line placed by a click: the second node follows the pointer,
    // and the menu bar still takes the next click.
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&Insert", {"Drawing", "Trendline"}));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !SmallsPopupOpen(l); }));
    input.Click(middle.x() - 60, middle.y());
    run.Settle();
    input.Move(middle.x() + 40, middle.y() - 40);
    run.Settle();
    const QRect view = MainWindowE2EPlace(run.Lines, "menutitle &View ");
    ASSERT_FALSE(view.isEmpty());
    input.Click(view.center().x(), view.center().y());
    EXPECT_TRUE(run.WaitFor(SmallsPopupOpen)) << "the menu opens on the first click";
    KeepShot(run, "e2e_chartsmalls_menu_after_tool_click.png");
    input.Key(0xFF1B); // Escape
    run.Settle();

    // A Gann fan placed by a click and a second click: anchored at the first.
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&Insert", {"Drawing", "Gann Fan"}));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !SmallsPopupOpen(l); }));
    input.Click(middle.x() - 100, middle.y() + 40);
    run.Settle();
    input.Move(middle.x() + 20, middle.y() - 30);
    input.Click(middle.x() + 20, middle.y() - 30);
    run.Settle();
    KeepShot(run, "e2e_chartsmalls_gann_fan.png");

    // Help without a browser says so.
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&Help", {"Help"}));
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "dialog "); }))
        << "a message, as no browser is installed";
    run.Settle();
    KeepShot(run, "e2e_chartsmalls_help.png");
    input.Key(TXInput::Return);
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); }));

    // The chart report exported under a .csv name.
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, SmallsSymbol, "Chart Report", [](const QStringList& l) {
        return HasLineStartingWith(l, "window TChartReportForm ");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    const QString file = QString::fromStdString(home.Path()) + "/report.csv";
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&Edit", {"Export..."}));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "control fileNameEdit "); }));
    run.Settle();
    MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "control fileNameEdit "));
    SmallsTypeKeys(input, file);
    run.Settle();
    input.Key(TXInput::Return);
    if (!run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "control fileNameEdit "); },
                     E2ERetryMs)) {
        E2ERetry("Return in the export's file dialog");
        input.Key(TXInput::Return);
    }
    QByteArray written;
    EXPECT_TRUE(run.WaitFor([&](const QStringList&) {
        QFile f(file);
        written = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        return written.count('\n') > 1000;
    })) << written.left(300).toStdString();
    EXPECT_FALSE(written.contains("<html")) << written.left(300).toStdString();
    EXPECT_GT(written.left(written.indexOf("\r\n")).count(','), 4) << written.left(300).toStdString();
    EXPECT_TRUE(run.Stop(input));
}

TEST(EndToEnd, ChartSmallsE2EClosingAStrategyOrAChartReportActivatesItsChart)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-chartsmalls-report");
    SmallsStoreBreakout(home.Path());
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(SmallsSymbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, SmallsSymbol, "Insert Strategy...", [](const QStringList& l) {
        return HasLineStartingWith(l, "item trvStrategy Breakout");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    ASSERT_TRUE(SmallsClickControl(run, input, "btnOk"));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); }));
    run.Settle();
    // Each report closed by the close button at the right end of its title
    // bar gives the activation back to the chart, though another report
    // made after the chart is the window the area picks next. The chart
    // report stays open from the first round and is brought forward again.
    const struct {
        QString other, otherClass, report, reportClass;
    } rounds[] = {{"Chart Report", "TChartReportForm", "Strategy Report", "TfrmStratReport"},
                  {"Strategy Report", "TfrmStratReport", "Chart Report", "TChartReportForm"}};
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.report.toStdString());
        ASSERT_TRUE(ChartDialogsOpenUntil(run, input, SmallsSymbol, r.other, [&](const QStringList& l) {
            return HasLineStartingWith(l, "window " + r.otherClass + " ");
        })) << run.Lines.join(" | ").toStdString();
        run.Settle();
        ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&Window", {"Window List", "Orvala Industries-Daily"}));
        ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "activewindow TfrmChart "); }))
            << run.Lines.join(" | ").toStdString();
        run.Settle();
        ASSERT_TRUE(ChartDialogsOpenUntil(run, input, SmallsSymbol, r.report, [&](const QStringList& l) {
            return HasLineStartingWith(l, "activewindow " + r.reportClass + " ");
        })) << run.Lines.join(" | ").toStdString();
        run.Settle();
        KeepShot(run, ("e2e_chartsmalls_" + r.reportClass.toStdString() + "_open.png").c_str());
        const QRect report = SmallsWindowPlace(run.Lines, r.reportClass);
        ASSERT_FALSE(report.isEmpty());
        input.Click(report.right() - 14, report.top() + 10);
        EXPECT_TRUE(run.WaitFor([&](const QStringList& l) {
            return !HasLineStartingWith(l, "window " + r.reportClass + " ") &&
                   HasLineStartingWith(l, "activewindow TfrmChart ");
        })) << run.Lines.filter(QRegularExpression("^(window|activewindow|dialog) ")).join(" | ").toStdString();
        KeepShot(run, ("e2e_chartsmalls_" + r.reportClass.toStdString() + "_closed.png").c_str());
    }
    EXPECT_TRUE(run.Stop(input));
}

// Under a window manager the main window minimised shows the desktop bar; a
// double click on the bar brings the main window back.
TEST(EndToEnd, ChartSmallsE2EADoubleClickOnTheDesktopBarRestoresTheMainWindowUnderAWindowManager)
{
    E2E_DISPLAY(x, input);
    if (!fs::exists("/usr/bin/openbox") || !fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/xwininfo"))
        GTEST_SKIP() << "no window manager (openbox) or xdotool here";
    const TTempFolder home("hv-e2e-chartsmalls-bar");
    {
        const TUseHome use(home.Path());
        TSettingsStore(HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment")
            .WriteBool("Global Tickers", true);
    }
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(SmallsSymbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    const TWindowManager wm(x);
    ASSERT_TRUE(wm.Running());
    const QString title = run.Lines.filter(QRegularExpression("^title ")).value(0).mid(6);
    const QString window = E2EXWindowOf(x, title);
    ASSERT_FALSE(window.isEmpty()) << title.toStdString();
    const auto mapped = [&] { return E2EXTool(x, "/usr/bin/xwininfo", {"-id", window}).contains("IsViewable"); };
    ASSERT_TRUE(E2EXMinimise(x, window)) << "the window manager never managed or never minimised the main window: "
                                         << E2EXWindowState(x, window).toStdString();
    run.Settle();
    QRect bar;
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        bar = MainWindowE2EPlace(l, "dock ");
        return !bar.isEmpty();
    })) << run.Lines.join(" | ").toStdString();
    EXPECT_FALSE(mapped()) << "minimised";
    run.Settle();
    KeepShot(run, "e2e_chartsmalls_desktop_bar.png");
    input.Click(bar.center().x(), bar.center().y());
    input.Click(bar.center().x(), bar.center().y());
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "dock "); }))
        << run.Lines.join(" | ").toStdString();
    EXPECT_TRUE(E2EPoll(mapped, E2EStepMs)) << "the main window is shown again";
    run.Settle();
    KeepShot(run, "e2e_chartsmalls_desktop_bar_restored.png");
    EXPECT_TRUE(run.Stop(input));
}
#endif
