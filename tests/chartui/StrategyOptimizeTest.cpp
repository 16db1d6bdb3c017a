// The optimiser's sweep over a fixed random walk against a brute-force loop
// in the test, the cases where a sweep must count, score or stop with care,
// and the wizard driven through its widgets.
#include "chartui/StrategyOptimize.h"
#include "indicators/studies/IndicatorParams.h"
#include "tests/WholeNames.h"
#include "tests/chartui/ModalSteps.h"
#include "tests/strategy/StrategyFixture.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Records: 0 breakout periods, 1 and 2 its prices, 3 fixed-bar periods,
// 4 dollar risk, 5 position basis.
struct OptimizeChart : StrategyChart {
    // Tests address the rules by this order of adding, and the values 20, 10 and 45 are the ones
    // that must survive when a parameter is not swept or a sweep is abandoned.
    OptimizeChart()
    {
        strategy->FMaxBarsBack = 30;
        Add("TChanBrkOutIntraBar", etBuy | etSell, {{"Periods", 20}});
        Add("TFixedBarExit", etExitLong | etExitShort, {{"Periods", 10}});
        Add("TStopLossExit", etExitLong | etExitShort, {{"Dollar risk", 45}});
        Feed(WalkBars(600, 4311));
    }
};

// Sweeps only the records given as (index, start, end, step).
void SweepOnly(TfrmOptimize& o, std::initializer_list<std::tuple<int, double, double, double>> swept)
{
    // Prepare switches some records on by default, so all are switched off before the requested
    // ones are set. An index must lie within the list, as it is not checked.
    for (TOptimizeParamInfo& p : o.Params())
        p.Optimize = false;
    for (auto [i, start, end, step] : swept) {
        TOptimizeParamInfo& p = o.Params()[size_t(i)];
        p.Optimize = true;
        p.Start = start;
        p.End = end;
        p.Step = step;
    }
    // The records were written directly, past the widgets, so the displayed total has to be
    // refreshed by hand.
    o.UpdateTotal();
}

// The independent measure for the brute-force check. It recalculates from bar 0 after a parameter
// change; any criterion other than the two gross figures falls through to net profit. Losses come
// out negative, so for each measure the larger number is the better one.
double Score(TStrategy& s, int criterion)
{
    s.Calculate(0);
    const TStrategyFigures f = s.Figures();
    return criterion == ocGrossLoss ? f.GrossLoss(0) : criterion == ocGrossProfit ? f.GrossProfit(0) : f.NetProfit(0);
}

} // namespace

TEST(StrategyOptimize, TwoParameterSweepFindsTheBruteForceBestAndAppliesIt)
{
    // Gross loss is the hard case: with every score below zero, a search that started from a best
    // of 0 would never accept a result.
    for (int criterion : {ocNetProfit, ocGrossLoss}) {
        SCOPED_TRACE(criterion == ocNetProfit ? "net profit" : "gross loss: every score is negative");
        OptimizeChart c;
        // Switched on so that the end of the test can show that applying the result does not carry
        // over the copy's silence.
        c.strategy->SetGenerateAlert(true);
        TfrmOptimize o;
        o.Prepare(*c.strategy);
        ASSERT_EQ(o.Params().size(), 6u);
        o.cbCriteria->setCurrentIndex(criterion);
        // Record 0 takes 5, 10, 15, 20, 25 and record 3 takes 2, 4, 6, 8, 10, which makes 5 x 5 =
        // 25 tests.
        SweepOnly(o, {{0, 5, 25, 5}, {3, 2, 10, 2}});
        EXPECT_EQ(o.lbTotalTests->text(), "25");
        std::vector<std::pair<double, double>> order;
        // Notes the combination at each test. The expected sequence begins (5, 2), (5, 4) and
        // reaches (10, 2) at the sixth test, after record 3 has run through its five values.
        o.OnTest = [&](const TOptimizeParams& p) { order.emplace_back(p[0].Current, p[3].Current); };
        ASSERT_TRUE(o.Optimize());
        EXPECT_EQ(o.TestCount(), 25);
        ASSERT_EQ(order.size(), 25u);
        EXPECT_EQ(order[1], std::make_pair(5.0, 4.0)) << "the last record changes fastest";

        // Brute force on the chart's own strategy.
        TChartIndicator* entry = c.strategy->GetRule(0);
        TChartIndicator* exit = c.strategy->GetRule(1);
        bool found = false;
        double best = 0, bestA = 0, bestB = 0;
        for (int a = 5; a <= 25; a += 5)
            for (int b = 2; b <= 10; b += 2) {
                entry->ParamByName("Periods")->SetNumber(a);
                exit->ParamByName("Periods")->SetNumber(b);
                const double s = Score(*c.strategy, criterion);
                // The strict comparison keeps the first of several equal scores. The loops run in
                // the same order as the sweep, so a tie picks the same pair on both sides.
                if (!found || s > best) {
                    found = true;
                    best = s;
                    bestA = a;
                    bestB = b;
                }
            }
        if (criterion == ocGrossLoss) {
            // Guards the premise of this pass: if a combination scored 0 or more, the all-negative
            // case would not be tested.
            ASSERT_LT(best, 0) << "the fixture loses on every combination";
        }
        ASSERT_TRUE(o.HasBestScore());
        EXPECT_EQ(o.BestScore(), best);
        EXPECT_EQ(o.BestParams()[0].Current, bestA);
        EXPECT_EQ(o.BestParams()[3].Current, bestB);

        // The loops left this parameter at 25, their last value. Back at its starting 20, it shows
        // whether ApplyBestResult really writes the best value.
        entry->ParamByName("Periods")->SetNumber(20);
        // Remembered so that the test can check that applying changes parameters but leaves the
        // strategy on the same source object.
        TCustomChartGraphics* source = c.strategy->GetSource(0);
        ASSERT_TRUE(o.ApplyBestResult(*c.strategy));
        EXPECT_EQ(c.strategy->GetRule(0)->ParamByName("Periods")->Number(), bestA);
        EXPECT_EQ(c.strategy->GetRule(1)->ParamByName("Periods")->Number(), bestB);
        EXPECT_EQ(c.strategy->GetRule(2)->ParamByName("Dollar risk")->Number(), 45) << "not swept: kept";
        EXPECT_EQ(c.strategy->GetSource(0), source);
        EXPECT_TRUE(c.strategy->GenerateAlert()) << "the sweep's copy runs without alerts; the strategy keeps them";
        // Recalculating with the applied values must give the very score the sweep reported.
        EXPECT_EQ(Score(*c.strategy, criterion), best);
    }
}

TEST(StrategyOptimize, SweepsCountTheValuesTheyTry)
{
    // The values expected from each range include both ends when the step lands on them: 1 down to
    // 0.5 by 0.1 gives six, and 1 down to -2 gives four. The direction comes from Start and End,
    // not from the step's sign, so 2 to 8 with step -3 gives 2, 5, 8. A zero step would never
    // arrive, so it counts as one value.
    const struct {
        const char* Why;
        int Record;
        double Start, End, Step;
        std::vector<double> Values;
    } cases[] = {
        {"values below 1, stepping down", 4, 1, 0.5, 0.1, {1, 0.9, 0.8, 0.7, 0.6, 0.5}},
        {"down to negative values", 3, 1, -2, 1, {1, 0, -1, -2}},
        {"a step that points away from End still walks toward it", 0, 2, 8, -3, {2, 5, 8}},
        {"a zero step tries Start once", 0, 7, 9, 0, {7}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Why);
        OptimizeChart c;
        TfrmOptimize o;
        o.Prepare(*c.strategy);
        // With a single record swept, the total number of tests equals the number of its values.
        SweepOnly(o, {{t.Record, t.Start, t.End, t.Step}});
        EXPECT_EQ(o.lbTotalTests->text(), QString::number(t.Values.size()));
        std::vector<double> values;
        o.OnTest = [&](const TOptimizeParams& p) { values.push_back(p[size_t(t.Record)].Current); };
        ASSERT_TRUE(o.Optimize());
        // Stops here on a mismatch, because the loop below indexes both lists with one counter.
        ASSERT_EQ(values.size(), t.Values.size());
        // Compared with a small tolerance, since a step such as 0.1 has no exact binary form and
        // the values drift slightly.
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], t.Values[i], 1e-9);
    }
}

TEST(StrategyOptimize, CountsPast64BitsAreTheLargestNumberRatherThanWrapped)
{
    // A range of 1e12 in steps of 1e-12 holds about 1e24 values, far above the 64-bit limit of
    // roughly 9.22e18, so the count has to stop at the limit.
    TOptimizeParamInfo fine;
    fine.Optimize = true;
    fine.End = 1e12;
    fine.Step = 1e-12;
    EXPECT_EQ(SweepCount(fine), std::numeric_limits<int64_t>::max());
    // Start and Step keep their defaults, and with End 99 that makes 100 values. Nine such records
    // give 100^9 = 1e18, which still fits; a tenth gives 1e20, which does not.
    TOptimizeParamInfo hundred;
    hundred.Optimize = true;
    hundred.End = 99;
    EXPECT_EQ(TotalTests(TOptimizeParams(9, hundred)), int64_t(1e18));
    EXPECT_EQ(TotalTests(TOptimizeParams(10, hundred)), std::numeric_limits<int64_t>::max()) << "100^10 > 2^63";
}

TEST(StrategyOptimize, UnsweptParametersKeepTheirValueAndStopsLeaveTheStrategyAlone)
{
    {
        SCOPED_TRACE("a parameter edited to End 0 is not swept and keeps its current value");
        OptimizeChart c;
        TfrmOptimize o;
        o.Prepare(*c.strategy);
        SweepOnly(o, {{0, 10, 20, 5}});
        o.Params()[3].End = 0; // not swept
        std::vector<double> exitPeriods;
        o.OnTest = [&](const TOptimizeParams&) {
            // Read from the strategy copy that is being tested rather than from the record, so it
            // shows the value the rule really runs with. Sweeping 10, 15, 20 makes three tests,
            // hence three times 10.
            exitPeriods.push_back(o.StrategyCopy()->GetRule(1)->ParamByName("Periods")->Number());
        };
        ASSERT_TRUE(o.Optimize());
        EXPECT_EQ(exitPeriods, std::vector<double>(3, 10));
    }
    {
        SCOPED_TRACE("aborted after three tests");
        OptimizeChart c;
        TfrmOptimize o;
        o.Prepare(*c.strategy);
        SweepOnly(o, {{0, 5, 25, 5}});
        // Assigned on each call, so the sweep goes on for counts 1 and 2 and stops at 3 of its 5
        // tests. A stopped sweep returns false and leaves the original strategy at 20.
        o.OnProgress = [](int64_t count, bool& stop, int64_t) { stop = count == 3; };
        EXPECT_FALSE(o.Optimize());
        EXPECT_EQ(o.TestCount(), 3);
        EXPECT_EQ(c.strategy->GetRule(0)->ParamByName("Periods")->Number(), 20);
    }
    {
        SCOPED_TRACE("the strategy deleted during the sweep");
        OptimizeChart c;
        TfrmOptimize o;
        o.Prepare(*c.strategy);
        SweepOnly(o, {{0, 5, 25, 5}});
        o.OnTest = [&](const TOptimizeParams&) {
            // The hook runs before a test, so two tests are complete when the strategy disappears.
            // The sweep must notice this before counting a third.
            if (o.TestCount() == 2)
                delete c.strategy;
        };
        EXPECT_FALSE(o.Optimize());
        EXPECT_EQ(o.TestCount(), 2);
        // Results belong to the strategy that was prepared. Once that one is gone, a different
        // strategy must not receive them.
        TStrategy other(nullptr);
        EXPECT_FALSE(o.ApplyBestResult(other)) << "nothing to apply to";
    }
    {
        SCOPED_TRACE("stopped before the first test gave a score: nothing is applied");
        OptimizeChart c;
        TfrmOptimize o;
        o.Prepare(*c.strategy);
        SweepOnly(o, {{0, 5, 15, 5}});
        // Aborting in the hook of the first test comes before any score exists, which leaves
        // HasBestScore false and gives Apply nothing to write.
        o.OnTest = [&](const TOptimizeParams&) { o.Abort(); };
        EXPECT_FALSE(o.Optimize());
        EXPECT_FALSE(o.HasBestScore());
        EXPECT_FALSE(o.ApplyBestResult(*c.strategy));
        EXPECT_EQ(c.strategy->GetRule(0)->ParamByName("Periods")->Number(), 20);
    }
}

// The progress frame, all a user sees while the sweep runs, shows the best
// result so far under its measure's name, from the first scored test on.
TEST(StrategyOptimize, TheProgressFrameShowsTheBestResultSoFarWithItsMeasure)
{
    OptimizeChart c;
    TfrmOptimize o;
    o.Prepare(*c.strategy);
    o.cbCriteria->setCurrentIndex(ocGrossProfit);
    SweepOnly(o, {{0, 5, 25, 5}});
    QWidget window;
    // Created after the measure is chosen, and its caption is expected to name that measure.
    TStraregyOptimizeFrame frame(&window, o, QStringLiteral("ORVA - Daily"));
    auto* caption = frame.findChild<QLabel*>("lblBestCaption");
    auto* best = frame.findChild<QLabel*>("lblBest");
    ASSERT_TRUE(caption && best) << "the frame has a best figure";
    EXPECT_EQ(caption->text(), "Best Gross Profit:");
    // Before each test: what the frame shows, and the best score by then.
    std::vector<std::pair<QString, QString>> seen;
    // The label and the expected text are captured in the same moment, because both change as the
    // sweep goes on; they are compared once it is over.
    o.OnTest = [&](const TOptimizeParams&) {
        seen.emplace_back(best->text(), o.HasBestScore() ? QString::number(o.BestScore(), 'f', 2) : QString());
    };
    ASSERT_TRUE(o.Optimize());
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].first, "") << "nothing scored yet";
    // Starts at the second entry: before the first test there is no score to show.
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_FALSE(seen[i].second.isEmpty());
        EXPECT_EQ(seen[i].first, seen[i].second) << "before test " << i + 1;
    }
    // No hook call follows the last test, so its effect on the label needs this separate check.
    EXPECT_EQ(best->text(), QString::number(o.BestScore(), 'f', 2));
}

TEST(StrategyOptimize, WizardWalksToTheSweepThroughItsWidgets)
{
    OptimizeChart c;
    TfrmOptimize o;
    // Armed before Execute, which shows the wizard and returns after the handler has closed it
    // with the second Next.
    WhenShown<TfrmOptimize>([](TfrmOptimize* w) {
        EXPECT_EQ(w->nbMain->currentIndex(), TfrmOptimize::pgGeneral);
        w->cbCriteria->setCurrentIndex(ocGrossProfit);
        w->btnNext->click();
        ASSERT_EQ(w->nbMain->currentIndex(), TfrmOptimize::pgParameters);
        // Both periods and the dollar risk are swept from 1 by default.
        EXPECT_EQ(w->lbTotalTests->text(), QString::number(20 * 10 * 5));
        QTreeWidgetItem* risk = w->lvParams->topLevelItem(2)->child(0);
        ASSERT_EQ(risk->text(0), "Dollar risk");
        // Column 4 carries the check box for sweeping. Taking out the five values of the dollar
        // risk brings 1000 tests down to 200.
        risk->setCheckState(4, Qt::Unchecked);
        EXPECT_EQ(w->lbTotalTests->text(), "200");
        QTreeWidgetItem* exit = w->lvParams->topLevelItem(1)->child(0);
        w->lvParams->setCurrentItem(exit);
        ASSERT_TRUE(w->btnEdit->isEnabled());
        // 4 to 8 in steps of 2 gives 4, 6 and 8, so the exit's ten values become three and the
        // total becomes 20 x 3 = 60.
        WhenShown<TfrmOptParamEdit>([](TfrmOptParamEdit* e) {
            e->edStartNum->setValue(4);
            e->edEndNum->setValue(8);
            e->edStepNum->setValue(2);
            e->accept();
        });
        w->btnEdit->click();
        // The row is looked up again instead of using the earlier pointer, so the check also holds
        // if the edit rebuilds the grid.
        EXPECT_EQ(w->lvParams->topLevelItem(1)->child(0)->text(1), "4") << "the grid shows the edited row";
        EXPECT_EQ(w->lbTotalTests->text(), QString::number(20 * 3));
        w->btnNext->click();
    });
    // Execute just collects the settings; the sweep is a separate call, so the edited record can
    // be inspected in between.
    ASSERT_TRUE(o.Execute(*c.strategy));
    EXPECT_EQ(o.Params()[3].Start, 4);
    ASSERT_TRUE(o.Optimize());
    EXPECT_EQ(o.TestCount(), 60);
    EXPECT_EQ(o.lblIterr->text(), "60 of 60");
    EXPECT_FALSE(o.lvResultParams->findItems("Periods", Qt::MatchRecursive).isEmpty());
}

// What the wizard shows names what it is: a list parameter steps by one
// item (its step is no item's text), there is no page before the first,
// the best figure is named by the measure chosen, and the result names the
// strategy, the measure and the swept parameters' values.
TEST(StrategyOptimize, TheWizardNamesTheStrategyTheMeasureAndTheValues)
{
    OptimizeChart c;
    c.strategy->SetStrategyName("Breakout");
    TChartIndicator* rule = c.strategy->GetRule(0);
    // The cast gives access to the list's item texts, needed at the end to turn the best value, an
    // index, back into what the user reads.
    const auto* prices = qobject_cast<TListIndicatorParam*>(rule->ParamByName("Long position price"));
    ASSERT_TRUE(prices);
    TfrmOptimize o;
    WhenShown<TfrmOptimize>([prices](TfrmOptimize* w) {
        EXPECT_FALSE(w->btnBack->isEnabled()) << "General is the first page";
        w->btnNext->click();
        EXPECT_TRUE(w->btnBack->isEnabled());
        QTreeWidgetItem* price = w->lvParams->topLevelItem(0)->child(1);
        EXPECT_EQ(price->text(0), prices->DisplayName());
        EXPECT_EQ(price->text(3), "1") << "the step of a list";
        w->reject();
    });
    // Rejecting the wizard still leaves the records filled from the strategy, and the rest of the
    // test sweeps them without calling Prepare.
    EXPECT_FALSE(o.Execute(*c.strategy));

    o.cbCriteria->setCurrentIndex(ocGrossProfit);
    auto* bestCaption = o.findChild<QLabel*>("lblResCaption");
    ASSERT_TRUE(bestCaption) << "the best figure's caption";
    EXPECT_EQ(bestCaption->text(), "Best Gross Profit:");
    // Three periods times the first two items of the price list, six tests in all. For a list
    // parameter the swept numbers are item indexes.
    SweepOnly(o, {{0, 10, 20, 5}, {1, 0, 1, 1}});
    ASSERT_TRUE(o.Optimize());
    ASSERT_TRUE(o.HasBestScore());
    // The markers are filled lowest number first: the first call takes %1 to %3, the second %4 and
    // the last %5 and %6. Both parameters belong to the same rule, so they share one line under
    // its name.
    const QString want =
        QStringLiteral("Strategy: Breakout\nBest Gross Profit: %1\n%2: %3 = %4, %5 = %6")
            .arg(QString::number(o.BestScore(), 'f', 2), rule->GetName(), rule->ParamByName("Periods")->DisplayName())
            .arg(o.BestParams()[0].Current)
            .arg(prices->DisplayName(), prices->GetItem(int(o.BestParams()[1].Current)));
    EXPECT_EQ(o.lblResult->text(), want);
}

// After the sweep the wizard shows its result: Apply writes the best
// values into the strategy, Cancel leaves it as it was.
TEST(StrategyOptimize, TheResultIsShownAndAppliedOnlyByApply)
{
    for (const bool apply : {true, false}) {
        SCOPED_TRACE(apply ? "Apply" : "Cancel");
        OptimizeChart c;
        // The default range runs from 1 to the current value, so 9 keeps the sweep short and is
        // also the value Cancel must preserve.
        c.strategy->GetRule(0)->ParamByName("Periods")->SetNumber(9);
        c.strategy->Calculate(0);
        WhenShown<TfrmOptimize>([](TfrmOptimize* w) {
            w->btnNext->click();
            // Only the breakout's periods are swept: 1 to 9.
            for (int rule : {1, 2})
                w->lvParams->topLevelItem(rule)->child(0)->setCheckState(4, Qt::Unchecked);
            w->btnNext->click();
        });
        bool shown = false;
        QString best;
        // Polls for the result page; the timers end with this scope.
        QObject scope;
        // The result page appears in a window that is already open, so waiting for a window to be
        // shown would not catch it. The function looks every 10 ms and schedules itself again
        // until the finish page is current; being a named std::function lets the lambda refer to
        // itself.
        std::function<void()> poll = [&] {
            auto* w = qobject_cast<TfrmOptimize*>(QApplication::activeModalWidget());
            if (!w || w->nbMain->currentIndex() != TfrmOptimize::pgFinish) {
                QTimer::singleShot(10, &scope, poll);
                return;
            }
            shown = true;
            EXPECT_EQ(w->btnNext->text(), "Apply");
            EXPECT_TRUE(w->lblResult->text().contains("Best Net Profit: ")) << w->lblResult->text().toStdString();
            const auto rows = w->lvFinishParams->findItems("Periods", Qt::MatchRecursive);
            ASSERT_FALSE(rows.isEmpty());
            // Kept as the text the user saw, so the strategy's value is later compared in the same
            // format.
            best = rows.front()->text(1);
            (apply ? w->btnNext : w->btnCancel)->click();
        };
        QTimer::singleShot(10, &scope, poll);
        // Runs wizard, sweep and result page in one call, and its return value tells whether the
        // result was applied.
        EXPECT_EQ(OptimizeStrategy(nullptr, *c.strategy), apply);
        EXPECT_TRUE(shown) << "the result page came up";
        const double periods = c.strategy->GetRule(0)->ParamByName("Periods")->Number();
        if (apply)
            EXPECT_EQ(QString::number(periods), best);
        else
            EXPECT_EQ(periods, 9);
    }
}

// The rules of the longest names and parameter names: each name shows
// whole in the parameter grid.
TEST(StrategyOptimize, TheParameterGridShowsEveryNameWhole)
{
    StrategyChart c;
    for (const char* cls : {"TChanBrkOutIntraBar", "TMrktProfitExit", "TMASimpleCrossEntry", "TEntryBarDollarRiskExit",
                            "TEntryBarRiskPointsExit", "TEntryBarATRExit", "TKeyRevMajorExit", "TVolatPercEntry"})
        c.Add(cls, etBuy, {});
    TfrmOptimize o;
    WhenShown<TfrmOptimize>([](TfrmOptimize* w) {
        w->btnNext->click();
        // Several rounds, because handling one layout event can post further ones; text widths are
        // measured after the columns have settled.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        ExpectWholeTexts(*w->lvParams, 0);
        w->reject();
    });
    EXPECT_FALSE(o.Execute(*c.strategy));
}
