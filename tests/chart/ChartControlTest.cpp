/*
 * Drives whole chart controls built with the fakes in ChartFakes.h, covering pane layout, splitter
 * drags, settings, loading, keys, mouse modes, background pictures, throttled painting and drops.
 * Tests act through the chart's methods or by sending Qt events, then read the state back from the
 * chart, its panes and the fakes' counters. The application object must exist before a chart is
 * created. The mouse mode is shared by all charts, so it can carry over from one test to the next
 * and has to be set before it is relied on.
 */
#include "tests/TempFolder.h"
#include "ChartFakes.h"

#include "chart/ChartWindow.h"
#include "chart/TransparentSplitter.h"
#include "platform/Exception.h"

#include <QDeadlineTimer>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The font configuration library keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

// sendEvent() runs the handler before it returns and needs no keyboard focus, so the effect can be
// checked on the next line.
void Press(QWidget& w, int key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// A chart whose panes share exactly Available pixels of height.
std::unique_ptr<TOrvelChart> MakeChart(int panes, int available)
{
    ChartApp();
    auto chart = std::make_unique<TOrvelChart>();
    for (int i = 0; i < panes; ++i) {
        // Sized for the pane about to come (i splitters), so that it lays out in exact pixels.
        chart->resize(400, available + chart->DateAxisHeight() + 3 * i + 2 * chart->BorderWidth());
        // Each new pane splits the full available height: with 600 the panes go from 600 to 400
        // and 200, then to 300, 150 and 150.
        chart->AddWindow(false);
    }
    return chart;
}

std::vector<double> Sizes(const TOrvelChart& chart)
{
    std::vector<double> sizes;
    for (int i = 0; i < chart.GetWindowCount(); ++i)
        sizes.push_back(chart.GetWindow(i)->RelativeSize());
    return sizes;
}

} // namespace

TEST(ChartPanes, RelativeSizesAfterAddingAndRemoving)
{
    struct Case {
        const char* why;
        std::function<void(TOrvelChart&)> act;
        std::vector<double> sizes;
    };
    // In these cases a pane that joins n others takes 1/(n+2) of the height and the others shrink
    // in proportion. From 2/3 and 1/3, a third pane takes 1/4 and leaves 3/4 of each: 1/2 and 1/4.
    const Case cases[] = {
        {"one pane takes everything", [](TOrvelChart& c) { c.AddWindow(false); }, {1}},
        {"a second pane takes a third",
            [](TOrvelChart& c) {
                c.AddWindow(false);
                c.AddWindow(false);
            },
            {2.0 / 3, 1.0 / 3}},
        {"a third pane: a half and two quarters",
            [](TOrvelChart& c) {
                c.AddWindow(false);
                c.AddWindow(false);
                c.AddWindow(false);
            },
            {0.5, 0.25, 0.25}},
        {"a pane added at the top takes the share of a new pane",
            [](TOrvelChart& c) {
                c.AddWindow(false);
                c.AddWindow(true);
            },
            {1.0 / 3, 2.0 / 3}},
        {"removing the middle of three shares its size",
            [](TOrvelChart& c) {
                c.AddWindow(false);
                c.AddWindow(false);
                c.AddWindow(false);
                // Returns the index the pane had. Its quarter is shared out equally, an eighth to
                // each remaining pane: 1/2 becomes 0.625 and 1/4 becomes 0.375. Sharing in
                // proportion would give 2/3 and 1/3.
                EXPECT_EQ(c.RemoveWindow(c.GetWindow(1)), 1);
            },
            {0.625, 0.375}},
        {"removing the first of two leaves one",
            [](TOrvelChart& c) {
                c.AddWindow(false);
                c.AddWindow(false);
                c.RemoveWindow(c.GetWindow(0));
            },
            {1}},
    };
    for (const Case& c : cases) {
        ChartApp();
        TOrvelChart chart;
        // The height leaves no extra room for the 3-pixel splitters, so they come out of the 1200.
        // The tolerance of 0.002 below is about 2.4 pixels, enough for panes rounded to whole
        // pixels.
        chart.resize(400, 1200 + chart.DateAxisHeight() + 2 * chart.BorderWidth());
        c.act(chart);
        const std::vector<double> sizes = Sizes(chart);
        ASSERT_EQ(sizes.size(), c.sizes.size()) << c.why;
        for (size_t i = 0; i < sizes.size(); ++i)
            EXPECT_NEAR(sizes[i], c.sizes[i], 0.002) << c.why << ", pane " << i;
        EXPECT_EQ(chart.GetSplitterCount(), chart.GetWindowCount() - 1) << c.why;
        // The panes and splitters tile the area inside the frame above the date axis.
        int top = chart.ClientRect().top();
        for (int i = 0; i < chart.GetWindowCount(); ++i) {
            if (i > 0) {
                EXPECT_EQ(chart.GetSplitter(i - 1)->BoundsRect().top(), top) << c.why;
                top += 3;
            }
            EXPECT_EQ(chart.GetWindow(i)->Top(), top) << c.why;
            top += chart.GetWindow(i)->Height();
        }
        // The sum must end exactly at the axis, so pixels lost in rounding the shares have to be
        // given to some pane.
        EXPECT_EQ(top, chart.DateAxis()->BoundsRect().top()) << c.why;
    }
    TOrvelChart chart, other;
    EXPECT_EQ(chart.RemoveWindow(other.AddWindow(false)), -1) << "not a pane of the chart";
    EXPECT_EQ(chart.RemoveWindow(nullptr), -1);
}

TEST(ChartPanes, MinimumHeightsAndSplitterDrags)
{
    // Four panes in 100 pixels: none below 14, and each pane leaves 17 for every pane below it.
    auto small = MakeChart(4, 100);
    small->DragSplitter(0, 95);
    for (int i = 0; i < small->GetWindowCount(); ++i)
        EXPECT_GE(small->GetWindow(i)->Height(), 14) << "pane " << i;
    // Panes and three 3-pixel splitters take 109 pixels; 17 for each of the three lower panes
    // leaves 58 for the first, although 95 were asked for.
    EXPECT_EQ(small->GetWindow(0)->Height(), 100 + 9 - 3 * 17) << "three panes below keep 17 each";

    struct Case {
        const char* why;
        int splitter;
        std::function<int(const TOrvelChart&)> newSize; // for the pane above the splitter
        bool accepted;
    };
    // Gives the size that puts the splitter "beyond" pixels below the top of the date axis: -1 is
    // just above it, 0 exactly on it, which is already refused.
    auto toAxis = [](int splitter, int beyond) {
        return [splitter, beyond](const TOrvelChart& c) {
            return c.DateAxis()->BoundsRect().top() - c.GetWindow(splitter)->Top() + beyond;
        };
    };
    const Case cases[] = {
        {"a drag inside the chart moves the boundary", 0, [](const TOrvelChart&) { return 250; }, true},
        {"the second splitter lands where it is dragged", 1, [](const TOrvelChart&) { return 100; }, true},
        {"a drag below the minimum size is raised to it", 0, [](const TOrvelChart&) { return 1; }, true},
        {"close to the date axis the pane below keeps its 17 pixels", 1, toAxis(1, -1), true},
        {"a drag to the date axis is refused", 0, toAxis(0, 0), false},
        {"a drag past the date axis is refused", 1, toAxis(1, 50), false},
    };
    for (const Case& c : cases) {
        // A fresh chart for each case, since a drag changes the shares that the next case would
        // start from.
        auto chart = MakeChart(3, 600);
        ASSERT_EQ(chart->GetWindow(0)->Height(), 300);
        ASSERT_EQ(chart->GetWindow(1)->Height(), 150);
        const std::vector<double> before = Sizes(*chart);
        const int size = c.newSize(*chart);
        const int panesBelow = chart->GetWindowCount() - 1 - c.splitter;
        // Two limits apply in turn: the size is raised to at least the height of the date axis,
        // then the boundary is held MinHeight above the axis for every pane below. A requested
        // size of 1 thus puts the splitter one axis height below the pane's top.
        const int target = std::min(chart->GetWindow(c.splitter)->Top() + std::max(size, chart->DateAxisHeight()),
            chart->DateAxis()->BoundsRect().top() - TChartWindow::MinHeight * panesBelow);
        EXPECT_EQ(chart->DragSplitter(c.splitter, size), c.accepted) << c.why;
        if (c.accepted) {
            EXPECT_EQ(chart->GetSplitter(c.splitter)->BoundsRect().top(), target) << c.why;
        } else {
            EXPECT_EQ(Sizes(*chart), before) << c.why << ": nothing moves";
        }
        double sum = 0;
        for (int i = 0; i < chart->GetWindowCount(); ++i) {
            sum += chart->GetWindow(i)->RelativeSize();
            EXPECT_GE(chart->GetWindow(i)->Height(), 14) << c.why << ", pane " << i;
        }
        EXPECT_NEAR(sum, 1, 1e-9) << c.why;
    }
}

TEST(ChartPanes, PaneLeavesWithItsLastObjectAndNamesItself)
{
    ChartApp();
    TOrvelChart chart;
    chart.resize(400, 300);
    TChartWindow* first = chart.AddWindow(false);
    TChartWindow* second = chart.AddWindow(false);
    EXPECT_EQ(first->objectName(), "ChartWindow1");
    EXPECT_EQ(second->objectName(), "ChartWindow2");
    auto* a = new TTestGraphics(&chart);
    auto* b = new TTestGraphics(&chart);
    a->SetWindow(second);
    // The result is the object's index in the pane, 0 even though a is there already; -1 reports
    // that nothing was added.
    EXPECT_EQ(second->AddGraphics(b), 0) << "a plain object goes to the front";
    EXPECT_EQ(second->AddGraphics(b), -1) << "already there";
    EXPECT_TRUE(second->RightAxisVisible());
    EXPECT_TRUE(chart.IsRightAxisShown());
    EXPECT_FALSE(chart.IsLeftAxisShown());
    // Moving a away leaves b in the second pane, so the pane stays; it goes when b is deleted.
    a->SetWindow(first);
    EXPECT_EQ(chart.GetWindowCount(), 2);
    delete b; // the last object of the second pane
    EXPECT_EQ(chart.GetWindowCount(), 1);
    EXPECT_EQ(chart.GetWindow(0), first);
    // The current pane has to be one that still exists, or the chart would point to the freed one.
    EXPECT_EQ(chart.CurrentWindow(), first);
    EXPECT_EQ(chart.GetSplitterCount(), 0);
}

TEST(ChartControl, SettersAndTheirRefusals)
{
    // cpWeekly is the finest of the calendar periods this source offers: daily is refused below,
    // while monthly and yearly pass.
    SeriesChart s(cpWeekly);
    TOrvelChart& chart = *s.chart;
    ASSERT_NE(s.source, nullptr);
    EXPECT_EQ(s.source->timeZone, -1) << "the new source got the chart's time zone";
    chart.SetPeriodicity(cpWeekly);
    // Taken after the first setup, so that only requests caused by the cases are counted.
    const int base = s.source->requests;

    struct Case {
        const char* why;
        std::function<void()> act;
        std::function<bool()> holds;
        int reloads;
    };
    // The cases share one chart and run in order, so each starts from the state the last one left.
    // The repeated cpTicks needs the step before it, and the minimum interval of 5 set midway
    // still holds at the checks after the loop.
    const Case cases[] = {
        {"a periodicity the source cannot give is ignored", [&] { chart.SetPeriodicity(cpDaily); },
            [&] { return chart.Periodicity() == cpWeekly; }, 0},
        {"ticks are always accepted", [&] { chart.SetPeriodicity(cpTicks); },
            [&] { return chart.Periodicity() == cpTicks; }, 1},
        {"the same periodicity again does nothing", [&] { chart.SetPeriodicity(cpTicks); },
            [&] { return chart.Periodicity() == cpTicks; }, 0},
        {"a coarser periodicity reloads once", [&] { chart.SetPeriodicity(cpMonthly); },
            [&] { return chart.Periodicity() == cpMonthly; }, 1},
        {"an interval below the sources' minimum is ignored",
            [&] {
                s.source->minInterval = 5;
                chart.SetInterval(1);
            },
            [&] { return chart.Interval() == 0; }, 0},
        {"an interval above it reloads once", [&] { chart.SetInterval(15); }, [&] { return chart.Interval() == 15; },
            1},
        {"both at once reload once for each change", [&] { chart.SetPeriodicityAndInterval(cpYearly, 30); },
            [&] { return chart.Periodicity() == cpYearly && chart.Interval() == 30; }, 2},
        {"margin 0 is ignored", [&] { chart.SetMargin(0); }, [&] { return chart.Margin() == 10; }, 0},
        {"a negative axis width is ignored", [&] { chart.SetLeftAxisWidth(-1); },
            [&] { return chart.LeftAxisWidth() == 7; }, 0},
        {"a time zone goes to every source", [&] { chart.SetTimeZone(1000); },
            [&] { return s.source->timeZone == 1000 && chart.DisplayedLast() == 0; }, 0},
    };
    int expected = base;
    for (const Case& c : cases) {
        c.act();
        expected += c.reloads;
        EXPECT_TRUE(c.holds()) << c.why;
        EXPECT_EQ(s.source->requests, expected) << c.why;
    }
    EXPECT_EQ(chart.GetMaxPeriodicity(), cpWeekly);
    EXPECT_EQ(chart.GetMinInterval(), 5);

    TOrvelChart bare;
    EXPECT_EQ(bare.GetMaxPeriodicity(), cpIntraday) << "no price series";
    EXPECT_EQ(bare.GetMinInterval(), 0);
    // Caught by hand rather than with EXPECT_THROW because the message text is checked as well.
    try {
        bare.CreateDataSource();
        ADD_FAILURE() << "no handler must raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "!!!!!");
    }
    EXPECT_THROW(TMainChart{&bare}, Exception) << "the price series is not created";
}

TEST(ChartControl, DataLoadBuildsTheAxisAndShowsTheBars)
{
    SeriesChart s;
    s.chart->SetPeriodicity(cpDaily);
    // One bar a day from day 45000 to 45029; the ten margin slots then run from 45030 to 45039.
    for (int i = 0; i < 30; ++i)
        s.source->bars.push_back({45000.0 + i, 10.0 + i, 11.0 + i, 12.0 + i, 9.0 + i, 1000});
    const double endOfDay = 86399.0 / 86400; // future slots are stamped 23:59:59
    EXPECT_FALSE(s.chart->HasLoadedData());
    // Plays the source reporting that its bars have arrived; until then the chart counts as not
    // loaded.
    s.source->DoDataLoaded(-1);
    EXPECT_TRUE(s.chart->HasLoadedData());
    EXPECT_EQ(s.series->GetBarCount(), 30);
    EXPECT_EQ(s.chart->DateAxis()->GetDateCount(), 40) << "30 bars and the margin of 10";
    EXPECT_EQ(s.chart->DisplayedFirst(), 45000.0);
    EXPECT_EQ(s.chart->DisplayedLast(), 45039 + endOfDay);
    EXPECT_EQ(s.chart->FirstIndex(), 0);
    EXPECT_EQ(s.chart->LastIndex(), 39);
    s.chart->SetDisplayedDates(44000, 45010);
    EXPECT_EQ(s.chart->DisplayedFirst(), 45000.0) << "clamped to the first axis date";
    s.chart->SetMargin(5);
    EXPECT_EQ(s.chart->DateAxis()->GetDateCount(), 35);
    // Asks for a date past the end. The margin is 5 now, so the last slot is on day 45034.
    s.chart->SetDisplayedLast(50000);
    EXPECT_EQ(s.chart->DisplayedLast(), 45034 + endOfDay) << "clamped to the last axis date";
    // The view ends on the last slot, so it follows the axis as the margin grows from 5 to 8 and
    // the end moves from 45034 to 45037.
    s.chart->SetMargin(8);
    EXPECT_EQ(s.chart->DisplayedLast(), 45037 + endOfDay) << "a view at the end keeps showing the margin";
}

TEST(ChartControl, DeleteEscapeAndTab)
{
    SeriesChart s;
    TOrvelChart& chart = *s.chart;
    TChartWindow* pricePane = chart.GetWindow(0);
    auto* study = new TTestGraphics(&chart);
    study->SetWindow(pricePane);
    TChartWindow* lower = chart.AddWindow(false);
    auto* oscillator = new TTestGraphics(&chart);
    oscillator->SetWindow(lower);
    // Both tools hang on study, so Tab visits them between study and the series.
    auto* line1 = new TTestTool(&chart);
    auto* line2 = new TTestTool(&chart);
    line1->SetSource(study);
    line2->SetSource(study);
    int changes = 0;
    chart.OnActiveChartChanged = [&changes](QObject*) { ++changes; };
    chart.SetMouseMode(mmNormal);

    // Tab walks objects in list order (study is in front of the series), their tools, then the next pane.
    struct Step {
        const char* why;
        QObject* selected;
    };
    const Step steps[] = {
        {"nothing selected: the first object of the first pane", study},
        {"an object with tools: its first tool", line1},
        {"the next tool of the same object", line2},
        {"after the last tool: the object after the tool's object", s.series},
        {"an object without tools: the next object, in the next pane", oscillator},
        {"from the last pane back to the first", study},
    };
    for (const Step& step : steps) {
        Press(chart, Qt::Key_Tab);
        QObject* selected = chart.ActiveChart() ? static_cast<QObject*>(chart.ActiveChart())
                                                : static_cast<QObject*>(chart.SelectedTool());
        EXPECT_EQ(selected, step.selected) << step.why;
    }
    // Six steps select four objects and two tools. Moving on to a tool clears the active object
    // without firing the event, so the count is 4.
    EXPECT_EQ(changes, 4) << "each object activated through the setter fires the event";

    chart.SetActiveChart(s.series);
    Press(chart, Qt::Key_Delete);
    EXPECT_EQ(chart.MainChart(), s.series) << "the main series is never deleted";
    EXPECT_EQ(pricePane->GetGraphicsCount(), 2);

    // line2 is the one to delete, because line1 serves the hot point further down.
    chart.SetSelectedTool(line2);
    EXPECT_EQ(chart.ActiveChart(), nullptr) << "a tool and an object are never both selected";
    Press(chart, Qt::Key_Delete);
    EXPECT_EQ(study->GetToolCount(), 1) << "the selected tool was freed";
    EXPECT_EQ(chart.SelectedTool(), nullptr);

    chart.SetActiveChart(oscillator);
    Press(chart, Qt::Key_Delete);
    EXPECT_EQ(chart.ActiveChart(), nullptr);
    EXPECT_EQ(chart.GetWindowCount(), 1) << "its pane went with it";

    chart.SetMouseMode(mmZoom);
    Press(chart, Qt::Key_Escape);
    EXPECT_EQ(chart.GetMouseMode(), mmNormal);
    chart.SetMouseMode(mmCrossHair);
    Press(chart, Qt::Key_Escape);
    EXPECT_EQ(chart.GetMouseMode(), mmCrossHair) << "the crosshair stays";
    int restored = 0;
    chart.SetMouseMode(mmDragHandle);
    // The hot point is moved into the chart, which has to release it when Escape cancels the drag.
    chart.SetHotPoint(std::make_unique<TTestHotPoint>(line1, &restored));
    Press(chart, Qt::Key_Escape);
    EXPECT_EQ(restored, 1) << "the dragged tool went back";
    EXPECT_EQ(chart.HotPoint(), nullptr);
    EXPECT_EQ(chart.GetMouseMode(), mmNormal);
}

TEST(ChartControl, OneMouseModeForEveryChart)
{
    ChartApp();
    TOrvelChart a, b;
    a.SetMouseMode(mmNormal);
    a.SetMouseMode(mmZoom);
    EXPECT_EQ(b.GetMouseMode(), mmZoom);
    b.SetCrossHair(true);
    EXPECT_EQ(a.GetMouseMode(), mmCrossHair);
    b.SetCrossHair(false);
    EXPECT_EQ(a.GetMouseMode(), mmCrossHair) << "writing false does nothing";

    auto* tool = new TTestTool(&a);
    // QPointer turns null when its object is destroyed, so the freeing can be seen without
    // touching the dead tool.
    QPointer<TTestTool> watch(tool);
    // The chart now holds the tool, and the raw pointer must not be used after SetMouseMode() has
    // freed it.
    a.BeginToolPlacement(tool);
    EXPECT_EQ(b.GetMouseMode(), mmPlaceTool);
    EXPECT_EQ(a.PendingTool(), tool);
    a.SetMouseMode(mmPan);
    EXPECT_TRUE(watch.isNull()) << "a pending tool is freed when another mode starts";
    EXPECT_EQ(a.PendingTool(), nullptr);
    // Without a tool there is nothing to place, so the mode falls back to normal.
    a.BeginToolPlacement(nullptr);
    EXPECT_EQ(b.GetMouseMode(), mmNormal);
}

TEST(ChartControl, BackgroundPictureIsABareNameInTheDataFolder)
{
    ChartApp();
    const TTempHome home("hv-chart");
    const QString data = QString::fromStdString(home / "data/");
    QDir().mkpath(data + "Workspaces");
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(data + "Workspaces/back.png"));
    // At one bit a pixel the image takes about 10 MB here, but its 81 million pixels would need
    // 324 MB at 32 bits each.
    QImage big(9000, 9000, QImage::Format_Mono);
    big.fill(0);
    ASSERT_TRUE(big.save(data + "big.png"));
    QFile broken(data + "broken.png");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    // Closing writes the bytes out, so the chart finds content that is no PNG and not an empty
    // file.
    broken.close();
    QDir().mkpath(QString::fromStdString(home / "outside"));
    // A valid picture, so that failing to load it can only be due to where it lies. No only.png
    // exists in the data folder, where the bare name is looked up.
    ASSERT_TRUE(picture.save(QString::fromStdString(home / "outside/only.png")));

    struct Case {
        const char* why;
        QString name;
        bool reading;
        bool raises;
        bool picture;
    };
    const Case cases[] = {
        {"found in the Workspaces folder", "back.png", false, false, true},
        {"a folder part is dropped", "/somewhere/else/back.png", false, false, true},
        {"Windows folders too", "C:\\Pictures\\back.png", false, false, true},
        {"a file outside the data folder is not reached", "../outside/only.png", false, false, false},
        {"missing: no picture", "absent.png", false, false, false},
        {"too large: refused", "big.png", false, true, false},
        {"not a picture: raises", "broken.png", false, true, false},
        {"not a picture while reading a stream: quietly none", "broken.png", true, false, false},
    };
    for (const Case& c : cases) {
        TOrvelChart chart;
        // Must be set before the name: it decides whether an unreadable picture raises or is
        // passed over.
        chart.SetReading(c.reading);
        if (c.raises)
            EXPECT_THROW(chart.SetBackFileName(c.name), Exception) << c.why;
        else
            EXPECT_NO_THROW(chart.SetBackFileName(c.name)) << c.why;
        EXPECT_EQ(!chart.BackImage().isNull(), c.picture) << c.why;
    }
}

TEST(ChartPainting, ThrottleGivesOneRepaintPerTimeout)
{
    ChartApp();
    TOrvelChart chart;
    chart.SetDrawingTimeout(60 * 60 * 1000); // no tick during the first part
    chart.resize(300, 200);
    chart.AddWindow(false);
    chart.show();
    ASSERT_TRUE(ProcessUntil([&] { return chart.RepaintCount() == 1; })) << "the first paint is a full one";

    for (int i = 0; i < 20; ++i)
        chart.Invalidate();
    // repaint() paints at once, but inside the timeout it leaves the pending invalidations waiting
    // for the timer.
    chart.repaint();
    QApplication::processEvents();
    EXPECT_EQ(chart.RepaintCount(), 1) << "invalidations inside the timeout wait for the timer";
    EXPECT_GT(chart.PendingInvalidations(), 0);

    chart.SetAxisLinesColor(clBlue);
    chart.repaint();
    EXPECT_EQ(chart.RepaintCount(), 2) << "a change of look repaints at once";

    const int copies = chart.CopyCount();
    chart.repaint();
    EXPECT_EQ(chart.RepaintCount(), 2) << "nothing pending: the paint only copies the buffer";
    EXPECT_EQ(chart.CopyCount(), copies + 1);

    chart.resize(320, 220);
    // The colour change lets the repaint through despite the hour-long timeout, so the buffer is
    // brought to the new size.
    chart.SetColor(clYellow);
    chart.repaint();
    EXPECT_EQ(chart.BufferSize(), QSize(320, 220)) << "growing the chart grows the buffer";
    chart.resize(200, 150);
    chart.ForceRepaint();
    chart.repaint();
    EXPECT_EQ(chart.BufferSize(), QSize(320, 220)) << "shrinking keeps it";
    EXPECT_EQ(chart.grab().toImage().pixel(5, 5), qRgb(255, 255, 0)) << "only the chart's area is shown";

    // With a short timeout the timer lets exactly one repaint through.
    TOrvelChart fast;
    fast.SetDrawingTimeout(500); // long enough that no tick falls between the steps below
    fast.resize(300, 200);
    fast.show();
    ASSERT_TRUE(ProcessUntil([&] { return fast.RepaintCount() == 1; }));
    for (int i = 0; i < 20; ++i)
        fast.Invalidate();
    // Still within the 500 ms, so the count stays at 1 until the timer ticks.
    fast.repaint();
    EXPECT_EQ(fast.RepaintCount(), 1);
    ASSERT_TRUE(ProcessUntil([&] { return fast.RepaintCount() == 2; })) << "the next tick repaints";
    EXPECT_EQ(fast.PendingInvalidations(), 0) << "one repaint took all twenty";
    // A tick with nothing pending lets the next change paint at once.
    ASSERT_TRUE(ProcessUntil([&] { return fast.RepaintAllowed(); }));
    fast.Invalidate();
    fast.repaint();
    EXPECT_EQ(fast.RepaintCount(), 3) << "after a quiet period the first change is not held back";
}

TEST(ChartPainting, SelectionIsDrawnOverTheBufferNotIntoIt)
{
    ChartApp();
    TOrvelChart chart;
    chart.resize(300, 200);
    auto* obj = new TTestGraphics(&chart);
    obj->SetWindow(chart.AddWindow(false));
    chart.show();
    ASSERT_TRUE(ProcessUntil([&] { return chart.RepaintCount() >= 1; }));
    chart.SetActiveChart(obj);
    // Read before painting, so that a full repaint set off by the selection would show as a higher
    // count.
    const int repaints = chart.RepaintCount();
    chart.repaint();
    EXPECT_EQ(chart.RepaintCount(), repaints) << "selecting does not repaint the chart";
    EXPECT_GT(obj->selectionDraws, 0);
    const QRect plot = chart.GetWindow(0)->PlotRect();
    EXPECT_EQ(chart.grab().toImage().pixel(plot.left() + 4, plot.top() + 4), qRgb(0, 0, 0));
}

namespace {

// A host form that takes dropped symbols, as the chart windows do.
class TDropHost : public QWidget {
public:
    TDropHost() { setAcceptDrops(true); }
    // Lies outside the widget, so a drag that never arrived cannot be mistaken for one.
    QPoint entered{-1, -1};
    QString dropped;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        entered = event->position().toPoint();
        // Qt sends a drop only where the drag was accepted; the test also checks that the
        // acceptance gets back to the event sent to the chart.
        event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        dropped = event->mimeData()->text();
        event->acceptProposedAction();
    }
};

} // namespace

TEST(ChartControl, DropsFromOutsideGoOnToTheHostForm)
{
    ChartApp();
    TDropHost host;
    host.resize(400, 300);
    // The host is the parent and deletes the chart when it goes out of scope.
    auto* chart = new TOrvelChart(&host);
    chart->setGeometry(20, 10, 300, 200);
    host.show();
    EXPECT_FALSE(chart->acceptDrops()) << "the chart itself takes no drops";
    // The events only point to the data, so it must outlive both of them.
    QMimeData symbols;
    symbols.setText(QStringLiteral("ABC"));
    QDragEnterEvent enter(QPoint(50, 40), Qt::CopyAction, &symbols, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(chart, &enter);
    // The chart stands at 20, 10 in the host, so 50, 40 in the chart becomes 70, 50 in the host.
    EXPECT_EQ(host.entered, QPoint(70, 50)) << "the host sees the drag, in its own coordinates";
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 40), Qt::CopyAction, &symbols, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(chart, &drop);
    EXPECT_EQ(host.dropped, QStringLiteral("ABC"));
}
