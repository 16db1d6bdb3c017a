/*
 * Checks the edit field and the combo edit derived from the same family: when the inner edit is
 * visible, how the frame is painted, and where the drop-down window opens and what closes it. The
 * control paints its text itself whenever the inner edit has no width, so the tests watch that
 * width as the focus, alignment and input mode change. Positions are compared with the geometry
 * worked out from the control's own size.
 */
#include "base/controls/QvEdit.h"
#include "ControlsTestUtil.h"
#include "base/controls/QvSpeedButton.h"

#include <QScreen>
#include <gtest/gtest.h>

TEST(QvEdit, RightAlignedFieldShowsTheInnerEditOnlyWhileFocused)
{
    auto form = ShownForm();
    TQvCustomEdit edit(form.get());
    edit.show();
    EXPECT_EQ(edit.size(), QSize(121, 21));
    // The rectangle is given by its two corners, both inside it, so it is 116 - 4 + 1 = 113 wide
    // and 17 - 4 + 1 = 14 high in a control of 121 by 21.
    EXPECT_EQ(edit.InnerEdit()->geometry(), QRect(QPoint(4, 4), QPoint(116, 17))) << "inside the single border";
    edit.SetAlignment(Qt::AlignRight);
    edit.SetText("right");
    EXPECT_EQ(edit.InnerEdit()->width(), 0) << "the control paints the text";
    edit.InnerEdit()->setFocus();
    ASSERT_TRUE(ProcessUntil([&] { return edit.InnerEdit()->hasFocus(); }, 5000));
    EXPECT_GT(edit.InnerEdit()->width(), 0);
    edit.clearFocus();
    EXPECT_EQ(edit.InnerEdit()->width(), 0);
    edit.SetBorderStyle(bsNone);
    // Back to the left, since a right-aligned field without the focus keeps the inner edit at
    // width 0 and would hide the effect of the missing border.
    edit.SetAlignment(Qt::AlignLeft);
    EXPECT_EQ(edit.InnerEdit()->geometry(), edit.rect());
    // Without direct input the control paints the text even when it is left-aligned, and the inner
    // edit is read-only.
    edit.SetDirectInput(false);
    EXPECT_EQ(edit.InnerEdit()->width(), 0);
    EXPECT_TRUE(edit.InnerEdit()->isReadOnly());
}

TEST(QvEdit, FramePaintingFollowsHotState)
{
    auto form = ShownForm();
    TQvCustomEdit edit(form.get());
    edit.SetPaintStyle(psFlat);
    edit.SetText("text");
    edit.show();
    // Flat style, not hot: state 4 draws button-face outer pixels.
    QImage cold = RenderWidget(edit);
    // Column 0 is the outermost line of the frame, and row 10 is the middle of the 21 rows, away
    // from the corners.
    EXPECT_EQ(QColor(cold.pixel(0, 10)), ColorToQColor(FrameColors(psFlat, 4).c0));
    // The focus alone makes the field hot: the frame changes from state 4 to state 1 without any
    // mouse.
    edit.InnerEdit()->setFocus();
    ASSERT_TRUE(ProcessUntil([&] { return edit.InnerEdit()->hasFocus(); }, 5000));
    QImage hot = RenderWidget(edit);
    EXPECT_EQ(QColor(hot.pixel(0, 10)), ColorToQColor(FrameColors(psFlat, 1).c0));
    EXPECT_EQ(QColor(hot.pixel(2, 10)), ColorToQColor(clWindow)) << "the ring of the control colour";
    edit.setEnabled(false);
    QImage disabled = RenderWidget(edit);
    EXPECT_EQ(QColor(disabled.pixel(100, 10)), ColorToQColor(clBtnFace)) << "disabled background";
    SaveShot(edit, "edit_disabled");
}

TEST(QvEdit, DropDownOpensBelowOrAboveAndClosesOnOutsideClick)
{
    auto form = ShownForm(800, 600);
    form->move(0, 0);
    TQvCustomComboEdit combo(form.get());
    combo.show();
    int drops = 0, closes = 0;
    QObject::connect(&combo, &TQvCustomComboEdit::OnDropDown, [&] { ++drops; });
    QObject::connect(&combo, &TQvCustomComboEdit::OnCloseUp, [&] { ++closes; });
    // The button lies inside a frame of two pixels: two away from the right edge, the top and the
    // bottom.
    EXPECT_EQ(combo.DropDownButton()->geometry(),
              QRect(combo.width() - combo.GetButtonWidth() - 2, 2, combo.GetButtonWidth(), combo.height() - 4));

    combo.move(10, 10);
    combo.InnerEdit()->setFocus();
    ASSERT_TRUE(ProcessUntil([&] { return combo.InnerEdit()->hasFocus(); }, 5000));
    SendKey(combo.InnerEdit(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(combo.DroppedDown());
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(combo.GetPopup()->pos(), combo.mapToGlobal(QPoint(0, combo.height())));
    EXPECT_TRUE(combo.DropDownButton()->Pushed());
    EXPECT_TRUE(combo.InnerEdit()->hasFocus()) << "the field keeps the focus";
    SendMouse(form.get(), QEvent::MouseButtonPress, QPoint(400, 300));
    EXPECT_FALSE(combo.DroppedDown());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(combo.DropDownButton()->Pushed());

    const int screenBottom = combo.screen()->geometry().bottom();
    // Places the bottom of the combo about 20 pixels above the bottom of the screen, with the
    // form's own position taken off because move() counts from the form. The drop-down has no room
    // below and must open upwards.
    combo.move(10, screenBottom - form->mapToGlobal(QPoint(0, 0)).y() - combo.height() - 20);
    combo.SetDropDownAlign(paRight);
    combo.DropDown();
    ASSERT_TRUE(combo.DroppedDown());
    // QRect's bottom() and right() name the last pixel inside, so one is added to get the edge
    // that touches the combo.
    EXPECT_EQ(combo.GetPopup()->geometry().bottom() + 1, combo.mapToGlobal(QPoint(0, 0)).y()) << "opens above";
    EXPECT_EQ(combo.GetPopup()->geometry().right() + 1, combo.mapToGlobal(QPoint(combo.width(), 0)).x());
    combo.DropDown();
    EXPECT_FALSE(combo.DroppedDown()) << "a second drop-down closes it";
    // A negative width counts characters: -3 means three times the width of the digit 0.
    combo.SetDropDownWidth(-3);
    combo.DropDown();
    EXPECT_EQ(combo.GetPopup()->width(), 3 * combo.fontMetrics().horizontalAdvance('0'));
    combo.clearFocus();
    EXPECT_FALSE(combo.DroppedDown()) << "losing the focus closes it";
}
