/*
 * Drives a chart with synthetic mouse, key and context menu events and checks what they do to its
 * mode, selection, tools, panes, cursors, hints and menus. MouseChart builds a chart with a price
 * series and a study, paints it once so that objects can be hit, and turns bars, tools and empty
 * plot into pixel positions to click. Events are delivered synchronously, so each check can follow
 * its event directly. Placing a tool starts with BeginToolPlacement, goes on with a press in a
 * pane, and ends with a drag or a second click.
 */
#include "ChartFakes.h"

#include "chart/ChartCursors.h"
#include "chart/ChartWindow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>

namespace fake {

// A drawing tool double named like a real tool class, so that its placement
// cursor is that class's: a straight line between its nodes, hit within 2
// pixels of the line and on a handle within 3 pixels of a node (only while
// selected, as tools do).
class TFibonacciRetracement : public TCustomChartTool {
    Q_OBJECT
public:
    // The nodes are created here but have no place yet; tests set them through Tool or let a
    // placement do it. Because the class uses Q_OBJECT inside a .cpp file, the .moc include at the
    // end of this file is required.
    explicit TFibonacciRetracement(QObject* Owner, int Nodes = 2) : TCustomChartTool(Owner)
    {
        NameAfterClass();
        SetNodeCount(Nodes);
    }
    // These two fields are the answers of the overrides below. No test changes dragPlace, while
    // edit is switched on by the test of tools that open their properties.
    bool dragPlace = true;
    bool edit = false;

    bool PlaceByDragging() const override { return dragPlace; }
    bool EditAfterPlacement() const override { return edit; }
    void GetHint(QString& Text) const override { Text = QStringLiteral("retracement"); }
    QPoint Node(int i) const
    {
        // Gives the node's pixel position on the chart. The value is converted by the source's
        // axis, so a source must be set before this is called; HitTest checks that first.
        return {Chart()->DateAxis()->DateToX(false, GetNodeDate(i)),
                Source()->GetScaleAxis()->ValueToY(GetNodeValue(i))};
    }
    bool HitTest(int X, int Y, bool& OnHandle) override
    {
        OnHandle = false;
        // With fewer than two nodes there is no line to measure, so a one-node tool is never hit.
        if (!Source() || NodeCount() < 2)
            return false;
        const QPoint a = Node(0), b = Node(1);
        // Handles are tried before the line, because the ends of the line lie within reach of both
        // and a press there should move one node rather than the whole tool.
        if (Chart()->SelectedTool() == this)
            for (int i = 0; i < 2; ++i)
                if (std::abs(X - Node(i).x()) <= 3 && std::abs(Y - Node(i).y()) <= 3)
                    return OnHandle = true;
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        const double len = std::hypot(dx, dy);
        // Both nodes coincide right after a placing click. The distance to that single point is
        // used then, as the formulas below would divide by zero.
        if (len == 0)
            return std::hypot(X - a.x(), Y - a.y()) <= 2;
        // t is the position of the point's projection along the line, 0 at the first node and 1 at
        // the second; values outside that range lie beyond an end. For nodes (0, 0) and (100, 0)
        // and the point (50, 2), t is 5000 / 10000 = 0.5.
        const double t = ((X - a.x()) * dx + (Y - a.y()) * dy) / (len * len);
        if (t < 0 || t > 1)
            return false;
        // The cross product divided by the length is the distance to the line. In the same example
        // it is |50 * 0 - 2 * 100| / 100 = 2, which is still a hit.
        return std::abs((X - a.x()) * dy - (Y - a.y()) * dx) / len <= 2;
    }
};

} // namespace fake

namespace {

using fake::TFibonacciRetracement;

// The study double with the hit map of the screen pass.
class TStudyLine : public TTestGraphics {
public:
    using TTestGraphics::TTestGraphics;
    void Paint(QPainter& Canvas, const QRect& Rect, int Pass, TDateTime First, TDateTime Last, TChartAxis* Axis,
               TDateAxis* DateAxis) override
    {
        // Calls the common base by name before the double's own painting, so both run in this
        // pass.
        TCustomChartGraphics::Paint(Canvas, Rect, Pass, First, Last, Axis, DateAxis);
        TTestGraphics::Paint(Canvas, Rect, Pass, First, Last, Axis, DateAxis);
    }
};

// 60 daily bars (close 10 + i) in the first pane and a study line in a
// second pane, laid out on a 600 x 400 chart.
struct MouseChart : SeriesChart {
    TTestGraphics* study = nullptr;
    int clicks = 0;

    MouseChart()
    {
        // Set on entry and again in the destructor, since a test may leave the chart in another
        // mode, as the cursor test does with the crosshair.
        chart->SetMouseMode(mmNormal);
        chart->resize(600, 400);
        chart->SetPeriodicity(cpDaily);
        std::vector<TDateTime> dates;
        // Weekends are not skipped, so bar i lies exactly i days after the first date, and bars 10
        // and 30 are 20 slots apart.
        for (int i = 0; i < 60; ++i)
            dates.push_back(EncodeDate(2021, 3, 1) + i);
        Load(dates);
        study = new TStudyLine(chart.get());
        study->SetWindow(chart->AddWindow(false));
        // Layout has to come after the second pane is added and before the paint, because the
        // point helpers and the hit map depend on where the panes lie.
        chart->AlignControls();
        chart->OnClick = [this](QObject*) { ++clicks; };
        Render();
    }
    ~MouseChart() { chart->SetMouseMode(mmNormal); }

    void Render()
    {
        // Draws into an image off screen, so the chart need not be shown. Call it again after
        // panes move, or hit tests would work from the old picture.
        QImage image(chart->size(), QImage::Format_RGB32);
        QPainter painter(&image);
        chart->PaintChart(painter, chart->rect(), pmScreen);
    }
    TChartWindow* Pane(int i) const { return chart->GetWindow(i); }
    // The point of bar Bar's close on the series' axis.
    QPoint Bar(int bar) const
    {
        // Field 3 is the close.
        return {chart->DateAxis()->IndexToX(bar), series->GetScaleAxis()->ValueToY(series->GetValue(bar, 3))};
    }
    // A point of the first pane's plot far above the bars.
    QPoint Empty() const { return {chart->DateAxis()->IndexToX(10), Pane(0)->PlotRect().top() + 8}; }
    QPoint StudyPoint() const
    {
        // Only the x comes from pane 1; the y comes from the study's own axis. The point therefore
        // stays on the study after it has moved to another pane, which the drop test relies on.
        const QRect r = Pane(1)->PlotRect();
        return {r.left(), study->GetScaleAxis()->ValueToY(study->values[0])};
    }

    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // Qt wants the button that caused the event and, apart from it, the buttons held
        // afterwards. A release thus names the left button but reports none held, and a move names
        // no button even during a drag.
        QMouseEvent event(type, QPointF(at), chart->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(chart.get(), &event);
    }
    void Press(QPoint at) { Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void Release(QPoint at) { Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    // Without the second argument this is a hover; a drag with the button down passes
    // Qt::LeftButton.
    void Move(QPoint at, Qt::MouseButtons buttons = Qt::NoButton)
    {
        Send(QEvent::MouseMove, at, Qt::NoButton, buttons);
    }
    void Click(QPoint at)
    {
        Press(at);
        Release(at);
    }
    void DoubleClick(QPoint at)
    {
        // Follows Qt's order of press, release, double click, release. The first press has already
        // selected what lies under the mouse when the double click arrives.
        Click(at);
        Send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        Release(at);
    }
    void RightClick(QPoint at)
    {
        // Sends the context menu event alone, with no right button press before it.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, chart->mapToGlobal(at));
        QApplication::sendEvent(chart.get(), &event);
    }
    // A two-node tool on the series from bar a's close to bar b's close.
    TFibonacciRetracement* Tool(int a, int b)
    {
        auto* tool = new TFibonacciRetracement(chart.get());
        tool->SetNodeDate(0, series->GetDate(a));
        // Both nodes lie 20 above the closes of their bars, so the tool runs above the bars
        // instead of through them and the two can be pressed separately.
        tool->SetNodeValue(0, series->GetValue(a, 3) + 20);
        tool->SetNodeDate(1, series->GetDate(b));
        tool->SetNodeValue(1, series->GetValue(b, 3) + 20);
        tool->SetSource(series);
        return tool;
    }
    QPoint ToolPoint(TFibonacciRetracement* tool, double t) const
    {
        const QPoint a = tool->Node(0), b = tool->Node(1);
        // t runs from 0 at node 0 to 1 at node 1. Rounding to the nearest pixel keeps the point
        // within the 2 pixels that HitTest allows: a width of 201 at t = 0.5 gives 100.5, which
        // becomes 101.
        return {a.x() + int(std::lround((b.x() - a.x()) * t)), a.y() + int(std::lround((b.y() - a.y()) * t))};
    }
};

} // namespace

TEST(ChartMouse, APressSelectsTheTopmostToolOrObjectAndFiresOnClick)
{
    MouseChart c;
    TFibonacciRetracement* tool = c.Tool(10, 30);
    struct Case {
        const char* why;
        // A function rather than a fixed point, so the position is worked out when the case runs.
        std::function<QPoint()> at;
        QObject* active;
        QObject* selected;
        TChartMouseMode mode;
    };
    const Case cases[] = {
        {"a price bar selects the series", [&] { return c.Bar(20); }, c.series, nullptr, mmNormal},
        {"a tool above the bars is selected and its drag starts", [&] { return c.ToolPoint(tool, 0.5); }, nullptr, tool,
         mmDragHandle},
        {"empty plot clears the selection", [&] { return c.Empty(); }, nullptr, nullptr, mmNormal},
        {"the study of the second pane", [&] { return c.StudyPoint(); }, c.study, nullptr, mmNormal},
    };
    // The cases share one chart and run in order, so the expected count grows by one with each
    // press, including the press on empty plot.
    int clicks = 0;
    for (const Case& k : cases) {
        c.Press(k.at());
        EXPECT_EQ(c.chart->ActiveChart(), k.active) << k.why;
        EXPECT_EQ(c.chart->SelectedTool(), k.selected) << k.why;
        EXPECT_EQ(c.chart->GetMouseMode(), k.mode) << k.why;
        EXPECT_EQ(c.clicks, ++clicks) << k.why;
        c.Release(k.at());
        EXPECT_EQ(c.chart->GetMouseMode(), mmNormal) << k.why;
    }
    EXPECT_EQ(c.chart->CurrentWindow(), c.Pane(1)) << "the pane of the last press is the current pane";
}

// Inside a window, as a chart window holds it: the window sees every press
// the chart lets pass on, and the second click still places the tool.
TEST(ChartMouse, PlacingATwoNodeToolByAClickKeepsTheDragUntilTheSecondNodeMoves)
{
    ChartApp();
    // Must be declared before the fixture. Locals are destroyed in reverse order, so the chart
    // goes first and leaves its parent; otherwise the window would delete a child that the fixture
    // still owns.
    QWidget window;
    MouseChart c;
    c.chart->setParent(&window);
    window.show();
    auto* tool = new TFibonacciRetracement(c.chart.get());
    c.chart->BeginToolPlacement(tool);
    const QPoint p = c.Empty(), q = p + QPoint(120, 40);
    c.Move(p);
    EXPECT_EQ(c.chart->ChartCursor(), ccFibonacciRetracement);
    // The press puts both nodes at p. The release at the same spot does not end the placement,
    // which goes on as a drag of node 1 with no button held.
    c.Click(p);
    EXPECT_EQ(tool->Source(), c.series) << "the pane's first object takes the tool";
    EXPECT_EQ(c.chart->PendingTool(), nullptr);
    EXPECT_EQ(c.chart->SelectedTool(), tool);
    EXPECT_EQ(tool->GetNodeDate(0), c.chart->DateAxis()->XToDate(p.x()));
    EXPECT_EQ(c.chart->GetMouseMode(), mmDragHandle) << "both nodes still coincide";
    ASSERT_NE(c.chart->HotPoint(), nullptr);
    EXPECT_EQ(c.chart->HotPoint()->HandleIndex(), 1);

    EXPECT_TRUE(TOrvelChart::CursorClipRect().isEmpty()) << "the pointer is free to reach menus and other windows";
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // A hover, with no button down, is enough to drag the node here.
    c.Move(q);
    EXPECT_EQ(tool->GetNodeDate(1), c.chart->DateAxis()->XToDate(q.x())) << "the second node follows the mouse";
    EXPECT_EQ(tool->GetNodeDate(0), c.chart->DateAxis()->XToDate(p.x()));
    // The second click lands a little off the last move.
    const QPoint r = q + QPoint(9, 6);
    c.Click(r);
    EXPECT_EQ(c.chart->GetMouseMode(), mmNormal);
    EXPECT_TRUE(TOrvelChart::CursorClipRect().isEmpty());
    EXPECT_EQ(c.chart->HotPoint(), nullptr);
    EXPECT_EQ(c.chart->SelectedTool(), tool);
    EXPECT_EQ(tool->GetNodeDate(0), c.chart->DateAxis()->XToDate(p.x())) << "the first click's node stays";
    EXPECT_EQ(tool->GetNodeDate(1), c.chart->DateAxis()->XToDate(r.x())) << "the second click places node 1";
    EXPECT_NEAR(tool->GetNodeValue(1), c.series->GetScaleAxis()->YToValue(r.y()), 1e-9);
}

// A tool placed by two clicks whose second click falls in another pane is
// made in the pane of its first click, its second node at the nearest row
// of that pane: never a tool whose nodes coincide.
TEST(ChartMouse, ASecondClickInAnotherPaneClampsTheNodeToTheToolsPane)
{
    for (const bool dragged : {false, true}) {
        SCOPED_TRACE(dragged ? "placed by a press and a drag" : "placed by two clicks");
        // A new chart for each way of placing, so nothing is left over from the first round.
        MouseChart c;
        c.chart->show();
        auto* tool = new TFibonacciRetracement(c.chart.get());
        c.chart->BeginToolPlacement(tool);
        const QPoint p = c.Empty();
        const QRect other = c.Pane(1)->PlotRect();
        // Lies 150 pixels to the right of p and in the second pane, so its date can be used as it
        // is while its row is outside the tool's pane.
        const QPoint q(p.x() + 150, other.center().y());
        ASSERT_TRUE(other.contains(q));
        if (dragged) {
            c.Press(p);
            c.Move(q, Qt::LeftButton);
            c.Release(q);
        } else {
            c.Click(p);
            c.Move(q);
            c.Click(q);
        }
        EXPECT_EQ(c.chart->GetMouseMode(), mmNormal) << "the tool is placed";
        EXPECT_EQ(tool->Source(), c.series) << "in the pane of the first click";
        EXPECT_EQ(tool->GetNodeDate(1), c.chart->DateAxis()->XToDate(q.x()));
        // Rows grow downwards, so for a pointer below the first pane the nearest row is the bottom
        // of that pane's plot.
        EXPECT_NEAR(tool->GetNodeValue(1), c.series->GetScaleAxis()->YToValue(c.Pane(0)->PlotRect().bottom()), 1e-9)
            << "the second node on the first pane's last row";
        EXPECT_NE(tool->GetNodeValue(0), tool->GetNodeValue(1));
    }
}

TEST(ChartMouse, APressOutsideTheChartEndsAClickPlacedToolsDragAndReachesItsWidget)
{
    MouseChart c;
    c.chart->show();
    QWidget other;
    other.show();
    int otherPresses = 0;
    struct TCount : QObject {
        int& n;
        explicit TCount(int& count) : n(count) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The comparison adds 1 for a press and 0 for other events. Returning false lets the
            // event go on to the widget.
            n += e->type() == QEvent::MouseButtonPress;
            return false;
        }
    } count(otherPresses);
    other.installEventFilter(&count);
    auto* tool = new TFibonacciRetracement(c.chart.get());
    c.chart->BeginToolPlacement(tool);
    const QPoint p = c.Empty();
    c.Click(p);
    // The drag must still be open here, or the checks after the outside press would prove nothing.
    ASSERT_EQ(c.chart->GetMouseMode(), mmDragHandle);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), other.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The event goes to the other widget, not to the chart, so the chart has to notice a press
    // that is not addressed to it.
    QApplication::sendEvent(&other, &press);
    EXPECT_EQ(otherPresses, 1) << "the other widget takes the press";
    EXPECT_EQ(c.chart->GetMouseMode(), mmNormal);
    EXPECT_EQ(c.chart->HotPoint(), nullptr);
    EXPECT_EQ(tool->GetNodeDate(1), tool->GetNodeDate(0)) << "the tool stays where the click placed it";
    c.Move(p + QPoint(80, 30));
    EXPECT_EQ(tool->GetNodeDate(1), tool->GetNodeDate(0)) << "the pointer no longer drags the second node";
}

TEST(ChartMouse, ACursorClipKeepsEveryPointOnItsNearestInsidePoint)
{
    const QRect clip(10, 20, 100, 50); // right 109, bottom 69
    const struct {
        QPoint at, kept;
    } cases[] = {
        {{50, 40}, {50, 40}},   {{10, 20}, {10, 20}}, {{109, 69}, {109, 69}}, {{5, 40}, {10, 40}},
        {{200, 40}, {109, 40}}, {{50, -3}, {50, 20}}, {{50, 70}, {50, 69}},   {{-9, 900}, {10, 69}},
    };
    // Each coordinate is limited on its own: for (-9, 900), x rises to the left edge 10 and y
    // falls to the bottom row 69. QRect's right and bottom are the last pixels inside, so (109,
    // 69) stays as it is.
    for (const auto& k : cases)
        EXPECT_EQ(TOrvelChart::ConfinedPoint(k.at, clip), k.kept) << k.at.x() << "," << k.at.y();
    EXPECT_EQ(TOrvelChart::ConfinedPoint({-5, 5}, QRect()), QPoint(-5, 5)) << "no clip";
}

TEST(ChartMouse, AHandleDragKeepsThePointerInsideTheChartUntilItEnds)
{
    MouseChart c;
    c.chart->show();
    TFibonacciRetracement* tool = c.Tool(10, 30);
    // Handles are hit only on the selected tool. Without this the press would land on the line and
    // drag the whole tool.
    c.chart->SetSelectedTool(tool);
    const QPoint handle = tool->Node(1);
    c.Press(handle);
    ASSERT_EQ(c.chart->GetMouseMode(), mmDragHandle);
    const QRect client = c.chart->ClientRect();
    // The clip is in global coordinates while ClientRect is in the chart's own, hence the mapping
    // of the corner; the size needs none.
    EXPECT_EQ(TOrvelChart::CursorClipRect(), QRect(c.chart->mapToGlobal(client.topLeft()), client.size()))
        << "the chart's area inside its frame";
    EXPECT_EQ(QWidget::mouseGrabber(), c.chart.get()) << "moves outside the chart still reach it";
    // Goes 40 pixels past the right edge. Both the pointer and the node are expected at
    // client.right(), so the drag uses the confined point and not the one in the event.
    c.Move(QPoint(c.chart->width() + 40, handle.y()), Qt::LeftButton);
    EXPECT_EQ(QCursor::pos(), c.chart->mapToGlobal(QPoint(client.right(), handle.y())))
        << "the pointer is put back inside";
    EXPECT_EQ(tool->GetNodeDate(1), c.chart->DateAxis()->XToDate(client.right())) << "the drag takes the point inside";
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(c.chart.get(), &escape);
    EXPECT_TRUE(TOrvelChart::CursorClipRect().isEmpty()) << "Escape releases the clip";
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST(ChartMouse, AToolThatAsksToBeEditedOpensItsPropertiesInsteadOfADrag)
{
    MouseChart c;
    // Makes the study the active object first. The tool is then placed in the other pane, so the
    // active object and the pane's first object are different candidates for its source.
    c.Press(c.StudyPoint());
    c.Release(c.StudyPoint());
    ASSERT_EQ(c.chart->ActiveChart(), c.study);
    auto* tool = new TFibonacciRetracement(c.chart.get(), 1);
    tool->edit = true;
    QObject* shown = nullptr;
    c.chart->OnShowProperties = [&](QObject* sender) { shown = sender; };
    c.chart->BeginToolPlacement(tool);
    c.Press(c.Empty());
    EXPECT_EQ(shown, tool);
    // A two-node tool would be in mmDragHandle after such a press; this one has a single node and
    // asks to be edited, so no drag begins.
    EXPECT_EQ(c.chart->GetMouseMode(), mmNormal);
    EXPECT_EQ(tool->Source(), c.series) << "the active object lies in another pane: the pane's first object";
    c.Release(c.Empty());
}

TEST(ChartMouse, AHandleDragMovesOneNodeAndEscapePutsItBack)
{
    MouseChart c;
    TFibonacciRetracement* tool = c.Tool(10, 30);
    c.chart->SetSelectedTool(tool);
    const QPoint handle = tool->Node(1);
    c.Move(handle);
    EXPECT_EQ(c.chart->ChartCursor(), ccHandle);
    c.Press(handle);
    ASSERT_NE(c.chart->HotPoint(), nullptr);
    EXPECT_TRUE(c.chart->HotPoint()->HasHandle());
    // Taken after the press and before the first move, so these are the dates that Escape has to
    // bring back.
    const TDateTime date0 = tool->GetNodeDate(0), date1 = tool->GetNodeDate(1);
    c.Move(handle + QPoint(50, 0), Qt::LeftButton);
    EXPECT_EQ(tool->GetNodeDate(0), date0);
    EXPECT_GT(tool->GetNodeDate(1), date1);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(c.chart.get(), &escape);
    EXPECT_EQ(tool->GetNodeDate(1), date1) << "Escape puts the tool back";
    EXPECT_EQ(c.chart->GetMouseMode(), mmNormal);

    // A press on the line, not a handle, moves the whole tool by whole slots.
    const QPoint middle = c.ToolPoint(tool, 0.5);
    c.Press(middle);
    EXPECT_FALSE(c.chart->HotPoint()->HasHandle());
    // The offset is the pixel width of five bars, so the move covers whole slots.
    c.Move(middle + QPoint(c.chart->DateAxis()->IndexToX(5) - c.chart->DateAxis()->IndexToX(0), 0), Qt::LeftButton);
    // The release is sent at the starting point, so what is checked is the distance between the
    // nodes, 30 - 10 = 20 slots, not where the tool ended.
    c.Release(middle);
    EXPECT_EQ(c.chart->DateAxis()->DateToIndex(true, tool->GetNodeDate(1)) -
                  c.chart->DateAxis()->DateToIndex(true, tool->GetNodeDate(0)),
              20)
        << "both nodes keep their distance";
}

// A plain click that only selects a tool leaves the chart unchanged; a drag
// that moves it changes the chart.
TEST(ChartMouse, AClickThatOnlySelectsAToolLeavesTheChartUnchanged)
{
    MouseChart c;
    TFibonacciRetracement* tool = c.Tool(10, 30);
    // Building the chart and the tool may already have marked it as changed, so the flag is
    // cleared before the click under test.
    c.chart->SetModified(false);
    const QPoint middle = c.ToolPoint(tool, 0.5);
    const TDateTime date0 = tool->GetNodeDate(0);
    c.Press(middle);
    c.Release(middle);
    EXPECT_EQ(c.chart->SelectedTool(), tool);
    EXPECT_EQ(tool->GetNodeDate(0), date0);
    EXPECT_FALSE(c.chart->Modified()) << "a click only selects";

    const QPoint to = middle + QPoint(c.chart->DateAxis()->IndexToX(5) - c.chart->DateAxis()->IndexToX(0), 0);
    c.Press(middle);
    c.Move(to, Qt::LeftButton);
    c.Release(to);
    // The press is the same as before; only the move between press and release makes the
    // difference.
    EXPECT_NE(tool->GetNodeDate(0), date0);
    EXPECT_TRUE(c.chart->Modified()) << "a drag moves the tool";
}

TEST(ChartMouse, DroppingAnObjectMovesItToAPaneOrANewPane)
{
    MouseChart c;
    struct DropCase {
        const char* why;
        TCustomChartGraphics* obj;
        int pane;
        int y; // pane coordinates; a negative row counts from the bottom
        // Whether a drop there makes a new pane, and whether the row lies in the band at the top.
        // The second can be true without the first: the series alone in the first pane would only
        // get the pane it already has.
        bool newPane, atTop;
    };
    const DropCase drops[] = {
        {"the study to the top band of the first pane", c.study, 0, 5, true, true},
        {"the study to the middle of the first pane", c.study, 0, 60, false, false},
        {"the series to the bottom band of the last pane", c.series, 1, -5, true, false},
        {"the series to the middle of the last pane", c.series, 1, 30, false, false},
        {"the series to the top band of a pane that is not the first", c.series, 1, 5, false, false},
        {"the series alone in the first pane, to its top band", c.series, 0, 5, false, true},
        {"the study alone in the last pane, to its bottom band", c.study, 1, -5, false, false},
    };
    for (const DropCase& k : drops) {
        // An output of the call below, reset for each case so that no earlier answer is carried
        // over.
        bool atTop = false;
        TChartWindow* pane = c.Pane(k.pane);
        // Turns a row counted from the bottom into one from the top: -5 in a pane 200 high becomes
        // 195.
        const int y = k.y < 0 ? pane->Height() + k.y : k.y;
        EXPECT_EQ(pane->CanDropToNewPane(k.obj, atTop, y), k.newPane) << k.why;
        EXPECT_EQ(atTop, k.atTop) << k.why;
    }

    // Drag the study to the top edge of the first pane: a new top pane.
    c.Press(c.StudyPoint());
    // A small move with the button held is what turns the press into a drag of the object; the
    // press alone only selects it.
    c.Move(c.StudyPoint() + QPoint(5, 0), Qt::LeftButton);
    EXPECT_EQ(c.chart->GetMouseMode(), mmDragChart);
    const QPoint top(c.Empty().x(), c.Pane(0)->Top() + 3);
    c.Move(top, Qt::LeftButton);
    EXPECT_EQ(c.chart->ChartCursor(), ccDragToNewPane);
    c.Release(top);
    // Objects released with deleteLater are destroyed only when this event is delivered, and no
    // event loop runs in the test, so it is flushed before the panes are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(c.chart->GetMouseMode(), mmNormal);
    ASSERT_EQ(c.chart->GetWindowCount(), 2) << "the study's old pane left with it";
    EXPECT_EQ(c.study->Window(), c.chart->GetWindow(0));
    EXPECT_EQ(c.series->Window(), c.chart->GetWindow(1));

    // And into the middle of the series' pane: one pane holds both.
    c.chart->AlignControls();
    c.Render();
    c.Press(c.StudyPoint());
    // Half the pane's height keeps the drop away from the bands at the edges, so the object joins
    // this pane instead of opening a new one.
    const QPoint middle(c.Empty().x(), c.Pane(1)->Top() + c.Pane(1)->Height() / 2);
    c.Move(middle, Qt::LeftButton);
    EXPECT_EQ(c.chart->ChartCursor(), ccDragToPane);
    c.Release(middle);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(c.chart->GetWindowCount(), 1);
    EXPECT_EQ(c.study->Window(), c.series->Window());
}

TEST(ChartMouse, CursorsFollowTheModeAndWhatLiesUnderTheMouse)
{
    MouseChart c;
    TFibonacciRetracement* tool = c.Tool(10, 30);
    struct Case {
        const char* why;
        TChartMouseMode mode;
        std::function<QPoint()> at;
        Qt::MouseButtons buttons;
        int cursor;
    };
    // The middle of the right axis zone, measured back from the chart's right edge.
    const int rightZone = c.chart->width() - c.chart->RightZoneWidth() / 2;
    const Case cases[] = {
        {"nothing under the mouse", mmNormal, [&] { return c.Empty(); }, Qt::NoButton, ccArrow},
        {"over a bar", mmNormal, [&] { return c.Bar(20); }, Qt::NoButton, ccSelect},
        {"over a tool", mmNormal, [&] { return c.ToolPoint(tool, 0.5); }, Qt::NoButton, ccSelect},
        {"the right axis zone", mmNormal, [&] { return QPoint(rightZone, 50); }, Qt::NoButton, ccArrow},
        {"zoom", mmZoom, [&] { return c.Empty(); }, Qt::NoButton, ccZoom},
        {"pan, button up", mmPan, [&] { return c.Empty(); }, Qt::NoButton, ccOpenHand},
        {"crosshair hides the cursor in the plot", mmCrossHair, [&] { return c.Bar(20); }, Qt::NoButton, ccNone},
        {"crosshair: the axis zone keeps the arrow", mmCrossHair, [&] { return QPoint(rightZone, 50); }, Qt::NoButton,
         ccArrow},
    };
    for (const Case& k : cases) {
        // Each case sets its own mode, so none depends on the mode left by the case before.
        c.chart->SetMouseMode(k.mode);
        c.Move(k.at(), k.buttons);
        EXPECT_EQ(c.chart->ChartCursor(), k.cursor) << k.why;
    }
    c.chart->SetMouseMode(mmPan);
    c.Press(c.Empty());
    EXPECT_EQ(c.chart->ChartCursor(), ccClosedHand) << "pan, button down";
    c.Release(c.Empty());

    c.chart->SetMouseMode(mmNormal);
    c.Move(c.Bar(20));
    // The text is already stored while the hint waits; it is the series' own hint for the date
    // under the mouse.
    EXPECT_EQ(c.chart->HintText(), c.series->GetHint(c.chart->DateAxis()->XToDate(c.Bar(20).x())))
        << "the object's hint waits for the hint pause";
    c.chart->SetMouseMode(mmCrossHair);
    c.Move(c.Bar(20));
    EXPECT_EQ(c.chart->CrossHairPos(), c.Bar(20));
    EXPECT_TRUE(c.chart->HintShowing()) << "the crosshair hint shows at once";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(c.chart.get(), &leave);
    // (-1, -1) stands for no crosshair position once the mouse has left the chart.
    EXPECT_EQ(c.chart->CrossHairPos(), QPoint(-1, -1));
    EXPECT_FALSE(c.chart->HintShowing());
}

TEST(ChartMouse, DoubleClicksGoToTheAxisZonesBeforeThePlot)
{
    MouseChart c;
    std::vector<std::string> fired;
    // Builds a handler that appends its name to fired, so the log shows both which handler ran and
    // that no other did.
    auto record = [&](const char* name) { return [&fired, name](QObject*) { fired.push_back(name); }; };
    c.chart->OnLeftAxisDblClick = record("left");
    c.chart->OnRightAxisDblClick = record("right");
    c.chart->OnChartDblClick = record("chart");
    c.chart->OnDblClick = record("dbl");
    const int rightZone = c.chart->width() - c.chart->RightZoneWidth() / 2;
    struct Case {
        const char* why;
        std::function<QPoint()> at;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"the left zone's width with no left axis shown fires nothing, not even the plot's",
         [&] { return QPoint(3, c.Empty().y()); },
         {}},
        {"the right zone of a pane whose object uses the right axis", [&] { return QPoint(rightZone, 50); }, {"right"}},
        {"the plot with nothing selected", [&] { return c.Empty(); }, {"dbl"}},
        {"the plot over a bar, which the first click selected", [&] { return c.Bar(20); }, {"chart"}},
    };
    for (const Case& k : cases) {
        fired.clear();
        // The first click of the pair changes the selection before the double click is judged: on
        // empty plot it clears it, giving "dbl", and on a bar it selects the series, giving
        // "chart".
        c.DoubleClick(k.at());
        EXPECT_EQ(fired, k.want) << k.why;
    }
    fired.clear();
    // The handler decides who owns the strip at the left. While one is set, a double click there
    // never reaches the plot, even with no axis shown; without one the same point counts as plot.
    c.chart->OnLeftAxisDblClick = nullptr;
    c.DoubleClick(QPoint(3, c.Empty().y()));
    EXPECT_EQ(fired, std::vector<std::string>{"dbl"}) << "without a left-axis handler the zone is plot";
}

TEST(ChartMouse, RightClicksShowTheMenuOfWhatLiesThere)
{
    MouseChart c;
    QMenu chartPopup, popupMenu, rightPopup, leftPopup;
    c.chart->SetChartPopup(&chartPopup);
    c.chart->SetPopupMenu(&popupMenu);
    c.chart->SetRightAxisPopup(&rightPopup);
    c.chart->SetLeftAxisPopup(&leftPopup);
    const int rightZone = c.chart->width() - c.chart->RightZoneWidth() / 2;
    struct Case {
        const char* why;
        std::function<QPoint()> at;
        QMenu* shown;
        QObject* active;
    };
    const Case cases[] = {
        {"empty plot: the control's menu", [&] { return c.Empty(); }, &popupMenu, nullptr},
        {"a price bar selects the series and shows the chart popup", [&] { return c.Bar(20); }, &chartPopup, c.series},
        {"the right zone of a used axis", [&] { return QPoint(rightZone, 50); }, &rightPopup, c.series},
    };
    // The cases share one chart and run in order, so the series expected as active in the axis
    // zone was already selected by the bar case before it.
    for (const Case& k : cases) {
        c.RightClick(k.at());
        for (QMenu* menu : {&chartPopup, &popupMenu, &rightPopup, &leftPopup}) {
            // Looks at all four menus, so a case fails if a second one opens too. The left axis
            // menu is expected in none of them.
            EXPECT_EQ(menu->isVisible(), menu == k.shown) << k.why;
            // Closed before the next case, whose check expects just its own menu to be visible.
            menu->hide();
        }
        EXPECT_EQ(c.chart->ActiveChart(), k.active) << k.why;
        EXPECT_EQ(c.chart->GetMouseMode(), mmNormal) << k.why;
    }
}

#include "ChartMouseTest.moc"
