// A chart written as a workspace stores its show-me studies and paint bars
// by class name, and reading it places them again with their parameters; read
// back, it is written again as it was read.
#include "ScaledObjects.h"

#include "chart/ChartAxis.h"
#include "chartui/ChartDataModule.h"
#include "chartui/ChartStream.h"
#include "indicators/studies/ExtendedStudies.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/ShowMeStudies.h"
#include "indicators/studies/PaintBars.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

TEST(ChartStreamStudies, ShowMeStudiesAndPaintBarsArePlacedAgainByClassName)
{
    RegisterAllStudies();
    SeriesChart written;
    auto* pivots = new TSM_PivotHigh(written.chart.get());
    pivots->SetSource(0, written.series);
    pivots->SetWindow(written.series->Window());
    pivots->ParamByName("RStren")->SetNumber(3);
    auto* cross = new TPB_MACross(written.chart.get());
    cross->SetSource(0, written.series);
    cross->SetWindow(written.series->Window());
    cross->ParamByName("Bullish color")->SetNumber(0x00FF00);
    TMemoryStream stream;
    WriteChartStream(stream, *written.chart, {});

    SeriesChart read;
    stream.SetPosition(0);
    TChartStreamExtras extras;
    ReadChartStream(stream, *read.chart, extras, [&] { return new TMainChart(read.chart.get()); });
    const auto studies = read.chart->findChildren<TChartIndicator*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(studies.size(), 2);
    ASSERT_TRUE(qobject_cast<TSM_PivotHigh*>(studies[0]));
    ASSERT_TRUE(qobject_cast<TPB_MACross*>(studies[1]));
    EXPECT_EQ(studies[0]->ParamByName("RStren")->Number(), 3);
    EXPECT_EQ(studies[1]->ParamByName("Bullish color")->Number(), 0x00FF00);
    for (TChartIndicator* s : studies) {
        EXPECT_EQ(s->GetSource(0), read.chart->MainChart());
        EXPECT_EQ(s->Window(), read.chart->MainChart()->Window()) << "drawn over the prices";
    }
}

// The ranges auto-scaled objects computed (a strategy's, a study's over all
// data) are not part of the stream, and a manual range keeps a bound of 0:
// a chart read back is written byte for byte as it was read.
TEST(ChartStreamStudies, AChartReadBackIsWrittenAsItWasRead)
{
    const std::vector<TDateTime> dates = SixtyDaysOfStudies();
    TdtmMain::NewStrategy = [](TOrvelChart& chart) -> TAnalisysTool* { return new TStrategy(&chart); };
    const auto bytes = [](TOrvelChart& chart) {
        TMemoryStream stream;
        WriteChartStream(stream, chart, {});
        return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.GetSize()));
    };
    std::string saved;
    {
        SeriesChart written;
        LoadDaily(written, dates);
        AddScaledObjects(*written.chart, written.series);
        written.chart->grab();
        saved = bytes(*written.chart);
    }

    // A new chart, as a window restored from a workspace has.
    TOrvelChart read;
    read.resize(500, 300);
    read.OnCreateChartDataSource = [](QObject*, TChartDataSource*& source) { source = new TFakeDataSource; };
    TMemoryStream stream;
    stream.WriteBuffer(saved.data(), int64_t(saved.size()));
    stream.SetPosition(0);
    TChartStreamExtras extras;
    ReadChartStream(stream, read, extras, [&] { return new TMainChart(&read); });
    read.grab();
    EXPECT_EQ(bytes(read), saved);
    ExpectScalesAsSet(read);
    TdtmMain::NewStrategy = nullptr;
}

// A price series' semi-logarithmic scale comes back with the chart, and so
// does a linear one.
TEST(ChartStreamStudies, APriceSeriesKeepsItsSemiLogarithmicScale)
{
    for (const bool semiLog : {true, false}) {
        SCOPED_TRACE(semiLog ? "semi-logarithmic" : "linear");
        SeriesChart written;
        written.series->SetSemiLogScale(semiLog);
        TMemoryStream stream;
        WriteChartStream(stream, *written.chart, {});

        SeriesChart read;
        stream.SetPosition(0);
        TChartStreamExtras extras;
        ReadChartStream(stream, *read.chart, extras, [&] { return new TMainChart(read.chart.get()); });
        ASSERT_TRUE(read.chart->MainChart());
        EXPECT_EQ(read.chart->MainChart()->SemiLogScale(), semiLog);
        ASSERT_TRUE(read.chart->MainChart()->GetScaleAxis());
        EXPECT_EQ(read.chart->MainChart()->GetScaleAxis()->IsSemiLog(), semiLog) << "its axis draws it so";
    }
}
