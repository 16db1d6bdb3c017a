// The chart window's study tools as a user reaches them under a real X
// server: a show-me study, a paint bar and a Java study from the user's
// Java folder, each placed from Insert Analysis Tools; a strategy made in
// the wizard on a Java signal, its trades read under the crosshair beside
// the Java study's value and in its report; a colour picked with the mouse
// from a property dialog's palette, and Escape and Enter on its colour
// combo; a chart of three panes saved with the workspace and shown again
// with all three; the chart saved as a template and chosen in a new chart's
// properties; a strategy that trades 100 units at a time, and its report's
// trade list; the chart report exported to a web page and to an Excel file
// through Edit > Export.
#include "base/storage/CompoundStorage.h"
#include "core/ApplicationStreams.h"
#include "indicators/strategy/Rules.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "platform/Paths.h"
#include "tests/Eventually.h"
#include "tests/TempFolder.h"
#include "tests/app/E2EChart.h"
#include "tests/app/E2EStrategy.h"
#include "tests/app/E2EWorkspace.h"
#include "tests/app/EndToEnd.h"

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)
namespace {

namespace fs = std::filesystem;

// A channel breakout strategy stored in the strategy store of home, which
// buys and sells a fixed 100 units a trade.
void StoreHundredUnitStrategy(const fs::path& home)
{
    StoreStrategyBeforeStart(home, [&](TStrategy& strategy) {
        strategy.SetStrategyName("Hundred");
        strategy.FDefaultTradeAmountType = dtaFixedUnit;
        strategy.FDefaultTradeAmount = 100;
        TChartIndicator* rule = strategy.AddRule(*FindIndicatorClass("TChanBrkOutIntraBar"));
        rule->SetEventTypes(etBuy | etSell);
        rule->ParamByName("Periods")->SetNumber(20);
    });
}

// Types text as a user does, upper-case letters and the shifted signs of a
// US keyboard (such as the '_' of a temporary folder) with Shift held.
void TypeText(TXInput& input, const QString& text)
{
    constexpr unsigned long Shift = 0xFFE1;
    const QString shifted = QStringLiteral("~!@#$%^&*()_+{}|:\"<>?");
    for (const QChar c : text)
        if (c.isUpper())
            input.Chord(Shift, c.toLower().unicode());
        else if (shifted.contains(c))
            input.Chord(Shift, c.unicode());
        else
            input.Key(c.unicode());
}

// Edit > Export... of the active window into file, typed into the file
// dialog as a user does; shot: a picture of the dialog before Enter.
bool ExportActiveWindow(TLiveProgramRun& run, TXInput& input, const QString& file, const char* shot)
{
    if (!E2EPickMenu(input, run.Shot, "&Edit", {"Export..."}) ||
        !run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "control fileNameEdit "); }))
        return false;
    run.Settle();
    MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "control fileNameEdit "));
    TypeText(input, file);
    run.Settle();
    if (shot)
        KeepShot(run, shot);
    input.Key(TXInput::Return);
    // The file name's completion list, when it is still up, takes the first
    // Enter; the dialog then takes the second.
    if (!run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "control fileNameEdit "); },
                     E2ERetryMs)) {
        E2ERetry("Enter in the file dialog");
        input.Key(TXInput::Return);
    }
    return true;
}

// The studies of the chart whose symbol starts with prefix: "class name".
QStringList StudiesStartingWith(const QStringList& lines, const QString& prefix)
{
    QStringList studies;
    for (const QString& l : lines)
        if (l.startsWith("study " + prefix))
            studies << l.section(' ', 2);
    return studies;
}

// New Chart on the data server's symbol found by typed, with the template
// chosen in the new chart's properties and confirmed with OK.
bool OpenNewChartWithTemplate(TLiveProgramRun& run, TXInput& input, const QString& typed, const QString& name)
{
    const auto click = [&](const QString& prefix) {
        QRect r;
        if (!run.WaitFor(
                [&](const QStringList& l) {
                    r = MainWindowE2EPlace(l, prefix);
                    return !r.isEmpty();
                },
                E2EStepMs))
            return false;
        MainWindowE2EClick(input, r);
        return true;
    };
    if (!click("tool New Chart on ") ||
        !run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "dialog Lookup"); }, E2EStepMs) ||
        !click("item SideBar Online Data Server ") || !click("control edtText "))
        return false;
    run.Settle();
    TypeText(input, typed);
    run.Settle();
    if (!click("control btnSearch ") || !click("item SearchGrid "))
        return false;
    run.Settle();
    // The new series' properties, on the page with the template.
    static const QRegularExpression properties("^dialog .*Properties$");
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt > 0)
            E2ERetry("OK of the Lookup");
        if (!click("control btnOk "))
            return false;
        if (run.WaitFor([](const QStringList& l) { return !l.filter(properties).isEmpty(); }, E2ERetryMs))
            break;
    }
    run.Settle();
    if (!HasLineStartingWith(run.Lines, "control cbxDefaultTemple ") && !click("tab Settings "))
        return false;
    if (!click("control cbxDefaultTemple "))
        return false;
    run.Settle();
    TypeText(input, name);
    input.Key(TXInput::Return);
    run.Settle();
    KeepShot(run, "e2e_charts_template_chosen.png");
    return click("control btnOk ") &&
           run.WaitFor([](const QStringList& l) { return l.filter(properties).isEmpty(); }, E2EStepMs);
}

// Opens the strategy report of the chart of symbol on its "Trades" page.
bool OpenReportTrades(TLiveProgramRun& run, TXInput& input, const QString& symbol)
{
    if (!ChartDialogsOpenUntil(run, input, symbol, "Strategy Report",
                               [](const QStringList& l) { return HasLineStartingWith(l, "windowtab Trades "); }))
        return false;
    run.Settle();
    MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "windowtab Trades "));
    return true;
}

// Where the report places a thing of the dialog titled title: the first of
// its lines that starts with prefix (another dialog may list the same name).
QRect PlaceInDialog(const QStringList& lines, const QString& title, const QString& prefix)
{
    const qsizetype at = lines.indexOf("dialog " + title);
    if (at < 0)
        return {};
    QStringList own;
    for (qsizetype i = at + 1; i < lines.size() && !lines[i].startsWith("dialog "); ++i)
        own << lines[i];
    return MainWindowE2EPlace(own, prefix);
}

bool ClickInDialog(TLiveProgramRun& run, TXInput& input, const QString& title, const QString& prefix)
{
    if (!run.WaitFor([&](const QStringList& l) { return !PlaceInDialog(l, title, prefix).isEmpty(); }, E2EStepMs))
        return false;
    MainWindowE2EClick(input, PlaceInDialog(run.Lines, title, prefix));
    return run.Settle();
}

} // namespace

TEST(EndToEnd, ChartsE2EShowMeAndPaintBarFromInsertAnalysisTools)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-charts");
    const QString symbol = "ORVA|2|0";
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(symbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();

    // The "SmartDots" page: its first show-me study.
    qsizetype before = StudiesOf(run.Lines, symbol).size();
    ASSERT_TRUE(OpenInsertPage(run, input, symbol, "SmartDots", "trvShowMe")) << run.Lines.join(" | ").toStdString();
    KeepShot(run, "e2e_charts_smartdots_page.png");
    MainWindowE2EClick(input, FirstRowOf(run.Lines, "trvShowMe"));
    run.Settle();
    ASSERT_TRUE(ClickControl(run, input, "btnOk"));
    ASSERT_TRUE(ConfirmNewStudy(run, input, symbol, before)) << run.Lines.join(" | ").toStdString();

    // The "Highlighter" page: its first paint bar.
    before = StudiesOf(run.Lines, symbol).size();
    ASSERT_TRUE(OpenInsertPage(run, input, symbol, "Highlighter", "trvPaintBar"))
        << run.Lines.join(" | ").toStdString();
    KeepShot(run, "e2e_charts_highlighter_page.png");
    MainWindowE2EClick(input, FirstRowOf(run.Lines, "trvPaintBar"));
    run.Settle();
    ASSERT_TRUE(ClickControl(run, input, "btnOk"));
    ASSERT_TRUE(ConfirmNewStudy(run, input, symbol, before)) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_charts_show_me_and_paint_bar.png");
    EXPECT_TRUE(run.Stop(input));
}

// Runs where the build compiled the Java test classes and found a Java
// runtime (tests/CMakeLists.txt); elsewhere it skips, which a run that must
// run the Java studies takes for a broken set-up.
TEST(EndToEnd, ChartsE2EJavaStudiesFromInsertAnalysisToolsAndAStrategyOnAJavaSignal)
{
#ifndef HV_JAVA_TEST_CLASSES
    GTEST_SKIP() << "built without the Java test classes or a Java runtime";
#else
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-charts-java");
    // The user's Java folder holds a compiled study.
    const fs::path java = fs::path(home.Path()) / "data" / "Java";
    fs::create_directories(java);
    for (const char* file : {"SmaStudy.class", "SmaCrossRule.class"})
        fs::copy_file(fs::path(HV_JAVA_TEST_CLASSES) / file, java / file);
    const QString symbol = "ORVA|2|0";
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(symbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();

    // The Java study among the studies, found by typing its name.
    const qsizetype before = StudiesOf(run.Lines, symbol).size();
    ASSERT_TRUE(OpenInsertPage(run, input, symbol, "Indicators", "trvIndicator"))
        << run.Lines.join(" | ").toStdString();
    for (unsigned long key : {0x73UL, 0x6dUL, 0x61UL, 0x73UL}) // "smas"
        input.Key(key);
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "item trvIndicator SmaStudy "); }))
        << run.Lines.join(" | ").toStdString();
    KeepShot(run, "e2e_charts_java_listed.png");
    input.Key(TXInput::Return);
    // Drawn over the price, it starts on the price's scale.
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "tab Scaling "); }))
        << run.Lines.join(" | ").toStdString();
    run.Settle();
    MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "tab Scaling "));
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) { return l.contains("checked rbtSameAsSource"); }))
        << run.Lines.join(" | ").toStdString();
    KeepShot(run, "e2e_charts_java_scale.png");
    ASSERT_TRUE(ConfirmNewStudy(run, input, symbol, before)) << run.Lines.join(" | ").toStdString();
    EXPECT_TRUE(StudiesOf(run.Lines, symbol).contains("TJavaIndicator SmaStudy"))
        << StudiesOf(run.Lines, symbol).join(", ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_charts_java_study.png");

    // A strategy made in the wizard on a Java signal: Insert Strategy...,
    // New..., its name, the signal from "Add signals", Finish; then placed
    // on the chart, where it back-tests.
    const QString wizard = "Strategy Properties";
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, symbol, "Insert Strategy...", [](const QStringList& l) {
        return HasLineStartingWith(l, "control btnNew ");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    ASSERT_TRUE(ClickControl(run, input, "btnNew"));
    ASSERT_TRUE(ClickInDialog(run, input, wizard, "control edStratName ")) << run.Lines.join(" | ").toStdString();
    const QRect nameBox = PlaceInDialog(run.Lines, wizard, "control edStratName ");
    MainWindowE2EFocusAt(x.Display, nameBox.center().x(), nameBox.center().y());
    constexpr unsigned long Control = 0xFFE3;
    input.Chord(Control, 'a');
    TypeText(input, "JavaCross");
    ASSERT_TRUE(ClickInDialog(run, input, wizard, "control btnNext "));
    ASSERT_TRUE(ClickInDialog(run, input, wizard, "control btnAdd "));
    ASSERT_TRUE(
        run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "item lvAvailIndicators "); }, E2EStepMs))
        << run.Lines.join(" | ").toStdString();
    // The list takes the keys once its name column is clicked (the display
    // server gives them to its window, as a window manager does); typing
    // finds the signal by its name.
    const QRect firstSignal = MainWindowE2EPlace(run.Lines, "item lvAvailIndicators ");
    const QPoint nameCell(firstSignal.left() + 20, firstSignal.center().y());
    MainWindowE2EFocusAt(x.Display, nameCell.x(), nameCell.y());
    input.Click(nameCell.x(), nameCell.y());
    run.Settle();
    for (unsigned long key : {0x73UL, 0x6dUL, 0x61UL, 0x63UL}) // "smac"
        input.Key(key);
    ASSERT_TRUE(run.WaitFor(
        [](const QStringList& l) { return HasLineStartingWith(l, "item lvAvailIndicators SmaCrossRule "); }, E2EStepMs))
        << run.Lines.join(" | ").toStdString();
    MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "item lvAvailIndicators SmaCrossRule "));
    run.Settle();
    KeepShot(run, "e2e_charts_java_signal_listed.png");
    ASSERT_TRUE(ClickInDialog(run, input, "Add signals", "control btnOk "));
    ASSERT_TRUE(run.WaitFor(
        [&](const QStringList& l) {
            return !l.contains("dialog Add signals") &&
                   !PlaceInDialog(l, wizard, "item lvIndicators SmaCrossRule ").isEmpty();
        },
        E2EStepMs))
        << run.Lines.join(" | ").toStdString();
    KeepShot(run, "e2e_charts_java_signal_added.png");
    for (int page = 0; page < 3; ++page)
        ASSERT_TRUE(ClickInDialog(run, input, wizard, "control btnNext "));
    ASSERT_TRUE(ClickInDialog(run, input, wizard, "control btnOk "));
    ASSERT_TRUE(run.WaitFor(
        [&](const QStringList& l) {
            return !l.contains("dialog " + wizard) && HasLineStartingWith(l, "item trvStrategy JavaCross ");
        },
        E2EStepMs))
        << run.Lines.join(" | ").toStdString();
    MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "item trvStrategy JavaCross "));
    run.Settle();
    ASSERT_TRUE(ClickControl(run, input, "btnOk"));
    ASSERT_TRUE(run.WaitFor(
        [&](const QStringList& l) {
            return !HasLineStartingWith(l, "dialog ") && StudiesOf(l, symbol).contains("TJavaIndicator SmaCrossRule");
        },
        E2EStepMs))
        << run.Lines.join(" | ").toStdString();
    run.Settle();

    // The crosshair over the chart, moved bar by bar from the right: the
    // strategy is listed at every bar, and at a bar of a trade its hint reads
    // the Java study's value and the trade (its kind and signal), priced at
    // the bar's close.
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&View", {"Cross Hair"}));
    run.Settle();
    const TPlotWalk walk = PlotWalkOf(run.Lines, symbol);
    ASSERT_FALSE(walk.Xs.isEmpty()) << run.Lines.join(" | ").toStdString();
    QStringList hint;
    qsizetype trade = -1;
    QStringList seen;
    for (int at : walk.Xs) {
        input.Move(at, walk.Y);
        run.Settle();
        run.WaitFor([](const QStringList&) { return true; }); // the report of that moment
        hint = HintOf(run.Lines, symbol);
        if (!hint.isEmpty())
            seen = hint;
        static const QRegularExpression priced("      Price: .*"); // an exact match of the whole line
        if ((trade = hint.indexOf("   JavaCross")) >= 0 && hint.indexOf(priced, trade) > trade + 1)
            break;
        trade = -1;
    }
    ASSERT_GE(trade, 0) << "the last hint: " << seen.join(" | ").toStdString();
    KeepShot(run, "e2e_charts_crosshair_hint.png");
    const qsizetype priceAt = hint.indexOf(QRegularExpression("      Price: .*"), trade);
    const QString signal = hint[priceAt - 1].section(": ", 1);
    EXPECT_TRUE(signal == "SmaCross up" || signal == "SmaCross down") << hint.join(" | ").toStdString();
    const QString price = hint[priceAt].section(": ", 1);
    EXPECT_TRUE(hint.contains("   C: " + price)) << hint.join(" | ").toStdString();
    const QStringList average = hint.filter(QRegularExpression("^   Average: \\d"));
    EXPECT_EQ(average.size(), 1) << "the Java study's line: " << hint.join(" | ").toStdString();
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&View", {"Arrow"}));
    run.Settle();

    // Its report lists the trades.
    ASSERT_TRUE(OpenReportTrades(run, input, symbol)) << run.Lines.join(" | ").toStdString();
    static const QRegularExpression trades("^grid tlTrades rows (\\d+) ");
    const auto tradeRows = [](const QStringList& l) {
        for (const QString& line : l)
            if (const QRegularExpressionMatch m = trades.match(line); m.hasMatch())
                return m.captured(1).toInt();
        return 0;
    };
    EXPECT_TRUE(run.WaitFor(
        [&](const QStringList& l) { return HasLineStartingWith(l, "firstrow tlTrades 1|") && tradeRows(l) > 5; },
        E2EStepMs))
        << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_charts_java_strategy_report.png");
    EXPECT_TRUE(run.Stop(input));
#endif
}

TEST(EndToEnd, ChartsE2EAPaletteColourByMouseAndAThreePaneChartReopenedWithItsWorkspace)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-charts-panes");
    const QString symbol = "ORVA|2|0";
    {
        TLiveProgramRun run(x, home.Path());
        ASSERT_TRUE(run.WaitForChartReady(symbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();

        // The chart's background from the palette of its properties, by a
        // click; with the focus on the colour combo, Escape closes first its
        // palette, then the dialog, and Enter is the dialog's OK.
        const auto openPalette = [&] {
            if (!ChartDialogsOpenUntil(run, input, symbol, "Format Chart Window...",
                                       [](const QStringList& l) { return ShowsDialog(l, "Chart Window Properties"); }))
                return false;
            run.Settle();
            MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "tab Background "));
            if (!run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "control cmbBackground "); }))
                return false;
            const QRect combo = MainWindowE2EPlace(run.Lines, "control cmbBackground ");
            input.Click(combo.right() - 5, combo.center().y());
            return run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "palettecell Dark Blue "); });
        };
        constexpr unsigned long Escape = 0xFF1B;
        ASSERT_TRUE(openPalette()) << run.Lines.join(" | ").toStdString();
        input.Key(Escape);
        ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
            return !HasLineStartingWith(l, "palettecell ") && ShowsDialog(l, "Chart Window Properties");
        })) << "the first Escape closes the palette alone: "
            << run.Lines.join(" | ").toStdString();
        run.Settle();
        input.Key(Escape);
        ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); }, E2EStepMs))
            << "the second Escape cancels the dialog: " << run.Lines.join(" | ").toStdString();
        EXPECT_EQ(ChartColorOf(run.Lines, symbol), "000000");
        run.Settle();
        ASSERT_TRUE(openPalette()) << run.Lines.join(" | ").toStdString();
        KeepShot(run, "e2e_charts_palette.png");
        MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "palettecell Dark Blue "));
        ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "palettecell "); }))
            << "the palette takes the click and closes";
        run.Settle();
        input.Key(TXInput::Return);
        EXPECT_TRUE(run.WaitFor(
            [&](const QStringList& l) {
                return !HasLineStartingWith(l, "dialog ") && ChartColorOf(l, symbol) == "800000";
            },
            E2EStepMs))
            << "Enter on the colour combo is OK: " << run.Lines.join(" | ").toStdString();
        run.Settle();
        KeepShot(run, "e2e_charts_palette_colour.png");

        // Two studies in panes of their own, in a window that is not maximised.
        ASSERT_TRUE(PlaceStudy(run, input, symbol, "mom", "Momentum")) << run.Lines.join(" | ").toStdString();
        ASSERT_TRUE(PlaceStudy(run, input, symbol, "rate", "Rate of Change")) << run.Lines.join(" | ").toStdString();
        ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return PanesOf(l, symbol).Heights.size() == 3; }))
            << run.Lines.join(" | ").toStdString();
        if (PanesOf(run.Lines, symbol).State != "normal") {
            ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&Window", {"Tile Horizontally"}));
        }
        ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return PanesOf(l, symbol).State == "normal"; }));
        run.Settle();
        KeepShot(run, "e2e_charts_three_panes.png");

        // The chart saved as a template; a new chart with that template
        // chosen in its properties opens with the template's studies.
        const QStringList studies = StudiesOf(run.Lines, symbol);
        ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&View", {"Chart Templates", "Save As Template..."}));
        ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "control cbxName "); }))
            << run.Lines.join(" | ").toStdString();
        run.Settle();
        TypeText(input, "twostudies");
        input.Key(TXInput::Return);
        ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); }))
            << run.Lines.join(" | ").toStdString();
        run.Settle();
        ASSERT_TRUE(OpenNewChartWithTemplate(run, input, "dlta", "twostudies")) << run.Lines.join(" | ").toStdString();
        EXPECT_TRUE(run.WaitFor([&](const QStringList& l) {
            return !HasLineStartingWith(l, "dialog ") && StudiesStartingWith(l, "DLTA") == studies;
        })) << studies.join(", ").toStdString()
            << " | " << run.Lines.join(" | ").toStdString();
        run.Settle();
        KeepShot(run, "e2e_charts_new_chart_with_template.png");
        ASSERT_TRUE(E2ESaveWorkspace(run, input)) << run.Lines.join(" | ").toStdString();
        EXPECT_TRUE(run.Stop(input));
    }
    // Started again, the workspace shows the chart with its three panes laid
    // out; the first run's picture and report go, so only the new ones count.
    const QString shot = E2EForgetRun(home.Path());
    TLiveProgramRun again(x, home.Path());
    ASSERT_EQ(again.Shot, shot);
    const auto laidOut = [&](const QStringList& l) {
        const TPanes p = PanesOf(l, symbol);
        return p.Heights.size() == 3 && std::all_of(p.Heights.begin(), p.Heights.end(), [](int h) { return h > 17; });
    };
    EXPECT_TRUE(
        again.WaitFor([&](const QStringList& l) { return ChartOf(l, symbol).Bars > 1000 && laidOut(l); }, E2EStartMs))
        << again.Lines.join(" | ").toStdString() << again.Output.toStdString();
    EXPECT_EQ(PanesOf(again.Lines, symbol).State, "normal");
    EXPECT_EQ(ChartColorOf(again.Lines, symbol), "800000");
    again.Settle();
    KeepShot(again, "e2e_charts_three_panes_reopened.png");
    EXPECT_TRUE(again.Stop(input));
}

// Back-tested on the chart, a strategy of 100 units a trade shows 100 in the
// "Shares" column of its report's trade list.
TEST(EndToEnd, ChartsE2EAStrategyOfAHundredUnitsATradeShowsThemInItsReport)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-charts-units");
    StoreHundredUnitStrategy(home.Path());
    const QString symbol = "ORVA|2|0";
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(symbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, symbol, "Insert Strategy...", [](const QStringList& l) {
        return HasLineStartingWith(l, "item trvStrategy Hundred");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    ASSERT_TRUE(ClickControl(run, input, "btnOk"));
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); }));
    run.Settle();
    ASSERT_TRUE(OpenReportTrades(run, input, symbol)) << run.Lines.join(" | ").toStdString();
    // The first trade: its number, entry date, price and the units bought.
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "firstrow tlTrades 1|"); }))
        << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_charts_hundred_units.png");
    QString first;
    for (const QString& l : run.Lines)
        if (l.startsWith("firstrow tlTrades "))
            first = l.mid(QStringLiteral("firstrow tlTrades ").size());
    EXPECT_EQ(first.section('|', 3, 3), "100") << first.toStdString();
    EXPECT_TRUE(run.Stop(input));
}

// The keys a trader reaches a chart's dialogs by, and the price axis under a
// strategy: Ctrl+F7 opens Insert Strategy; with the strategy on the chart
// (whose signs widen the pane's margins) the crosshair on a label's row
// reads that label; Ctrl+Tab in Chart Window Properties turns its pages and
// leaves the window behind it active.
TEST(EndToEnd, ChartsE2EKeysOpenTheirDialogsAndAStrategysAxisLabelsStandAtTheirValues)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-charts-keys");
    StoreHundredUnitStrategy(home.Path());
    const QString symbol = "ORVA|2|0";
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(symbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    const TPlotWalk walk = PlotWalkOf(run.Lines, symbol);
    ASSERT_GT(walk.Xs.size(), 2) << run.Lines.join(" | ").toStdString();
    const int plotX = walk.Xs[walk.Xs.size() / 2];

    // Ctrl+F7 on the chart: Insert Strategy, with the stored strategy.
    constexpr unsigned long Control = 0xFFE3, F7 = 0xFFC4, Tab = 0xFF09, Escape = 0xFF1B;
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        if (attempt > 0)
            E2ERetry("Ctrl+F7 on the chart");
        input.Click(plotX, walk.Y);
        run.Settle();
        input.Chord(Control, F7);
        opened = run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "item trvStrategy Hundred"); },
                             E2ERetryMs);
    }
    ASSERT_TRUE(opened) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "e2e_charts_ctrl_f7.png");
    MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "item trvStrategy Hundred"));
    run.Settle();
    ASSERT_TRUE(ClickControl(run, input, "btnOk"));
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        // The strategy's signal lists among the chart's studies.
        return !HasLineStartingWith(l, "dialog ") && !StudiesOf(l, symbol).filter("TChanBrkOutIntraBar").isEmpty();
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();

    // The crosshair on the row of each label reads the label's value, within
    // a pixel's worth.
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&View", {"Cross Hair"}));
    run.Settle();
    const QList<QPair<double, int>> labels = AxisLabelsOf(run.Lines, symbol);
    ASSERT_GE(labels.size(), 3) << run.Lines.join(" | ").toStdString();
    const double pixel = std::fabs(labels.first().first - labels.last().first) /
                         std::max(1, std::abs(labels.first().second - labels.last().second));
    QString read;
    for (const auto& [value, row] : {labels.first(), labels[labels.size() / 2], labels.last()}) {
        input.Move(plotX, row);
        run.Settle();
        // The hint of the new row: the one before reads another value.
        const QString before = read;
        EXPECT_TRUE(run.WaitFor([&](const QStringList& l) {
            const QStringList value = HintOf(l, symbol).filter(QRegularExpression("^Value: "));
            read = value.isEmpty() ? QString() : value.first().mid(7);
            return !read.isEmpty() && read != before;
        })) << run.Lines.join(" | ").toStdString();
        KeepShot(run, "e2e_charts_axis_label_crosshair.png");
        EXPECT_NEAR(read.toDouble(), value, pixel) << "the label " << value << " on row " << row;
    }
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&View", {"Arrow"}));
    run.Settle();

    // Ctrl+Tab in Chart Window Properties: its next page; the chart window
    // behind it stays the active one.
    const auto activeWindow = [](const QStringList& l) { return l.filter(QRegularExpression("^activewindow ")); };
    const QStringList before = activeWindow(run.Lines);
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, symbol, "Format Chart Window...", [](const QStringList& l) {
        return ShowsDialog(l, "Chart Window Properties");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    const QString first = run.Lines.filter(QRegularExpression("^currenttab ")).value(0);
    ASSERT_FALSE(first.isEmpty()) << run.Lines.join(" | ").toStdString();
    const QStringList dialogAt = run.Lines.filter(QRegularExpression("^dialogat ")).value(0).split(' ');
    ASSERT_EQ(dialogAt.size(), 3) << run.Lines.join(" | ").toStdString();
    bool turned = false;
    for (int attempt = 0; attempt < 3 && !turned; ++attempt) {
        if (attempt > 0)
            E2ERetry("Ctrl+Tab in Chart Window Properties");
        MainWindowE2EFocusAt(x.Display, dialogAt[1].toInt(), dialogAt[2].toInt());
        input.Chord(Control, Tab);
        turned = run.WaitFor(
            [&](const QStringList& l) {
                const QString now = l.filter(QRegularExpression("^currenttab ")).value(0);
                return !now.isEmpty() && now != first;
            },
            E2ERetryMs);
    }
    run.Settle();
    KeepShot(run, "e2e_charts_ctrl_tab.png");
    EXPECT_TRUE(turned) << run.Lines.join(" | ").toStdString();
    EXPECT_EQ(activeWindow(run.Lines), before) << run.Lines.join(" | ").toStdString();
    input.Key(Escape);
    EXPECT_TRUE(run.WaitFor([](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); }));
    EXPECT_TRUE(run.Stop(input));
}

// The chart report, exported as a web page through Edit > Export, holds the
// bars' dates; exported as an Excel file, its prices and volumes are numbers.
TEST(EndToEnd, ChartsE2EAChartReportExportedHoldsTheBarsDates)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-charts-export");
    const QString symbol = "ORVA|2|0";
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(symbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    // The report opens as the active window, its grid holding the focus.
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, symbol, "Chart Report", [](const QStringList& l) {
        return HasLineStartingWith(l, "window TChartReportForm ");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    const QString file = QString::fromStdString(home.Path()) + "/report.html";
    ASSERT_TRUE(ExportActiveWindow(run, input, file, "e2e_charts_report_export.png"))
        << run.Lines.join(" | ").toStdString();
    QByteArray written;
    EXPECT_TRUE(run.WaitFor([&](const QStringList& l) {
        QFile f(file);
        written = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        return !HasLineStartingWith(l, "dialog ") && written.contains("</html>");
    })) << run.Lines.join(" | ").toStdString();
    // Each row starts with its bar's date in the user's short date format
    // (the program runs under the test's locale).
    static const QRegularExpression firstCell("<tr><td>([^<]*)</td>");
    int dated = 0;
    for (const QRegularExpressionMatch& m : firstCell.globalMatch(QString::fromUtf8(written)))
        dated += QLocale().toDate(m.captured(1), QLocale::ShortFormat).isValid() ? 1 : 0;
    EXPECT_GE(dated, 1000) << written.left(2000).toStdString();

    // Exported as an Excel file, the prices and volumes are numbers a
    // spreadsheet counts with, the dates the report's texts.
    run.Settle();
    const QString xls = QString::fromStdString(home.Path()) + "/report.xls";
    ASSERT_TRUE(ExportActiveWindow(run, input, xls, nullptr)) << run.Lines.join(" | ").toStdString();
    EXPECT_TRUE(run.WaitFor([&](const QStringList& l) {
        return !HasLineStartingWith(l, "dialog ") && QFile::exists(xls);
    })) << run.Lines.join(" | ").toStdString();
    QProcess python;
    python.start("/usr/bin/python3", {"-c",
                                      "import sys, xlrd\n"
                                      "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                      "values = [s.cell(r, c) for r in range(1, s.nrows) for c in range(1, 6)]\n"
                                      "dates = [s.cell(r, 0) for r in range(1, s.nrows)]\n"
                                      "print(s.nrows - 1, sum(c.ctype == xlrd.XL_CELL_NUMBER for c in values),\n"
                                      "      sum(c.ctype == xlrd.XL_CELL_TEXT for c in dates), s.cell(1, 0).value)\n",
                                      xls});
    ASSERT_TRUE(python.waitForFinished(E2EStepMs));
    const QStringList read = QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(' ');
    ASSERT_GE(read.size(), 4) << python.readAllStandardError().toStdString();
    const int rows = read[0].toInt();
    EXPECT_GE(rows, 1000);
    EXPECT_EQ(read[1].toInt(), 5 * rows) << "open, high, low, close and volume of every bar are numbers";
    EXPECT_EQ(read[2].toInt(), rows) << "every date is the report's text";
    EXPECT_TRUE(QLocale().toDate(read.mid(3).join(' '), QLocale::ShortFormat).isValid())
        << read.join(' ').toStdString();
    EXPECT_TRUE(run.Stop(input));
}
#endif
