// A chart template with real studies, a strategy with its rules and drawing
// tools, saved from one symbol's chart and applied to another's.
#include "ScaledObjects.h"

#include "chart/TrendLine.h"
#include "indicators/strategy/Rules.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/ExtendedStudies.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "indicators/studies/PaintBars.h"
#include "indicators/studies/ShowMeStudies.h"
#include "platform/ComponentStream.h"
#include "platform/Stream.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A chart's template as the bytes it writes.
std::string TemplateBytes(TOrvelChart& chart)
{
    TMemoryStream stream;
    chart.SaveTemplate(stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.GetSize()));
}

void LoadTemplateBytes(TOrvelChart& chart, const std::string& bytes)
{
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    chart.LoadTemplate(stream);
}

// The template of a chart of dates with one strategy on it, of a channel
// breakout rule, as set makes it.
std::string BreakoutTemplate(const std::vector<TDateTime>& dates, const std::function<void(TStrategy&)>& set)
{
    SeriesChart a;
    LoadDaily(a, dates);
    auto* strategy = new TStrategy(a.chart.get());
    strategy->AddRule(*FindIndicatorClass("TChanBrkOutIntraBar"));
    set(*strategy);
    strategy->SetSource(0, a.series);
    strategy->SetWindow(a.series->Window());
    return TemplateBytes(*a.chart);
}

} // namespace

TEST(ChartTemplateStudies, StudiesAStrategyAndToolsComeBackOnAnotherSymbol)
{
    const std::vector<TDateTime> dates = SixtyDaysOfStudies();
    SeriesChart a;
    LoadDaily(a, dates);
    a.series->SelectSymbol("FAKE", "FIRST", false);
    auto* pivots = new TSM_PivotHigh(a.chart.get());
    pivots->SetSource(0, a.series);
    pivots->SetWindow(a.series->Window());
    pivots->ParamByName("RStren")->SetNumber(3);
    auto* cross = new TPB_MACross(a.chart.get());
    cross->SetSource(0, a.series);
    cross->SetWindow(a.series->Window());
    cross->ParamByName("Bullish color")->SetNumber(0x00FF00);
    auto* strategy = new TStrategy(a.chart.get());
    strategy->SetStrategyName("Breakout");
    strategy->FCommission = 2;
    strategy->AddRule(*FindIndicatorClass("TChanBrkOutIntraBar"));
    strategy->SetSource(0, a.series);
    strategy->SetWindow(a.series->Window());
    auto* line = new TTrendLine(a.chart.get());
    line->SetNodeDate(0, dates[5]);
    line->SetNodeValue(0, 15);
    line->SetNodeDate(1, dates[30]);
    line->SetNodeValue(1, 40);
    line->SetSnapToPrice(true);
    line->SetSource(a.series);
    TMemoryStream stream;
    a.chart->SaveTemplate(stream);

    SeriesChart b;
    LoadDaily(b, dates);
    b.series->SelectSymbol("FAKE", "SECOND", false);
    stream.SetPosition(0);
    b.chart->LoadTemplate(stream);
    TMainChart* main = b.chart->MainChart();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->Symbol(), "SECOND");
    b.Load(dates);

    auto* readPivots = b.chart->findChild<TSM_PivotHigh*>(QString(), Qt::FindDirectChildrenOnly);
    auto* readCross = b.chart->findChild<TPB_MACross*>(QString(), Qt::FindDirectChildrenOnly);
    auto* readStrategy = b.chart->findChild<TStrategy*>(QString(), Qt::FindDirectChildrenOnly);
    auto* readLine = b.chart->findChild<TTrendLine*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(readPivots && readCross && readStrategy && readLine);
    EXPECT_EQ(readPivots->ParamByName("RStren")->Number(), 3);
    EXPECT_EQ(readCross->ParamByName("Bullish color")->Number(), 0x00FF00);
    EXPECT_EQ(readStrategy->StrategyName(), "Breakout");
    EXPECT_EQ(readStrategy->FCommission, 2);
    ASSERT_EQ(readStrategy->GetRuleCount(), 1);
    EXPECT_STREQ(readStrategy->GetRule(0)->metaObject()->className(), "TChanBrkOutIntraBar");
    for (TCustomChartGraphics* g : std::initializer_list<TCustomChartGraphics*>{readPivots, readCross, readStrategy})
        EXPECT_EQ(g->GetSource(0), main) << g->metaObject()->className();
    EXPECT_EQ(readLine->Source(), main);
    EXPECT_EQ(readLine->GetNodeDate(1), dates[30]);
}

// A template read into a chart of other prices and written again gives the
// bytes it was read from: the ranges its auto-scaled objects computed stay
// out of it, and a manual range (a bound of 0 too) is kept.
TEST(ChartTemplateStudies, ATemplateReadBackIsWrittenAsItWasRead)
{
    const std::vector<TDateTime> dates = SixtyDaysOfStudies();
    std::string saved;
    {
        SeriesChart a;
        LoadDaily(a, dates);
        a.series->SelectSymbol("FAKE", "FIRST", false);
        AddScaledObjects(*a.chart, a.series);
        a.chart->grab();
        saved = TemplateBytes(*a.chart);
    }

    SeriesChart b;
    LoadDaily(b, dates, 10);
    b.series->SelectSymbol("FAKE", "SECOND", false);
    LoadTemplateBytes(*b.chart, saved);
    LoadDaily(b, dates, 10); // the bars the new main chart asked for
    b.chart->grab();
    EXPECT_EQ(TemplateBytes(*b.chart), saved);
    ExpectScalesAsSet(*b.chart);
}

// A strategy's settings of 0 or an empty name come back from a template as
// they were saved: the template read back is written as it was read from the
// first round trip on, and the strategy back-tests as it did.
TEST(ChartTemplateStudies, AStrategysZeroSettingsComeBackFromTheFirstRoundTrip)
{
    const std::vector<TDateTime> dates = SixtyDaysOfStudies();
    const std::string saved = BreakoutTemplate(dates, [](TStrategy& strategy) {
        strategy.FMervanCycleCriticalIndex = 0;
        strategy.FInitialAmount = 0;
        strategy.SetStrategyName("");
    });
    SeriesChart b;
    LoadDaily(b, dates);
    LoadTemplateBytes(*b.chart, saved);
    LoadDaily(b, dates);
    auto* strategy = b.chart->findChild<TStrategy*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(strategy, nullptr);
    EXPECT_EQ(strategy->FMervanCycleCriticalIndex, 0);
    EXPECT_EQ(strategy->FInitialAmount, 0);
    EXPECT_EQ(strategy->FStrategyName, "");
    EXPECT_TRUE(TemplateBytes(*b.chart) == saved) << "the template is written as it was read";
}

// A rule's parameter entry listed under one name whose item names itself
// another: reading it would rename the rule's parameter, so the next read
// no longer finds it and the default comes back beside it. Such a template
// is refused, and the chart's template reads and writes back as it was.
TEST(ChartTemplateStudies, AParameterEntryThatNamesItselfOtherwiseIsRefused)
{
    const std::vector<TDateTime> dates = SixtyDaysOfStudies();
    const std::string saved =
        BreakoutTemplate(dates, [](TStrategy& strategy) { strategy.GetRule(0)->ParamByName("Periods")->SetNumber(7); });
    // The item stream's own Name property: "Name", a short string, "Periods".
    const std::string inner = std::string("\x04Name\x06\x07", 7) + "Periods";
    const size_t at = saved.find(inner);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(saved.find(inner, at + 1), std::string::npos);
    std::string renamed = saved;
    renamed.replace(at + inner.size() - 1, 1, "z"); // "Periodz", the entry still "Periods"

    {
        SeriesChart b;
        LoadDaily(b, dates);
        EXPECT_THROW(LoadTemplateBytes(*b.chart, renamed), EReadError);
    }
    SeriesChart c;
    LoadDaily(c, dates);
    LoadTemplateBytes(*c.chart, saved);
    LoadDaily(c, dates);
    EXPECT_TRUE(TemplateBytes(*c.chart) == saved) << "the template is written as it was read";
}
