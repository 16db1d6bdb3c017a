/*
 * Exercises the window helpers on live Qt widgets: hiding an MDI frame's caption and restoring its
 * bounds, keeping one control on whichever tab page is current, dragging a caption-less window by
 * a grip, and decoding bytes into a text edit by character set. The tests share only the
 * application object, so each calls App() before it builds a widget. Positions are compared in
 * coordinates of the MDI area, the screen or the current page, because frames move and parents
 * change while a test runs.
 */
#include "core/WindowHelpers.h"

#include "tests/core/TestWorkspaceWindows.h"

#include "tests/core/GuiTestApp.h"
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTextEdit>
#include <gtest/gtest.h>

// Fontconfig keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

void App() { GuiTestApp(); }

TEST(WindowHelpers, HidingAndShowingTheCaptionKeepsTheClientAreaAndReturnsTheBounds)
{
    App();
    QMdiArea area;
    area.resize(800, 600);
    auto* sub = area.addSubWindow(new QWidget);
    sub->setGeometry(50, 60, 300, 200);
    area.show();
    const QRect bounds = sub->geometry();
    // Measured against the area, not the frame: the frame itself shrinks below, so only an outer
    // reference can show that the client did not move.
    const QPoint client = sub->widget()->mapTo(&area, QPoint(0, 0));
    SetCaptionVisible(sub, false);
    EXPECT_FALSE(IsCaptionVisible(sub));
    EXPECT_LT(sub->geometry().height(), bounds.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(sub->widget()->mapTo(&area, QPoint(0, 0)), client) << "client area stays in place";
    SetCaptionVisible(sub, true);
    EXPECT_TRUE(IsCaptionVisible(sub));
    EXPECT_EQ(sub->geometry(), bounds);
    // A second call with the same state changes nothing.
    SetCaptionVisible(sub, true);
    EXPECT_EQ(sub->geometry(), bounds);
}

TEST(WindowHelpers, CheckBoxFollowsTheActivePageAndKeepsItsPlace)
{
    App();
    QWidget form;
    auto* pages = new QTabWidget(&form);
    pages->setGeometry(10, 10, 300, 200);
    for (int i = 0; i < 3; ++i)
        pages->addTab(new QWidget, QString("Page %1").arg(i));
    auto* check = new QCheckBox("Enabled", &form);
    form.show();
    QWidget* page0 = pages->widget(0);
    const QPoint onScreen = page0->mapToGlobal(QPoint(20, 30));
    check->move(form.mapFromGlobal(onScreen));
    auto* hooker = new TPageHooker(&form, pages, check);
    EXPECT_EQ(check->parentWidget(), page0);
    EXPECT_EQ(check->pos(), QPoint(20, 30)) << "the same place on screen";
    // Page 0 is current at the start, so each step is a real change; the order covers a neighbour,
    // a step back and the jump from 0 to 2.
    for (int i : {1, 2, 0, 2}) {
        pages->setCurrentIndex(i);
        EXPECT_EQ(check->parentWidget(), pages->widget(i));
        EXPECT_EQ(check->pos(), QPoint(20, 30));
        // Qt hides a widget when it gets a new parent, so the hooker has to show the check box
        // again after each move.
        EXPECT_TRUE(check->isVisibleTo(pages->widget(i)));
    }
    delete hooker;
    pages->setCurrentIndex(1);
    EXPECT_EQ(check->parentWidget(), pages->widget(2)) << "unhooked";
    // Either control may go first.
    auto* again = new TPageHooker(&form, pages, check);
    // The hooker outlives its control here, so both the page change and its own destruction must
    // cope with the check box being gone.
    delete check;
    pages->setCurrentIndex(0);
    delete again;
}

TEST(WindowHelpers, CaptionLessWindowIsDraggedByItsGripAndHookingKeepsItClean)
{
    App();
    RegisterTestWorkspaceWindows();
    QWidget main;
    bool hidden = true;
    TFormWndProcHooker hooker(&main);
    // Answers from the local flag by reference; flipping the flag changes nothing until
    // UpdateAll() makes the hooker ask again.
    hooker.OnQueryCaptionHidden = [&](THookInfo&, bool& h) { h = hidden; };
    QMdiArea area;
    area.resize(800, 600);
    auto* form = new TTestEmptyWindow(nullptr);
    QMdiSubWindow* frame = area.addSubWindow(form);
    frame->setGeometry(100, 100, 200, 150);
    area.show();
    SetCaptionVisible(frame, false);
    // Cleared after the set-up, so that a set flag further down can only come from hooking.
    form->Modified = false;
    hooker.Hook(form);
    THookInfo* info = hooker.Find(form);
    ASSERT_TRUE(info);
    ASSERT_TRUE(WaitUntilTrue([&] { return info->Hooked(); }));
    EXPECT_FALSE(form->Modified);
    QWidget* grip = info->Grip();
    ASSERT_TRUE(grip);
    EXPECT_TRUE(grip->isVisible());
    EXPECT_EQ(grip->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(grip->geometry().intersects(QRect(4, 0, 20, 8))) << "at the top-left corner";

    // Events of one device share its point state: each is made just before it is
    // sent.
    const QPoint start = grip->mapToGlobal(QPoint(5, 3));
    // Read back rather than taken as (100, 100), since hiding the caption has already changed the
    // frame's geometry.
    const QPoint from = frame->pos();
    auto send = [grip](QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button,
                       Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(grip, &e);
    };
    send(QEvent::MouseButtonPress, {5, 3}, start, Qt::LeftButton, Qt::LeftButton);
    // The press was at (5, 3), so a move by (30, 20) is (35, 23) in the grip. At the release the
    // grip has followed the pointer, and the local point is (5, 3) again.
    send(QEvent::MouseMove, {35, 23}, start + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {5, 3}, start + QPoint(30, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(frame->pos(), from + QPoint(30, 20));

    // With the caption shown there is no grip.
    hidden = false;
    hooker.UpdateAll();
    EXPECT_FALSE(grip->isVisible());
    delete form;
    EXPECT_EQ(hooker.Find(form), nullptr);
}

TEST(WindowHelpers, RichEditTextByCharacterSet)
{
    App();
    QTextEdit edit;
    SetRichEditText(&edit, "\xA1\xA2", 222);
    EXPECT_EQ(edit.toPlainText(), QString::fromUtf8("\u0E01\u0E02")) << "Thai through code page 874";
    edit.clear();
    // 0x80 is the euro sign in 1252 but a control character in Latin-1, so it tells the two apart.
    // The blank also ends the hex escape before the 5.
    SetRichEditText(&edit, "\x80 5", 1);
    EXPECT_EQ(edit.toPlainText(), QString::fromUtf8("\u20AC 5")) << "default through 1252";
    // There is no clear() before this call: the result shows that the old text is replaced, not
    // appended to.
    SetRichEditText(&edit, "plain", 0);
    EXPECT_EQ(edit.toPlainText(), "plain");
}

} // namespace
