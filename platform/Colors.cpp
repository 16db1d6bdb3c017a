/*
 * Translates colour values to text and back through one table of names, which both lookups scan
 * from the start. A value without a name is written as "$" and hex digits, a form StringToColor
 * parses back to the same value. Unknown names and values come back as an empty optional from the
 * two lookups, while StringToColor throws.
 */
#include "platform/Colors.h"

#include "platform/Exception.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

struct TColorName {
    TColor Value;
    const char* Name;
};

// Standard colours first, then the system and special ones in name order.
// Each value appears once, so the lookup by value is unambiguous.
constexpr TColorName ColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};

} // namespace

std::optional<std::string> ColorToIdent(TColor color)
{
    for (const auto& entry : ColorNames)
        if (entry.Value == color)
            return std::string(entry.Name);
    return std::nullopt;
}

std::optional<TColor> IdentToColor(const std::string& ident)
{
    for (const auto& entry : ColorNames)
        if (strcasecmp(entry.Name, ident.c_str()) == 0)
            return entry.Value;
    return std::nullopt;
}

std::string ColorToString(TColor color)
{
    if (auto ident = ColorToIdent(color))
        return *ident;
    char text[16];
    // The unsigned cast prints the bit pattern, without a sign, always in eight digits: 0x123456
    // becomes "$00123456". With "$" and the terminator that takes 10 of the 16 bytes.
    std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(color));
    return text;
}

TColor StringToColor(const std::string& text)
{
    // Names go first; only text that matches none is parsed as a number.
    if (auto color = IdentToColor(text))
        return *color;
    const bool hex = !text.empty() && text[0] == '$';
    const char* digits = text.c_str() + (hex ? 1 : 0);
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so a value left by an earlier call would
    // reject good input.
    errno = 0;
    // Parsed in 64 bits so the range can be checked before narrowing: "$FF00000F" is 4278190095,
    // too big for int32_t but a valid colour.
    const long long value = std::strtoll(digits, &end, hex ? 16 : 10);
    // The first test catches empty text and a lone "$", where strtoll reads nothing and end
    // already points at the terminator. The second rejects trailing characters, as in "12x".
    if (*digits == '\0' || *end != '\0' || errno != 0 || value < INT32_MIN || value > UINT32_MAX)
        throw EConvertError("'" + text + "' is not a valid colour value");
    // Signed and unsigned spellings of the same bits meet here: "-1" and "$FFFFFFFF" give the same
    // colour.
    return MakeColor(static_cast<uint32_t>(value));
}
