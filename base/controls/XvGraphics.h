#pragma once
// Drawing routines shared by the simple custom-drawn controls.
#include "platform/Colors.h"

#include <QRect>
#include <QString>

class QPainter;

// The whole text in the rectangle with Qt alignment and text flags.
void DrawTextInRect(QPainter& painter, const QString& text, const QRect& rect, int flags);
inline int RectWidth(const QRect& r)
{
    return r.width();
}
inline int RectHeight(const QRect& r)
{
    return r.height();
}

// A horizontal two-colour gradient in columns three pixels wide: with N =
// width div 3 columns, column i gets per channel base + i x (other - base)
// div (N - 1) (rounded as an integer multiply-divide; one column is the base
// colour). Forward runs from start to end, else from end to start. When the
// width is not a multiple of 3 the last two pixel columns take the other
// colour.
void GradientFill(QPainter& painter, const QRect& rect, TColor startColor, TColor endColor, bool forward);

// Multiplies and divides with rounding to the nearest, halves away from zero
// (0 for a zero divisor).
int MulDiv(int number, int numerator, int denominator);
