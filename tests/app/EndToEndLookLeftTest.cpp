// What a trader sees in the windows the window-kind walk leaves out: the
// strategy wizard's signal lists and the optimiser's parameter grid, and the
// leaders window at its size, scrolled to its last columns and tiled small.
// A picture of every step is kept in the build folder ("look_*.png") to be
// looked at.
#include "base/storage/CompoundStorage.h"
#include "core/ApplicationStreams.h"
#include "indicators/strategy/Rules.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "platform/Paths.h"
#include "tests/TempFolder.h"
#include "tests/app/E2EStrategy.h"
#include "tests/app/EndToEnd.h"

#include <QRect>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)
namespace {

// A strategy stored before the program starts, with the rules of the
// longest names and parameter names, so the grids have them to show.
void LookLeftStoreStrategy(const fs::path& home)
{
    StoreStrategyBeforeStart(home, [&](TStrategy& strategy) {
        strategy.SetStrategyName("Breakout");
        for (const char* cls : {"TChanBrkOutIntraBar", "TEntryBarDollarRiskExit", "TMA3CrossEntry", "TVolatPercEntry"})
            strategy.AddRule(*FindIndicatorClass(cls))->SetEventTypes(etBuy | etSell);
    });
}

// The lines of the report that belong to the open dialog of that title.
QStringList DialogLines(const QStringList& lines, const QString& title)
{
    QStringList out;
    bool in = false;
    for (const QString& l : lines) {
        if (l.startsWith("dialog "))
            in = l == "dialog " + title;
        else if (in)
            out << l;
    }
    return out;
}

// Clicks the named control of the dialog of that title; false when it is not shown.
bool ClickIn(TLiveProgramRun& run, TXInput& input, const QString& title, const QString& control)
{
    const QRect r = PlaceOf(DialogLines(run.Lines, title), "control", control);
    if (r.isNull())
        return false;
    MainWindowE2EClick(input, r);
    return true;
}

// What the report says of the rows under a tree's top rows in the first
// window of a class.
struct TSubRows {
    int Rows = 0, Filled = 0;
};

TSubRows SubRowsOf(const QStringList& lines, const QString& windowClass, const QString& grid)
{
    for (const QString& l : WindowLines(lines, windowClass)) {
        const QStringList f = l.split(' ');
        if (f.size() == 5 && f[0] == "subrows" && f[1] == grid)
            return {f[2].toInt(), f[4].toInt()};
    }
    return {};
}

// Where the report places the first window of a class on the screen.
QRect WindowPlace(const QStringList& lines, const QString& windowClass)
{
    for (int i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].startsWith("window " + windowClass + " ") && lines[i + 1].startsWith("windowat ")) {
            const QStringList f = lines[i + 1].split(' ');
            if (f.size() == 5)
                return QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
        }
    return {};
}

} // namespace

// The strategy wizard from Insert Strategy...'s New...: "Add signals" with
// every rule class, the signals page with all of them added, the parameters
// page; then the stored strategy placed on the chart and its optimiser's
// parameter grid.
TEST(EndToEnd, LookLeftE2EStrategyWizardAndOptimiserGrids)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-lookleft-strategy");
    LookLeftStoreStrategy(home.Path());
    const QString symbol = "ORVA|2|0";
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(symbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();

    const QString insert = "Insert Analysis Tools", wizard = "Strategy Properties", add = "Add signals";
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, symbol, "Insert Strategy...", [](const QStringList& l) {
        return HasLineStartingWith(l, "item trvStrategy Breakout");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    ASSERT_TRUE(ClickIn(run, input, insert, "btnNew")) << run.Lines.join(" | ").toStdString();
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        return !PlaceOf(DialogLines(l, wizard), "control", "btnNext").isNull();
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    ASSERT_TRUE(ClickIn(run, input, wizard, "btnNext"));
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        return !PlaceOf(DialogLines(l, wizard), "control", "btnAdd").isNull();
    })) << run.Lines.join(" | ").toStdString();
    ASSERT_TRUE(ClickIn(run, input, wizard, "btnAdd"));
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        return HasLineStartingWith(DialogLines(l, add), "item lvAvailIndicators ");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "look_strategy_add_signals.png");

    // Every rule class into the new strategy: the first row clicked, then all.
    MainWindowE2EClick(input, MainWindowE2EPlace(DialogLines(run.Lines, add), "item lvAvailIndicators "));
    run.Settle();
    constexpr unsigned long ControlKey = 0xFFE3;
    input.Chord(ControlKey, 'a');
    run.Settle();
    input.Key(TXInput::Return);
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        return !ShowsDialog(l, add) && HasLineStartingWith(DialogLines(l, wizard), "item lvIndicators ");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "look_strategy_wizard_signals.png");
    ASSERT_TRUE(ClickIn(run, input, wizard, "btnNext"));
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        return HasLineStartingWith(DialogLines(l, wizard), "item ParamsList ");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "look_strategy_wizard_parameters.png");
    ASSERT_TRUE(ClickIn(run, input, wizard, "btnCancel"));
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return !ShowsDialog(l, wizard) && ShowsDialog(l, insert); }))
        << run.Lines.join(" | ").toStdString();

    // The stored strategy on the chart, and its optimiser's parameters.
    run.Settle();
    ASSERT_TRUE(ClickIn(run, input, insert, "btnOk"));
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); }));
    run.Settle();
    ASSERT_TRUE(ChartDialogsOpenUntil(run, input, symbol, "Optimize Strategy...", [](const QStringList& l) {
        return ShowsDialog(l, "Strategy Optimization");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    ASSERT_TRUE(ClickIn(run, input, "Strategy Optimization", "btnNext"));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return HasLineStartingWith(DialogLines(l, "Strategy Optimization"), "item lvParams ");
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "look_strategy_optimiser_parameters.png");
    ASSERT_TRUE(ClickIn(run, input, "Strategy Optimization", "btnCancel"));
    EXPECT_TRUE(run.Stop(input));
}

// The leaders window from File's New... gallery, its market confirmed:
// the categories with their symbols and quotes at its size, then tiled
// small with the first workspace's windows.
TEST(EndToEnd, LookLeftE2ELeadersAtItsSizeAndTiledSmall)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-lookleft-leaders");
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return ShowsOf(l, "ALPH").Bars > 0 && HasLineStartingWith(l, "tool New... on ");
    }, E2EStartMs)) << run.Output.toStdString()
        << run.Lines.join(" | ").toStdString();
    run.Settle();
    // File's New... gallery: Leaders on its Additional page.
    MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "tool New... on "));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return !PlaceOf(DialogLines(l, "New"), "tab", "Additional").isNull();
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    MainWindowE2EClick(input, PlaceOf(DialogLines(run.Lines, "New"), "tab", "Additional"));
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return !PlaceOf(DialogLines(l, "New"), "item", "lstAdditional Leaders").isNull();
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    MainWindowE2EClick(input, PlaceOf(DialogLines(run.Lines, "New"), "item", "lstAdditional Leaders"));
    run.Settle();
    ASSERT_TRUE(ClickIn(run, input, "New", "btnOk"));
    QRect ok;
    ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
        ok = PlaceOf(DialogLines(l, "Leaders Properties"), "control", "btnOk");
        return !ok.isNull();
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    MainWindowE2EClick(input, ok);
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        return HasLineStartingWith(l, "window TGainerLoserForm ") && !HasLineStartingWith(l, "dialog ");
    })) << run.Lines.join(" | ").toStdString();
    // Its symbols and their quotes come in: most cells of their rows hold a text.
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
        const TSubRows s = SubRowsOf(l, "TGainerLoserForm", "TreeList");
        return s.Rows > 0 && s.Filled >= 10 * s.Rows;
    })) << run.Lines.join(" | ").toStdString();
    run.Settle();
    KeepShot(run, "look_leaders.png");
    // Its columns on the right: the bottom strip's scroll bar paged to its end.
    const QRect window = WindowPlace(run.Lines, "TGainerLoserForm");
    ASSERT_FALSE(window.isNull()) << run.Lines.join(" | ").toStdString();
    for (int page = 0; page < 4; ++page) {
        input.Click(window.right() - 30, window.bottom() - 12);
        run.Settle();
    }
    KeepShot(run, "look_leaders_right.png");
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&Window", {"Tile Horizontally"})) << run.Lines.join(" | ").toStdString();
    run.Settle();
    run.Settle();
    KeepShot(run, "look_leaders_tiled.png");
    EXPECT_TRUE(run.Stop(input));
}
#endif
