#pragma once
// The look shared by the controls of the kit: four paint styles, a two-pixel
// state frame whose four colours depend on the style and on one of ten
// states, the colour helpers, arrow glyphs and the keyboard auto-repeat
// timings. Colours are TColor values (system colours included) resolved to
// QColor only when painting, through the application palette.
#include "platform/Colors.h"

#include <QColor>
#include <QRect>

class QPainter;

enum TQvPaintStyle { psDefault, psStandard, psFlat, psXP };

// psDefault is drawn as psStandard.
TQvPaintStyle EffectivePaintStyle(TQvPaintStyle style);

// c0 outer top/left, c1 inner top/left, c2 inner bottom/right, c3 outer
// bottom/right.
struct TQvFrameColors {
    TColor c0, c1, c2, c3;
};

constexpr int QvStateCount = 10;

// The frame colours of a style and state (0..9; other states answer state 0).
// psXP colours are taken from the XP palette, rebuilt first when dirty.
TQvFrameColors FrameColors(TQvPaintStyle style, int state);

// Marks the XP palette for rebuilding at the next frame drawing; called at
// start and after every system setting change (a palette change of the
// application, seen by the window hooker).
void MarkXPPaletteDirty();
bool IsXPPaletteDirty();
// Rebuilds the seven XP palette colours and the ten XP state records.
void BuildXPPalette();

// Draws the frame and answers the interior: the rectangle two pixels in on
// every side. Right and bottom follow the inclusive convention of QRect.
QRect DrawStateFrame(QPainter& painter, const QRect& rect, int state, TQvPaintStyle style);

// The RGB value of a colour: system colours come from the application
// palette, clNone and clDefault answer black.
TColor ColorToRGB(TColor color);
// The colour to paint with.
QColor ColorToQColor(TColor color);
// The RGB value of a QColor as a TColor.
TColor QColorToColor(const QColor& color);

// Each channel of the colour's RGB value plus its offset, limited to 0..255.
TColor OffsetColor(TColor color, int dr, int dg, int db);
// Each channel 255 minus its value.
TColor InvertColor(TColor color);
// Black when the colour's HLS luminance (scale 0..240) is above 107, else
// white.
TColor ContrastColor(TColor color);

// A solid triangle of Size rows (1, 3, 5 ... pixels) whose apex is at
// (x, y): pointing up grows downwards from the apex; pointing down starts
// with the widest row at y and ends with the apex at y + Size - 1.
void DrawTriangle(QPainter& painter, int x, int y, int size, bool up, const QColor& color);
// An arrow glyph in the kit's colours: enabled arrows in clBtnText, or
// clHighlightText when highlighted; disabled ones (only in psStandard) etched:
// clBtnHighlight one pixel right and down, then clBtnShadow.
void DrawArrowGlyph(
    QPainter& painter, int x, int y, int size, bool up, bool enabled, bool highlighted, TQvPaintStyle style);

// Keyboard auto-repeat: the delay before the first repeat and the interval
// between repeats, in milliseconds, from the system keyboard settings
// (delay 0..3, speed 0..31; 1 and 31 unless set).
void SetKeyboardRepeatSettings(int delay, int speed);
int KeyboardRepeatDelay();
int KeyboardRepeatInterval();
