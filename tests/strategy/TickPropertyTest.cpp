// A tick on the last bar changes the back-test exactly as recalculating the
// whole series would: random walks fed bar by bar, each bar arriving as an
// opening tick, random ticks and its final values.
#include "StrategyFixture.h"

#include <gtest/gtest.h>
#include <cstddef>
#include <cstring>

namespace {

// A strategy whose rules keep memories, fill at levels and on closes, with
// confirmation, costs and protective exits.
void Build(StrategyChart& c)
{
    // The chart fixture starts with 0; 12 is more than the longest Periods given below, which is
    // 8.
    c.strategy->FMaxBarsBack = 12;
    c.strategy->FConfirmationPercent = 50;
    c.strategy->FCommission = 0.1;
    c.strategy->FSlippage = 0.05;
    c.strategy->FSlippageType = svtPercent;
    c.strategy->FStopLossEnabled = true;
    c.strategy->FStopLoss = 4;
    c.strategy->FSaveProfitEnabled = true;
    c.strategy->FSaveProfit = 60;
    c.Add("TChanBrkOutIntraBar", etBuy | etSell, {{"Periods", 8}});
    c.Add("TMASimpleCrossEntry", etBuy | etSell, {{"Periods", 6}, {"Consec", 2}});
    c.Add("TParabolicTrailExit", etExitLong | etExitShort);
    c.Add("TATR", etExitLong | etExitShort, {{"Periods", 5}, {"ATRs", 2}});
    c.Add("TProfitClosesExit", etExitLong | etExitShort, {{"MultCloses", 4}});
    c.Add("TTrailingStop", etExitLong | etExitShort, {{"Periods", 5}});
}

// An ASSERT here leaves just this function, so the caller goes on with the next seed after a
// failure.
void ExpectSame(const TStrategy& a, const TStrategy& b)
{
    // Equal sizes come first because the loop reads b at the indexes of a.
    ASSERT_EQ(a.TradeEvents().size(), b.TradeEvents().size());
    for (size_t i = 0; i < a.TradeEvents().size(); ++i) {
        const TTradeEvent &x = a.TradeEvents()[i], &y = b.TradeEvents()[i];
        // Prices are compared with == and no tolerance: the tick path has to arrive at the very
        // same doubles.
        ASSERT_TRUE(x.Date == y.Date && x.EventType == y.EventType && x.Price == y.Price && x.Source == y.Source)
            << "event " << i;
    }
    ASSERT_EQ(a.GetPositionCount(), b.GetPositionCount());
    for (int i = 0; i < a.GetPositionCount(); ++i) {
        const TStrategyPosition &x = a.Positions()[static_cast<size_t>(i)], &y = b.Positions()[static_cast<size_t>(i)];
        // Compares the raw bytes of the members laid out before Closed; those from Closed on are
        // compared by name below, so a member added after it has to be added there too.
        EXPECT_EQ(std::memcmp(&x, &y, offsetof(TStrategyPosition, Closed)), 0) << "position " << i;
        EXPECT_TRUE(x.Closed == y.Closed && x.Profit == y.Profit && x.Runup == y.Runup && x.Drawdown == y.Drawdown &&
                    x.Costs == y.Costs && x.TotalEfficiency == y.TotalEfficiency)
            << "position " << i;
    }
    ASSERT_EQ(a.BarsData().size(), b.BarsData().size());
    EXPECT_EQ(a.Figures().NetProfit(0), b.Figures().NetProfit(0));
}

TEST(StrategyTicks, ATickOnTheLastBarGivesTheFullRecalculationsResult)
{
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<TFakeBar> bars = WalkBars(240, seed);
        StrategyChart full;
        Build(full);
        full.Feed(bars);
        // Without trades the two runs would agree on empty lists and prove nothing.
        ASSERT_GT(full.strategy->GetPositionCount(), 3) << "the walk trades";

        StrategyChart live;
        Build(live);
        // The first 100 bars come in one load, the other 140 live.
        live.Feed(std::vector<TFakeBar>(bars.begin(), bars.begin() + 100));
        std::mt19937_64 random(seed * 977);
        std::uniform_real_distribution<double> unit(0, 1);
        for (size_t i = 100; i < bars.size(); ++i) {
            const TFakeBar& target = bars[i];
            // The bar opens, trades inside its final range, then closes.
            live.source->bars.push_back({target.date, target.open, target.open, target.open, target.open, 0});
            live.source->DoDataLoaded(target.date);
            // Gives 0 to 3 ticks; with 0 the bar goes straight from its opening tick to its final
            // values.
            const int ticks = static_cast<int>(random() % 4);
            for (int t = 0; t < ticks; ++t) {
                TFakeBar& b = live.source->bars.back();
                // unit lies in [0, 1), so with low 10 and high 12 a draw of 0.25 trades at 10.5.
                // High and low then only widen, as in a real bar.
                b.close = target.low + (target.high - target.low) * unit(random);
                b.high = std::max(b.high, b.close);
                b.low = std::min(b.low, b.close);
                live.source->DoDataLoaded(target.date);
            }
            // The ticks seldom reach the bar's true extremes and leave its volume at 0, so the
            // whole bar is replaced before the last load.
            live.source->bars.back() = target;
            live.source->DoDataLoaded(target.date);
        }
        ASSERT_EQ(live.series->GetBarCount(), full.series->GetBarCount());
        ExpectSame(*live.strategy, *full.strategy);
    }
}

} // namespace
