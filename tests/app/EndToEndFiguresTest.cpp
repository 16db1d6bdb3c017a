// End to end under a real X server: a strategy whose critical index and
// initial amount are 0, inserted on a chart from the strategy store, keeps
// both through its workspace saved and reopened; its report's trade list is
// shown on the way. A price file's three-digit prices read as written in a
// chart's caption and crosshair hint.
#include "indicators/strategy/Rules.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "localfeed/storage/MetaStockCodec.h"
#include "localfeed/storage/MetaStockStorage.h"
#include "localfeed/storage/SymbolRecords.h"
#include "tests/TempFolder.h"
#include "tests/app/E2EChart.h"
#include "tests/app/E2EStrategy.h"
#include "tests/app/E2EWorkspace.h"
#include "tests/app/EndToEnd.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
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

// Rewrites ORVA's daily prices in the MetaStock folder, through the local
// feed's writer, as seven times the sample's in cents (from about 230 to
// 990), the last two closes 520.05 and 527.19: prices whose floats lie so
// close that the feed hands 527.19 on as 527.1899.
void WriteThreeDigitPrices(const std::string& folder)
{
    localfeed::TMetaStockStorage storage;
    storage.SetDirectory(folder);
    storage.ReadOnly = false;
    storage.AutoSort = false;
    storage.Open();
    localfeed::TSymbolRecords& records =
        storage.Symbols().Items(storage.Symbols().IndexOf("ORVA", localfeed::mpDaily, 0)).Records();
    const int n = records.Count();
    const auto times7 = [](double v) { return std::round(v * 700.0) / 100.0; };
    for (int k = 0; k < n; ++k) {
        localfeed::TSymbolRecord& bar = records.Items(k);
        double open = times7(bar.Open()), high = times7(bar.High()), low = times7(bar.Low()),
               close = times7(bar.Close());
        if (k == n - 2)
            close = 520.05;
        if (k == n - 1)
            open = 521.30, high = 529.11, low = 519.87, close = 527.19;
        bar.SetOpen(open);
        bar.SetHigh(std::max({open, high, close}));
        bar.SetLow(std::min({open, low, close}));
        bar.SetClose(close);
    }
    storage.Close();
}

} // namespace

TEST(EndToEnd, FiguresE2EAPriceFilesThreeDigitPricesReadTheSameInTheCaptionAndTheHint)
{
    E2E_DISPLAY(x, input);
    const TTempFolder home("hv-e2e-figures-prices");
    E2ESampleData(home.Path() + "/sample-data");
    WriteThreeDigitPrices(home.Path() + "/sample-data/MetaStock");
    const QString symbol = "ORVA|2|0";
    TLiveProgramRun run(x, home.Path());
    ASSERT_TRUE(run.WaitForChartReady(symbol)) << run.Lines.join(" | ").toStdString() << run.Output.toStdString();
    const int bars = ChartOf(run.Lines, symbol).Bars;
    // The caption: the last close as written and its change from 520.05.
    QStringList pieces;
    for (const QString& line : run.Lines)
        if (line.startsWith("captionpiece ") && line.section(' ', 1, 1).endsWith(symbol))
            pieces << line.section(' ', 4);
    EXPECT_TRUE(pieces.contains("C=527.19")) << pieces.join(" | ").toStdString();
    EXPECT_TRUE(pieces.contains("7.14")) << pieces.join(" | ").toStdString();

    // The crosshair over the last bar: its prices as written, in the two
    // decimals the bar's prices have. A click in the chart makes its window
    // the active one, whose View menu has the crosshair.
    const TPlotWalk walk = PlotWalkOf(run.Lines, symbol);
    ASSERT_FALSE(walk.Xs.isEmpty()) << run.Lines.join(" | ").toStdString();
    input.Click(walk.Xs.last(), walk.Y);
    ASSERT_TRUE(run.WaitFor([](const QStringList& l) { return HasLineStartingWith(l, "activewindow TfrmChart "); }))
        << run.Lines.join(" | ").toStdString();
    run.Settle();
    ASSERT_TRUE(E2EPickMenu(input, run.Shot, "&View", {"Cross Hair"})) << run.Lines.join(" | ").toStdString();
    run.Settle();
    // From the right, pixel by pixel past the empty future slots: the first
    // bar met is the last one.
    const QString last = QStringLiteral("Bar number: %1").arg(bars - 1);
    QStringList hint;
    for (int at = walk.Xs.first(); at > walk.Xs.last(); --at) {
        input.Move(at, walk.Y);
        run.Settle();
        run.WaitFor([](const QStringList&) { return true; }); // the report of that moment
        hint = HintOf(run.Lines, symbol);
        if (!hint.filter(QRegularExpression("^Bar number: ")).isEmpty())
            break;
    }
    ASSERT_TRUE(hint.contains(last)) << hint.join(" | ").toStdString();
    KeepShot(run, "e2e_figures_three_digit_prices.png");
    for (const char* line : {"   O: 521.30", "   H: 529.11", "   L: 519.87", "   C: 527.19"})
        EXPECT_TRUE(hint.contains(line)) << line << " in " << hint.join(" | ").toStdString();
    EXPECT_TRUE(run.Stop(input));
}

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
