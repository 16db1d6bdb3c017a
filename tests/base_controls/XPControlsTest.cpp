/*
 * Renders the XP controls to images with themes off and compares single pixels with the classic
 * bevel and frame colours. It also checks that a radio group treats buttons disabled one by one
 * separately from its own enabled state.
 */
#include "base/controls/XPControls.h"
#include "ControlsTestUtil.h"
#include "base/controls/QvPaintStyle.h"

#include <QRadioButton>
#include <gtest/gtest.h>

TEST(XPControls, WithoutThemesEveryControlPaintsAsItsBase)
{
    WidgetTestApp();
    EXPECT_FALSE(UseThemes());
    TXPPanel panel;
    // MakeColor has red in the low byte and blue in the high one, so 0x00FFFF is yellow.
    panel.SetColor(MakeColor(0x00FFFF));
    panel.SetCaption("Panel");
    QImage image = RenderWidget(panel);
    EXPECT_EQ(QColor(image.pixel(0, 10)), ColorToQColor(clBtnHighlight)) << "raised outer bevel";
    EXPECT_EQ(QColor(image.pixel(184, 10)), ColorToQColor(clBtnShadow));
    EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(Qt::yellow)) << "the interior in Color";
    SaveShot(panel, "xp_panel");

    TXPRadioGroup group;
    group.SetCaption("Range");
    group.SetItems({"All", "Current", "Pages"});
    group.SetItemIndex(1);
    EXPECT_EQ(group.ItemIndex(), 1);
    image = RenderWidget(group);
    const QRect frame = group.FrameRect();
    EXPECT_EQ(QColor(image.pixel(0, 60)), ColorToQColor(clBtnShadow)) << "etched frame";
    EXPECT_EQ(QColor(image.pixel(1, 60)), ColorToQColor(clBtnHighlight));
    // Samples the row of the frame's top line, where the caption has to interrupt it.
    EXPECT_NE(QColor(image.pixel(group.CaptionRect().left() + 2, frame.top())), ColorToQColor(clBtnShadow))
        << "no frame under the caption";
    SaveShot(group, "xp_radio_group");

    TXPTabSheet sheet;
    sheet.SetBodyTexture(false);
    EXPECT_FALSE(sheet.BodyTexture());
}

TEST(XPControls, RadioGroupKeepsButtonsDisabledThatWereDisabledBefore)
{
    WidgetTestApp();
    TXPRadioGroup group;
    group.SetItems({"One", "Two", "Three"});
    // This button is disabled before the group is. Enabling the group again must bring back the
    // other two and leave this one alone.
    group.Button(1)->setEnabled(false);
    group.setEnabled(false);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(group.Button(i)->isEnabled());
    group.setEnabled(true);
    EXPECT_TRUE(group.Button(0)->isEnabled());
    EXPECT_FALSE(group.Button(1)->isEnabled()) << "stays disabled";
    EXPECT_TRUE(group.Button(2)->isEnabled());
}
