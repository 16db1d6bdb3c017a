#pragma once
// Colours in hue, luminance and saturation on the 0..240 scale, converted
// with the integer arithmetic of the system's colour dialog, so that a colour
// computed here matches the one the same figures give there.
#include "platform/Colors.h"

struct THlsColor {
    int Hue = 0; // 0..239; 160 for greys, which have no hue of their own
    int Luminance = 0;
    int Saturation = 0;
};

// From the RGB value of a colour (system colours are resolved first).
THlsColor ColorRGBToHLS(TColor color);
// An RGB colour; a hue outside 0..240 wraps once.
TColor ColorHLSToRGB(int hue, int luminance, int saturation);
