#pragma once
// A font as the settings objects stream it: character set, colour, height in
// pixels at 96 pixels per inch (negative: the character height), face name
// and style. Turned into a QFont only where text is drawn.
#include "platform/Colors.h"
#include "platform/Persistent.h"

#include <QFont>

class TFont : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Charset MEMBER Charset)
    Q_PROPERTY(TColor Color MEMBER Color)
    Q_PROPERTY(int Height MEMBER Height)
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(TFontStyles Style READ GetStyle WRITE SetStyle)
    // The name starts as "Tahoma", so an empty one is written too.
    Q_CLASSINFO("nodefault:Name", "")
public:
    enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

    using TPersistent::TPersistent;

    int Charset = 1; // the default character set
    TColor Color = clWindowText;
    int Height = -11;
    QString Name = "Tahoma";
    TFontStyles Style;

    TFontStyles GetStyle() const { return Style; }
    void SetStyle(TFontStyles style) { Style = style; }
    // Points, from and to the height at 96 pixels per inch.
    int Size() const;
    void SetSize(int points);

    void Assign(const TFont& source);
    bool operator==(const TFont& o) const;
    QFont ToQFont() const;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TFont::TFontStyles)
