#pragma once
// Colours as the class library stores them: 32-bit values in BGR order
// ($00BBGGRR), with the system colours ($FF0000nn, nn the system colour
// index) and the special values clNone and clDefault. A distinct type, so
// that the component stream writes colour properties by their identifiers.
#include <cstdint>
#include <optional>
#include <string>

enum TColor : int32_t {};

constexpr TColor MakeColor(uint32_t value)
{
    return static_cast<TColor>(static_cast<int32_t>(value));
}

constexpr TColor clSystemColor = MakeColor(0xFF000000);

constexpr TColor clScrollBar = MakeColor(0xFF000000);
constexpr TColor clBackground = MakeColor(0xFF000001);
constexpr TColor clActiveCaption = MakeColor(0xFF000002);
constexpr TColor clInactiveCaption = MakeColor(0xFF000003);
constexpr TColor clMenu = MakeColor(0xFF000004);
constexpr TColor clWindow = MakeColor(0xFF000005);
constexpr TColor clWindowFrame = MakeColor(0xFF000006);
constexpr TColor clMenuText = MakeColor(0xFF000007);
constexpr TColor clWindowText = MakeColor(0xFF000008);
constexpr TColor clCaptionText = MakeColor(0xFF000009);
constexpr TColor clActiveBorder = MakeColor(0xFF00000A);
constexpr TColor clInactiveBorder = MakeColor(0xFF00000B);
constexpr TColor clAppWorkSpace = MakeColor(0xFF00000C);
constexpr TColor clHighlight = MakeColor(0xFF00000D);
constexpr TColor clHighlightText = MakeColor(0xFF00000E);
constexpr TColor clBtnFace = MakeColor(0xFF00000F);
constexpr TColor clBtnShadow = MakeColor(0xFF000010);
constexpr TColor clGrayText = MakeColor(0xFF000011);
constexpr TColor clBtnText = MakeColor(0xFF000012);
constexpr TColor clInactiveCaptionText = MakeColor(0xFF000013);
constexpr TColor clBtnHighlight = MakeColor(0xFF000014);
constexpr TColor cl3DDkShadow = MakeColor(0xFF000015);
constexpr TColor cl3DLight = MakeColor(0xFF000016);
constexpr TColor clInfoText = MakeColor(0xFF000017);
constexpr TColor clInfoBk = MakeColor(0xFF000018);
constexpr TColor clHotLight = MakeColor(0xFF00001A);
constexpr TColor clGradientActiveCaption = MakeColor(0xFF00001B);
constexpr TColor clGradientInactiveCaption = MakeColor(0xFF00001C);
constexpr TColor clMenuHighlight = MakeColor(0xFF00001D);
constexpr TColor clMenuBar = MakeColor(0xFF00001E);

constexpr TColor clBlack = MakeColor(0x000000);
constexpr TColor clMaroon = MakeColor(0x000080);
constexpr TColor clGreen = MakeColor(0x008000);
constexpr TColor clOlive = MakeColor(0x008080);
constexpr TColor clNavy = MakeColor(0x800000);
constexpr TColor clPurple = MakeColor(0x800080);
constexpr TColor clTeal = MakeColor(0x808000);
constexpr TColor clGray = MakeColor(0x808080);
constexpr TColor clSilver = MakeColor(0xC0C0C0);
constexpr TColor clRed = MakeColor(0x0000FF);
constexpr TColor clLime = MakeColor(0x00FF00);
constexpr TColor clYellow = MakeColor(0x00FFFF);
constexpr TColor clBlue = MakeColor(0xFF0000);
constexpr TColor clFuchsia = MakeColor(0xFF00FF);
constexpr TColor clAqua = MakeColor(0xFFFF00);
constexpr TColor clLtGray = MakeColor(0xC0C0C0);
constexpr TColor clDkGray = MakeColor(0x808080);
constexpr TColor clWhite = MakeColor(0xFFFFFF);
constexpr TColor clMoneyGreen = MakeColor(0xC0DCC0);
constexpr TColor clSkyBlue = MakeColor(0xF0CAA6);
constexpr TColor clCream = MakeColor(0xF0FBFF);
constexpr TColor clMedGray = MakeColor(0xA4A0A0);

constexpr TColor clNone = MakeColor(0x1FFFFFFF);
constexpr TColor clDefault = MakeColor(0x20000000);

// The identifier of a named colour ("clBtnFace"); nothing for other values.
// clLtGray and clDkGray share their values with clSilver and clGray, which
// are the names given back.
std::optional<std::string> ColorToIdent(TColor color);
// The colour of an identifier, compared ignoring case; nothing when unknown.
std::optional<TColor> IdentToColor(const std::string& ident);

// The identifier, or "$" and eight upper-case hex digits for other values.
std::string ColorToString(TColor color);
// An identifier, a "$" hex value or a decimal number; EConvertError otherwise.
TColor StringToColor(const std::string& text);
