// A strategy in a chart window: inserted from the strategy store, run on
// the sample data, painted as signs, and saved and restored with the
// window's workspace stream.
#include "base/controls/QvPaintStyle.h"
#include "base/controls/QvPrinter.h"
#include "base/storage/CompoundStorage.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chartdata/DataFeedChartDataSource.h"
#include "chartui/ChartDataModule.h"
#include "chartui/ChartForm.h"
#include "core/ApplicationStreams.h"
#include "indicators/strategy/Rules.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "platform/Stream.h"
#include "tests/chartdata/ChartFeeds.h"
#include "tests/Replaced.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Stores a two-rule strategy, inserts it from the store into a chart window, checks that its signs
// reach a screen image and a printed page, then passes the window through a stream and compares
// the restored strategy with the first. OpenChart makes the windows, Loaded waits for their data
// and StrategyOf finds the strategy among the chart's children. The order matters: rules, class
// and factory are registered before a strategy is stored or inserted, and the data is waited for
// before results are read.
std::unique_ptr<TfrmChart> OpenChart(TLocalFeed&)
{
    auto w = std::make_unique<TfrmChart>();
    // The unique_ptr owns the window; with delete-on-close left on, closing it would free it a
    // second time.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->Chart()->SetTimeZone(1000);
    w->resize(900, 600);
    w->show();
    return w;
}

bool Loaded(TfrmChart& w)
{
    // Both conditions count: loaded bars alone would let the test go on while notices are still
    // queued in the data source.
    return WaitFor([&] { return w.Chart()->HasLoadedData() && w.MainDataSource()->QueuedNotices() == 0; });
}

TStrategy* StrategyOf(TfrmChart& w)
{
    // Gives null when the chart has no strategy, so callers assert before using it.
    return w.Chart()->findChild<TStrategy*>(QString(), Qt::FindDirectChildrenOnly);
}

TEST(ChartStrategy, InsertedFromTheStoreRunsDrawsItsSignsAndComesBackWithTheWorkspace)
{
    TLocalFeed& feed = TLocalFeed::Instance();
    RegisterStrategyRules();
    RegisterStrategyClass();
    const TReplaced newStrategy(TdtmMain::NewStrategy,
                                [](TOrvelChart& chart) -> TAnalisysTool* { return new TStrategy(&chart); });
    QTemporaryDir dir;
    TCompoundStorage storage((dir.path() + "/strategies.cds").toStdString());
    TApplicationStreams store(storage);
    {
        // Made without a chart and gone at the end of this block, so the strategy inserted later
        // has to come out of the store.
        TStrategy stored(nullptr);
        stored.SetStrategyName("Breakout");
        stored.FCommission = 2;
        // Rule order is kept: this entry rule is number 0 and the trailing stop number 1, which
        // the restored strategy is checked for.
        stored.AddRule(*FindIndicatorClass("TChanBrkOutIntraBar"))->SetEventTypes(etBuy | etSell);
        stored.AddRule(*FindIndicatorClass("TTrailingStop"))->SetEventTypes(etExitLong | etExitShort);
        store.WriteStrategy(stored);
    }
    EXPECT_TRUE(store.StrategyExists("Breakout"));

    auto w = OpenChart(feed);
    w->OpenSymbol(feed.Provider(), feed.Ident("ORVA|2|0"), cpDaily, 0);
    ASSERT_TRUE(Loaded(*w));
    ASSERT_TRUE(TdtmMain::InsertStrategy(store, *w->Chart(), false, "Breakout"));
    TStrategy* s = StrategyOf(*w);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetSource(0), w->MainChart());
    EXPECT_EQ(s->Window(), w->MainChart()->Window());
    EXPECT_EQ(s->GetRuleCount(), 2);
    // With no trades, the comparison of event counts at the end would pass on two empty lists.
    ASSERT_GT(s->TradeEvents().size(), 10u) << "the strategy trades the sample data";
    const double net = s->GetNetProfit(0);

    // Its signs on the chart, in the buy and sell colours.
    QImage image(w->Chart()->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        // The painter's scope ends before the image is saved and its pixels are read.
        QPainter painter(&image);
        w->Chart()->PaintChart(painter, w->Chart()->rect(), pmScreen);
    }
    image.save(QDir(QCoreApplication::applicationDirPath()).filePath("../chart_strategy.png"));
    // Counts pixels of exactly the entry colours, not signs; pixels blended with the background at
    // an edge do not count.
    int entries = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            entries += image.pixel(x, y) == ColorToQColor(s->FEntryColor).rgb() ||
                       image.pixel(x, y) == ColorToQColor(s->FEntryColorShort).rgb();
    EXPECT_GT(entries, 40) << "buy and sell signs";

    // On paper (a printer's 600 dots an inch) the same signs, in colour.
    QImage page(4000, 3200, QImage::Format_RGB32);
    // 600 dots an inch over 0.0254 m an inch is 23622.05, cut to 23622 dots a metre.
    page.setDotsPerMeterX(int(600 / 0.0254));
    page.setDotsPerMeterY(int(600 / 0.0254));
    page.fill(Qt::white);
    {
        QPainter canvas(&page);
        TQvPageSettings settings;
        settings.PixelsPerInch = QPoint(600, 600);
        // A margin of 160 dots on each side: 4000 - 320 = 3680 wide and 3200 - 320 = 2880 high.
        settings.MarginRect = QRect(160, 160, 3680, 2880);
        w->Chart()->PrintPage(canvas, false, true, QString(), QString(), settings);
    }
    page.save(QDir(QCoreApplication::applicationDirPath()).filePath("../chart_strategy_print.png"));
    // The full ratio would be 6.25 squared, about 39; asking for more than 20 leaves room for
    // edges that differ between the two sizes.
    int printed = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            printed += page.pixel(x, y) == ColorToQColor(s->FEntryColor).rgb() ||
                       page.pixel(x, y) == ColorToQColor(s->FEntryColorShort).rgb();
    // Signs of the same size on paper: about (600 / 96)^2 times the screen's pixels.
    EXPECT_GT(printed, entries * 20) << "buy and sell signs on paper: " << printed << " against " << entries;

    // The workspace stream keeps the strategy with its rules; restored, it
    // runs again on the loaded data.
    TMemoryStream saved;
    w->SaveToStream(saved);
    auto r = OpenChart(feed);
    // Writing leaves the position at the end, so reading has to start from 0 again.
    saved.SetPosition(0);
    // No symbol is opened in this window; what it loads comes from the stream.
    r->LoadFromStream(saved);
    ASSERT_TRUE(Loaded(*r));
    TStrategy* restored = StrategyOf(*r);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->StrategyName(), "Breakout");
    EXPECT_EQ(restored->FCommission, 2);
    ASSERT_EQ(restored->GetRuleCount(), 2);
    EXPECT_STREQ(restored->GetRule(1)->metaObject()->className(), "TTrailingStop");
    EXPECT_EQ(restored->GetSource(0), r->MainChart());
    // Loaded does not cover the strategy's own run, so the event count is polled until it matches,
    // and the profit is compared after that.
    ASSERT_TRUE(WaitFor([&] { return restored->TradeEvents().size() == s->TradeEvents().size(); }));
    EXPECT_DOUBLE_EQ(restored->GetNetProfit(0), net);
}

} // namespace
