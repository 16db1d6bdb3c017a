/*
 * Converts colours between RGB and hue, luminance and saturation in integer arithmetic.
 * ColorRGBToHLS splits a colour into its channels and derives the three figures; ColorHLSToRGB
 * goes back by asking HueToRGB for each channel, with the hue shifted by a third of the circle for
 * red and blue. Divisions that round add half the divisor first.
 */
#include "marketui/HlsColor.h"

#include "base/controls/QvPaintStyle.h"

#include <algorithm>

namespace {

constexpr int HlsMax = 240;
constexpr int RgbMax = 255;
constexpr int Undefined = HlsMax * 2 / 3;

int Red(TColor c)
{
    return int(c) & 0xFF;
}
int Green(TColor c)
{
    return (int(c) >> 8) & 0xFF;
}
int Blue(TColor c)
{
    return (int(c) >> 16) & 0xFF;
}

// One channel's level between n1 and n2 along the hue circle: rising up to 40, flat at n2 up to
// 120, falling up to 160, then n1. With n1 0, n2 240 and hue 20 it gives (4800 + 20) / 40 = 120.
int HueToRGB(int n1, int n2, int hue)
{
    if (hue < 0)
        hue += HlsMax;
    if (hue > HlsMax)
        hue -= HlsMax;
    if (hue < HlsMax / 6)
        return n1 + ((n2 - n1) * hue + HlsMax / 12) / (HlsMax / 6);
    if (hue < HlsMax / 2)
        return n2;
    if (hue < HlsMax * 2 / 3)
        return n1 + ((n2 - n1) * (HlsMax * 2 / 3 - hue) + HlsMax / 12) / (HlsMax / 6);
    return n1;
}

} // namespace

THlsColor ColorRGBToHLS(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    const int r = Red(rgb), g = Green(rgb), b = Blue(rgb);
    const int cMax = std::max({r, g, b});
    const int cMin = std::min({r, g, b});
    THlsColor hls;
    hls.Luminance = ((cMax + cMin) * HlsMax + RgbMax) / (2 * RgbMax);
    if (cMax == cMin) {
        hls.Hue = Undefined;
        return hls;
    }
    // Not zero here, as greys have returned; nor are the divisors below.
    const int range = cMax - cMin;
    if (hls.Luminance <= HlsMax / 2)
        hls.Saturation = (range * HlsMax + (cMax + cMin) / 2) / (cMax + cMin);
    else
        hls.Saturation = (range * HlsMax + (2 * RgbMax - cMax - cMin) / 2) / (2 * RgbMax - cMax - cMin);
    const int rDelta = ((cMax - r) * (HlsMax / 6) + range / 2) / range;
    const int gDelta = ((cMax - g) * (HlsMax / 6) + range / 2) / range;
    const int bDelta = ((cMax - b) * (HlsMax / 6) + range / 2) / range;
    int hue;
    // The strongest channel sets the sector, 0, 80 or 160, and the other two shift it. Magenta
    // (255, 0, 255) gives 0 - 40 = -40, wrapped to 200.
    if (r == cMax)
        hue = bDelta - gDelta;
    else if (g == cMax)
        hue = HlsMax / 3 + rDelta - bDelta;
    else
        hue = HlsMax * 2 / 3 + gDelta - rDelta;
    if (hue < 0)
        hue += HlsMax;
    if (hue > HlsMax)
        hue -= HlsMax;
    hls.Hue = hue;
    return hls;
}

TColor ColorHLSToRGB(int hue, int luminance, int saturation)
{
    int r, g, b;
    if (saturation == 0) {
        r = g = b = luminance * RgbMax / HlsMax;
    } else {
        const int magic2 = luminance <= HlsMax / 2
                               ? (luminance * (HlsMax + saturation) + HlsMax / 2) / HlsMax
                               : luminance + saturation - (luminance * saturation + HlsMax / 2) / HlsMax;
        const int magic1 = 2 * luminance - magic2;
        r = (HueToRGB(magic1, magic2, hue + HlsMax / 3) * RgbMax + HlsMax / 2) / HlsMax;
        g = (HueToRGB(magic1, magic2, hue) * RgbMax + HlsMax / 2) / HlsMax;
        b = (HueToRGB(magic1, magic2, hue - HlsMax / 3) * RgbMax + HlsMax / 2) / HlsMax;
    }
    // Holds each channel in its byte, so that odd input cannot spill into the neighbouring
    // channel.
    auto limit = [](int v) { return std::clamp(v, 0, RgbMax); };
    return MakeColor(uint32_t(limit(r)) | uint32_t(limit(g)) << 8 | uint32_t(limit(b)) << 16);
}
