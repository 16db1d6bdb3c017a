/*
 * Checks which slots of the date axis a chart shows after scrolling, zooming, panning or new data,
 * and what its hint and crosshair display. The fixture loads fake bars and paints the chart into
 * an image; a test then sets a known range with Show, acts through direct calls or synthetic Qt
 * events, and reads back the first and last index. Pixel positions come from the axis and depend
 * on the range shown, so the range is set before they are asked for. Most tables build a new chart
 * per case; the zoom rectangle cases share one and rely on each undo to restore it.
 */
#include "ChartFakes.h"

#include "chart/ChartWindow.h"

#include <QApplication>
#include <QDate>
#include <QLocale>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// 300 daily bars (310 slots with the future margin) on a chart wide enough
// to show every slot.
struct NavigationChart : SeriesChart {
    explicit NavigationChart(int width = 1000)
    {
        chart->resize(width, 400);
        chart->AlignControls();
        chart->SetPeriodicity(cpDaily);
        std::vector<TDateTime> dates;
        // One bar per calendar day, weekends included, since a step of 1 in TDateTime is one day.
        // Bars take indices 0 to 299, so the future margin is 300 to 309, and 309 is the last
        // index the tests expect.
        for (int i = 0; i < 300; ++i)
            dates.push_back(EncodeDate(2020, 1, 1) + i);
        Load(dates);
        Render();
    }
    int Count() const { return chart->DateAxis()->GetDateCount(); }
    // Sets the range by date and confirms that it landed on the same indices. A failed ASSERT
    // leaves only this helper, not the calling test, so later failures in that test may merely
    // follow from this one.
    void Show(int first, int last)
    {
        chart->SetDisplayedDates(chart->DateAxis()->GetDate(first), chart->DateAxis()->GetDate(last));
        ASSERT_EQ(chart->FirstIndex(), first);
        ASSERT_EQ(chart->LastIndex(), last);
    }
    // Paints into an off-screen image, so the chart goes through its drawing code without having
    // to be visible.
    void Render()
    {
        QImage image(chart->size(), QImage::Format_RGB32);
        QPainter painter(&image);
        chart->PaintChart(painter, chart->rect(), pmScreen);
    }
    // Sends whole notches: Qt reports 120 units of angle for one. A positive count is the wheel
    // turned away from the user, which the cases below expect to move to later dates or, with
    // Ctrl, to zoom in.
    void Wheel(int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF at(100, 100);
        QWheelEvent event(at, chart->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart.get(), &event);
    }
    int X(int index) const { return chart->DateAxis()->IndexToX(index); }
    void Mouse(QEvent::Type type, int x, int y, Qt::MouseButton button)
    {
        const QPointF at(x, y);
        // Qt passes the buttons held after the event. A press or a move of the drag therefore
        // carries the left button, while the release that ends it carries none.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, chart->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(chart.get(), &event);
    }
    // sendEvent delivers straight to the chart and returns once the event is handled, so neither
    // keyboard focus nor a running event loop is needed.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(chart.get(), &event);
    }
};

} // namespace

TEST(ChartNavigation, ScrollWheelAndZoomSteps)
{
    // This is an application-wide setting that can differ between desktops. The wheel cases below
    // are worked out for three lines a notch.
    QApplication::setWheelScrollLines(3);
    struct Case {
        const char* why;
        int first, last;
        std::function<void(NavigationChart&)> action;
        int wantFirst, wantLast;
    };
    // The wheel figures fit lines times span divided by 50, cut to a whole number: 3 * 200 / 50 is
    // 12, and 3 * 199 / 50 is 11.94, so 11. Over a span of 10 that would give 0, and the move is
    // the three lines instead. An arrow key counts as one line, so a span of 100 moves 2. Zooming
    // in takes a span of 100 to 67, hence 133 to 200; zooming out takes 20 to 30, and as 25 - 30
    // falls before the axis, the view becomes 0 to 30.
    const std::vector<Case> cases = {
        {"zoom in keeps the right end and shows two thirds", 100, 200, [](NavigationChart& c) { c.chart->ZoomIn(); },
         133, 200},
        {"zoom out shows half as much again", 100, 200, [](NavigationChart& c) { c.chart->ZoomOut(); }, 50, 200},
        {"zoom in stops below five slots", 100, 103, [](NavigationChart& c) { c.chart->ZoomIn(); }, 100, 103},
        {"zoom out from three slots shows eleven", 100, 102, [](NavigationChart& c) { c.chart->ZoomOut(); }, 92, 102},
        {"zoom out near the start keeps the left end", 5, 25, [](NavigationChart& c) { c.chart->ZoomOut(); }, 0, 30},
        {"a notch of three lines over 200 slots moves 12", 50, 250, [](NavigationChart& c) { c.Wheel(1); }, 62, 262},
        {"over 199 slots it moves 11", 50, 249, [](NavigationChart& c) { c.Wheel(1); }, 61, 260},
        {"over 10 slots it moves the three lines", 50, 60, [](NavigationChart& c) { c.Wheel(-1); }, 47, 57},
        {"wheel down scrolls to earlier dates, stopping at the first slot", 2, 102,
         [](NavigationChart& c) { c.Wheel(-1); }, 0, 100},
        {"scrolling past the end keeps the width", 200, 305, [](NavigationChart& c) { c.chart->Scroll(5); }, 204, 309},
        {"ctrl and the wheel zoom", 100, 200, [](NavigationChart& c) { c.Wheel(1, Qt::ControlModifier); }, 133, 200},
        {"ctrl and wheel down zoom out", 100, 200, [](NavigationChart& c) { c.Wheel(-1, Qt::ControlModifier); }, 50,
         200},
        {"shift and the wheel do nothing", 100, 200, [](NavigationChart& c) { c.Wheel(1, Qt::ShiftModifier); }, 100,
         200},
        {"the whole range", 100, 200, [](NavigationChart& c) { c.chart->ShowWholeRange(); }, 0, 309},
        // Keys on the focused chart.
        {"Home shows the first slots", 100, 200, [](NavigationChart& c) { c.Key(Qt::Key_Home); }, 0, 100},
        {"End shows the last slots", 100, 200, [](NavigationChart& c) { c.Key(Qt::Key_End); }, 209, 309},
        {"the left arrow steps back as a wheel line", 100, 200, [](NavigationChart& c) { c.Key(Qt::Key_Left); }, 98,
         198},
        {"the right arrow steps on", 100, 200, [](NavigationChart& c) { c.Key(Qt::Key_Right); }, 102, 202},
        {"page up moves a whole view", 150, 200, [](NavigationChart& c) { c.Key(Qt::Key_PageUp); }, 100, 150},
        {"plus zooms in", 100, 200, [](NavigationChart& c) { c.Key(Qt::Key_Plus); }, 133, 200},
        {"minus zooms out", 100, 200, [](NavigationChart& c) { c.Key(Qt::Key_Minus); }, 50, 200},
        {"alt and a key do nothing", 100, 200, [](NavigationChart& c) { c.Key(Qt::Key_Home, Qt::AltModifier); }, 100,
         200},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        // A new chart for each case keeps the cases independent of their order and of one
        // another's zoom or scroll.
        NavigationChart c;
        ASSERT_EQ(c.Count(), 310);
        c.Show(k.first, k.last);
        k.action(c);
        EXPECT_EQ(c.chart->FirstIndex(), k.wantFirst);
        EXPECT_EQ(c.chart->LastIndex(), k.wantLast);
        // The range is held both as indices and as dates; the two have to agree after each action,
        // including those that change nothing.
        EXPECT_EQ(c.chart->DisplayedFirst(), c.chart->DateAxis()->GetDate(c.chart->FirstIndex()));
        EXPECT_EQ(c.chart->DisplayedLast(), c.chart->DateAxis()->GetDate(c.chart->LastIndex()));
    }
}

TEST(ChartNavigation, VisibleRangeRules)
{
    {
        SCOPED_TRACE("never more than one slot per pixel");
        NavigationChart c(200);
        // The zones left and right of the plot take their share of the 200 pixels, so only the
        // remainder can hold slots.
        const int width = 200 - c.chart->LeftZoneWidth() - c.chart->RightZoneWidth();
        c.chart->ShowWholeRange();
        c.chart->UpdateVisibleRange();
        EXPECT_EQ(c.chart->LastIndex(), 309);
        // With fewer pixels than the 310 slots the view gives way at its old end: the last index
        // stays 309 and the first becomes 309 less the plot width.
        EXPECT_EQ(c.chart->LastIndex() - c.chart->FirstIndex(), width);
    }
    {
        SCOPED_TRACE("dates between slots snap to the slots inside them");
        NavigationChart c;
        // Half a day before slot 10 lies between 9 and 10, and half a day after slot 20 lies
        // between 20 and 21. Both ends move inwards, so no slot outside the requested dates
        // appears.
        c.chart->SetDisplayedDates(c.chart->DateAxis()->GetDate(10) - 0.5, c.chart->DateAxis()->GetDate(20) + 0.5);
        EXPECT_EQ(c.chart->FirstIndex(), 10);
        EXPECT_EQ(c.chart->LastIndex(), 20);
        EXPECT_EQ(c.chart->DisplayedFirst(), c.chart->DateAxis()->GetDate(10));
    }
}

TEST(ChartNavigation, FollowsNewDataOnlyAtTheEdgeItShows)
{
    NavigationChart c;
    auto addBar = [&c] {
        // The last bar is copied, not referenced, because push_back may move the vector's storage.
        // Its date is needed afterwards to report from where the data has changed.
        const TFakeBar last = c.source->bars.back();
        c.source->bars.push_back({last.date + 1, 10, 11, 12, 9, 100});
        c.source->DoDataLoaded(last.date);
    };
    // The view ends on the last slot of the axis, which is a margin slot and not a bar. One more
    // bar lengthens the axis to 311 slots, and the view has to follow to index 310.
    c.Show(250, 309);
    addBar();
    EXPECT_EQ(c.Count(), 311);
    EXPECT_EQ(c.chart->LastIndex(), 310) << "the newest slot stays in view";
    EXPECT_EQ(c.chart->DisplayedLast(), c.chart->DateAxis()->GetLastDate());

    c.Show(100, 200);
    // Dates are kept for the comparison because they identify what the user was looking at,
    // whatever happens to the indices.
    const TDateTime first = c.chart->DisplayedFirst(), last = c.chart->DisplayedLast();
    addBar();
    EXPECT_EQ(c.chart->DisplayedFirst(), first) << "a view in the past stays there";
    EXPECT_EQ(c.chart->DisplayedLast(), last);
}

TEST(ChartNavigation, ZoomRectangleAndItsUndo)
{
    NavigationChart c;
    c.Show(100, 200);
    TChartWindow* pane = c.chart->GetWindow(0);
    TMainChart* s = c.series;
    const int y1 = pane->Top() + 40, y2 = pane->Top() + 140;
    const TScaleType before = s->ScaleType();
    // The cases recognise a changed scale by its turning manual, so a scale that was manual from
    // the start would prove nothing.
    ASSERT_NE(before, stManual);

    struct Case {
        const char* why;
        int x1, x2, y1, y2;
        bool datesChange, scaleChanges;
    };
    // The x positions are computed once, for the range 100 to 200. They stay right for the later
    // cases because each undo brings that range back. The flat rectangle is 2 pixels high, too
    // little to count as a choice of prices.
    const std::vector<Case> cases = {
        {"a rectangle zooms both ways", c.X(120), c.X(150), y1, y2, true, true},
        {"a flat rectangle changes only the dates", c.X(120), c.X(150), y1, y1 + 2, true, false},
        {"a rectangle without width changes only the scale", c.X(120), c.X(120), y1, y2, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        // Needed in each round, since FinishZoom puts the mouse mode back to normal.
        c.chart->SetMouseMode(mmZoom);
        pane->BeginZoom(k.x1, k.y1);
        pane->UpdateZoom(k.x2, k.y2);
        EXPECT_EQ(pane->ZoomState(), 2);
        pane->FinishZoom();
        EXPECT_EQ(c.chart->GetMouseMode(), mmNormal);
        EXPECT_EQ(pane->ZoomState(), 0);
        ASSERT_TRUE(c.chart->CanUndoZoom());
        if (k.datesChange) {
            EXPECT_EQ(c.chart->FirstIndex(), 120);
            EXPECT_EQ(c.chart->LastIndex(), 150);
        } else {
            EXPECT_EQ(c.chart->FirstIndex(), 100);
            EXPECT_EQ(c.chart->LastIndex(), 200);
        }
        EXPECT_EQ(s->ScaleType() == stManual, k.scaleChanges);
        if (k.scaleChanges) {
            EXPECT_GT(s->ScaleMax(), s->ScaleMin());
        }
        c.chart->UndoZoom();
        EXPECT_FALSE(c.chart->CanUndoZoom());
        EXPECT_EQ(c.chart->FirstIndex(), 100);
        EXPECT_EQ(c.chart->LastIndex(), 200);
        EXPECT_EQ(s->ScaleType(), before);
    }

    // A scale changed by hand after the zoom is not undone.
    c.chart->SetMouseMode(mmZoom);
    pane->BeginZoom(c.X(120), y1);
    pane->UpdateZoom(c.X(150), y2);
    pane->FinishZoom();
    // Raising the maximum by 1 makes the scale differ from the one the zoom set. The undo then has
    // to leave the scale manual while still restoring the dates.
    s->SetScaleMax(s->ScaleMax() + 1);
    c.chart->UndoZoom();
    EXPECT_EQ(s->ScaleType(), stManual);
    EXPECT_EQ(c.chart->FirstIndex(), 100) << "the dates still go back";

    // Reset: scales back to the screen, whole axis, empty history.
    c.chart->SetMouseMode(mmZoom);
    pane->BeginZoom(c.X(120), y1);
    pane->UpdateZoom(c.X(150), y2);
    pane->FinishZoom();
    // The scale is already manual before this last zoom, left so by the undo above. Going back one
    // step could not give stScreen, so the check tells a reset from an undo.
    c.chart->ResetZoom();
    EXPECT_FALSE(c.chart->CanUndoZoom());
    EXPECT_EQ(s->ScaleType(), stScreen);
    EXPECT_EQ(c.chart->FirstIndex(), 0);
    EXPECT_EQ(c.chart->LastIndex(), 309);
}

TEST(ChartNavigation, PanKeepsTheSlotUnderTheMouse)
{
    NavigationChart c;
    c.Show(100, 200);
    c.Render();
    TChartWindow* pane = c.chart->GetWindow(0);
    // The anchor is the pixel where slot 150 lies. Panning to the pixel of slot 140 has to bring
    // slot 150 there, which shifts the view ten slots later, from 100 to 110.
    pane->SetPanAnchor(c.X(150));
    pane->Pan(c.X(140), 0);
    EXPECT_EQ(c.chart->FirstIndex(), 110);
    EXPECT_EQ(c.chart->LastIndex(), 210);
    // 3000 pixels is more than the chart is wide, so the pan runs into the start of the axis. The
    // span of 100 is kept and the view is not squeezed.
    pane->Pan(c.X(140) + 3000, 0);
    EXPECT_EQ(c.chart->FirstIndex(), 0) << "stops at the first slot";
    EXPECT_EQ(c.chart->LastIndex(), 100);
}

// The Moving Hand dragged the same way in one move and in many small ones,
// painted after each move as on screen or not: the chart moves as far each
// time and the slot taken stays under the pointer, within the plot and out
// of it.
TEST(ChartNavigation, ADragPansAsFarInSmallMovesAsInOneAndKeepsTheSlotUnderThePointer)
{
    struct TCase {
        const char* Why;
        int Moves;
        bool Painted;
    };
    const TCase cases[] = {
        {"one move", 1, true},
        {"twenty moves, painted after each", 20, true},
        {"a move a pixel, painted after each", 200, true},
        {"twenty moves with no paint between", 20, false},
    };
    for (const int distance : {-200, 200}) {
        // -1 marks that no result is known yet. The single move sets the value for this direction,
        // and the other cases must match it exactly, so rounding in small moves may not add up.
        int wantFirst = -1;
        for (const TCase& k : cases) {
            NavigationChart c;
            // Leaves 100 slots before the view and 109 after it, giving the drag room in both
            // directions.
            c.Show(100, 200);
            c.Render();
            c.chart->SetMouseMode(mmPan);
            const int y = c.chart->GetWindow(0)->PlotRect().center().y();
            const int from = c.X(150);
            c.Mouse(QEvent::MouseButtonPress, from, y, Qt::LeftButton);
            for (int i = 1; i <= k.Moves; ++i) {
                // Multiplying before dividing keeps the integer steps even: 200 * i / 20 gives 10,
                // 20, 30 and so on, and the last step lands exactly on the full distance.
                c.Mouse(QEvent::MouseMove, from + distance * i / k.Moves, y, Qt::NoButton);
                if (k.Painted)
                    c.Render();
            }
            c.Mouse(QEvent::MouseButtonRelease, from + distance, y, Qt::LeftButton);
            c.Render();
            EXPECT_EQ(c.chart->LastIndex() - c.chart->FirstIndex(), 100) << k.Why;
            // Goes from the pointer's pixel back to a date and then to an index, which must be the
            // slot that was grabbed.
            EXPECT_EQ(c.chart->DateAxis()->DateToIndex(true, c.chart->DateAxis()->XToDate(from + distance)), 150)
                << k.Why << ", dragged " << distance << " px: the slot taken is under the pointer";
            if (wantFirst < 0)
                wantFirst = c.chart->FirstIndex();
            EXPECT_EQ(c.chart->FirstIndex(), wantFirst) << k.Why << ", dragged " << distance << " px";
            c.chart->SetMouseMode(mmNormal);
        }
    }
}

TEST(ChartNavigation, HintTextAndPlacement)
{
    NavigationChart c;
    c.source->bars[5].volume = 0;
    // Bars already loaded were edited, so the data is reported with -1, a date before all of them,
    // and not with the date of the last bar as when one is appended.
    c.source->DoDataLoaded(-1);
    const TDateTime date = c.source->bars[4].date;
    QString text;
    c.chart->GetHintText(text, 12.5, date);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Two lines for date and value, two for the symbol and bar number, then open, high, low, close
    // and volume make nine.
    ASSERT_EQ(lines.size(), 9) << text.toStdString();
    int y, m, d;
    DecodeDate(date, y, m, d);
    EXPECT_EQ(lines[0], QStringLiteral("Date/Time: ") + QLocale().toString(QDate(y, m, d), QLocale::ShortFormat))
        << "a daily bar has no time of day";
    // The bar's prices show one decimal at most (14.5): every price of the
    // hint is written with one.
    EXPECT_EQ(lines[1], QStringLiteral("Value: 12.5")) << "in the series' scale of 1/100";
    EXPECT_EQ(lines[2], QStringLiteral("TEST"));
    EXPECT_EQ(lines[3], QStringLiteral("Bar number: 4"));
    EXPECT_EQ(lines[4], QStringLiteral("   O: 14.0"));
    EXPECT_EQ(lines[7], QStringLiteral("   C: 14.5"));
    EXPECT_EQ(lines[8], QStringLiteral("   V: 100"));
    c.chart->GetHintText(text, 1, c.source->bars[5].date);
    EXPECT_FALSE(text.contains(QStringLiteral("V: "))) << "no volume line for a volume of 0";
    // Half a day after a daily bar no bar matches, which leaves just the date and value lines.
    c.chart->GetHintText(text, 1, date + 0.5);
    EXPECT_EQ(text.split(QStringLiteral("\r\n")).size(), 2) << "no bar at the date adds nothing";
    // A low read from single precision a hair below 1691.30 counts, and is
    // written with, the two decimals of the bar's other prices.
    c.series->SetPriceScale(ps10000th);
    c.source->singlePrices = true;
    c.source->bars[6] = {c.source->bars[6].date, 1695.09, 1711.99, 1712.5, 1691.2999267578125, 100};
    c.source->DoDataLoaded(-1);
    c.chart->GetHintText(text, 1700, c.source->bars[6].date);
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n   H: 1712.50\r\n   L: 1691.30\r\n"))) << text.toStdString();

    // Below and to the right of the point; near the chart's bottom and right
    // edges above and to the left of it, inside the chart.
    const QRect chart =
        QRect(c.chart->mapToGlobal(QPoint(0, 0)), c.chart->size()) & QGuiApplication::primaryScreen()->geometry();
    const QPoint at = chart.topLeft() + QPoint(50, 50);
    c.chart->ShowChartHint(QStringLiteral("Hint"), at, true);
    EXPECT_TRUE(c.chart->HintShowing());
    EXPECT_EQ(c.chart->HintRect().topLeft(), at + QPoint(4, 33)) << "below and to the right";
    const QString tall = QStringLiteral("Value\r\nOpen\r\nHigh\r\nLow\r\nClose\r\nStudy\r\nOther symbol");
    // The crosshair asks for its hint 29 pixels above the pointer.
    const QPoint pointer = chart.bottomRight() - QPoint(10, 10);
    // The usual offset of 33 below the requested point would put the hint 4 pixels under the
    // pointer. The pointer is only 10 pixels from the bottom, so seven lines cannot fit there and
    // the hint has to flip upwards, and to the left as well.
    c.chart->ShowChartHint(tall, pointer - QPoint(0, 29), true);
    const QRect r = c.chart->HintRect();
    EXPECT_TRUE(chart.contains(r)) << "inside the chart";
    EXPECT_EQ(r.bottom(), pointer.y() - 8) << "above the pointer near the bottom";
    EXPECT_EQ(r.right(), pointer.x() - 5) << "left of the pointer near the right edge";
    c.chart->HideHint();
    EXPECT_FALSE(c.chart->HintShowing());
    c.chart->ShowChartHint(QStringLiteral("Later"), QPoint(50, 50), false);
    EXPECT_FALSE(c.chart->HintShowing()) << "waits for the hint pause";
    // The delayed hint appears only while events are processed, so the test runs them until it
    // shows. The calls above that pass true show it at once.
    EXPECT_TRUE(ProcessUntil([&] { return c.chart->HintShowing(); }));
    c.chart->HideHint();
}

// On the row of a price label the crosshair reads that label's value, in
// the decimals of the bar's prices: no pixel noise.
TEST(ChartNavigation, TheCrosshairOnALabelsRowReadsTheLabel)
{
    NavigationChart c;
    c.chart->show();
    c.Render();
    c.chart->SetMouseMode(mmCrossHair);
    TChartWindow* pane = c.chart->GetWindow(0);
    const std::vector<std::pair<int, QString>> labels = pane->RightZoneAxis()->Labels();
    ASSERT_GE(labels.size(), 3u);
    const int x = pane->PlotRect().center().x();
    // Labels at or above the plot's top edge are skipped, because the pointer has to be inside the
    // plot for the crosshair to read a value.
    for (const auto& [row, label] : labels) {
        if (row <= pane->PlotRect().top())
            continue;
        pane->UpdateCursorAndHint(Qt::NoButton, x, row);
        const QStringList lines = c.chart->HintText().split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 2) << c.chart->HintText().toStdString();
        // The first 7 characters are the prefix "Value: ". Comparing numbers and not text lets 14
        // match 14.0.
        EXPECT_EQ(lines[1].mid(7).toDouble(), label.toDouble())
            << lines[1].toStdString() << " on the row of " << label.toStdString();
    }
    c.chart->SetMouseMode(mmNormal);
}

TEST(ChartNavigation, CrosshairAndZoomFrameAreDrawnOverTheBuffer)
{
    NavigationChart c;
    c.chart->SetColor(clBlack);
    c.chart->show();
    c.chart->SetMouseMode(mmCrossHair);
    const QPoint at(300, c.chart->GetWindow(0)->Top() + 100);
    c.chart->SetCrossHairPos(at);
    QImage shot = c.chart->grab().toImage();
    shot.save(ScreenshotPath(QStringLiteral("chart_crosshair.png")));
    const QRgb white = qRgb(255, 255, 255);
    // Sampled 37 pixels below the crossing, and the next one 41 to its left, so that each check
    // sees one line alone and not the point where both meet.
    EXPECT_EQ(shot.pixel(at.x(), at.y() + 37), white) << "vertical line";
    EXPECT_EQ(shot.pixel(at.x() - 41, at.y()), white) << "horizontal line";
    // Taken after the first grab, so the initial painting is already counted. The second grab must
    // show the line at its new place without raising the count.
    const int repaints = c.chart->RepaintCount();
    c.chart->SetCrossHairPos(QPoint(310, at.y()));
    shot = c.chart->grab().toImage();
    EXPECT_NE(shot.pixel(at.x(), at.y() + 37), white) << "the old line is gone";
    EXPECT_EQ(c.chart->RepaintCount(), repaints) << "moving the crosshair does not repaint the chart";
    c.chart->SetMouseMode(mmNormal);
}
