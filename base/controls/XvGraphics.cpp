/*
 * Paints text and stepped gradients for the controls, with MulDiv supplying the rounded integer
 * arithmetic for the colour steps.
 */
#include "base/controls/XvGraphics.h"

#include "base/controls/QvPaintStyle.h"

#include <QPainter>

#include <cstdint>
#include <cstdlib>

void DrawTextInRect(QPainter& painter, const QString& text, const QRect& rect, int flags)
{
    painter.drawText(rect, flags, text);
}

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return 0;
    // The product of two ints can exceed 32 bits, so it is formed in 64.
    const int64_t product = static_cast<int64_t>(number) * numerator;
    const int64_t half = std::llabs(denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    // Rounding works on magnitudes and the sign returns afterwards: for -5 x 1 / 2, (5 + 1) / 2 is
    // 3, giving -3.
    const int64_t q = (std::llabs(product) + half) / std::llabs(denominator);
    return static_cast<int>(negative ? -q : q);
}

void GradientFill(QPainter& painter, const QRect& rect, TColor startColor, TColor endColor, bool forward)
{
    const TColor base = ColorToRGB(forward ? startColor : endColor);
    const TColor other = ColorToRGB(forward ? endColor : startColor);
    auto channel = [](TColor c, int shift) { return (static_cast<uint32_t>(c) >> shift) & 0xFF; };
    const int n = rect.width() / 3;
    for (int i = 0; i < n; ++i) {
        int rgb[3];
        for (int k = 0; k < 3; ++k) {
            const int b = static_cast<int>(channel(base, 8 * k));
            const int o = static_cast<int>(channel(other, 8 * k));
            rgb[k] = n == 1 ? b : b + MulDiv(i, o - b, n - 1);
        }
        // At width 10, three columns cover offsets 0 to 8; the final fill then takes offsets 8 and
        // 9, overlapping the last column by one pixel.
        painter.fillRect(QRect(rect.left() + 3 * i, rect.top(), 3, rect.height()), QColor(rgb[0], rgb[1], rgb[2]));
    }
    if (rect.width() % 3 != 0)
        painter.fillRect(QRect(rect.right() - 1, rect.top(), 2, rect.height()), ColorToQColor(other));
}
