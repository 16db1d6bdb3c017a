// The time cycles: their cycle bars drawn and valued, node drags, arcs, the
// spacing kept at one bar or more however it is set, node 1 kept on the axis
// on intraday charts, cycle dates across leap years against Python's
// calendar, and cross alerts on the cycle bars as ticks arrive.
#include "ToolChart.h"

#include "chart/CycleTools.h"
#include "platform/ComponentStream.h"
#include "platform/Stream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <set>

namespace {

bool OnCycle(ToolChart& c, TCustomChartTool* tool, int bar)
{
    const double v = c.ValueAt(tool, 0, bar);
    EXPECT_TRUE(v == CycleBarValue || v == OffCycleValue) << "bar " << bar;
    return v == CycleBarValue;
}

// The tool alone painted in the black print pass on white: the black pixels
// of column X within the price pane.
int InkInColumn(ToolChart& c, TCustomChartTool* tool, int x)
{
    const QRect plot = c.chart->GetWindow(0)->PlotRect();
    const QImage image = c.PaintAlone(tool);
    int n = 0;
    for (int y = plot.top(); y < plot.top() + plot.height(); ++y)
        n += image.pixel(x, y) == qRgb(0, 0, 0);
    return n;
}

} // namespace

TEST(CycleTools, FibonacciCycleBarsAndValues)
{
    ToolChart c;
    auto* cycle = new TFibonacciCycle(c.chart.get());
    c.SetNodes(cycle, {{10, 30}});
    cycle->SetSource(c.series);
    EXPECT_TRUE(cycle->GetDrawInAllWindows()) << "drawn in every pane, as a vertical line";
    ASSERT_GE(c.chart->LastIndex(), 59);
    const std::set<int> bars = {10, 11, 12, 14, 17, 22, 30, 43};
    for (int bar = 0; bar < 60; ++bar)
        EXPECT_EQ(OnCycle(c, cycle, bar), bars.count(bar) > 0) << "bar " << bar;
    EXPECT_EQ(cycle->GetValueName(0).toStdString(), "Fibonacci Cycle");
    EXPECT_TRUE(IsNan(cycle->GetValueAt(2, c.series->GetDate(10)))) << "no third value";

    // The first line is dashed, the others drawn in the tool's style.
    const int height = c.chart->GetWindow(0)->PlotRect().height();
    const int first = InkInColumn(c, cycle, c.At(10, 0).x());
    EXPECT_GT(first, height / 4);
    EXPECT_LT(first, height * 3 / 4) << "dashed";
    EXPECT_EQ(InkInColumn(c, cycle, c.At(22, 0).x()), height);
    EXPECT_EQ(InkInColumn(c, cycle, c.At(13, 0).x()), 0);

    // BarsBefore marks the bars that many bars before each cycle bar.
    cycle->SetBarsBefore(2);
    for (int bar : {8, 9, 10, 12, 15, 20, 28, 41})
        EXPECT_TRUE(OnCycle(c, cycle, bar)) << bar;
    EXPECT_FALSE(OnCycle(c, cycle, 11));
    cycle->SetBarsBefore(0);
    EXPECT_FALSE(OnCycle(c, cycle, 0)) << "the first bar is not a cycle bar of a cycle starting later";
}

TEST(CycleTools, StandardCycleBarsDragsAndArcs)
{
    ToolChart c;
    auto* cycle = new TStandartCycle(c.chart.get());
    cycle->SetSource(c.series);
    c.SetNodes(cycle, {{30, 30}, {35, 30}});
    cycle->SetSpacing(5);
    struct Case {
        int barsBefore;
        std::set<int> bars; // within 0 .. 59
    };
    const Case cases[] = {
        {0, {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55}},
        {2, {3, 8, 13, 18, 23, 28, 33, 38, 43, 48, 53, 58}},
    };
    for (const Case& k : cases) {
        cycle->SetBarsBefore(k.barsBefore);
        for (int bar = 0; bar < 60; ++bar)
            EXPECT_EQ(OnCycle(c, cycle, bar), k.bars.count(bar) > 0)
                << "bars before " << k.barsBefore << " bar " << bar;
    }
    cycle->SetBarsBefore(0);
    const int height = c.chart->GetWindow(0)->PlotRect().height();
    for (int bar : {5, 25, 35, 55})
        EXPECT_EQ(InkInColumn(c, cycle, c.At(bar, 0).x()), height) << bar;
    EXPECT_LT(InkInColumn(c, cycle, c.At(30, 0).x()), height) << "the start is dashed";
    EXPECT_EQ(InkInColumn(c, cycle, c.At(32, 0).x()), 0);

    // Node 1 stands a spacing after node 0; dragging it sets the spacing,
    // dragging it onto node 0's bar changes nothing.
    EXPECT_EQ(c.NodePoint(cycle, 1).x(), c.At(35, 0).x());
    c.chart->SetSelectedTool(cycle);
    c.Render();
    c.Drag(c.NodePoint(cycle, 1), c.At(38, 40));
    EXPECT_EQ(cycle->Spacing(), 8);
    EXPECT_EQ(c.BarOf(cycle->GetNodeDate(1)), 38);
    c.Drag(c.NodePoint(cycle, 1), c.At(30, 40));
    EXPECT_EQ(cycle->Spacing(), 8);
    // Node 0 moves the whole cycle by whole bars (its handle mid-pane lies
    // over the bars here, so the handle is taken directly).
    const QPoint n0 = c.NodePoint(cycle, 0);
    auto hot = cycle->CreateHotPoint(c.Axis(), c.ValueAxis(), n0.x(), n0.y(), -1);
    EXPECT_EQ(hot->HandleIndex(), 0);
    hot->MoveTo(c.At(27, 40).x(), c.At(27, 40).y());
    hot.reset();
    EXPECT_EQ(c.BarOf(cycle->GetNodeDate(0)), 27);
    EXPECT_EQ(c.BarOf(cycle->GetNodeDate(1)), 35);

    // Arcs: the handles go to the pane's bottom, the tool to its own pane.
    ASSERT_TRUE(cycle->GetDrawInAllWindows());
    cycle->SetArcs(true);
    EXPECT_FALSE(cycle->GetDrawInAllWindows());
    EXPECT_EQ(c.NodePoint(cycle, 0).y(), c.ValueAxis()->ScaleBottom());
    EXPECT_EQ(c.NodePoint(cycle, 1).y(), c.ValueAxis()->ScaleBottom());
    // An arc spans each cycle: its top stands half a cycle above the bottom
    // midway between two cycle bars.
    const int x = (c.At(27, 0).x() + c.At(35, 0).x()) / 2;
    const int half = (c.At(35, 0).x() - c.At(27, 0).x()) / 2;
    const QImage image = c.PaintAlone(cycle);
    bool top = false;
    for (int y = c.ValueAxis()->ScaleBottom() - half - 2; y <= c.ValueAxis()->ScaleBottom() - half + 2; ++y)
        top |= image.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_TRUE(top);
    EXPECT_EQ(cycle->GetValueName(0).toStdString(), "Standart Cycle");
}

TEST(CycleTools, TheSpacingIsAtLeastOneBarHoweverItIsSet)
{
    ToolChart c;
    // A click on the first slot: the cycle cannot start before it.
    auto* placed = new TStandartCycle(c.chart.get());
    c.chart->BeginToolPlacement(placed);
    c.Drag(c.At(0, 30), c.At(0, 30));
    EXPECT_GE(placed->Spacing(), 1);
    EXPECT_EQ(c.BarOf(placed->GetNodeDate(0)), 0);
    c.Render(); // returns: the paint walks forward by the spacing
    EXPECT_TRUE(OnCycle(c, placed, 0));

    const struct {
        const char* why;
        int set;
        int want;
    } cases[] = {{"zero", 0, 1}, {"negative", -4, 1}, {"one", 1, 1}, {"seven", 7, 7}};
    for (const auto& k : cases) {
        placed->SetSpacing(k.set);
        EXPECT_EQ(placed->Spacing(), k.want) << k.why;
    }

    // Through a stream.
    TMemoryStream s;
    {
        TWriter w(s);
        w.WriteSignature();
        w.WriteStr("TStandartCycle");
        w.WriteStr("StandartCycle9");
        w.WriteStr("Spacing");
        w.WriteInteger(0);
        w.WriteListEnd();
        w.WriteListEnd();
    }
    s.SetPosition(0);
    TStandartCycle read(c.chart.get());
    read.SetSpacing(5);
    TReader(s).ReadRootComponent(&read);
    EXPECT_EQ(read.Spacing(), 1);
}

TEST(CycleTools, NodeOneStaysOnTheAxisOfAnIntradayChart)
{
    SeriesChart c;
    c.chart->resize(600, 400);
    c.chart->SetPeriodicityAndInterval(cpIntraday, 5);
    std::vector<TDateTime> dates;
    for (int i = 0; i < 80; ++i)
        dates.push_back(EncodeDateTime(2024, 3, 4, 9, 30, 0, 0) + i * 5.0 / 1440);
    c.Load(dates);
    QImage image(c.chart->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    c.chart->PaintChart(painter, c.chart->rect(), pmScreen);
    TDateAxis* axis = c.chart->DateAxis();
    TChartAxis* values = c.series->GetScaleAxis();
    auto at = [&](int slot) { return QPoint(axis->IndexToX(slot), values->ValueToY(30)); };
    auto slotOf = [&](TDateTime d) { return axis->DateToIndex(true, d); };

    // A click places the cycle a spacing before the pressed slot, its node 1
    // on the pressed slot itself, whatever the spacing in days.
    auto* cycle = new TStandartCycle(c.chart.get());
    c.chart->BeginToolPlacement(cycle);
    auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs) {
        QMouseEvent e(type, QPointF(p), c.chart->mapToGlobal(QPointF(p)), b, bs, Qt::NoModifier);
        QApplication::sendEvent(c.chart.get(), &e);
    };
    send(QEvent::MouseButtonPress, at(40), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at(40), Qt::LeftButton, Qt::NoButton);
    const int spacing = cycle->Spacing();
    ASSERT_GE(spacing, 1);
    EXPECT_EQ(slotOf(cycle->GetNodeDate(0)), 40 - spacing);
    EXPECT_EQ(slotOf(cycle->GetNodeDate(1)), 40) << "the click did not move the cycle";
    EXPECT_EQ(cycle->GetNodeDate(1), axis->GetDate(40)) << "stored on the slot, not days later";

    // The whole cycle drags right by whole slots.
    cycle->SaveNodes();
    cycle->MoveNode(-1, values, axis->GetDate(20), axis->GetDate(26), 30, 30);
    EXPECT_EQ(slotOf(cycle->GetNodeDate(0)), 46 - spacing);
    EXPECT_EQ(slotOf(cycle->GetNodeDate(1)), 46);
    // Near the axis' end node 1 is held on the last slot.
    cycle->SetSpacing(200);
    cycle->UpdateNodes();
    EXPECT_EQ(slotOf(cycle->GetNodeDate(1)), axis->GetDateCount() - 1);
}

TEST(CycleTools, CycleDatesOnWeekdayChartsAgreeWithPythonsCalendar)
{
    // Around the leap days of 1900 (none), 1904, 2000 and 2024 (a chart
    // holds no bars after today).
    for (const int year : {1900, 1904, 2000, 2024}) {
        SCOPED_TRACE(year);
        SeriesChart c;
        c.chart->resize(1400, 400);
        c.chart->SetPeriodicity(cpDaily);
        std::vector<TDateTime> dates;
        // Saturday 30 December 1899 is day 0: days 0 and 1 of a week are the weekend.
        for (TDateTime d = EncodeDate(year - 1, 11, 1); dates.size() < 240; d += 1)
            if ((int64_t(d) % 7 + 7) % 7 >= 2)
                dates.push_back(d);
        c.Load(dates);
        QImage image(c.chart->size(), QImage::Format_RGB32);
        {
            QPainter painter(&image);
            c.chart->PaintChart(painter, c.chart->rect(), pmScreen);
        }
        TDateAxis* axis = c.chart->DateAxis();
        const int first = c.chart->FirstIndex(), last = std::min(c.chart->LastIndex(), 239);
        ASSERT_EQ(axis->FindDate(dates[100]), 100) << "one slot per bar";
        const int start = 60, spacing = 9;

        QProcess python;
        python.start("/usr/bin/python3",
                     {HV_TEST_DATA_DIR "/cycle_dates.py", DateTimeToQDateTime(dates[0]).date().toString(Qt::ISODate),
                      "240", QString::number(start), QString::number(spacing), QString::number(first),
                      QString::number(last)});
        ASSERT_TRUE(python.waitForFinished(60000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        const QJsonObject ref = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        const QJsonArray bars = ref["bars"].toArray();
        ASSERT_EQ(bars.size(), 240);
        for (int i = 0; i < 240; ++i)
            ASSERT_EQ(DateTimeToQDateTime(dates[size_t(i)]).date().toString(Qt::ISODate), bars[i].toString()) << i;
        EXPECT_EQ(ref["leap_days"].toArray().isEmpty(), year == 1900);

        auto cycleDates = [&](TCustomChartTool* tool) {
            QJsonArray found;
            auto* provider = dynamic_cast<IChartValuesProvider*>(static_cast<QObject*>(tool));
            for (int i = first; i <= last; ++i)
                if (provider->GetValueAt(0, axis->GetDate(i)) == CycleBarValue)
                    found.append(DateTimeToQDateTime(axis->GetDate(i)).date().toString(Qt::ISODate));
            return found;
        };
        auto* fibonacci = new TFibonacciCycle(c.chart.get());
        fibonacci->SetNodeDate(0, dates[start]);
        fibonacci->SetSource(c.series);
        EXPECT_EQ(cycleDates(fibonacci), ref["fibonacci"].toArray());
        auto* standard = new TStandartCycle(c.chart.get());
        standard->SetSource(c.series);
        standard->SetNodeDate(0, dates[start]);
        standard->SetSpacing(spacing);
        standard->UpdateNodes();
        EXPECT_EQ(cycleDates(standard), ref["standard"].toArray());
        EXPECT_EQ(standard->GetNodeDate(1), dates[start + spacing]);
    }
}

TEST(CycleTools, ACycleAlertsOnItsCycleBarsAsTicksArrive)
{
    ToolChart c;
    std::vector<TDateTime> alerted;
    CrossAlertHandler = [&alerted](const TCrossAlert& alert, int) { alerted.push_back(alert.Date); };
    auto* standard = new TStandartCycle(c.chart.get());
    standard->SetSource(c.series);
    c.SetNodes(standard, {{50, 30}, {53, 30}});
    standard->SetSpacing(3);
    standard->SetEventsMode(emOnEveryTick);
    alerted.clear();
    // New bars 60 .. 71, each with two ticks.
    std::set<int> fired;
    for (int bar = 60; bar < 72; ++bar) {
        const TDateTime date = c.source->bars.back().date + 1;
        c.source->bars.push_back({date, 70.0, 70.5, 71.0, 69.0, 100});
        c.source->DoDataLoaded(date);
        for (double close : {70.2, 70.4}) {
            c.source->bars.back().close = close;
            c.source->DoDataLoaded(date);
            c.source->DoNewTick();
        }
        for (TDateTime d : alerted)
            fired.insert(c.series->DateToBar(true, d));
        alerted.clear();
    }
    // The value jumps to its top on each cycle bar and back down on the bar
    // after: the price crosses it at both, once per bar.
    EXPECT_EQ(fired, (std::set<int>{60, 62, 63, 65, 66, 68, 69, 71}));
    CrossAlertHandler = nullptr;
}
