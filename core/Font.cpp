/*
 * Converts the stored pixel height to points and back, and builds the QFont for drawing.
 */
#include "core/Font.h"

#include <cmath>

// Height -11 gives 8.25, rounded to 8; a positive height gives a negative size.
int TFont::Size() const { return static_cast<int>(std::lround(-Height * 72.0 / 96.0)); }

void TFont::SetSize(int points) { Height = -static_cast<int>(std::lround(points * 96.0 / 72.0)); }

void TFont::Assign(const TFont& source)
{
    Charset = source.Charset;
    Color = source.Color;
    Height = source.Height;
    Name = source.Name;
    Style = source.Style;
}

bool TFont::operator==(const TFont& o) const
{
    return Charset == o.Charset && Color == o.Color && Height == o.Height && Name == o.Name && Style == o.Style;
}

QFont TFont::ToQFont() const
{
    QFont f(Name);
    // The sign is dropped; setPixelSize needs a value above zero, so height 0 becomes 11.
    f.setPixelSize(std::abs(Height) > 0 ? std::abs(Height) : 11);
    f.setBold(Style.testFlag(fsBold));
    f.setItalic(Style.testFlag(fsItalic));
    f.setUnderline(Style.testFlag(fsUnderline));
    f.setStrikeOut(Style.testFlag(fsStrikeOut));
    return f;
}
