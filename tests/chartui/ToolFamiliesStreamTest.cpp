// The Gann, cycle, level and period tools of a chart window written with
// the workspace stream and read back onto their objects, each with its
// settings and nodes as it was written.
#include "../chart/ChartFakes.h"

#include "chart/CycleTools.h"
#include "chart/GannTools.h"
#include "chart/LevelTools.h"
#include "chart/PeriodTools.h"
#include "chartui/ChartStream.h"
#include "platform/ComponentStream.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

// Builds one chart with thirteen tools, streams it into memory, reads it into a second chart and
// compares each tool's own written form on both sides.
TEST(ToolFamiliesStream, EveryToolIsWrittenWithTheWorkspaceAndReadBackAsItWas)
{
    SeriesChart written;
    written.chart->resize(600, 400);
    written.chart->SetPeriodicity(cpDaily);
    std::vector<TDateTime> dates;
    for (int i = 0; i < 40; ++i)
        dates.push_back(EncodeDate(2022, 6, 1) + i);
    written.Load(dates);
    TOrvelChart* chart = written.chart.get();
    // Each node is a pair of bar index and price: {3, 12} is 4 June 2022 at 12. The colour is set
    // on each tool so that a property common to them goes through the stream as well.
    auto place = [&](TCustomChartTool* tool, std::vector<std::pair<int, double>> nodes) {
        tool->SetSource(written.series);
        for (size_t i = 0; i < nodes.size(); ++i) {
            tool->SetNodeDate(int(i), dates[size_t(nodes[i].first)]);
            tool->SetNodeValue(int(i), nodes[i].second);
        }
        tool->SetColor(clBlue);
        return tool;
    };
    auto* grid = static_cast<TGannGrid*>(place(new TGannGrid(chart), {{3, 12}, {9, 20}}));
    grid->SetPreserveAngle(true);
    grid->SetRun(6);
    grid->SetRise(8);
    auto* fan = static_cast<TGannFan*>(place(new TGannFan(chart), {{5, 15}, {10, 18}}));
    fan->SetLine1x3(false);
    auto* fibonacci = static_cast<TFibonacciCycle*>(place(new TFibonacciCycle(chart), {{4, 0}}));
    fibonacci->SetBarsBefore(1);
    auto* standard = static_cast<TStandartCycle*>(place(new TStandartCycle(chart), {{6, 0}, {13, 0}}));
    standard->SetSpacing(7);
    // Arcs are switched on here so that the read cycle can be checked further down for staying out
    // of the other windows.
    standard->SetArcs(true);
    auto* lines = static_cast<TSupportResistanceLines*>(place(new TSupportResistanceLines(chart), {{2, 10}, {8, 30}}));
    lines->SetExtendRight(true);
    lines->SetPercentColor(3, clGreen);
    auto* speed = static_cast<TSpeedResistanceFan*>(place(new TSpeedResistanceFan(chart), {{2, 10}, {8, 30}}));
    speed->SetDivideTime(true);
    auto* arcs = static_cast<TFibonacciArcs*>(place(new TFibonacciArcs(chart), {{12, 25}, {18, 30}}));
    arcs->SetFullArc(true);
    auto* retracement =
        static_cast<TFibonacciRetracement*>(place(new TFibonacciRetracement(chart), {{20, 40}, {30, 20}}));
    retracement->SetPercentCount(4);
    retracement->SetPercentValue(3, 78.6);
    retracement->SetShowLabels(false);
    auto* raff = static_cast<TCustomPeriodTool*>(place(new TRaffChannel(chart), {{10, 0}, {20, 0}}));
    raff->SetPriceField(ToolPrices::ptHigh);
    auto* sd = static_cast<TCustomPeriodTool*>(place(new TStandardDevChannel(chart), {{10, 0}, {20, 0}}));
    sd->SetUnits(3);
    sd->SetExtendLeft(true);
    // The nodes are placed with value 0; UpdateNodes brings them up to date from the loaded bars
    // before the chart is written.
    place(new TStandardErrorChannel(chart), {{5, 0}, {25, 0}})->UpdateNodes();
    place(new TQuadrantLines(chart), {{15, 0}, {22, 0}})->UpdateNodes();
    auto* tirone = static_cast<TTironeLevels*>(place(new TTironeLevels(chart), {{15, 0}, {22, 0}}));
    tirone->SetMeanMethod(true);
    tirone->UpdateNodes();
    const auto tools = chart->findChildren<TCustomChartTool*>(Qt::FindDirectChildrenOnly);
    // Guards the comparison loop below: a tool that was not a direct child of the chart would
    // otherwise be skipped without notice.
    ASSERT_EQ(tools.size(), 13);
    TMemoryStream stream;
    WriteChartStream(stream, *chart, {});

    // The bars come after the stream, as they do when a workspace opens.
    SeriesChart read;
    // Writing leaves the position at the end of the stream, so it goes back to the start before
    // reading.
    stream.SetPosition(0);
    TChartStreamExtras extras;
    // The callback supplies the main chart for the chart being read; the loop below expects the
    // tools' sources to point at it.
    ReadChartStream(stream, *read.chart, extras, [&] { return new TMainChart(read.chart.get()); });
    read.chart->resize(600, 400);
    read.Load(dates);
    for (TCustomChartTool* tool : tools) {
        SCOPED_TRACE(tool->objectName().toStdString());
        // Partners are found by object name, so the names have to survive the stream as well.
        auto* again = read.chart->findChild<TCustomChartTool*>(tool->objectName(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(again, nullptr);
        EXPECT_STREQ(again->metaObject()->className(), tool->metaObject()->className());
        EXPECT_EQ(again->Source(), read.chart->MainChart());
        // Comparing the written form covers whatever a tool streams, without a list of properties
        // to keep up to date here.
        EXPECT_EQ(WrittenComponent(*again), WrittenComponent(*tool)) << "settings, nodes and levels as written";
    }
    // A null name matches any object name, so the type alone picks the tool.
    auto* readStandard = read.chart->findChild<TStandartCycle*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(readStandard, nullptr);
    EXPECT_FALSE(readStandard->GetDrawInAllWindows()) << "arcs stay in their pane";
    auto* readFibonacci = read.chart->findChild<TFibonacciCycle*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(readFibonacci, nullptr);
    EXPECT_TRUE(readFibonacci->GetDrawInAllWindows());
}
