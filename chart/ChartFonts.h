#pragma once
// The fonts that charts and drawing tools name but this system lacks
// (Windows' Tahoma, its sans-serif screen fonts and its WingDings symbol
// font) mapped onto the DejaVu fonts Debian ships, in one table. Stored font
// names and symbol character codes stay as they are; only drawing maps them.
#include <QFont>
#include <QString>
#include <cstdint>

// The family drawn for a stored family name (the name itself when it is
// not in the table).
QString ChartFontFamily(const QString& Name);
// Font with its family mapped.
QFont MapChartFont(const QFont& Font);
// Whether Name is a symbol font whose codes stand for pictures.
bool IsSymbolFont(const QString& Name);
// The text drawn for character Code of font Name: the picture's Unicode
// character for a symbol font, else the Windows-1252 character.
QString SymbolFontText(const QString& Name, uint8_t Code);
