/*
 * Pins down button painting by exact numbers: frame colours per style and state, colour
 * arithmetic, the draw state a speed button answers, and single pixels of widgets rendered into an
 * image. The frame and colour tests cover the lower layer, and the speed button tests build on it
 * through setters, clicks and sent mouse events. Some of what they touch outlives a single test,
 * namely the application palette, the keyboard repeat settings and the one static repeat timer.
 * Tests that create widgets or read the palette fetch the application first.
 */
#include "base/controls/QvPaintStyle.h"
#include "../WidgetApp.h"
#include "base/controls/QvImages.h"
#include "base/controls/QvSpeedButton.h"
#include "base/controls/QvWindowHooker.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace {

QApplication* App()
{
    return WidgetTestApp();
}

// The magenta fill makes a pixel the widget never painted stand out from the colours the tests
// expect. Rendering into an image needs no visible window, so most tests never show their widgets.
QImage Render(QWidget& w)
{
    QImage image(w.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    w.render(&image);
    return image;
}

// For a release the set of held buttons is empty, because Qt reports the state after the event;
// presses and moves carry the left button as still held, which makes a move a drag. sendEvent
// returns only after the handler has run, so a caller can check the effects at once.
void Send(QWidget& w, QEvent::Type type, QPoint pos)
{
    QMouseEvent e(type, QPointF(pos), w.mapToGlobal(QPointF(pos)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// A single solid blue picture, so that a test can find the edges of the drawn image by looking for
// blue. Any index but 0 answers a null pixmap.
class SolidImages : public IQvImageList {
public:
    QSize ImageSize() const override { return {8, 8}; }
    int ImageCount() const override { return 1; }
    QPixmap Image(int index) const override
    {
        if (index != 0)
            return {};
        QPixmap p(8, 8);
        p.fill(Qt::blue);
        return p;
    }
};

} // namespace

TEST(QvPaintStyle, FrameColourTablesAndStyleMapping)
{
    App();
    struct Case {
        const char* why;
        TQvPaintStyle style;
        int state;
        // The four colours run across the frame from left to right: c0 is the outer and c1 the
        // inner left line, c2 the inner and c3 the outer right line. Flat hot, for example, is
        // light outside left, dark outside right and face colour between.
        TQvFrameColors expected;
    };
    const Case cases[] = {
        {"standard sunken", psStandard, 1, {clBtnShadow, cl3DDkShadow, cl3DLight, clBtnHighlight}},
        {"standard raised hot", psStandard, 6, {cl3DLight, clBtnHighlight, clBtnShadow, cl3DDkShadow}},
        {"default draws as standard", psDefault, 6, {cl3DLight, clBtnHighlight, clBtnShadow, cl3DDkShadow}},
        {"flat invisible frame", psFlat, 4, {clBtnFace, clBtnFace, clBtnFace, clBtnFace}},
        {"flat hot", psFlat, 5, {clBtnHighlight, clBtnFace, clBtnFace, clBtnShadow}},
        {"flat state 3", psFlat, 3, {clBtnHighlight, clBtnFace, clBtnFace, clBtnHighlight}},
        {"out of range state answers state 0", psFlat, 12, {clBtnShadow, clBtnFace, clBtnFace, clBtnHighlight}},
    };
    for (const Case& c : cases) {
        const TQvFrameColors got = FrameColors(c.style, c.state);
        EXPECT_EQ(got.c0, c.expected.c0) << c.why;
        EXPECT_EQ(got.c1, c.expected.c1) << c.why;
        EXPECT_EQ(got.c2, c.expected.c2) << c.why;
        EXPECT_EQ(got.c3, c.expected.c3) << c.why;
    }
    // The XP records come from the palette: state 0 is (P0, P2, P2, P0).
    const TQvFrameColors xp = FrameColors(psXP, 0);
    EXPECT_EQ(xp.c0, ColorToRGB(clHighlight));
    // The offsets are given as red, green, blue, so only the blue of the button face is raised, by
    // 16.
    EXPECT_EQ(xp.c1, OffsetColor(clBtnFace, 0, 0, 16));
    EXPECT_EQ(xp.c2, xp.c1);
}

TEST(QvPaintStyle, ColourHelpers)
{
    // Red 0xF0 + 20 is 260 and stops at 255, green 0xF0 - 10 gives 0xE6, and blue 0x10 - 40 stops
    // at 0. A sum that wrapped around or spilled into the next channel would fail here.
    EXPECT_EQ(OffsetColor(MakeColor(0x10F0F0), 20, -10, -40), MakeColor(0x00E6FF)) << "clamped to 255 and 0";
    EXPECT_EQ(OffsetColor(MakeColor(0x000000), -79, -62, -18), clBlack) << "a dark face stays at 0";
    EXPECT_EQ(InvertColor(MakeColor(0x102030)), MakeColor(0xEFDFCF));
    EXPECT_EQ(ContrastColor(clWhite), clBlack);
    EXPECT_EQ(ContrastColor(clNavy), clWhite);
    // The two greys lie close on either side of the threshold: 128 per channel scores 120 and gets
    // black, 112 per channel scores 105 and gets white.
    EXPECT_EQ(ContrastColor(clGray), clBlack) << "luminance 120 is above 107";
    EXPECT_EQ(ContrastColor(MakeColor(0x707070)), clWhite) << "luminance 105";
    EXPECT_EQ(ColorToRGB(clRed), clRed);
    EXPECT_EQ(ColorToQColor(clRed), QColor(255, 0, 0)) << "TColor is BGR";
}

TEST(QvPaintStyle, FrameIsTwoPixelsAndAnswersTheInterior)
{
    App();
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter p(&image);
    // Two pixels go on each side, so a 10 pixel square leaves an interior of 10 - 4 = 6 starting
    // at 2. The checks below read row 5, which crosses the left and right sides well away from the
    // corners.
    const QRect interior = DrawStateFrame(p, image.rect(), 0, psStandard);
    // The painter has to finish with the image before its pixels are read.
    p.end();
    EXPECT_EQ(interior, QRect(2, 2, 6, 6));
    EXPECT_EQ(QColor(image.pixel(0, 5)), ColorToQColor(clBtnShadow)) << "outer left c0";
    EXPECT_EQ(QColor(image.pixel(1, 5)), ColorToQColor(cl3DDkShadow)) << "inner left c1";
    EXPECT_EQ(QColor(image.pixel(8, 5)), ColorToQColor(cl3DLight)) << "inner right c2";
    EXPECT_EQ(QColor(image.pixel(9, 5)), ColorToQColor(clBtnHighlight)) << "outer right c3";
    EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(Qt::magenta)) << "interior untouched";
}

TEST(QvPaintStyle, PaletteChangeRecoloursXPFramesAtNextPaint)
{
    App();
    // The hooker is created up front, so it is in place when the application palette changes
    // below.
    TQvWindowHooker::Instance();
    const QPalette saved = QApplication::palette();
    // Asking for a colour brings the XP records up to date. Without a clean start the later check
    // for a dirty palette would prove nothing, hence the assertion that stops the test.
    FrameColors(psXP, 0);
    ASSERT_FALSE(IsXPPaletteDirty());
    QPalette changed = saved;
    changed.setColor(QPalette::Highlight, QColor(10, 200, 30));
    QApplication::setPalette(changed);
    // Setting the palette only marks the records as stale; the next call of FrameColors is what
    // rebuilds them.
    EXPECT_TRUE(IsXPPaletteDirty());
    EXPECT_EQ(FrameColors(psXP, 0).c0, QColorToColor(QColor(10, 200, 30)));
    // The palette belongs to the whole application, so it is put back for the tests that follow.
    // The last check also shows that this second change is picked up.
    QApplication::setPalette(saved);
    EXPECT_EQ(FrameColors(psXP, 0).c0, ColorToRGB(clHighlight));
}

TEST(QvSpeedButton, DrawStateTable)
{
    App();
    struct Case {
        const char* why;
        bool internal;
        TQvPaintStyle style;
        bool pushed;
        bool down;
        bool hot;
        int state;
    };
    // The same flags can answer different states: standard pressed is 2 on an ordinary button but
    // 3 with internal set. For a flat button that is down, being hot moves the state from 7 to 8.
    const Case cases[] = {
        {"standard up", false, psStandard, false, false, false, 6},
        {"standard pressed", false, psStandard, true, false, false, 2},
        {"flat up cold", false, psFlat, false, false, false, 2},
        {"flat up hot", false, psFlat, false, false, true, 5},
        {"flat pushed not down", false, psFlat, true, false, false, 0},
        {"flat down hot", false, psFlat, false, true, true, 8},
        {"flat down cold", false, psFlat, false, true, false, 7},
        {"internal standard up", true, psStandard, false, false, false, 6},
        {"internal standard pressed", true, psStandard, true, false, false, 3},
        {"internal xp hot", true, psXP, false, false, true, 6},
        {"internal xp cold", true, psXP, false, false, false, 3},
        {"internal xp pressed", true, psXP, true, false, false, 9},
    };
    QWidget parent;
    for (const Case& c : cases) {
        TQvSpeedButton b(&parent);
        b.SetInternal(c.internal);
        b.SetPaintStyle(c.style);
        // The group has to come before SetDown, since a button without a group refuses to go down.
        // Each row uses a fresh button, so no flag carries over.
        b.SetGroupIndex(c.down ? 1 : 0);
        b.SetDown(c.down);
        b.SetPushed(c.pushed);
        b.SetHot(c.hot);
        EXPECT_EQ(b.GetDrawState(), c.state) << c.why;
    }
}

TEST(QvSpeedButton, LooksOfStylesArrowsAndImages)
{
    App();
    QWidget parent;
    auto make = [&parent](TQvPaintStyle style) {
        // The parent owns these buttons and deletes them at the end of the test.
        auto* b = new TQvSpeedButton(&parent);
        b->resize(40, 24);
        b->SetPaintStyle(style);
        return b;
    };
    TQvSpeedButton* a = make(psDefault);
    TQvSpeedButton* b = make(psStandard);
    a->setText("Go");
    b->setText("Go");
    EXPECT_EQ(Render(*a), Render(*b)) << "psDefault and psStandard draw identically";

    for (TQvPaintStyle style : {psFlat, psXP}) {
        TQvSpeedButton* on = make(style);
        TQvSpeedButton* off = make(style);
        on->SetArrowKind(akDown);
        off->SetArrowKind(akDown);
        off->setEnabled(false);
        EXPECT_EQ(Render(*on), Render(*off)) << "a disabled arrow outside psStandard looks enabled, style " << style;
    }
    TQvSpeedButton* etched = make(psStandard);
    etched->SetArrowKind(akUp);
    etched->setEnabled(false);
    const QImage e = Render(*etched);
    // Size 6, apex at column 19 and row 9; the etched copy lies one pixel right
    // and down.
    EXPECT_EQ(QColor(e.pixel(19, 9)), ColorToQColor(clBtnShadow));
    EXPECT_EQ(QColor(e.pixel(18, 9)), ColorToQColor(clBtnFace)) << "the apex row is one pixel";
    // Six rows starting at row 9 end at row 14, where the arrow spans columns 14 to 24. The copy
    // moved by one pixel ends at column 25 of row 15, a pixel the arrow itself does not reach.
    EXPECT_EQ(QColor(e.pixel(25, 15)), ColorToQColor(clBtnHighlight));

    SolidImages images;
    TQvSpeedButton* right = make(psFlat);
    right->resize(60, 24);
    right->SetImageList(&images);
    right->SetLayout(blGlyphRight);
    const QImage r = Render(*right);
    // Interior 2..57; the image area is the right 12 pixels (46..57), the image
    // centred at 48..55.
    EXPECT_EQ(QColor(r.pixel(48, 12)), QColor(Qt::blue));
    EXPECT_EQ(QColor(r.pixel(55, 12)), QColor(Qt::blue));
    // Columns 47 and 56 are the direct neighbours of the 8 pixel image, so together with the two
    // checks above they fix both its place and its width.
    EXPECT_NE(QColor(r.pixel(47, 12)), QColor(Qt::blue));
    EXPECT_NE(QColor(r.pixel(56, 12)), QColor(Qt::blue));
}

TEST(QvSpeedButton, GroupKeepsOneButtonDown)
{
    App();
    QWidget parent;
    TQvSpeedButton a(&parent), b(&parent), loose(&parent);
    a.SetGroupIndex(1);
    b.SetGroupIndex(1);
    a.SetDown(true);
    b.click();
    EXPECT_TRUE(b.Down());
    EXPECT_FALSE(a.Down());
    b.click();
    EXPECT_TRUE(b.Down()) << "without AllowAllUp a down button stays down";
    // With AllowAllUp the click on the button that is down releases it, leaving the group with
    // none down.
    b.SetAllowAllUp(true);
    b.click();
    EXPECT_FALSE(b.Down());
    loose.SetDown(true);
    EXPECT_FALSE(loose.Down()) << "no group, no down state";
}

TEST(QvSpeedButton, AutoRepeatFiresAtDelayThenIntervalAndPausesOutside)
{
    App();
    // The arguments are steps, not milliseconds: delay step 1 means 500 ms and speed step 31 means
    // 32 ms. The timer's interval is compared with these two values below.
    SetKeyboardRepeatSettings(1, 31);
    EXPECT_EQ(KeyboardRepeatDelay(), 500);
    EXPECT_EQ(KeyboardRepeatInterval(), 32);
    QWidget parent;
    parent.resize(100, 100);
    TQvSpeedButton b(&parent);
    b.resize(20, 20);
    b.SetArrowKind(akUp);
    b.SetAutoRepeat(true);
    parent.show();
    int clicks = 0;
    QObject::connect(&b, &TQvSpeedButton::InternalClick, [&clicks] { ++clicks; });
    Send(b, QEvent::MouseButtonPress, {5, 5});
    EXPECT_EQ(clicks, 1) << "the press clicks at once";
    // The timer is static, shared by the speed buttons, and the owner tells which button it is
    // serving.
    QTimer* timer = TQvSpeedButton::RepeatTimer();
    EXPECT_EQ(TQvSpeedButton::RepeatTimerOwner(), &b);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 500);
    // The press gave the first click, so the other two have to come from the timer. Once the first
    // delay of 500 ms has run out, the interval drops to 32 ms.
    ASSERT_TRUE(ProcessUntil([&] { return clicks >= 3; }));
    EXPECT_EQ(timer->interval(), 32);
    // The button is 20 pixels square, so 50, 50 lies outside it while the mouse button is still
    // held.
    Send(b, QEvent::MouseMove, {50, 50});
    EXPECT_FALSE(timer->isActive()) << "pointer off the button pauses";
    Send(b, QEvent::MouseMove, {6, 6});
    EXPECT_TRUE(timer->isActive()) << "pointer back resumes";
    Send(b, QEvent::MouseButtonRelease, {6, 6});
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(TQvSpeedButton::RepeatTimerOwner(), nullptr);
}

TEST(QvMenuAdapter, PopupOnlyReports)
{
    // The slot has no receiver object and runs directly inside Popup, so x and y are set when the
    // call returns. Had no signal come, both would still be 0.
    TQvMenuAdapter adapter;
    int x = 0, y = 0;
    QObject::connect(&adapter, &TQvMenuAdapter::OnPopup, [&](QObject* sender, int px, int py) {
        EXPECT_EQ(sender, &adapter);
        x = px;
        y = py;
    });
    adapter.Popup(12, 34);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
}

TEST(QvSpeedButton, GlyphPicturesByStateAndATransparentFace)
{
    App();
    // Four 8 x 8 pictures side by side on a white key colour (lower left).
    QImage glyph(32, 8, QImage::Format_RGB32);
    glyph.fill(Qt::white);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow}; // up, disabled, pressed, down
    // Only seven of the eight rows are coloured. The white bottom row supplies the key colour at
    // the lower left and the pixel at 3, 7 that must turn out transparent.
    for (int i = 0; i < 4; ++i)
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 8; ++x)
                glyph.setPixelColor(i * 8 + x, y, colours[i]);
    QWidget parent;
    TQvSpeedButton button(&parent);
    button.resize(40, 24);
    // SetDown needs a group to take effect, and AllowAllUp lets the loop lift the button again.
    button.SetGroupIndex(1);
    button.SetAllowAllUp(true);
    button.SetGlyph(glyph);
    enum State { Up, Disabled, Pressed, Down };
    // States without a picture of their own fall back to the up picture, and disabled greys it.
    // With three glyphs each picture is 32 / 3 = 10 pixels wide, so the pressed one starts at
    // column 20 and its pixel 3 is column 23, still blue.
    const struct {
        int numGlyphs;
        State state;
        QColor shown; // invalid: the up picture greyed
    } cases[] = {
        {4, Up, Qt::red},  {4, Disabled, Qt::green}, {4, Pressed, Qt::blue}, {4, Down, Qt::yellow},
        {1, Disabled, {}}, {2, Pressed, Qt::red},    {3, Down, Qt::red},     {3, Pressed, Qt::blue},
    };
    for (const auto& k : cases) {
        button.SetNumGlyphs(k.numGlyphs);
        button.setEnabled(k.state != Disabled);
        // Two different states whose setters differ only in case: setDown is Qt's momentary press,
        // SetDown the lasting state of a grouped button.
        button.setDown(k.state == Pressed);
        button.SetDown(k.state == Down);
        const QImage picture = button.StateGlyph().toImage();
        ASSERT_EQ(picture.size(), QSize(32 / k.numGlyphs, 8)) << k.numGlyphs;
        EXPECT_EQ(qAlpha(picture.pixel(3, 7)), 0) << "the key colour is transparent";
        const QColor centre = picture.pixelColor(3, 3);
        if (k.shown.isValid()) {
            EXPECT_EQ(centre.rgb(), k.shown.rgb()) << k.numGlyphs << " glyphs, state " << k.state;
        } else {
            EXPECT_NE(centre.rgb(), QColor(Qt::red).rgb()) << "greyed";
            // Plain red would differ from its blue channel by 255.
            EXPECT_LE(std::abs(centre.red() - centre.blue()), 10) << "greyed";
        }
    }
    button.setEnabled(true);
    button.setDown(false);
    button.SetDown(false);
    // Glyph counts are held within 1 to 4, so 0 becomes 1 and 9 becomes 4.
    button.SetNumGlyphs(0);
    EXPECT_EQ(button.NumGlyphs(), 1);
    button.SetNumGlyphs(9);
    EXPECT_EQ(button.NumGlyphs(), 4);
    const QImage shown = Render(button);
    EXPECT_EQ(QColor(shown.pixel(20, 11)), QColor(Qt::red)) << "the up picture, centred";

    // A transparent face shows the parent's background.
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::cyan);
    parent.setPalette(palette);
    parent.resize(60, 40);
    // Renders the parent with the button on top, since the parent's background can only show
    // through that way. The pixel at 5, 5 is on the button but clear of the centred picture.
    auto face = [&] {
        QImage image(parent.size(), QImage::Format_RGB32);
        parent.render(&image);
        return QColor(image.pixel(5, 5));
    };
    EXPECT_EQ(face(), ColorToQColor(clBtnFace));
    button.SetTransparent(true);
    EXPECT_EQ(face(), QColor(Qt::cyan));
}

TEST(QvSpeedButton, AlignedButtonsShareTheirParentAndFollowItsSize)
{
    App();
    QWidget parent;
    parent.resize(200, 100);
    parent.show(); // a hidden widget hears of its new size only when shown
    auto make = [&parent](int align, int w, int h) {
        auto* b = new TQvSpeedButton(&parent);
        b->resize(w, h);
        b->SetAlign(align);
        return b;
    };
    TQvSpeedButton* loose = make(alNone, 10, 10);
    loose->move(50, 50);
    TQvSpeedButton* top = make(alTop, 10, 20);
    TQvSpeedButton* bottom = make(alBottom, 10, 10);
    TQvSpeedButton* left = make(alLeft, 30, 10);
    TQvSpeedButton* right = make(alRight, 15, 10);
    TQvSpeedButton* client = make(alClient, 10, 10);
    TQvSpeedButton* top2 = make(alTop, 10, 5);
    for (QSize size : {QSize(200, 100), QSize(300, 120)}) {
        parent.resize(size);
        const int w = size.width(), h = size.height();
        // Top and bottom buttons take the full width first, left and right share the height that
        // remains, and the client gets the rest. The heights 20 + 5 + 10 make the 35 and the
        // widths 30 + 15 the 45, so at 200 x 100 the client is 155 x 65. Although top2 is created
        // last, it sits right under top and pushes the middle row down.
        const struct {
            TQvSpeedButton* button;
            QRect bounds;
        } cases[] = {
            {top, {0, 0, w, 20}},
            {top2, {0, 20, w, 5}},
            {bottom, {0, h - 10, w, 10}},
            {left, {0, 25, 30, h - 35}},
            {right, {w - 15, 25, 15, h - 35}},
            {client, {30, 25, w - 45, h - 35}},
            {loose, {50, 50, 10, 10}},
        };
        for (const auto& k : cases)
            EXPECT_EQ(k.button->geometry(), k.bounds) << k.button->Align() << " at " << w << "x" << h;
    }
    // Leaving the alignment must rearrange the siblings at once, without a resize of the parent.
    top->SetAlign(alNone);
    EXPECT_EQ(top2->geometry().top(), 0) << "the next top button moves up";
}
