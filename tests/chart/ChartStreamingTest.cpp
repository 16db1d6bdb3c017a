/*
 * Writes a chart to a memory stream and reads it into a second one, then compares panes,
 * splitters, settings, series and the link from a study to its series. StreamChart gives its chart
 * a callback that makes a fake source of forty bars and records it, so a test can play the feed by
 * calling DoDataLoaded itself. A stream has to be back at its start before it is loaded, which
 * Bytes sees to as a side effect and other tests do by hand. Further tests cover boxes of zero, a
 * damaged class name and the stored range of an automatic scale.
 */
#include "ChartFakes.h"

#include "chart/ChartWindow.h"
#include "platform/ClassRegistry.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// A chart whose price series are made on fake sources, as the chart window
// makes them on its feed.
struct StreamChart {
    QApplication* app = ChartApp();
    std::unique_ptr<TOrvelChart> chart = std::make_unique<TOrvelChart>();
    std::vector<TFakeDataSource*> sources;
    // The callback keeps this, so a StreamChart must stay where it was built: a moved one would go
    // on recording its sources in the old object.
    StreamChart()
    {
        chart->resize(500, 300);
        chart->OnCreateChartDataSource = [this](QObject*, TChartDataSource*& ds) {
            auto* source = new TFakeDataSource;
            // The fields are date, open, close, high, low and volume: bar 39 opens at 49, closes
            // at 49.5 and spans 48 to 50.
            for (int i = 0; i < 40; ++i)
                source->bars.push_back({EncodeDate(2023, 3, 1) + i, 10.0 + i, 10.5 + i, 11.0 + i, 9.0 + i, 100});
            sources.push_back(source);
            ds = source;
        };
    }
};

// Reads count bytes from the start and leaves the stream at 0, so that a load may follow directly.
std::string Bytes(TMemoryStream& stream, int64_t count)
{
    std::string bytes(static_cast<size_t>(count), '\0');
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), count);
    stream.SetPosition(0);
    return bytes;
}

} // namespace

TEST(ChartStreaming, AChartReadBackHasItsPanesObjectsLinksAndSettings)
{
    RegisterClass<TCustomChartGraphics>(); // a plain plotted object stands in for a study
    StreamChart a;
    a.chart->SetPeriodicity(cpDaily);
    a.chart->SetMargin(4);
    a.chart->SetShowHLines(true);
    a.chart->SetHLinesStyle(psDash);
    a.chart->SetCaptionFields(CaptionBit(cfSymbol) | CaptionBit(cfClose));
    a.chart->SetViewOptions(ViewBit(voShowCaptions));
    a.chart->SetMark(QStringLiteral("Desk"));
    auto* series = new TMainChart(a.chart.get());
    a.chart->SetMainChart(series);
    series->SetWindow(a.chart->AddWindow(false));
    series->SetStyle(csRenko);
    series->SetRenkoBox(1.5);
    series->SetUpColor(clBlue);
    series->SetProviderName(QStringLiteral("FAKE"));
    series->SetSymbolName(QStringLiteral("TEST"));
    // sources[0] exists once the callback has run, so this has to come after the series is set up
    // on the chart.
    a.sources[0]->DoDataLoaded(-1);
    auto* study = new TCustomChartGraphics(a.chart.get());
    study->SetSource(0, series);
    study->SetWindow(a.chart->AddWindow(false));
    study->SetScalePosition(spLeftSide);
    study->SetScaleType(stManual);
    study->SetScaleMax(50);
    a.chart->AlignControls();
    // The distance between the two end slots, one less than the slots on view: slots 9 to 39 give
    // 30.
    const int shown = a.chart->DateAxis()->FindDate(a.chart->DisplayedLast()) -
                      a.chart->DateAxis()->FindDate(a.chart->DisplayedFirst());

    TMemoryStream stream;
    a.chart->SaveToStream(stream);
    // Four bytes of signature, the length byte 11 and the eleven letters of the class name make
    // 16. The T after the escape is no hex digit, so it ends the escape.
    EXPECT_EQ(Bytes(stream, 16), std::string("TPF0\x0bTOrvelChart", 16));

    StreamChart b;
    // Set before the read and cleared by the first complete load, which the end of the test
    // checks.
    b.chart->SetLoading(true);
    b.chart->LoadFromStream(stream);
    ASSERT_EQ(b.chart->GetWindowCount(), 2);
    EXPECT_EQ(b.chart->GetSplitterCount(), 1);
    EXPECT_NEAR(b.chart->GetWindow(0)->RelativeSize(), a.chart->GetWindow(0)->RelativeSize(), 1e-9);
    EXPECT_EQ(b.chart->Periodicity(), cpDaily);
    EXPECT_EQ(b.chart->Margin(), 4);
    EXPECT_TRUE(b.chart->ShowHLines());
    EXPECT_EQ(b.chart->HLinesStyle(), psDash);
    EXPECT_EQ(b.chart->CaptionFields(), CaptionBit(cfSymbol) | CaptionBit(cfClose));
    EXPECT_EQ(b.chart->ViewOptions(), ViewBit(voShowCaptions));
    EXPECT_EQ(b.chart->Mark(), QStringLiteral("Desk"));
    EXPECT_EQ(b.chart->SavedBarCount(), shown);

    TMainChart* read = b.chart->MainChart();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->objectName(), series->objectName());
    EXPECT_EQ(read->Window(), b.chart->GetWindow(0));
    EXPECT_EQ(read->Style(), csRenko) << "a style above line on close waits for the main chart";
    EXPECT_EQ(read->RenkoBox(), 1.5);
    EXPECT_EQ(read->UpColor(), clBlue);
    EXPECT_EQ(read->Symbol(), "TEST");
    ASSERT_EQ(b.sources.size(), 1u);
    EXPECT_EQ(b.sources[0]->requests, 1) << "the series asks for its history";

    ASSERT_EQ(b.chart->GetWindow(1)->GetGraphicsCount(), 1);
    TCustomChartGraphics* readStudy = b.chart->GetWindow(1)->GetGraphics(0);
    // The link has to lead to the series of the second chart, not to the one it was written from.
    EXPECT_EQ(readStudy->GetSource(0), read);
    EXPECT_EQ(readStudy->ScalePosition(), spLeftSide);
    EXPECT_EQ(readStudy->ScaleType(), stManual);
    EXPECT_EQ(readStudy->ScaleMax(), 50);

    // The first complete load shows the saved number of the newest slots.
    b.sources[0]->DoDataLoaded(-1);
    EXPECT_FALSE(b.chart->Loading());
    const int count = b.chart->DateAxis()->GetDateCount();
    EXPECT_EQ(b.chart->LastIndex(), count - 1);
    // With 40 dates and a distance of 30 the first slot is 9 and the last 39; a distance below 12
    // is widened to 12.
    EXPECT_EQ(b.chart->FirstIndex(), count - std::max(shown, 12) - 1);
    UnRegisterClass(TCustomChartGraphics::staticMetaObject);
}

TEST(ChartStreaming, BoxesOfZeroComeBackAsZeroAndABoxThatIsNoBoxIsRefused)
{
    StreamChart a;
    auto* series = new TMainChart(a.chart.get());
    a.chart->SetMainChart(series);
    series->SetWindow(a.chart->AddWindow(false));
    // Refused values leave 2 and 1 in place, while the zeros set below are accepted; the two cases
    // must stay apart.
    series->SetRenkoBox(1e-300);
    series->SetPointAndFigureBox(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(series->RenkoBox(), 2) << "a tiny box leaves the one in use";
    EXPECT_EQ(series->PointAndFigureBox(), 1);
    series->SetRenkoBox(0);
    series->SetPointAndFigureBox(0);
    series->SetKagiReversalAmount(0);
    TMemoryStream stream;
    a.chart->SaveToStream(stream);
    stream.SetPosition(0);

    StreamChart b;
    b.chart->SetLoading(true);
    b.chart->LoadFromStream(stream);
    TMainChart* read = b.chart->MainChart();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->RenkoBox(), 0) << "not the 2 a new series starts with";
    EXPECT_EQ(read->PointAndFigureBox(), 0);
    EXPECT_EQ(read->KagiReversalAmount(), 0);
}

TEST(ChartStreaming, ANameThatIsNoChartComponentIsAReadError)
{
    StreamChart a;
    auto* series = new TMainChart(a.chart.get());
    a.chart->SetMainChart(series);
    series->SetWindow(a.chart->AddWindow(false));
    TMemoryStream stream;
    a.chart->SaveToStream(stream);
    std::string bytes = Bytes(stream, stream.GetSize());
    const size_t at = bytes.find("TMainChart");
    ASSERT_NE(at, std::string::npos);
    // The new name also has ten letters, so the length byte before it still fits and the reader
    // fails on the name, not on a shifted stream.
    bytes.replace(at, 10, "TQvUnknown");
    TMemoryStream damaged;
    damaged.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    damaged.SetPosition(0);
    StreamChart b;
    EXPECT_THROW(b.chart->LoadFromStream(damaged), EReadError);
    // The exception must not leave the chart marked as reading.
    EXPECT_FALSE(b.chart->IsReading());
}

// Older streams hold the range an automatic scale last computed, for a source
// without data the widest there is: still read, and written no more.
TEST(ChartStreaming, AStoredRangeOfAnAutomaticScaleIsReadAndNotWrittenAgain)
{
    ChartApp();
    TOrvelChart chart;
    TCustomChartGraphics obj(&chart);
    TMemoryStream old;
    {
        TWriter w(old);
        w.WriteSignature();
        w.WriteStr("TCustomChartGraphics");
        w.WriteStr(obj.objectName().toStdString());
        w.WriteStr("ScaleMax");
        w.WriteFloat(-1.7e308);
        w.WriteStr("ScaleMin");
        w.WriteFloat(1.7e308);
        // The first end closes the properties, the second the empty list of children.
        w.WriteListEnd();
        w.WriteListEnd();
    }
    old.SetPosition(0);
    TReader(old).ReadRootComponent(&obj);
    EXPECT_EQ(obj.ScaleType(), stScreen);
    EXPECT_EQ(obj.ScaleMax(), -1.7e308);
    // The prefix matches both ScaleMax and ScaleMin.
    EXPECT_EQ(WrittenComponent(obj).find("ScaleM"), std::string::npos);
}
