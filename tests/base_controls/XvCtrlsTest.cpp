/*
 * Tests the gradient routine and the Xv controls by their computed rectangles, their painted
 * pixels and their reaction to mouse events. Mouse and enter events are sent straight to the
 * widgets, so no real pointer is involved. Where a result depends on the font, the test asks the
 * control for its measure, such as CaptionHeight, and works out the pixel positions from it.
 */
#include "base/controls/XvCtrls.h"
#include "ControlsTestUtil.h"
#include "base/controls/QvPaintStyle.h"
#include "base/controls/XvGraphics.h"

#include <QPainter>
#include <gtest/gtest.h>

TEST(XvGraphics, GradientColumnsAndTheRemainder)
{
    WidgetTestApp();
    // The gradient is made of columns 3 pixels wide. Seven pixels give two whole columns, and the
    // one left over gets the end colour. With a single column there is no distance to divide, and
    // the base colour is used. The expected values are written as red, green, blue, whereas
    // MakeColor takes red in the low byte, so 0x0000FF in the call is the red base.
    struct Case {
        const char* why;
        int width;
        bool forward;
        std::vector<QRgb> pixels; // one per pixel column
    } cases[] = {
        {"seven pixels: two columns and the end colour again",
         7,
         true,
         {0xFF0000, 0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF}},
        {"backwards starts with the end colour",
         6,
         false,
         {0x0000FF, 0x0000FF, 0x0000FF, 0xFF0000, 0xFF0000, 0xFF0000}},
        {"one column is the base colour", 3, true, {0xFF0000, 0xFF0000, 0xFF0000}},
        // Red 255 + MulDiv(1, -255, 2) = 127, blue 0 + MulDiv(1, 255, 2) = 128.
        {"three columns meet in the middle (rounded)",
         9,
         true,
         {0xFF0000, 0xFF0000, 0xFF0000, 0x7F0080, 0x7F0080, 0x7F0080, 0x0000FF, 0x0000FF, 0x0000FF}},
    };
    for (const Case& c : cases) {
        QImage image(c.width, 1, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        GradientFill(p, QRect(0, 0, c.width, 1), MakeColor(0x0000FF), MakeColor(0xFF0000), c.forward);
        // The painter has to finish before the pixels of its image are read.
        p.end();
        for (int x = 0; x < c.width; ++x)
            EXPECT_EQ(image.pixel(x, 0) & 0xFFFFFF, c.pixels[static_cast<size_t>(x)]) << c.why << " at " << x;
    }
    // 255 / 2 = 127.5 becomes 128, and -127.5 becomes -128. Truncation would shift the middle
    // column of a gradient by one.
    EXPECT_EQ(MulDiv(1, 255, 2), 128) << "halves away from zero";
    EXPECT_EQ(MulDiv(1, -255, 2), -128);
}

TEST(XvHeadPanel, LayoutAndCloseButton)
{
    auto form = ShownForm();
    TXvHeadPanel panel(form.get());
    panel.SetCaption("News archive");
    panel.resize(120, 180);
    panel.show();
    const TXvHeadPanel::TLayout l = panel.GetLayout();
    // The corners are inclusive. A 2 pixel frame in a 120 x 180 panel leaves columns 2 to 117; the
    // header takes rows 2 to 16, row 17 separates it, and the body starts at 18. The button lies
    // one pixel inside the header, and the caption ends at 100, just before the button at 102.
    EXPECT_EQ(l.Header, QRect(QPoint(2, 2), QPoint(117, 16)));
    EXPECT_EQ(l.Body, QRect(QPoint(2, 18), QPoint(117, 177)));
    EXPECT_EQ(l.Button, QRect(QPoint(102, 3), QPoint(116, 15)));
    EXPECT_EQ(l.Caption, QRect(QPoint(6, 2), QPoint(100, 16)));
    EXPECT_EQ(panel.contentsRect(), l.Body) << "children go into the body";
    SaveShot(panel, "head_panel");

    int clicks = 0;
    QObject::connect(&panel, &TXvHeadPanel::OnButtonClick, [&] { ++clicks; });
    const QPoint inside = l.Button.center();
    // A click needs both press and release on the button. Letting go elsewhere cancels it, and the
    // next press starts afresh.
    SendMouse(&panel, QEvent::MouseButtonPress, inside);
    SendMouse(&panel, QEvent::MouseButtonRelease, QPoint(50, 100));
    EXPECT_EQ(clicks, 0) << "released outside the button";
    SendMouse(&panel, QEvent::MouseButtonPress, inside);
    SendMouse(&panel, QEvent::MouseButtonRelease, inside);
    EXPECT_EQ(clicks, 1);
    panel.SetButtonEnabled(false);
    SendMouse(&panel, QEvent::MouseButtonPress, inside);
    SendMouse(&panel, QEvent::MouseButtonRelease, inside);
    EXPECT_EQ(clicks, 1) << "a disabled button ignores clicks";
    const QImage image = RenderWidget(panel);
    EXPECT_EQ(QColor(image.pixel(inside)), ColorToQColor(clBtnShadow)) << "the greyed cross";
}

TEST(XvGroupBox, CaptionStylesAndClientArea)
{
    WidgetTestApp();
    TCustomXvGroupBox box;
    box.SetCaption("Options");
    // The caption height depends on the font, so it is read from the control and used for the
    // positions below.
    const int h = box.CaptionHeight();
    EXPECT_EQ(box.contentsRect().top(), h);
    box.SetStyle(gsCaption);
    // The caption style leaves a border of 1 pixel around the contents, and the caption band takes
    // the top h rows.
    EXPECT_EQ(box.contentsRect(), QRect(QPoint(1, h), QPoint(183, 103)));
    box.SetBorderWidth(-3);
    EXPECT_EQ(box.BorderWidth(), 1) << "negative widths are ignored";
    QImage image = RenderWidget(box);
    EXPECT_EQ(QColor(image.pixel(0, 60)), ColorToQColor(clInactiveCaption)) << "caption-coloured border";
    EXPECT_EQ(QColor(image.pixel(2, 2)), ColorToQColor(clInactiveCaption)) << "caption band";
    SaveShot(box, "group_box_caption");

    box.SetStyle(gsStandard);
    box.SetAlignment(Qt::AlignLeft);
    image = RenderWidget(box);
    // The etched line runs through the middle of the caption's height, a shadow row with a
    // highlight row below it. With a height of 16 it would lie in row 8.
    const int lineY = 1 + (h - 2) / 2;
    EXPECT_EQ(QColor(image.pixel(150, lineY)), ColorToQColor(clBtnShadow)) << "etched line right of the text";
    EXPECT_EQ(QColor(image.pixel(150, lineY + 1)), ColorToQColor(clBtnHighlight));

    // Sixty wide letters leave no room at either side. The line pieces would then have no or
    // negative length and must not be drawn.
    box.SetCaption(QString(60, QLatin1Char('W')));
    box.SetAlignment(Qt::AlignHCenter);
    image = RenderWidget(box);
    for (int x : {1, 183})
        EXPECT_NE(QColor(image.pixel(x, lineY)), ColorToQColor(clBtnShadow)) << "no lines beside a wide caption";
    SaveShot(box, "group_box_wide_caption");
}

TEST(XvEllipsisLabel, PathEllipsisAndHighlight)
{
    WidgetTestApp();
    TXvEllipsisLabel label;
    label.resize(120, 16);
    const QString path = "/home/user/data/markets/equities/very/long/folder/name/quotes.csv";
    label.SetCaption(path);
    // The file kind cuts in the middle, so the start of the path and the extension both stay
    // visible. The end kind cuts at the end, and ekNone returns the whole text even though it does
    // not fit.
    label.SetKind(ekFile);
    const QString shown = label.ShownText();
    EXPECT_TRUE(shown.startsWith("/home")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(".csv")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    label.SetKind(ekEnd);
    EXPECT_TRUE(label.ShownText().endsWith(QChar(0x2026)));
    label.SetKind(ekNone);
    EXPECT_EQ(label.ShownText(), path);

    label.SetHightlighting(true);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&label, &enter);
    EXPECT_TRUE(label.Hovered());
    // Starts as true so that the check below also fails if OnClick is not emitted at all.
    bool hoveredAtClick = true;
    QObject::connect(&label, &TXvEllipsisLabel::OnClick, [&] { hoveredAtClick = label.Hovered(); });
    SendMouse(&label, QEvent::MouseButtonRelease, QPoint(2, 2));
    EXPECT_FALSE(hoveredAtClick) << "a click clears the highlight first";
}

TEST(XvImageButton, PicturesByStateAndHatchedFace)
{
    auto form = ShownForm();
    TXvImageButton button(form.get());
    button.SetCaption("Go");
    button.show();
    QImage image = RenderWidget(button);
    SaveShot(button, "image_button_hatched");
    // Counts shadow-coloured pixels in a row of ten. A hatch has some but not all of them, so
    // neither a plain face nor a solid shadow passes.
    int hatch = 0;
    for (int x = 0; x < 10; ++x)
        hatch += QColor(image.pixel(x, 2)) == ColorToQColor(clBtnShadow);
    EXPECT_GT(hatch, 0) << "hatched face";
    EXPECT_LT(hatch, 10);

    // Each state gets a picture of its own colour, so one pixel tells which of them was painted.
    QPixmap normal(75, 25), hot(75, 25), down(75, 25), disabled(75, 25);
    normal.fill(Qt::red);
    hot.fill(Qt::green);
    down.fill(Qt::blue);
    disabled.fill(Qt::gray);
    button.SetPicture(normal);
    button.SetHotPicture(hot);
    button.SetDownPicture(down);
    button.SetDisablePicture(disabled);
    // Renders again on each call, so each check sees the state at that moment.
    auto colour = [&] { return QColor(RenderWidget(button).pixel(1, 1)); };
    EXPECT_EQ(colour(), QColor(Qt::red));
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(colour(), QColor(Qt::green));
    int clicks = 0;
    QObject::connect(&button, &TXvImageButton::OnClick, [&] { ++clicks; });
    // The button is still hovered here, so this also shows that the pressed picture goes before
    // the hot one.
    SendMouse(&button, QEvent::MouseButtonPress, QPoint(5, 5));
    EXPECT_EQ(colour(), QColor(Qt::blue));
    SendMouse(&button, QEvent::MouseButtonRelease, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    // No leave event has been sent since the enter event. The disabled picture has to win over the
    // hot one all the same.
    button.setEnabled(false);
    EXPECT_EQ(colour(), QColor(Qt::gray));
}
