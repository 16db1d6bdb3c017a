/*
 * Supplies the colours and small drawings that controls share: two-pixel frames chosen by style
 * and state, triangular arrows, and the conversion of TColor values to real colours. Drawing goes
 * through ColorToQColor and ColorToRGB, which look up system colours in the application palette at
 * that moment. The XP frame table is the exception: it holds colours already resolved, is built on
 * first use, and keeps them until MarkXPPaletteDirty is called and FrameColors next needs it. The
 * keyboard repeat settings at the end are independent of the painting.
 */
#include "base/controls/QvPaintStyle.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <atomic>

namespace {

// Records of the fixed styles, by state (see the frame colour tables).
const TQvFrameColors StandardStates[QvStateCount] = {
    {clBtnShadow, cl3DDkShadow, cl3DLight, clBtnHighlight}, // 0
    {clBtnShadow, cl3DDkShadow, cl3DLight, clBtnHighlight}, // 1
    {clBtnShadow, clBtnFace, clBtnFace, clBtnShadow}, // 2
    {clBtnShadow, clBtnFace, clBtnFace, clBtnShadow}, // 3
    {clBtnShadow, clBtnFace, clBtnFace, clBtnShadow}, // 4
    {clBtnHighlight, cl3DLight, clBtnShadow, cl3DDkShadow}, // 5
    {cl3DLight, clBtnHighlight, clBtnShadow, cl3DDkShadow}, // 6
    {clBtnHighlight, cl3DLight, clBtnShadow, cl3DDkShadow}, // 7
    {clBtnHighlight, cl3DLight, clBtnShadow, cl3DDkShadow}, // 8
    {clBtnHighlight, cl3DLight, clBtnShadow, cl3DDkShadow}, // 9
};

// The two middle entries are clBtnFace in every row, and in rows 2 and 4 the outer ones are too,
// so those two states do not stand out from a clBtnFace background.
const TQvFrameColors FlatStates[QvStateCount] = {
    {clBtnShadow, clBtnFace, clBtnFace, clBtnHighlight}, // 0
    {clBtnShadow, clBtnFace, clBtnFace, clBtnHighlight}, // 1
    {clBtnFace, clBtnFace, clBtnFace, clBtnFace}, // 2
    {clBtnHighlight, clBtnFace, clBtnFace, clBtnHighlight}, // 3
    {clBtnFace, clBtnFace, clBtnFace, clBtnFace}, // 4
    {clBtnHighlight, clBtnFace, clBtnFace, clBtnShadow}, // 5
    {clBtnHighlight, clBtnFace, clBtnFace, clBtnShadow}, // 6
    {clBtnShadow, clBtnFace, clBtnFace, clBtnHighlight}, // 7
    {clBtnShadow, clBtnFace, clBtnFace, clBtnHighlight}, // 8
    {clBtnShadow, clBtnFace, clBtnFace, clBtnHighlight}, // 9
};

// Palette indexes of the XP state records.
const int XPStateIndexes[QvStateCount][4] = {
    {0, 2, 2, 0},
    {0, 1, 1, 0},
    {3, 3, 3, 3},
    {1, 3, 3, 1},
    {3, 1, 1, 3},
    {0, 4, 4, 0},
    {4, 4, 4, 4},
    {0, 5, 5, 0},
    {0, 6, 6, 0},
    {6, 6, 6, 6},
};

// GUI thread only, like all painting.
TQvFrameColors XPStates[QvStateCount];
// Starts true so that the first XP frame builds the table. Whoever changes the palette has to set
// it again through MarkXPPaletteDirty, otherwise XP frames keep the old colours while the other
// styles follow at once.
bool XPDirty = true;

// Atomic, unlike the XP table, so reading them on one thread while another sets them is no data
// race.
std::atomic<int> RepeatDelaySetting{1};
std::atomic<int> RepeatSpeedSetting{31};

// The look of the system colours when there is no application palette.
QRgb DefaultSystemColor(int index)
{
    switch (index) {
    case 0x05: return qRgb(255, 255, 255); // window
    case 0x08: return qRgb(0, 0, 0);
    case 0x0D: return qRgb(0, 120, 215);
    case 0x0E: return qRgb(255, 255, 255);
    case 0x0F: return qRgb(240, 240, 240);
    case 0x10: return qRgb(160, 160, 160);
    case 0x11: return qRgb(109, 109, 109);
    case 0x12: return qRgb(0, 0, 0);
    case 0x14: return qRgb(255, 255, 255);
    case 0x15: return qRgb(105, 105, 105);
    case 0x16: return qRgb(227, 227, 227);
    case 0x17: return qRgb(0, 0, 0);
    case 0x18: return qRgb(255, 255, 225);
    // Also reached from SystemColor for an index that its own switch does not list.
    default: return qRgb(212, 208, 200);
    }
}

QColor SystemColor(int index)
{
    // QGuiApplication::palette needs a GUI application. With no application object, or only a
    // QCoreApplication, the cast gives null and the fixed colours are used.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QColor(DefaultSystemColor(index));
    const QPalette pal = QGuiApplication::palette();
    switch (index) {
    case 0x00: return pal.color(QPalette::Mid); // scroll bar
    case 0x01: return pal.color(QPalette::Dark); // desktop
    case 0x02:
    case 0x1B: return pal.color(QPalette::Highlight);
    case 0x03:
    case 0x1C: return pal.color(QPalette::Mid);
    case 0x04:
    case 0x1E: return pal.color(QPalette::Window); // menu
    case 0x05: return pal.color(QPalette::Base);
    case 0x06: return pal.color(QPalette::Shadow);
    case 0x07: return pal.color(QPalette::WindowText);
    case 0x08: return pal.color(QPalette::Text);
    case 0x09: return pal.color(QPalette::HighlightedText);
    case 0x0A:
    case 0x0B: return pal.color(QPalette::Button);
    case 0x0C: return pal.color(QPalette::Dark);
    case 0x0D:
    case 0x1D: return pal.color(QPalette::Highlight);
    case 0x0E: return pal.color(QPalette::HighlightedText);
    case 0x0F: return pal.color(QPalette::Button);
    case 0x10: return pal.color(QPalette::Dark);
    case 0x11: return pal.color(QPalette::Disabled, QPalette::Text);
    case 0x12: return pal.color(QPalette::ButtonText);
    case 0x13: return pal.color(QPalette::Disabled, QPalette::WindowText);
    case 0x14: return pal.color(QPalette::Light);
    case 0x15: return pal.color(QPalette::Shadow);
    case 0x16: return pal.color(QPalette::Midlight);
    case 0x17: return pal.color(QPalette::ToolTipText);
    case 0x18: return pal.color(QPalette::ToolTipBase);
    case 0x1A: return pal.color(QPalette::Link);
    default: return QColor(DefaultSystemColor(index));
    }
}

// TColor keeps red in the lowest byte, the reverse of QRgb, so the two must not be mixed without
// conversion: 0x0000FF is red here.
int RedOf(TColor c) { return static_cast<uint32_t>(c) & 0xFF; }
int GreenOf(TColor c) { return (static_cast<uint32_t>(c) >> 8) & 0xFF; }
int BlueOf(TColor c) { return (static_cast<uint32_t>(c) >> 16) & 0xFF; }
// Each channel must already be within 0 to 255, since the bytes are joined unmasked; 256 for green
// would set the lowest bit of blue.
TColor RGBColor(int r, int g, int b) { return MakeColor(uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16); }

} // namespace

// Code that branches on the style calls this first, so psDefault needs no case of its own.
TQvPaintStyle EffectivePaintStyle(TQvPaintStyle style) { return style == psDefault ? psStandard : style; }

void MarkXPPaletteDirty() { XPDirty = true; }
bool IsXPPaletteDirty() { return XPDirty; }

// Resolves seven colours from the current palette and spreads them over the states through
// XPStateIndexes, whose entries must stay within 0 to 6. Entries 4 and 5 are equal at present, so
// states 5 and 7 get the same frame.
void BuildXPPalette()
{
    const TColor palette[7] = {
        ColorToRGB(clHighlight),
        ColorToRGB(clWindow),
        OffsetColor(clBtnFace, 0, 0, 16),
        OffsetColor(clBtnFace, 10, 10, 10),
        OffsetColor(clHighlight, 172, 153, 104),
        OffsetColor(clHighlight, 172, 153, 104),
        OffsetColor(clBtnFace, -79, -62, -18),
    };
    for (int s = 0; s < QvStateCount; ++s) {
        const int* i = XPStateIndexes[s];
        XPStates[s] = {palette[i[0]], palette[i[1]], palette[i[2]], palette[i[3]]};
    }
    XPDirty = false;
}

// Returns a copy, so a later rebuild does not change a record the caller holds. Standard and flat
// records contain symbolic colours that are resolved when drawn; XP records contain plain RGB
// values.
TQvFrameColors FrameColors(TQvPaintStyle style, int state)
{
    // An unknown state falls back to 0 instead of reading outside the tables.
    if (state < 0 || state >= QvStateCount)
        state = 0;
    switch (EffectivePaintStyle(style)) {
    case psFlat: return FlatStates[state];
    case psXP:
        if (XPDirty)
            BuildXPPalette();
        return XPStates[state];
    default: return StandardStates[state];
    }
}

// Draws two nested one-pixel rings and returns the area inside them: a 10 by 10 rectangle at (0,
// 0) leaves 6 by 6 at (2, 2). A side of 4 pixels or less leaves an empty rectangle.
QRect DrawStateFrame(QPainter& painter, const QRect& rect, int state, TQvPaintStyle style)
{
    const TQvFrameColors c = FrameColors(style, state);
    QRect r = rect;
    auto ring = [&painter](const QRect& r, TColor topLeft, TColor bottomRight) {
        painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), ColorToQColor(bottomRight));
        painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), ColorToQColor(bottomRight));
        // The top and left lines stop one pixel short, so the top-right and bottom-left corners
        // keep the bottom-right colour.
        painter.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), ColorToQColor(topLeft));
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), ColorToQColor(topLeft));
    };
    ring(r, c.c0, c.c3);
    r.adjust(1, 1, -1, -1);
    ring(r, c.c1, c.c2);
    return r.adjusted(1, 1, -1, -1);
}

// Reduces a colour to plain red, green and blue. A top byte of 0xFF marks a system colour whose
// index is the low byte; any other top byte is dropped, so 0x02FF0000 becomes 0x00FF0000. clNone
// and clDefault have no colour of their own and come out black.
TColor ColorToRGB(TColor color)
{
    const uint32_t v = static_cast<uint32_t>(color);
    if (color == clNone || color == clDefault)
        return clBlack;
    if ((v & 0xFF000000u) == 0xFF000000u)
        return QColorToColor(SystemColor(static_cast<int>(v & 0xFF)));
    return MakeColor(v & 0x00FFFFFFu);
}

QColor ColorToQColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

// The alpha channel is lost, as TColor has no place for it here.
TColor QColorToColor(const QColor& color) { return RGBColor(color.red(), color.green(), color.blue()); }

TColor OffsetColor(TColor color, int dr, int dg, int db)
{
    // A channel pushed below 0 by a negative offset stays at 0.
    const TColor rgb = ColorToRGB(color);
    // The upper end is held as well: a channel of 240 raised by 16 stays at 255, where 256 would
    // spill into the next channel.
    auto limit = [](int v) { return std::clamp(v, 0, 255); };
    return RGBColor(limit(RedOf(rgb) + dr), limit(GreenOf(rgb) + dg), limit(BlueOf(rgb) + db));
}

// A middle grey hardly changes, 128 becoming 127, so the result is no sure contrast; ContrastColor
// serves that purpose.
TColor InvertColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    return RGBColor(255 - RedOf(rgb), 255 - GreenOf(rgb), 255 - BlueOf(rgb));
}

TColor ContrastColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    const int mx = std::max({RedOf(rgb), GreenOf(rgb), BlueOf(rgb)});
    const int mn = std::min({RedOf(rgb), GreenOf(rgb), BlueOf(rgb)});
    // HLS luminance on the 0..240 scale, rounded as the system conversion does.
    const int luminance = ((mx + mn) * 240 + 255) / 510;
    // Among greys the switch lies between 114, which gives luminance 107 and white, and 115, which
    // gives 108 and black. Only the largest and smallest channel count, so pure blue has 120 and
    // gets black.
    return luminance > 107 ? clBlack : clWhite;
}

// Here x is the middle column and y the top row, whichever way the triangle points. Size 4 draws
// rows 1, 3, 5 and 7 pixels wide, or the same in reverse when pointing down; a size of 0 draws
// nothing.
void DrawTriangle(QPainter& painter, int x, int y, int size, bool up, const QColor& color)
{
    for (int row = 0; row < size; ++row) {
        const int half = up ? row : size - 1 - row;
        painter.fillRect(QRect(x - half, y + row, 2 * half + 1, 1), color);
    }
}

void DrawArrowGlyph(
    QPainter& painter, int x, int y, int size, bool up, bool enabled, bool highlighted, TQvPaintStyle style)
{
    const TQvPaintStyle effective = EffectivePaintStyle(style);
    // Only the standard style has a separate disabled look; the others draw the arrow as if
    // enabled. The highlighted flag matters for psXP alone.
    if (enabled || effective != psStandard) {
        const TColor color = effective == psXP && highlighted ? clHighlightText : clBtnText;
        DrawTriangle(painter, x, y, size, up, ColorToQColor(color));
        return;
    }
    // The light copy, shifted by one pixel, must come first: the dark one then covers the overlap
    // and leaves just a light edge at the lower right, which looks engraved.
    DrawTriangle(painter, x + 1, y + 1, size, up, ColorToQColor(clBtnHighlight));
    DrawTriangle(painter, x, y, size, up, ColorToQColor(clBtnShadow));
}

// Out-of-range values are moved to the nearest limit. KeyboardRepeatInterval depends on this,
// since a speed of 34 would make its result negative.
void SetKeyboardRepeatSettings(int delay, int speed)
{
    RepeatDelaySetting = std::clamp(delay, 0, 3);
    RepeatSpeedSetting = std::clamp(speed, 0, 31);
}

// Gives 250 for setting 0 up to 1000 for setting 3; the initial setting 1 gives 500.
int KeyboardRepeatDelay() { return RepeatDelaySetting * 250 + 250; }
// A higher speed gives a shorter interval, from 404 at speed 0 down to 32 at 31, the initial
// setting.
int KeyboardRepeatInterval() { return 404 - 12 * RepeatSpeedSetting; }
