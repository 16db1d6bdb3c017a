// End to end under a real X server: a strategy whose critical index and
// initial amount are 0, inserted on a chart from the strategy store, keeps
// both through its workspace saved and reopened; its report's trade list is
// shown on the way.
#include "indicators/strategy/Rules.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "tests/TempFolder.h"
#include "tests/app/E2EStrategy.h"
#include "tests/app/E2EWorkspace.h"
#include "tests/app/EndToEnd.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)
namespace {

// What the report says of the strategy on the chart of symbol: "critical
// <index> initial <amount> name <name>"; empty when it has none.
QString StrategyOf(const QStringList& lines, const QString& symbol)
{
    for (const QString& l : lines)
        if (l.startsWith("strategy ") &&
            (l.section(' ', 1, 1) == symbol || l.section(' ', 1, 1).endsWith("|" + symbol)))
            return l.section(' ', 2);
    return {};
}

bool Click(TLiveProgramRun& run, TXInput& input, const QString& prefix)
{
    const QRect r = MainWindowE2EPlace(run.Lines, prefix);
    if (r.isEmpty())
        return false;
    MainWindowE2EClick(input, r);
    return true;
}

} // namespace

TEST(EndToEnd, FiguresE2EAStrategyOfCriticalIndexZeroReopensWithIt)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-figures-zero");
    StoreStrategyBeforeStart(home.Path(), [](TStrategy& strategy) {
        strategy.SetStrategyName("Zeroes");
        strategy.FMervanCycleCriticalIndex = 0;
        strategy.FInitialAmount = 0;
        TChartIndicator* rule = strategy.AddRule(*FindIndicatorClass("TChanBrkOutIntraBar"));
        rule->SetEventTypes(etBuy | etSell);
        rule->ParamByName("Periods")->SetNumber(20);
    });
    const QString symbol = "ORVA|2|0";
    const QString kept = "critical 0 initial 0 name Zeroes";
    {
        TLiveProgramRun run(x, home.Path());
        ASSERT_TRUE(run.WaitForChartReady(symbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
        ASSERT_TRUE(ChartDialogsOpenUntil(run, input, symbol, "Insert Strategy...", [](const QStringList& l) {
            return HasLineStartingWith(l, "item trvStrategy Zeroes");
        })) << run.Lines.join(" | ").toStdString();
        run.Settle();
        ASSERT_TRUE(Click(run, input, "item trvStrategy Zeroes"));
        run.Settle();
        ASSERT_TRUE(Click(run, input, "control btnOk "));
        ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
            return !HasLineStartingWith(l, "dialog ") && !StrategyOf(l, symbol).isEmpty();
        })) << run.Lines.join(" | ").toStdString();
        EXPECT_EQ(StrategyOf(run.Lines, symbol).toStdString(), kept.toStdString()) << "as stored";
        run.Settle();

        // Its report's trade list, to be looked at.
        ASSERT_TRUE(ChartDialogsOpenUntil(run, input, symbol, "Strategy Report", [](const QStringList& l) {
            return HasLineStartingWith(l, "windowtab Trades ");
        })) << run.Lines.join(" | ").toStdString();
        run.Settle();
        MainWindowE2EClick(input, MainWindowE2EPlace(run.Lines, "windowtab Trades "));
        EXPECT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "firstrow tlTrades 1|"); }))
            << run.Lines.join(" | ").toStdString();
        run.Settle();
        KeepShot(run, "e2e_figures_trades.png");
        ASSERT_TRUE(E2ESaveWorkspace(run, input)) << run.Lines.join(" | ").toStdString();
        EXPECT_TRUE(run.Stop(input));
    }
    // Started again, the workspace's strategy runs with what was saved; the
    // first run's picture and report go, so only the new ones count.
    E2EForgetRun(home.Path());
    TLiveProgramRun again(x, home.Path());
    EXPECT_TRUE(again.WaitFor(
        [&](const QStringList& l) { return ChartOf(l, symbol).Bars > 1000 && !StrategyOf(l, symbol).isEmpty(); },
        E2EStartMs))
        << again.Lines.join(" | ").toStdString() << again.Output.toStdString();
    EXPECT_EQ(StrategyOf(again.Lines, symbol).toStdString(), kept.toStdString());
    again.Settle();
    KeepShot(again, "e2e_figures_reopened.png");
    EXPECT_TRUE(again.Stop(input));
}

#endif
