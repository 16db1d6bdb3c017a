// The drawing tools in the component stream: their bytes against those of
// Free Pascal's component streaming (data/charttools.pas), read back byte
// for byte, node lists longer than a class holds, templates without nodes,
// the tools of a chart stream with their objects, and the alert mode of
// every tool class that has one.
#include "ChartFakes.h"

#include "chart/ChartValuesProvider.h"
#include "chart/ChartWindow.h"
#include "chart/LineTools.h"
#include "chart/RectTools.h"
#include "chart/TrendLine.h"
#include "platform/ClassRegistry.h"
#include "platform/ComponentStream.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A file that does not open is recorded as a failure and gives an empty string, so the comparison
// after it fails too. The conversion keeps zero bytes.
std::string Fixture(const char* name)
{
    QFile f(QStringLiteral(HV_TEST_DATA_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll().toStdString();
}

// Fills nodes from index 0 on and leaves those past the list alone, so a tool that derives some of
// its nodes can be given just the leading ones.
void SetNodes(TCustomChartTool& tool, std::vector<std::pair<TDateTime, double>> nodes)
{
    for (size_t i = 0; i < nodes.size(); ++i) {
        tool.SetNodeDate(int(i), nodes[i].first);
        tool.SetNodeValue(int(i), nodes[i].second);
    }
}

} // namespace

TEST(ChartToolStream, ToolsWriteTheBytesOfTheReferenceStreamingAndReadThemBack)
{
    ChartApp();
    TOrvelChart chart;
    // make builds the tool with the values the reference was written from; fresh builds one with
    // its constructor's values, so what it shows after reading comes from the stream. Both hand
    // over a raw pointer, which the loop puts into a unique_ptr.
    struct Case {
        const char* fixture;
        std::function<TCustomChartTool*()> make;
        std::function<TCustomChartTool*()> fresh;
    };
    const Case cases[] = {
        {"trendline.bin",
         [&] {
             auto* t = new TTrendLine(&chart);
             t->SetColor(clBlue);
             t->SetStyle(ctsDash);
             t->SetWeight(2);
             t->SetAngle(30);
             t->SetExtendRight(true);
             t->SetEventsMode(emOnEveryTick);
             t->SetFixedField(ToolPrices::ptHigh);
             // Dates are days with the time of day as the fraction: 44256 is 1 March 2021 and
             // 44270.5 is noon on the 15th.
             SetNodes(*t, {{44256, 12.5}, {44270.5, 20.25}});
             return t;
         },
         [&] { return new TTrendLine(&chart); }},
        {"recttool.bin",
         [&] {
             auto* r = new TRectTool(&chart);
             r->SetSnapToPrice(true);
             // The last two corners follow from the first two: corner 2 has the date of node 0 and
             // the value of node 1, corner 3 the other way round.
             SetNodes(*r, {{44256, 30}, {44266, 40}, {44256, 40}, {44266, 30}});
             return r;
         },
         [&] { return new TRectTool(&chart); }},
        {"charttext.bin",
         [&] {
             auto* x = new TChartText(&chart);
             x->SetAlignment(taRightJustify);
             x->SetFillColor(clYellow);
             TFont font;
             font.Charset = 1;
             font.Color = clBlack;
             font.Height = -11;
             font.Name = QStringLiteral("Tahoma");
             x->SetFont(font);
             x->SetFrame(true);
             // The symbol code is not set here; the 233 checked further down is the value a text
             // tool has without that.
             x->SetPaintSymbol(true);
             x->SetStrings({"Breakout", "Target 42"});
             SetNodes(*x, {{44260.25, 55.125}});
             return x;
         },
         [&] { return new TChartText(&chart); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fixture);
        const std::string reference = Fixture(k.fixture);
        std::unique_ptr<TCustomChartTool> tool(k.make());
        EXPECT_EQ(WrittenComponent(*tool), reference);
        tool.reset();
        std::unique_ptr<TCustomChartTool> read(k.fresh());
        ReadComponent(reference, *read);
        // Writing again compares the published values in one go, including those without a check
        // of their own.
        EXPECT_EQ(WrittenComponent(*read), reference) << "read and written again";
    }
    // A few values read from the reference, not only their bytes.
    TTrendLine line(&chart);
    ReadComponent(Fixture("trendline.bin"), line);
    EXPECT_EQ(line.Color(), clBlue);
    EXPECT_EQ(line.Weight(), 2);
    EXPECT_EQ(line.GetEventsMode(), emOnEveryTick);
    EXPECT_EQ(line.GetNodeDate(1), 44270.5);
    EXPECT_EQ(line.GetNodeValue(1), 20.25);
    TChartText text(&chart);
    ReadComponent(Fixture("charttext.bin"), text);
    EXPECT_EQ(text.Symbol(), 233);
    EXPECT_EQ(text.Strings(), (std::vector<std::string>{"Breakout", "Target 42"}));
    EXPECT_EQ(text.Font()->Name, QStringLiteral("Tahoma"));
}

TEST(ChartToolStream, ANodeListLongerThanTheClassIsCutAndTemplatesLeaveNodesOut)
{
    ChartApp();
    TOrvelChart chart;
    // Three pairs for a one-node class: the class keeps its one node.
    TMemoryStream s;
    {
        TWriter w(s);
        w.WriteSignature();
        w.WriteStr("THorizontalLine");
        w.WriteStr("HorizontalLine1");
        w.WriteStr("Nodes");
        // Writes the pairs 44256 and 10, 44257 and 11, 44258 and 12 as one flat list.
        w.WriteListBegin();
        for (int i = 0; i < 3; ++i) {
            w.WriteDate(44256 + i);
            w.WriteFloat(10 + i);
        }
        // The three ends close the node list, the properties and the children, in that order.
        w.WriteListEnd();
        w.WriteListEnd();
        w.WriteListEnd();
    }
    const std::string bytes(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
    THorizontalLine level(&chart);
    ReadComponent(bytes, level);
    // The surplus pairs still have to be read over, or the reader would meet a date where the next
    // property name or list end belongs.
    EXPECT_EQ(level.NodeCount(), 1);
    EXPECT_EQ(level.GetNodeDate(0), 44256);
    EXPECT_EQ(level.GetNodeValue(0), 10);
    level.SaveNodes(); // the saved copy keeps the class's size too
    EXPECT_EQ(level.SavedValue(0), 10);

    // A list cut short by the end of the stream is a read error.
    THorizontalLine other(&chart);
    // Fourteen bytes are more than the three list ends, so the cut falls inside the third pair and
    // the reader runs out of data within the node list.
    EXPECT_THROW(ReadComponent(bytes.substr(0, bytes.size() - 14), other), EReadError);

    // A tool written as a template (nodes not stored) reads back with its
    // constructor's nodes and no object.
    SeriesChart c;
    c.Load({EncodeDate(2022, 1, 3), EncodeDate(2022, 1, 4)});
    auto* line = new TTrendLine(c.chart.get());
    SetNodes(*line, {{EncodeDate(2022, 1, 3), 11}, {EncodeDate(2022, 1, 4), 12}});
    line->SetSource(c.series);
    // Switched off for this one write and back on after it, so the same tool shows both forms:
    // without nodes and source, then with its source.
    line->SetNodesStored(false);
    const std::string asTemplate = WrittenComponent(*line);
    line->SetNodesStored(true);
    EXPECT_EQ(asTemplate.find("Nodes"), std::string::npos);
    EXPECT_EQ(asTemplate.find("Source"), std::string::npos);
    EXPECT_NE(WrittenComponent(*line).find("Source"), std::string::npos) << "a placed tool names its object";
    TTrendLine fresh(&chart);
    ReadComponent(asTemplate, fresh);
    // The template's line had 12 at node 1; 0 is what the constructor gave the fresh one.
    EXPECT_EQ(fresh.GetNodeValue(1), 0);
    EXPECT_EQ(fresh.Source(), nullptr);
}

TEST(ChartToolStream, AChartStreamCarriesItsToolsWithTheirObjects)
{
    SeriesChart a;
    a.chart->resize(500, 300);
    a.chart->SetPeriodicity(cpDaily);
    std::vector<TDateTime> dates;
    for (int i = 0; i < 30; ++i)
        dates.push_back(EncodeDate(2022, 3, 1) + i);
    a.Load(dates);
    a.series->SetProviderName(QStringLiteral("FAKE"));
    a.series->SetSymbolName(QStringLiteral("TEST"));
    auto* line = new TTrendLine(a.chart.get());
    SetNodes(*line, {{dates[3], 14}, {dates[20], 31.5}});
    line->SetExtendRight(true);
    line->SetSource(a.series);
    auto* vertical = new TVerticalLine(a.chart.get());
    SetNodes(*vertical, {{dates[12], 20}});
    vertical->SetSource(a.series);
    auto* rect = new TEllipseTool(a.chart.get());
    // Two nodes are enough for the ellipse. Node 2 becomes the date of node 0 with the value of
    // node 1, which is dates[5] and 25 in the checks below.
    SetNodes(*rect, {{dates[5], 30}, {dates[9], 25}});
    rect->SetSource(a.series);
    auto* text = new TChartText(a.chart.get());
    text->SetStrings({"Note"});
    SetNodes(*text, {{dates[25], 33}});
    text->SetSource(a.series);
    auto* pending = new TTrendLine(a.chart.get());
    // The fifth tool belongs to the chart but is still waiting for its press. Placement is ended
    // right after saving, with a null tool.
    a.chart->BeginToolPlacement(pending);

    TMemoryStream first;
    a.chart->SaveToStream(first);
    a.chart->BeginToolPlacement(nullptr);

    SeriesChart b;
    first.SetPosition(0);
    b.chart->LoadFromStream(first);
    b.Load(dates); // the bars the stream's series asks for
    // Looks at the chart's direct children alone, which is where its tools live.
    const auto tools = b.chart->findChildren<TCustomChartTool*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(tools.size(), 4) << "the tool waiting to be placed is not written";
    TMainChart* series = b.chart->findChild<TMainChart*>();
    for (TCustomChartTool* t : tools)
        EXPECT_EQ(t->Source(), series) << t->objectName().toStdString();
    // The name was given to the first trend line of chart a, made before the pending one.
    auto* readLine = b.chart->findChild<TTrendLine*>(QStringLiteral("TrendLine1"));
    ASSERT_NE(readLine, nullptr);
    EXPECT_EQ(readLine->GetNodeDate(1), dates[20]);
    EXPECT_EQ(readLine->GetNodeValue(1), 31.5);
    EXPECT_TRUE(readLine->ExtendRight());
    auto* readVertical = b.chart->findChild<TVerticalLine*>();
    ASSERT_NE(readVertical, nullptr);
    EXPECT_TRUE(readVertical->GetDrawInAllWindows()) << "still drawn in every pane";
    auto* readEllipse = b.chart->findChild<TEllipseTool*>();
    ASSERT_NE(readEllipse, nullptr);
    EXPECT_EQ(readEllipse->GetNodeDate(2), dates[5]) << "the derived corners come back as written";
    EXPECT_EQ(readEllipse->GetNodeValue(2), 25);

    TMemoryStream second;
    b.chart->SaveToStream(second);
    // Sizes are compared first and stop the test when they differ; the bytes follow as hex, so a
    // mismatch prints readably.
    ASSERT_EQ(second.GetSize(), first.GetSize());
    const std::string x(reinterpret_cast<const char*>(first.Memory()), size_t(first.GetSize()));
    const std::string y(reinterpret_cast<const char*>(second.Memory()), size_t(second.GetSize()));
    EXPECT_EQ(QByteArray::fromStdString(x).toHex().toStdString(), QByteArray::fromStdString(y).toHex().toStdString())
        << "byte for byte";

    // Only tool classes: a stream may not make any other component there.
    EXPECT_TRUE(b.chart->TakesChild(TTrendLine::staticMetaObject));
    EXPECT_FALSE(b.chart->TakesChild(TComponent::staticMetaObject));
}

TEST(ChartToolStream, EveryToolClassWithAlertsKeepsItsEventsMode)
{
    ChartApp();
    TOrvelChart chart;
    int providers = 0;
    for (const QMetaObject* meta : ChartToolClasses()) {
        SCOPED_TRACE(meta->className());
        // Goes through the registry by class name, as a reader of a stream has to.
        const TRegisteredClass cls = FindClass(meta->className());
        std::unique_ptr<QObject> tool(cls.Create(&chart));
        // A cast across from QObject to the interface, decided at run time. It gives null for
        // tools without alerts, which are skipped.
        auto* provider = dynamic_cast<IChartValuesProvider*>(tool.get());
        if (!provider)
            continue;
        ++providers;
        // Classes that do not publish it write nothing while it is off, so
        // their bytes stay those of the reference streaming.
        if (meta->indexOfProperty("EventsMode") < 0)
            EXPECT_EQ(WrittenComponent(*tool).find("EventsMode"), std::string::npos);
        // Both modes differ from the disabled state, so a mode lost in the stream shows up as a
        // mismatch.
        for (const TEventsMode mode : {emOnEveryTick, emOnNewPeriod}) {
            provider->SetEventsMode(mode);
            const std::string bytes = WrittenComponent(*tool);
            // A second new object takes the bytes, so the mode it reports cannot be left over from
            // the one that was written.
            std::unique_ptr<QObject> read(cls.Create(&chart));
            ReadComponent(bytes, *read);
            EXPECT_EQ(dynamic_cast<IChartValuesProvider*>(read.get())->GetEventsMode(), mode);
            EXPECT_EQ(WrittenComponent(*read), bytes) << "read and written again";
        }
    }
    // Guards against a loop that passes because it skipped the classes it should test.
    EXPECT_GE(providers, 15);
}
